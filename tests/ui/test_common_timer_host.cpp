// The Qt timer host as the command engine relies on it: what "armed" means
// around an expiry, and re-arming from inside one. The tool windows' timers
// on whatever host they were given: a closed window stops them all.
#include <QtTest>

#include <climits>
#include <memory>
#include <vector>

#include "platform/qt/QtTimerHost.h"
#include "tests/VirtualWindowClock.h"
#include "ui/common/WindowTimers.h"

using namespace novu;

class TestCommonTimerHost : public QObject {
    Q_OBJECT
  private slots:
    void ArmedUntilItExpiresOrIsKilled();
    void RearmedFromItsOwnExpiryIsArmedAgain();
    void KillRangeStopsOnlyThatRange();
    void WindowTimersStopTheirRangeOnTheHostTheyWereGiven_data();
    void WindowTimersStopTheirRangeOnTheHostTheyWereGiven();
};

void TestCommonTimerHost::ArmedUntilItExpiresOrIsKilled() {
    QtTimerHost host;
    std::vector<std::pair<int, bool>> seen; // id, armed inside its own expiry
    host.SetHandler([&](int id) { seen.emplace_back(id, host.IsArmed(id)); });
    QVERIFY(!host.IsArmed(62));
    host.SetTimer(62, 5);
    host.SetTimer(63, 5);
    QVERIFY(host.IsArmed(62));
    host.KillTimer(63);
    QVERIFY(!host.IsArmed(63));
    QTRY_COMPARE(seen.size(), std::size_t(1));
    QCOMPARE(seen[0].first, 62);
    QVERIFY(!seen[0].second); // one-shot: no longer armed while it is handled
    QVERIFY(!host.IsArmed(62));
}

void TestCommonTimerHost::RearmedFromItsOwnExpiryIsArmedAgain() {
    QtTimerHost host;
    int expiries = 0;
    bool armedAfterRearm = false;
    host.SetHandler([&](int id) {
        if (++expiries < 3) {
            host.Pause(2); // as a serial send does
            host.SetTimer(id, 5);
            armedAfterRearm = host.IsArmed(id);
        }
    });
    host.SetTimer(65, 5);
    QTRY_COMPARE(expiries, 3);
    QVERIFY(armedAfterRearm);
    QVERIFY(!host.IsArmed(65));
}

void TestCommonTimerHost::KillRangeStopsOnlyThatRange() {
    QtTimerHost host;
    host.SetHandler([](int) {});
    for (int id : {1, 60, 95, 101})
        host.SetTimer(id, 1000);
    host.KillRange(0, 100);
    QVERIFY(!host.IsArmed(1));
    QVERIFY(!host.IsArmed(60));
    QVERIFY(!host.IsArmed(95));
    QVERIFY(host.IsArmed(101));
}

void TestCommonTimerHost::WindowTimersStopTheirRangeOnTheHostTheyWereGiven_data() {
    QTest::addColumn<bool>("virtualClock");
    QTest::newRow("Qt timers") << false;
    QTest::newRow("virtual clock") << true;
}

void TestCommonTimerHost::WindowTimersStopTheirRangeOnTheHostTheyWereGiven() {
    QFETCH(bool, virtualClock);
    std::unique_ptr<novu::test::VirtualWindowClock> clock;
    if (virtualClock) {
        clock = std::make_unique<novu::test::VirtualWindowClock>();
    }
    std::vector<int> fired;
    {
        WindowTimers timers;
        timers.SetHandler([&](int id) { fired.push_back(id); });
        for (int id : {-7, 1, 60, 101})
            timers.SetTimer(id, 20);
        timers.KillRange(0, 100);
        QVERIFY(timers.IsArmed(-7));
        QVERIFY(!timers.IsArmed(1));
        QVERIFY(!timers.IsArmed(60));
        QVERIFY(timers.IsArmed(101));
        if (clock) {
            clock->Advance(20);
        }
        QTRY_COMPARE(fired, (std::vector<int>{-7, 101}));
        // What a closing window does: no timer it armed runs afterwards.
        timers.SetTimer(5, 10);
        timers.SetTimer(-3, 10);
        timers.KillRange(INT_MIN, INT_MAX);
        QVERIFY(!timers.IsArmed(5));
        QVERIFY(!timers.IsArmed(-3));
    }
    // A window built after the clock went runs on the Qt timers again.
    clock.reset();
    WindowTimers later;
    bool expired = false;
    later.SetHandler([&](int) { expired = true; });
    later.SetTimer(1, 1);
    QTRY_VERIFY(expired);
    QCOMPARE(fired, (std::vector<int>{-7, 101}));
}

QTEST_MAIN(TestCommonTimerHost)
#include "test_common_timer_host.moc"
