/*
 * Multiplexes descriptor watches, timers and posted calls into rounds, each driven by one RunOnce.
 * A round builds a fresh poll set from m_watches, sleeps no longer than the nearest deadline
 * allows, then runs ready descriptors, due timers and posted calls in that order. Each stage first
 * collects its work and then runs it, because callbacks may change the maps and the queue. Only
 * the posted queue has a lock, so the other methods belong on the loop's thread.
 */
#include "platform/posix/PollLoop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <stdexcept>

namespace novu {

PollLoop::PollLoop(TimeSource now) : m_now(std::move(now)) {
    // Nonblocking on both sides: a poster never stalls on a full counter, nor the loop on an empty
    // one.
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0) {
        throw std::runtime_error("PollLoop: eventfd failed");
    }
}

PollLoop::~PollLoop() {
    close(m_wakeFd);
}

void PollLoop::Watch(int fd, FdEvent event, std::function<void()> onEvent) {
    FdWatches& watches = m_watches[fd];
    Watcher& w = event == FdEvent::Readable ? watches.readable : watches.writable;
    w.callback = std::move(onEvent);
    // Replacing a callback also takes a new number, so readiness already collected for the old one
    // is dropped; poll reports the descriptor again next round if it is still ready.
    w.generation = m_nextGeneration++;
}

void PollLoop::Unwatch(int fd, FdEvent event) {
    auto it = m_watches.find(fd);
    if (it == m_watches.end()) {
        return;
    }
    Watcher& w = event == FdEvent::Readable ? it->second.readable : it->second.writable;
    // The reset puts the generation at 0, which no live watch has, since numbering starts at 1.
    w = Watcher{};
    // The entry stays while the other direction is watched. An entry with neither would still be
    // polled, and poll reports errors and hang-ups even when no events are asked for.
    if (!it->second.readable.callback && !it->second.writable.callback) {
        m_watches.erase(it);
    }
}

bool PollLoop::IsWatched(int fd, FdEvent event) const {
    auto it = m_watches.find(fd);
    if (it == m_watches.end()) {
        return false;
    }
    const Watcher& w = event == FdEvent::Readable ? it->second.readable : it->second.writable;
    return bool(w.callback);
}

uint64_t PollLoop::StartTimer(int ms, std::function<void()> onExpiry) {
    // A negative wait counts as 0, making the timer due at once, yet it still runs from
    // RunDueTimers and not from inside this call.
    return StartTimerAt(Now() + std::chrono::milliseconds(std::max(ms, 0)), std::move(onExpiry));
}

uint64_t PollLoop::StartTimerAt(Clock::time_point due, std::function<void()> onExpiry) {
    const uint64_t handle = m_nextTimer++;
    m_timers[handle] = Timer{due, std::move(onExpiry)};
    return handle;
}

void PollLoop::CancelTimer(uint64_t handle) {
    m_timers.erase(handle);
}

void PollLoop::Post(std::function<void()> fn) {
    {
        std::lock_guard<std::mutex> lock(m_postedMutex);
        m_posted.push_back(std::move(fn));
    }
    // Written after the push, so that a loop woken by it finds the call in the queue.
    const uint64_t one = 1;
    // A full counter still wakes the loop, so a failed write loses nothing.
    [[maybe_unused]] ssize_t n = write(m_wakeFd, &one, sizeof one);
}

int64_t PollLoop::WaitNsUntilNextTimer(int timeoutMs) const {
    // The cap in nanoseconds, with -1 for no limit: 20 ms becomes 20000000.
    const int64_t capNs = timeoutMs < 0 ? -1 : int64_t(timeoutMs) * 1000000;
    if (m_timers.empty()) {
        return capNs;
    }
    Clock::time_point next = Clock::time_point::max();
    for (const auto& [handle, timer] : m_timers) {
        next = std::min(next, timer.deadline);
    }
    const auto now = Now();
    if (next <= now) {
        return 0;
    }
    // To the nanosecond: a wait rounded up to the millisecond would wake
    // each timer up to a millisecond late, and the gap between two reads,
    // armed from the answer, would grow by that much every time.
    const int64_t waitNs = std::chrono::duration_cast<std::chrono::nanoseconds>(next - now).count();
    return capNs < 0 ? waitNs : std::min(waitNs, capNs);
}

int PollLoop::RunDueTimers() {
    const auto now = Now();
    std::vector<std::pair<Clock::time_point, uint64_t>> due;
    for (const auto& [handle, timer] : m_timers) {
        if (timer.deadline <= now) {
            due.emplace_back(timer.deadline, handle);
        }
    }
    // Earliest deadline first; equal deadlines fall back to the handle, which is start order. A
    // timer started by one of these callbacks is not in the list and waits for the next round,
    // even with 0 ms.
    std::sort(due.begin(), due.end());
    int ran = 0;
    for (const auto& [deadline, handle] : due) {
        auto it = m_timers.find(handle);
        if (it == m_timers.end()) {
            continue; // cancelled by an earlier callback of this round
        }
        // Taken out of the map before the call, so the callback can start or cancel timers, its
        // own handle included, without destroying the function being run.
        auto callback = std::move(it->second.callback);
        m_timers.erase(it);
        callback();
        ++ran;
    }
    return ran;
}

