// novud as a child process of a test, with a wall file, a token folder and
// a configuration home of its own; what it logs is kept, so a test can wait
// for a line and read the ports it chose.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include "TiedChild.h"

namespace novu::test {

// Every wait is for an event; the bound only keeps a broken build from
// hanging the suite.
constexpr int EventBoundMs = 30000;

class ServiceProcess {
  public:
    // settings: the text of a novud.ini to start with (--config), if any.
    explicit ServiceProcess(const QString& walls, const QStringList& extra = {},
                            const QString& settings = {}) {
        QFile file(m_dir.filePath(QStringLiteral("walls.ini")));
        file.open(QIODevice::WriteOnly);
        file.write(walls.toUtf8());
        file.close();
        QStringList config;
        if (!settings.isEmpty()) {
            QFile ini(m_dir.filePath(QStringLiteral("novud.ini")));
            ini.open(QIODevice::WriteOnly);
            ini.write(settings.toUtf8());
            ini.close();
            config = QStringList{QStringLiteral("--config"), ini.fileName()};
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.path());
        env.remove(QStringLiteral("STATE_DIRECTORY"));
        env.remove(QStringLiteral("NOTIFY_SOCKET"));
        m_process.setProcessEnvironment(env);
        const QStringList args =
            QStringList{QStringLiteral("--walls"),     file.fileName(),
                        QStringLiteral("--token-dir"), TokenDir(),
                        QStringLiteral("--api"),       QStringLiteral("127.0.0.1:0")} +
            config + extra;
        // A wrapper that starts novud under its unit's limits, when the
        // test is run with one.
        const QString wrapper = qEnvironmentVariable("NOVU_TEST_NOVUD_WRAPPER");
        m_process.setProgram(wrapper.isEmpty() ? QStringLiteral(NOVUD_PATH) : wrapper);
        m_process.setArguments(wrapper.isEmpty() ? args
                                                 : QStringList{QStringLiteral(NOVUD_PATH)} + args);
        // novud dies with the test: a test killed by its time-out leaves no
        // service holding ports, walls and lines behind it.
        const pid_t parent = getpid();
        m_process.setChildProcessModifier([parent] { TieToParent(parent); });
        QObject::connect(&m_process, &QProcess::readyReadStandardError,
                         [this] { m_log += QString::fromUtf8(m_process.readAllStandardError()); });
        m_process.start();
    }
    ~ServiceProcess() {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

    // A new wall file, read on SIGHUP.
    void Reload(const QString& walls) {
        QFile file(m_dir.filePath(QStringLiteral("walls.ini")));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(walls.toUtf8());
        file.close();
        ::kill(pid_t(m_process.processId()), SIGHUP);
    }
    void Hangup() { ::kill(pid_t(m_process.processId()), SIGHUP); }
    QString TokenDir() const { return m_dir.filePath(QStringLiteral("tokens")); }
    QString Log() const { return m_log; }
    bool WaitFor(const QString& text, qsizetype from = 0) {
        return QTest::qWaitFor([&] { return m_log.indexOf(text, from) >= 0; }, EventBoundMs);
    }
    // The port of a "frame port ADDR:PORT" or "API on ADDR:PORT" line.
    int PortAfter(const QString& lead) {
        const QRegularExpression re(QRegularExpression::escape(lead) +
                                    QStringLiteral("127\\.0\\.0\\.1:(\\d+)"));
        (void)QTest::qWaitFor([&] { return re.match(m_log).hasMatch(); }, EventBoundMs);
        return re.match(m_log).captured(1).toInt();
    }
    int FramePort(const QString& wall) { return PortAfter("[" + wall + "] frame port "); }
    int ApiPort() { return PortAfter(QStringLiteral("API on ")); }
    QByteArray Token(const QString& name = QStringLiteral("api")) const {
        QFile f(TokenDir() + "/" + name + ".token");
        f.open(QIODevice::ReadOnly);
        return f.readAll().trimmed();
    }
    QProcess& Process() { return m_process; }

  private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_log;
};

struct HttpReply {
    int status = 0;
    QJsonObject body;
    QByteArray allow; // the Allow field of a 405
};

// One request to the API, waited for.
inline HttpReply Http(QNetworkAccessManager& net, int port, const QByteArray& method,
                      const QString& path, const QByteArray& token, const QByteArray& body = {}) {
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)));
    if (!token.isEmpty()) {
        request.setRawHeader("Authorization", "Bearer " + token);
    }
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = net.sendCustomRequest(request, method, body);
    (void)QTest::qWaitFor([reply] { return reply->isFinished(); }, EventBoundMs);
    HttpReply out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = QJsonDocument::fromJson(reply->readAll()).object();
    out.allow = reply->rawHeader("Allow");
    reply->deleteLater();
    return out;
}

// A port this test opened and closed again: nobody listens there (0 when
// none could be opened).
inline int ClosedPort() {
    QTcpServer closed;
    if (!closed.listen(QHostAddress::LocalHost, 0)) {
        return 0;
    }
    return closed.serverPort();
}

} // namespace novu::test
