// novud as a system service meets it: installed with a wall file that names
// no wall yet, given walls later by SIGHUP, and ended by a bad file with a
// status its unit does not restart on and one line that says why.
#include <QtTest>

#include "ServiceProcess.h"
#include "e2e/WallSimProcess.h"

using namespace novu::test;

namespace {

// The wall file the package ships: comments only.
const char ShippedWalls[] = "; one section per wall\n"
                            ";[lobby]\n"
                            ";lan = 127.0.0.1:9761\n"
                            "# size = 4x3\n";

// What novud logged, line by line.
QStringList LogLines(const ServiceProcess& service) {
    return service.Log().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class ServiceSetup : public QObject {
    Q_OBJECT
  private slots:
    void aFileWithoutWallsIdlesAndTakesWallsOnSighup();
    void aBadFileEndsItWithTheStatusTheUnitDoesNotRestartOn_data();
    void aBadFileEndsItWithTheStatusTheUnitDoesNotRestartOn();
};

void ServiceSetup::aFileWithoutWallsIdlesAndTakesWallsOnSighup() {
    WallSim sim({QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--size"),
                 QStringLiteral("2x2")});
    QVERIFY(sim.Started());
    ServiceProcess service(QString::fromLatin1(ShippedWalls), {QStringLiteral("--no-api")});
    QVERIFY(service.WaitFor(QStringLiteral(": idle until it names one")));
    QCOMPARE(service.Process().state(), QProcess::Running);

    // A reload that still names no wall says so again, once; then walls come.
    service.Reload(QString::fromLatin1(ShippedWalls) + QStringLiteral("; still none\n"));
    QVERIFY(QTest::qWaitFor([&] { return service.Log().count(QStringLiteral(": idle")) == 2; },
                            EventBoundMs));
    service.Reload(QStringLiteral("[lobby]\nlan = 127.0.0.1:%1\nsize = 2x2\n"
                                  "frame-port = 127.0.0.1:0\n")
                       .arg(sim.Port()));
    QVERIFY(service.WaitFor(QStringLiteral("walls read again")));
    QVERIFY(service.WaitFor(QStringLiteral("[lobby] link: connected")));
    QCOMPARE(service.Log().count(QStringLiteral(": idle")), 2);

    // Taking them all away again leaves it idle, not ended.
    const qsizetype mark = service.Log().size();
    service.Reload(QString::fromLatin1(ShippedWalls));
    QVERIFY(service.WaitFor(QStringLiteral("[lobby] removed"), mark));
    QVERIFY(service.WaitFor(QStringLiteral(": idle until"), mark));
    QCOMPARE(service.Process().state(), QProcess::Running);
}

void ServiceSetup::aBadFileEndsItWithTheStatusTheUnitDoesNotRestartOn_data() {
    QTest::addColumn<QString>("walls");
    QTest::addColumn<QString>("settings"); // novud.ini, when not empty
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reason");

    QTest::newRow("wall without a link") << QStringLiteral("[lobby]\nsize = 2x2\n") << QString()
                                         << QStringList() << 78 << QStringLiteral("lobby");
    QTest::newRow("wall file not there")
        << QString() << QString()
        << QStringList{QStringLiteral("--walls"), QStringLiteral("/nonexistent/walls.ini")} << 78
        << QStringLiteral("/nonexistent/walls.ini");
    QTest::newRow("misspelt key in the settings")
        << QString::fromLatin1(ShippedWalls)
        << QStringLiteral("[mqtt]\nhost = 127.0.0.1\nprot = 1883\nkeepalive = 0\n") << QStringList()
        << 78 << QStringLiteral("prot");
    QTest::newRow("limit out of range, with its line")
        << QString::fromLatin1(ShippedWalls)
        << QStringLiteral("[mqtt]\n\n[limits]\nstreams = 8\nwall_queue = 0\n") << QStringList()
        << 78 << QStringLiteral("novud.ini:5: wall_queue");
    QTest::newRow("settings file not there")
        << QString::fromLatin1(ShippedWalls) << QString()
        << QStringList{QStringLiteral("--config"), QStringLiteral("/nonexistent/novud.ini")} << 78
        << QStringLiteral("/nonexistent/novud.ini");
    QTest::newRow("unknown option")
        << QString::fromLatin1(ShippedWalls) << QString() << QStringList{QStringLiteral("--wall")}
        << 2 << QStringLiteral("--wall");
}

void ServiceSetup::aBadFileEndsItWithTheStatusTheUnitDoesNotRestartOn() {
    QFETCH(QString, walls);
    QFETCH(QString, settings);
    QFETCH(QStringList, extra);
    QFETCH(int, status);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    if (!settings.isEmpty()) {
        QFile file(dir.filePath(QStringLiteral("novud.ini")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(settings.toUtf8());
        file.close();
        extra = QStringList{QStringLiteral("--config"), file.fileName()} + extra;
    }
    ServiceProcess service(walls, QStringList{QStringLiteral("--no-api")} + extra);
    QVERIFY(service.Process().waitForFinished(EventBoundMs));
    QCOMPARE(service.Process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(service.Process().exitCode(), status);
    // The journal gets one line, and it names the culprit.
    const QStringList lines = LogLines(service);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.front().contains(reason), qPrintable(lines.front()));
}

QTEST_GUILESS_MAIN(ServiceSetup)
#include "test_service_setup.moc"
