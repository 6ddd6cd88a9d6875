// The diagnostic log's categories: silent by default, turned on by rules as
// QT_LOGGING_RULES gives them, each topic in its own category.
#include <QLoggingCategory>
#include <QTcpServer>
#include <QTest>

#include "engine/SessionState.h"
#include "platform/qt/QtFdWatcher.h"
#include "platform/qt/QtLog.h"
#include "platform/qt/QtOwnerThread.h"
#include "transport/LinkSession.h"

namespace {

// One captured log line, held as QString copies so that it stays readable after the handler has
// returned.
struct Seen {
    QString category;
    QString text;
};
// Lives at file scope because a Qt message handler is a plain function pointer and cannot carry
// state of its own.
QList<Seen> g_seen;

void Record(QtMsgType, const QMessageLogContext& context, const QString& text) {
    g_seen.append({QString::fromLatin1(context.category), text});
}

} // namespace

class PlatformLogTest : public QObject {
    Q_OBJECT
  private slots:
    // Qt Test calls this before each test function. Filter rules and g_seen are shared by the
    // whole process, so one test's setup would otherwise carry over into the next.
    void init() {
        g_seen.clear();
        QLoggingCategory::setFilterRules(QString());
    }

    void OffUnlessRulesTurnItOn() {
        novu::QtLog log;
        QVERIFY(!log.Enabled(novu::LogTopic::Link));
        QVERIFY(!log.Enabled(novu::LogTopic::Engine));

        QLoggingCategory::setFilterRules(QStringLiteral("novu.link.info=true"));
        QVERIFY(log.Enabled(novu::LogTopic::Link));
        QVERIFY(!log.Enabled(novu::LogTopic::Engine));
        // Each setFilterRules call replaces the previous rules instead of adding to them, so the
        // wildcard alone has to turn the engine topic on.
        QLoggingCategory::setFilterRules(QStringLiteral("novu.*=true"));
        QVERIFY(log.Enabled(novu::LogTopic::Engine));
    }

    void EachTopicWritesToItsCategory() {
        QLoggingCategory::setFilterRules(QStringLiteral("novu.*.info=true"));
        const QtMessageHandler previous = qInstallMessageHandler(Record);
        novu::QtLog log;
        log.Write(novu::LogTopic::Link, "connecting to 127.0.0.1:9761");
        log.Write(novu::LogTopic::Engine, "command 1, display: Power On (0x40) started");
        // The old handler goes back before any check, because a failing QCOMPARE returns from the
        // function at once and would leave Record installed.
        qInstallMessageHandler(previous);
        QCOMPARE(g_seen.size(), qsizetype(2));
        QCOMPARE(g_seen[0].category, QStringLiteral("novu.link"));
        QCOMPARE(g_seen[0].text, QStringLiteral("connecting to 127.0.0.1:9761"));
        QCOMPARE(g_seen[1].category, QStringLiteral("novu.engine"));
    }

    // The links write what they do as the console wires them.
    void LinkEventsReachTheLinkCategory() {
        QTcpServer wall;
        // Port 0 lets the system pick a free port, which serverPort() reports below.
        QVERIFY(wall.listen(QHostAddress::LocalHost, 0));
        QLoggingCategory::setFilterRules(QStringLiteral("novu.link.info=true"));
        const QtMessageHandler previous = qInstallMessageHandler(Record);
        novu::SessionState s;
        s.IPaddress = "127.0.0.1";
        s.LanPort = wall.serverPort();
        s.Connected = 1;
        s.LanMode = 1;
        novu::QtFdWatcher watcher;
        novu::QtOwnerThread owner;
        novu::QtLog log;
        novu::LinkSession links(s, watcher, owner, nullptr, &log);
        links.OpenLan();
        // The outcome is kept and checked only after cleanup, so a timeout still releases the link
        // and restores the handler. qWaitFor runs the event loop while it polls.
        const bool connected =
            QTest::qWaitFor([&] { return links.Status().phase == novu::LinkPhase::Connected; });
        links.ReleaseLan();
        qInstallMessageHandler(previous);
        QVERIFY(connected);
        const QString peer = QStringLiteral("127.0.0.1:%1").arg(wall.serverPort());
        QStringList texts;
        for (const Seen& seen : g_seen) {
            QCOMPARE(seen.category, QStringLiteral("novu.link"));
            texts << seen.text;
        }
        QCOMPARE(texts,
                 (QStringList{QStringLiteral("connecting to ") + peer,
                              QStringLiteral("connected [") + peer + QStringLiteral("]"),
                              QStringLiteral("not connected [") + peer + QStringLiteral("]")}));
    }
};

QTEST_GUILESS_MAIN(PlatformLogTest)
#include "test_platform_log.moc"
