// What the serial watch thread costs while nothing comes, run by hand (not a
// test). The link opens the slave of a pseudo-terminal whose master this
// program holds, and the thread's CPU time is read from /proc over a stretch
// of real time twice: on a quiet line, then with the "Buff Full!" box up
// over a full ring (nobody drains it, as while the operator leaves the box).
//
//   novu_watch_thread_measure [SECONDS]
//
// SECONDS per stretch, default 10. Prints clock ticks (and the scheduler's
// run time where the kernel keeps it, -1 where not) for each stretch.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "test_serial_helpers.h"
#include "transport/CSerialLink.h"

using namespace novu;

namespace {

std::vector<uint8_t> Pattern(std::size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        v[i] = uint8_t(seed + i * 7);
    }
    return v;
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    test::PtyPair pty;
    if (!pty.Ok()) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }
    test::MemoryStore store;
    store.SetText("Ports", "COM3", pty.SlavePath());
    CSerialLink link(&store);
    std::atomic<int> notifies{0};
    std::mutex mutex;
    std::size_t boxes = 0;
    link.SetNotify([&] { ++notifies; });
    link.SetBuffFullHandler([&](const std::string&) {
        std::lock_guard<std::mutex> lock(mutex);
        ++boxes;
    });
    if (!link.Open("COM3", 115200, 8, 0, 0) ||
        !test::WaitFor([&] { return link.WatchThreadTid() != 0; })) {
        std::fprintf(stderr, "could not open %s\n", pty.SlavePath().c_str());
        return 1;
    }
    const pid_t tid = link.WatchThreadTid();
    const auto measure = [&](const char* what) {
        const long before = test::ThreadCpuTicks(tid);
        const long long beforeNs = test::ThreadRunNs(tid);
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const long used = test::ThreadCpuTicks(tid) - before;
        const long long afterNs = test::ThreadRunNs(tid);
        // The thread's whole run time shows that a 0 above is a reading.
        std::printf("idle watch thread, %s, in %d s: %ld clock ticks (%ld per second), %lld us "
                    "run time (%lld us since it started)\n",
                    what, seconds, used, sysconf(_SC_CLK_TCK),
                    beforeNs < 0 ? -1 : (afterNs - beforeNs) / 1000,
                    beforeNs < 0 ? -1 : afterNs / 1000);
        std::fflush(stdout);
    };
    // Feeds a burst and waits until the watch thread has handled it.
    const auto feed = [&](const std::vector<uint8_t>& bytes) {
        const int before = notifies.load();
        return pty.WriteAll(bytes) && test::WaitFor([&] { return notifies.load() > before; });
    };
    const auto boxesShown = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return boxes;
    };

    measure("quiet line");
    // 4000 bytes all but fill the ring; the next 1000 do not fit and raise the box.
    if (!feed(Pattern(2000, 1)) || !feed(Pattern(2000, 2)) || !pty.WriteAll(Pattern(1000, 3)) ||
        !test::WaitFor([&] { return boxesShown() == 1; })) {
        std::fprintf(stderr, "the ring did not fill up\n");
        return 1;
    }
    // The drain that lost the chunk ends first.
    std::this_thread::sleep_for(std::chrono::milliseconds(CSerialLink::RoomWaitMs + 100));
    measure("Buff Full box up over a full ring");
    link.Close();
    return 0;
}
