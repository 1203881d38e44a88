// process() never waits: this binary replaces the POSIX calls through which a
// thread can sleep on another (mutexes, read-write locks, condition
// variables, semaphores, sleeps and yields) with ones that count the calls
// made on a thread marked as the audio thread, then pass them on. A lock
// taken without contention counts too: whether it blocks depends only on
// the timing, so any call at all fails, whatever the machine's load.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "detect_harness.h"
#include "harness.h"

namespace {

std::atomic<long> waits{0};
thread_local bool onAudioThread = false;

void countWait() {
    if (onAudioThread) waits.fetch_add(1, std::memory_order_relaxed);
}

// The next definition of a function, the C library's.
template <typename Function> Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Marks the calling thread as the audio thread while it lives.
struct AudioThread {
    AudioThread() { onAudioThread = true; }
    ~AudioThread() { onAudioThread = false; }
};

} // namespace

#define TIDEWELL_COUNTED(result, name, params, args)                                               \
    extern "C" result name params {                                                                \
        countWait();                                                                               \
        static const auto real = next<result(*) params>(#name);                                    \
        return real args;                                                                          \
    }

TIDEWELL_COUNTED(int, pthread_mutex_lock, (pthread_mutex_t * m), (m))
TIDEWELL_COUNTED(int, pthread_mutex_timedlock, (pthread_mutex_t * m, const timespec* t), (m, t))
TIDEWELL_COUNTED(int, pthread_rwlock_rdlock, (pthread_rwlock_t * l), (l))
TIDEWELL_COUNTED(int, pthread_rwlock_wrlock, (pthread_rwlock_t * l), (l))
TIDEWELL_COUNTED(int, pthread_cond_wait, (pthread_cond_t * c, pthread_mutex_t* m), (c, m))
TIDEWELL_COUNTED(int, pthread_cond_timedwait,
                 (pthread_cond_t * c, pthread_mutex_t* m, const timespec* t), (c, m, t))
TIDEWELL_COUNTED(int, pthread_spin_lock, (pthread_spinlock_t * l), (l))
TIDEWELL_COUNTED(int, sem_wait, (sem_t * s), (s))
TIDEWELL_COUNTED(int, sem_timedwait, (sem_t * s, const timespec* t), (s, t))
TIDEWELL_COUNTED(int, nanosleep, (const timespec* t, timespec* r), (t, r))
TIDEWELL_COUNTED(int, sched_yield, (), ())

using namespace tidewell;
using namespace tidewell::testing;
using namespace Steinberg;
using namespace Steinberg::Vst;

// Without this the test below would pass even if the counter saw nothing.
TEST(Waits, CounterSeesLocksOnTheAudioThreadOnly) {
    std::mutex m;
    const long before = waits.load();
    { std::lock_guard<std::mutex> lock(m); }
    EXPECT_EQ(waits.load(), before);
    {
        AudioThread audio;
        { std::lock_guard<std::mutex> lock(m); }
        std::this_thread::yield();
    }
    EXPECT_EQ(waits.load(), before + 2);
}

// The audio thread plays blocks, with parameter changes now and then, while
// a second thread saves and loads state and restarts processing as fast as it
// can: not one call on the audio thread may wait for it.
TEST(Waits, ProcessNeverWaitsForStateCalls) {
    constexpr int32 blockSize = 64;
    constexpr int minBlocks = 50000;
    constexpr long minRounds = 5000;
    Session s(48000.0);
    const std::vector<unsigned char> states[] = {
        {2,    0,    0, 0, 0, 0, 0,    0,    0,    0,    0, 0, 1, 0, 0,    0,    0xFF, 0xFF,
         0xFF, 0x7F, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF},
        {2, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0, 0, 0, 0, 0},
    };
    AudioBlock<Sample32> block(blockSize);
    ParameterChanges change;
    change.add(gainId, 0.25).add(offsetId, 0.75);

    std::atomic<long> rounds{0};
    std::atomic<bool> done{false};
    const long before = waits.load();
    std::thread audio([&] {
        AudioThread mark;
        // Both sides run for a good while together; capped in time so that
        // a starved thread on a busy machine cannot hang the test.
        const auto cap = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (int n = 0; n < minBlocks || rounds.load() < minRounds; ++n) {
            block.changes(n % 16 == 0 ? &change : nullptr);
            s->process(block.data);
            if (n % 1024 == 0 && std::chrono::steady_clock::now() > cap) break;
        }
        done = true;
    });
    for (long n = 0; !done; ++n) {
        auto saved = owned(new MemoryStream());
        EXPECT_EQ(s->getState(saved), kResultOk);
        auto load = streamOf(states[n % 2]);
        EXPECT_EQ(s->setState(load), kResultOk);
        if (n % 8 == 0) {
            EXPECT_EQ(s->setProcessing(true), kResultOk);
        }
        rounds = n + 1;
    }
    audio.join();
    EXPECT_GE(rounds.load(), minRounds);
    EXPECT_EQ(waits.load() - before, 0) << "calls on the audio thread that can wait";
}

// Detect never waits either: the audio thread presses, listens, cancels and
// takes found results (the worker analyses meanwhile, on its own thread)
// while a second thread saves and loads state. Only the process calls are
// the audio thread's; the test's own yields between them are not.
TEST(Waits, DetectNeverWaits) {
    constexpr int32 blockSize = 256;
    DetectSession s(48000.0);
    SidechainBlock<Sample32> b(blockSize);
    const Stereo source = noise(48000 * 4, 5);
    ParameterChanges press, release, out;
    press.add(detectIds.switch_id, 1.0);
    release.add(detectIds.switch_id, 0.0);
    b.block.data.outputParameterChanges = &out;
    std::size_t frame = 0;
    std::atomic<bool> done{false};
    std::atomic<long> found{0};
    const long before = waits.load();
    std::thread audio([&] {
        const auto play = [&](IParameterChanges* changes) {
            for (int32 i = 0; i < blockSize; ++i, ++frame) {
                const std::size_t at = 100 + frame % (source.size() - 100);
                for (std::size_t c = 0; c < 2; ++c) {
                    b.side[c][static_cast<std::size_t>(i)] = static_cast<float>(source.left[at]);
                    b.block.in(c)[i] = static_cast<float>(source.left[at - 100]);
                }
            }
            b.block.changes(changes);
            out.clear();
            {
                AudioThread mark;
                s->process(b.block.data);
            }
            ParamValue v = 1.0;
            for (auto& q : out.queues)
                if (q.id == detectIds.switch_id && q.lastValue(v) && v < 0.5) return true;
            return false;
        };
        const auto cap = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (int round = 0; round < 3 && std::chrono::steady_clock::now() < cap; ++round) {
            // A cancelled one, then one to the end.
            play(&press);
            for (int k = 0; k < 50; ++k)
                play(nullptr);
            play(&release);
            bool ended = play(&press);
            while (!ended && std::chrono::steady_clock::now() < cap) {
                ended = play(nullptr);
                std::this_thread::yield();
            }
            if (ended) ++found;
        }
        done = true;
    });
    for (long n = 0; !done; ++n) {
        auto saved = owned(new MemoryStream());
        EXPECT_EQ(s->getState(saved), kResultOk);
        auto load = streamOf({2, 0, 0, 0, 3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
        EXPECT_EQ(s->setState(load), kResultOk);
    }
    audio.join();
    EXPECT_EQ(found.load(), 3);
    EXPECT_EQ(waits.load() - before, 0) << "calls on the audio thread that can wait";
}
