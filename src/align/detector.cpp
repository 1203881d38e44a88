#include "detector.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace align {

namespace {

// The audio thread only stores to and loads from these: they must never
// fall back on a lock.
static_assert(std::atomic<Detector::State>::is_always_lock_free);
static_assert(std::atomic<std::size_t>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);
// Read by plain copy once the worker has published it.
static_assert(std::is_trivially_copyable_v<Result>);

// How often the worker looks for a full window. The audio thread never wakes
// it (a wake-up is a system call); a few milliseconds more before the result
// is nothing beside the seconds of listening. While nobody listens it looks
// less often, so that many idle instances cost little.
constexpr auto listeningPoll = std::chrono::milliseconds(5);
constexpr auto idlePoll = std::chrono::milliseconds(50);

} // namespace

Detector::Detector() = default;

Detector::~Detector() {
    deactivate();
}

void Detector::activate(double rate, double windowSeconds, int referenceChannels, int trackChannels,
                        Range range, Worker who) {
    deactivate();
    analyzer.prepare(rate, range);
    frames = static_cast<std::size_t>(std::max(1.0, std::ceil(windowSeconds * rate)));
    const auto size = [this](Channels& c, int count) {
        c.samples.assign(static_cast<std::size_t>(std::max(count, 1)),
                         std::vector<float>(frames, 0.0f));
        c.pointers.assign(c.samples.size(), nullptr);
    };
    size(reference, referenceChannels);
    size(track, trackChannels);
    referenceView.assign(reference.pointers.size(), nullptr);
    filled.store(0);
    cancelRequested.store(false);
    current.store(State::idle);
    quit.store(false);
    if (who == Worker::own) worker = std::thread([this] { run(); });
    activated = true;
}

void Detector::deactivate() {
    if (worker.joinable()) {
        quit.store(true);
        cancelRequested.store(true);
        worker.join();
    }
    activated = false;
    current.store(State::idle);
}

void Detector::referenceLate(std::size_t n) {
    late.store(n, std::memory_order_relaxed);
}

bool Detector::start() {
    State s = current.load(std::memory_order_acquire);
    if (frames == 0 || s == State::analysing) return false;
    filled.store(0, std::memory_order_relaxed);
    cancelRequested.store(false, std::memory_order_relaxed);
    for (Channels* c : {&reference, &track})
        for (std::size_t i = 0; i < c->pointers.size(); ++i)
            c->pointers[i] = c->samples[i].data();
    current.store(State::listening, std::memory_order_release);
    return true;
}

template <typename Sample>
void Detector::copyInto(Channels& to, const Sample* const* from, std::size_t at, std::size_t n) {
    for (std::size_t c = 0; c < to.samples.size(); ++c) {
        const Sample* in = from ? from[c] : nullptr;
        if (in) {
            float* out = to.samples[c].data() + at;
            if constexpr (std::is_same_v<Sample, float>)
                std::memcpy(out, in, n * sizeof(float));
            else
                for (std::size_t i = 0; i < n; ++i)
                    out[i] = static_cast<float>(in[i]);
        } else {
            // A channel the host left out: the analysis says so.
            to.pointers[c] = nullptr;
        }
    }
}

template <typename Sample>
void Detector::feedAny(const Sample* const* ref, const Sample* const* trk, std::size_t n) {
    if (current.load(std::memory_order_relaxed) != State::listening) return;
    const std::size_t at = filled.load(std::memory_order_relaxed);
    const std::size_t take = std::min(n, frames - at);
    copyInto(reference, ref, at, take);
    copyInto(track, trk, at, take);
    filled.store(at + take, std::memory_order_relaxed);
    // The window and the pointers go to the worker with this store.
    if (at + take == frames) current.store(State::analysing, std::memory_order_release);
}

void Detector::feed(const float* const* ref, const float* const* trk, std::size_t n) {
    feedAny(ref, trk, n);
}

void Detector::feed(const double* const* ref, const double* const* trk, std::size_t n) {
    feedAny(ref, trk, n);
}

void Detector::cancel() {
    State s = current.load(std::memory_order_acquire);
    if (s == State::analysing) {
        cancelRequested.store(true, std::memory_order_relaxed);
        return;
    }
    filled.store(0, std::memory_order_relaxed);
    current.store(State::idle, std::memory_order_release);
}

double Detector::progress() const {
    if (frames == 0) return 0.0;
    const State s = state();
    if (s == State::analysing || s == State::done) return 1.0;
    if (s != State::listening) return 0.0;
    return static_cast<double>(filled.load(std::memory_order_relaxed)) /
           static_cast<double>(frames);
}

bool Detector::result(Result& out) const {
    if (state() != State::done) return false;
    out = finished;
    return true;
}

bool Detector::work() {
    if (current.load(std::memory_order_acquire) != State::analysing) return false;
    const ProgressFn keepGoing = [this](double) {
        return !cancelRequested.load(std::memory_order_relaxed);
    };
    std::size_t lag = late.load(std::memory_order_relaxed);
    if (lag >= frames / 2) lag = 0;
    // Missing channels stay missing.
    for (std::size_t c = 0; c < referenceView.size(); ++c)
        referenceView[c] = reference.pointers[c] ? reference.pointers[c] + lag : nullptr;
    const std::size_t n = frames - lag;
    const Input ref{referenceView.data(), static_cast<int>(referenceView.size()), n};
    const Input trk{track.pointers.data(), static_cast<int>(track.pointers.size()), n};
    finished = analyzer.analyse(ref, trk, &keepGoing);
    if (cancelRequested.load(std::memory_order_relaxed)) finished.status = Status::cancelled;
    if (finisher) finisher(finished);
    current.store(finished.status == Status::cancelled ? State::cancelled : State::done,
                  std::memory_order_release);
    return true;
}

void Detector::run() {
    while (!quit.load()) {
        if (work()) continue;
        const State s = current.load(std::memory_order_acquire);
        std::this_thread::sleep_for(s == State::listening ? listeningPoll : idlePoll);
    }
}

} // namespace align
