// The diagnostic log's categories: silent by default, turned on by rules as
// QT_LOGGING_RULES gives them, each topic in its own category.
#include <QLoggingCategory>
#include <QTest>

#include "platform/qt/QtLog.h"

namespace {

struct Seen {
    QString category;
    QString text;
};
QList<Seen> g_seen;

void Record(QtMsgType, const QMessageLogContext& context, const QString& text) {
    g_seen.append({QString::fromLatin1(context.category), text});
}

} // namespace

class PlatformLogTest : public QObject {
    Q_OBJECT
  private slots:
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
        QLoggingCategory::setFilterRules(QStringLiteral("novu.*=true"));
        QVERIFY(log.Enabled(novu::LogTopic::Engine));
    }

    void EachTopicWritesToItsCategory() {
        QLoggingCategory::setFilterRules(QStringLiteral("novu.*.info=true"));
        const QtMessageHandler previous = qInstallMessageHandler(Record);
        novu::QtLog log;
        log.Write(novu::LogTopic::Link, "connecting to 127.0.0.1:9761");
        log.Write(novu::LogTopic::Engine, "command 1, display: Power On (0x40) started");
        qInstallMessageHandler(previous);
        QCOMPARE(g_seen.size(), qsizetype(2));
        QCOMPARE(g_seen[0].category, QStringLiteral("novu.link"));
        QCOMPARE(g_seen[0].text, QStringLiteral("connecting to 127.0.0.1:9761"));
        QCOMPARE(g_seen[1].category, QStringLiteral("novu.engine"));
    }
};

QTEST_GUILESS_MAIN(PlatformLogTest)
#include "test_platform_log.moc"
