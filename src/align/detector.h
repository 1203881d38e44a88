#pragma once

// Listening for an offset while audio plays: the audio thread copies both
// inputs into a window sized beforehand, a worker thread this object owns
// analyses the full window, and the audio thread reads the finished result.
// Format-neutral: a plug-in's processor feeds it from its own buses.

#include "analysis.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

namespace align {

class Detector {
public:
    enum class State : int {
        idle,      // not listening; nothing to read
        listening, // the audio thread fills the window
        analysing, // the worker owns the window
        done,      // result() holds the finished analysis
        cancelled, // cancelled while the worker analysed
    };

    // Who runs the analysis: a thread the detector owns, or the caller's
    // own worker (an LV2 host's), which calls work() when asked to.
    enum class Worker { own, external };

    Detector();
    ~Detector();
    Detector(const Detector&) = delete;
    Detector& operator=(const Detector&) = delete;

    // Off the audio thread, while it does not call in: a window of
    // windowSeconds at rate for referenceChannels and trackChannels
    // channels, the analysis prepared for the range, the worker started
    // (with Worker::own). Allocates; throws std::bad_alloc or
    // std::system_error.
    void activate(double rate, double windowSeconds, int referenceChannels, int trackChannels,
                  Range range, Worker who = Worker::own);
    // Stops the worker (waiting for an analysis to end) and frees nothing;
    // activate() may follow. The destructor does the same. An external
    // worker must not be in work() when this runs.
    void deactivate();
    bool active() const { return activated; }

    // How many frames later than the track the reference arrives, as the
    // host lines the two up (see sidechain_timing.h): the analysis compares
    // the track with the reference that much later, over a window that much
    // shorter. Off the audio thread, while it does not listen; a lag of half
    // the window or more is taken as none.
    void referenceLate(std::size_t frames);

    // Runs on the worker, after each analysis and before the audio thread
    // can see it done: what the owner works out from a result (a setting to
    // apply) is ready by the time the audio thread reads it. Set before
    // activate().
    void onFinished(std::function<void(const Result&)> fn) { finisher = std::move(fn); }

    // The worker's call: analyses a full window, if one waits. True when it
    // did (the result is then done or cancelled). Never on the audio thread.
    bool work();
    // True once a full window waits for work(): the audio thread's cue to
    // schedule an external worker.
    bool workWaiting() const { return state() == State::analysing; }

    // The audio thread's calls: none allocates, locks, waits or makes a
    // system call. start() begins listening (false while the worker still
    // analyses); feed() copies up to the window's end and hands a full window
    // to the worker; cancel() stops listening, or asks the worker to stop.
    // feed() takes the activated number of channel pointers for each input;
    // a null array or a null channel is a channel missing, which the result
    // then reports.
    bool start();
    void feed(const float* const* reference, const float* const* track, std::size_t frames);
    // 64-bit input, turned into the window's single precision as it is copied.
    void feed(const double* const* reference, const double* const* track, std::size_t frames);
    void cancel();

    State state() const { return current.load(std::memory_order_acquire); }
    // The share of the window filled, 0 to 1.
    double progress() const;
    // The finished analysis, once state() is done; false before.
    bool result(Result& out) const;

    std::size_t windowFrames() const { return frames; }

private:
    void run();

    struct Channels {
        std::vector<std::vector<float>> samples;
        std::vector<const float*> pointers; // null for a channel fed missing
    };
    template <typename Sample>
    void feedAny(const Sample* const* reference, const Sample* const* track, std::size_t n);
    template <typename Sample>
    static void copyInto(Channels& to, const Sample* const* from, std::size_t at, std::size_t n);

    Analyzer analyzer;
    Channels reference;
    Channels track;
    std::size_t frames = 0;
    std::atomic<std::size_t> late{0};
    // The reference's channels moved on by late, for the worker.
    std::vector<const float*> referenceView;
    // Written by the audio thread while listening; read for progress.
    std::atomic<std::size_t> filled{0};
    std::atomic<State> current{State::idle};
    std::atomic<bool> cancelRequested{false};
    std::atomic<bool> quit{false};
    // Written by the worker while analysing, read once done.
    Result finished;
    std::function<void(const Result&)> finisher;
    std::thread worker;
    bool activated = false;
};

} // namespace align
