// The event loop that stands in for the UI thread's, and the engine timers on it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "platform/posix/PollLoop.h"
#include "platform/posix/PollTimerHost.h"

namespace novu {
namespace {

TEST(PollTimerHostTest, ReArmingRestartsAndKillStops) {
    PollLoop loop;
    PollTimerHost timers(loop);
    std::vector<int> fired;
    timers.SetHandler([&](int id) { fired.push_back(id); });

    timers.SetTimer(1, 80);
    timers.SetTimer(2, 30);
    timers.SetTimer(3, 40);
    timers.SetTimer(1, 5); // re-armed: now the first, and only once
    timers.KillTimer(3);
    timers.KillTimer(99); // never armed
    loop.RunFor(150);

    EXPECT_EQ(fired, (std::vector<int>{1, 2}));
    EXPECT_FALSE(timers.IsArmed(1));
}

TEST(PollTimerHostTest, HandlerMayReArmItsOwnTimer) {
    PollLoop loop;
    PollTimerHost timers(loop);
    int ticks = 0;
    timers.SetHandler([&](int id) {
        if (++ticks < 3) {
            timers.SetTimer(id, 0);
        }
    });
    timers.SetTimer(65, 0);
    EXPECT_TRUE(loop.RunUntil([&] { return ticks == 3; }, 2000));
    loop.RunFor(20);
    EXPECT_EQ(ticks, 3);
}

TEST(PollLoopTest, StaleReadinessDoesNotReachAReusedDescriptor) {
    PollLoop loop;
    int a[2], b[2];
    ASSERT_EQ(pipe(a), 0);
    ASSERT_EQ(pipe(b), 0);
    ASSERT_EQ(write(a[1], "x", 1), 1);
    ASSERT_EQ(write(b[1], "x", 1), 1);

    int reused[2] = {-1, -1};
    int staleCalls = 0;
    // Whichever runs first closes the other's descriptor and watches a new
    // pipe that gets the freed number but has nothing to read.
    auto replaceOther = [&](int other[2]) {
        loop.Unwatch(other[0], FdEvent::Readable);
        close(other[0]);
        ASSERT_EQ(pipe(reused), 0);
        ASSERT_EQ(reused[0], other[0]);
        loop.Watch(reused[0], FdEvent::Readable, [&] { ++staleCalls; });
    };
    bool firstRan = false;
    loop.Watch(a[0], FdEvent::Readable, [&] {
        if (!firstRan) {
            firstRan = true;
            replaceOther(b);
        }
    });
    loop.Watch(b[0], FdEvent::Readable, [&] {
        if (!firstRan) {
            firstRan = true;
            replaceOther(a);
        }
    });
    loop.RunOnce(100);
    EXPECT_TRUE(firstRan);
    EXPECT_EQ(staleCalls, 0);

    for (int fd : {a[0], a[1], b[0], b[1], reused[0], reused[1]}) {
        close(fd);
    }
}

TEST(PollLoopTest, PostFromAnotherThreadWakesTheLoop) {
    PollLoop loop;
    bool ran = false;
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        loop.Post([&] { ran = true; });
    });
    EXPECT_TRUE(loop.RunUntil([&] { return ran; }, 5000));
    other.join();
}

} // namespace
} // namespace novu
