// The Qt timer host as the command engine relies on it: what "armed" means
// around an expiry, and re-arming from inside one.
#include <QtTest>

#include <vector>

#include "platform/qt/QtTimerHost.h"

using namespace novu;

class TestCommonTimerHost : public QObject {
    Q_OBJECT
  private slots:
    void ArmedUntilItExpiresOrIsKilled();
    void RearmedFromItsOwnExpiryIsArmedAgain();
    void KillRangeStopsOnlyThatRange();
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

QTEST_MAIN(TestCommonTimerHost)
#include "test_common_timer_host.moc"
