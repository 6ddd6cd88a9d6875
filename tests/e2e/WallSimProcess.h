// The wall simulator as a child process of an end-to-end test: started with
// the test's own arguments, its printed lines kept with their arrival times.
#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>

#include "tests/TiedChild.h"

namespace novu::test {

// One simulator process; its first line names where it listens.
class WallSim {
  public:
    explicit WallSim(const QStringList& args) {
        m_process.setProgram(QStringLiteral(NOVU_WALLSIM_PATH));
        m_process.setArguments(args);
        // Tied to the test: a killed test leaves no simulator running.
        m_process.setChildProcessModifier([parent = getpid()] { TieToParent(parent); });
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            m_out += QString::fromUtf8(m_process.readAllStandardOutput());
            // When each line arrived, for the spacing of what the console sent.
            while (m_arrivals.size() < m_out.count(QLatin1Char('\n'))) {
                m_arrivals << m_clock.elapsed();
            }
        });
        m_clock.start();
        m_process.start();
    }
    ~WallSim() {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
    bool Started() { return m_process.waitForStarted(5000); }
    // Gone at once, as a crashed or unplugged wall goes: no orderly goodbye.
    void Kill() {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    // The text after the first word of the first line: "127.0.0.1:PORT" or a pty path.
    QString Where() {
        (void)QTest::qWaitFor([this] { return m_out.contains(QLatin1Char('\n')); }, 5000);
        return m_out.section(QLatin1Char('\n'), 0, 0).section(QLatin1Char(' '), 1).trimmed();
    }
    QStringList Lines() const { return m_out.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
    // Units named in lines that contain what, in the order they came.
    QList<int> UnitsWith(const QString& what) const {
        static const QRegularExpression unit(QStringLiteral("unit (\\d+): "));
        QList<int> ids;
        for (const QString& line : Lines()) {
            const auto match = unit.match(line);
            if (match.hasMatch() && line.contains(what)) {
                ids << match.captured(1).toInt();
            }
        }
        return ids;
    }
    // Arrival times (ms) of the lines that contain what.
    QList<qint64> TimesOf(const QString& what) const {
        QList<qint64> times;
        const QStringList lines = m_out.split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size() && i < m_arrivals.size(); ++i) {
            if (lines[i].contains(what)) {
                times << m_arrivals[i];
            }
        }
        return times;
    }
    QString Output() const { return m_out; }

    // The lines from index first on (a mark taken with Lines().size()).
    QStringList LinesFrom(qsizetype first) const { return Lines().mid(first); }
    // The port of "127.0.0.1:PORT", or 0.
    int Port() {
        const QString where = Where();
        return where.startsWith(QStringLiteral("127.0.0.1:"))
                   ? where.section(QLatin1Char(':'), 1).toInt()
                   : 0;
    }

  private:
    QProcess m_process;
    QString m_out;
    QElapsedTimer m_clock;
    QList<qint64> m_arrivals;
};

} // namespace novu::test
