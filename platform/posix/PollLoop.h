// A small single-threaded event loop on poll(): descriptor watches, one-shot
// timers on the monotonic clock, and calls posted from other threads. It
// stands in for the UI thread's event loop where there is no UI.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "transport/FdWatcher.h"
#include "transport/OwnerThread.h"

namespace novu {

class PollLoop : public IFdWatcher, public IOwnerThread {
  public:
    using Clock = std::chrono::steady_clock;
    // Where the timers read the time; the steady clock unless a test drives it.
    using TimeSource = std::function<Clock::time_point()>;

    explicit PollLoop(TimeSource now = {});
    ~PollLoop() override;
    PollLoop(const PollLoop&) = delete;
    PollLoop& operator=(const PollLoop&) = delete;

    void Watch(int fd, FdEvent event, std::function<void()> onEvent) override;
    void Unwatch(int fd, FdEvent event) override;
    bool IsWatched(int fd, FdEvent event) const;

    // One-shot timer; the handle is never reused, so cancelling a timer that
    // already ran is harmless.
    uint64_t StartTimer(int ms, std::function<void()> onExpiry);
    // The same, due at a point of the loop's clock rather than after a wait.
    uint64_t StartTimerAt(Clock::time_point due, std::function<void()> onExpiry);
    void CancelTimer(uint64_t handle);

    // Thread-safe: fn runs on the loop's thread during a later RunOnce.
    void Post(std::function<void()> fn) override;

    // Waits at most timeoutMs for something to do, then does everything that
    // is due: ready descriptors, expired timers, posted calls. Returns the
    // number of callbacks run.
    int RunOnce(int timeoutMs);
    // Keeps running for ms of wall-clock time.
    void RunFor(int ms);
    // Runs until done() holds or maxMs have passed; returns done().
    bool RunUntil(const std::function<bool()>& done, int maxMs);

    Clock::time_point Now() const { return m_now ? m_now() : Clock::now(); }

  private:
    struct Watcher {
        std::function<void()> callback;
        uint64_t generation = 0;
    };
    struct FdWatches {
        Watcher readable;
        Watcher writable;
    };
    struct Timer {
        Clock::time_point deadline;
        std::function<void()> callback;
    };

    int RunDueTimers();
    int RunPosted();
    // How long poll may wait: -1 for ever.
    int64_t WaitNsUntilNextTimer(int timeoutMs) const;

    TimeSource m_now;
    std::map<int, FdWatches> m_watches;
    uint64_t m_nextGeneration = 1;
    std::map<uint64_t, Timer> m_timers; // handles grow, so this is also start order
    uint64_t m_nextTimer = 1;

    int m_wakeFd = -1;
    std::mutex m_postedMutex;
    std::vector<std::function<void()>> m_posted;
};

} // namespace novu