int PollLoop::RunPosted() {
    std::vector<std::function<void()>> posted;
    {
        std::lock_guard<std::mutex> lock(m_postedMutex);
        // Swapped out so the calls run without the lock: one of them may Post again without
        // deadlock, and that new call runs next round.
        posted.swap(m_posted);
    }
    for (auto& fn : posted) {
        fn();
    }
    return int(posted.size());
}

int PollLoop::RunOnce(int timeoutMs) {
    // Holds the descriptor number instead of a pointer into m_watches, since an earlier callback
    // may erase the entry.
    struct Ready {
        int fd;
        FdEvent event;
        uint64_t generation;
    };

    std::vector<pollfd> fds;
    // The wake descriptor keeps slot 0; the scan of watches below starts at 1 for that reason.
    fds.push_back({m_wakeFd, POLLIN, 0});
    for (const auto& [fd, watches] : m_watches) {
        short events = 0;
        if (watches.readable.callback) {
            events |= POLLIN;
        }
        if (watches.writable.callback) {
            events |= POLLOUT;
        }
        fds.push_back({fd, events, 0});
    }

    const int64_t waitNs = WaitNsUntilNextTimer(timeoutMs);
    // Splits into seconds and the rest: 1500000000 ns gives 1 s and 500000000 ns. For -1 the value
    // goes unused, as ppoll then gets a null timeout.
    timespec wait{time_t(waitNs / 1000000000), long(waitNs % 1000000000)};
    const int n = ppoll(fds.data(), fds.size(), waitNs < 0 ? nullptr : &wait, nullptr);
    // An interrupted wait is no failure: descriptors are skipped this round, but timers and posted
    // calls still run.
    if (n < 0 && errno != EINTR) {
        throw std::runtime_error("PollLoop: poll failed");
    }

    int ran = 0;
    if (n > 0) {
        if (fds[0].revents & POLLIN) {
            uint64_t count = 0;
            // Reading resets the counter; left set, it would end every later wait at once. It
            // happens before RunPosted takes the queue, so a Post arriving in between costs at
            // most an empty round and is never missed.
            [[maybe_unused]] ssize_t r = read(m_wakeFd, &count, sizeof count);
        }
        // Callbacks may unwatch, close and reopen descriptors, and a new
        // socket may get the number of one just closed; the generation tells
        // a live watch from a stale readiness report.
        std::vector<Ready> ready;
        std::vector<int> invalid;
        for (std::size_t i = 1; i < fds.size(); ++i) {
            const short revents = fds[i].revents;
            if (revents == 0) {
                continue;
            }
            const FdWatches& watches = m_watches.at(fds[i].fd);
            if (revents & POLLNVAL) {
                // Closed while watched: it would be reported on every round.
                invalid.push_back(fds[i].fd);
                continue;
            }
            // An error or hang-up goes to whichever directions are watched, so that the callback
            // meets it in its own read or write.
            const bool failed = revents & (POLLERR | POLLHUP);
            if (watches.readable.callback && ((revents & POLLIN) || failed)) {
                ready.push_back({fds[i].fd, FdEvent::Readable, watches.readable.generation});
            }
            if (watches.writable.callback && ((revents & POLLOUT) || failed)) {
                ready.push_back({fds[i].fd, FdEvent::Writable, watches.writable.generation});
            }
        }
        for (int fd : invalid) {
            m_watches.erase(fd);
        }
        for (const Ready& r : ready) {
            auto it = m_watches.find(r.fd);
            if (it == m_watches.end()) {
                continue;
            }
            const Watcher& w =
                r.event == FdEvent::Readable ? it->second.readable : it->second.writable;
            if (!w.callback || w.generation != r.generation) {
                continue;
            }
            auto callback = w.callback; // the callback may unwatch itself
            callback();
            ++ran;
        }
    }
    ran += RunDueTimers();
    ran += RunPosted();
    return ran;
}

void PollLoop::RunFor(int ms) {
    const auto end = Now() + std::chrono::milliseconds(ms);
    for (auto now = Now(); now < end; now = Now()) {
        // Rounded up, because 0.4 ms left would otherwise become a zero timeout and spin until the
        // end.
        RunOnce(int(std::chrono::ceil<std::chrono::milliseconds>(end - now).count()));
    }
}

bool PollLoop::RunUntil(const std::function<bool()>& done, int maxMs) {
    const auto end = Now() + std::chrono::milliseconds(maxMs);
    while (!done()) {
        const auto now = Now();
        if (now >= end) {
            // Asked once more, since the condition may have come true after the check above.
            return done();
        }
        // Short slices: done() may also turn on another thread's doing.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - now).count();
        RunOnce(int(std::min<long long>(left, 20)));
    }
    return true;
}

} // namespace novu
