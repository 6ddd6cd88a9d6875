// The main window when things go wrong underneath it: a configuration file
// that cannot be written, and a serial line that floods the receive ring.
// The line is a real pseudo-terminal; the test holds its master side.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>

#include <atomic>
#include <chrono>
#include <thread>

#include "../transport/test_serial_helpers.h"
#include "engine/MessageCatalog.h"
#include "protocol/FrameCodec.h"
#include "protocol/ReceiveRing.h"
#include "test_main_support.h"

using namespace novu;
using namespace novu::test;

namespace {

// Bytes that hold no STX (0x02), so no answer frame, however they are cut.
std::vector<uint8_t> Noise(std::size_t n) {
    std::vector<uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        v[i] = uint8_t(0x10 + (i * 7) % 0xF0);
    }
    return v;
}

std::vector<uint8_t> StartupAnswer() {
    const uint8_t data[] = {0x05, 0x00};
    std::vector<uint8_t> frame(16);
    frame.resize(BuildAnswerFrame(0xE3, data, sizeof data, frame.data()));
    return frame;
}

QList<QMessageBox*> BuffFullBoxes(const Console& c) {
    return c.window->findChildren<QMessageBox*>(QStringLiteral("buffFullBox"));
}

} // namespace

class TestMainFaults : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Connects over COM3, which the store maps to the pty's slave.
    static void ConnectSerial(Console& c, PtyPair& pty) {
        QVERIFY(pty.Ok());
        c.store.SetText("Ports", "COM3", pty.SlavePath());
        c.state.ComPort = 3;
        c.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(c.window.get()));
        QTest::keyClick(c.window.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(c.state.Connected, 1);
        QVERIFY(c.window->Serial().IsOpen());
        // The start-up query of a new design.
        QCOMPARE(pty.Read(6, 2000).size(), std::size_t(6));
    }

    // Overflows the ring: the UI thread takes nothing for a while, as if it
    // were busy, while a burst larger than the ring comes in.
    static void Overflow(Console& c, PtyPair& pty) {
        QVERIFY(pty.WriteAll(Noise(6000)));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        QTRY_COMPARE(BuffFullBoxes(c).size(), qsizetype(1));
    }

  private slots:
    void SaveFailureIsShownAndExitGoesOn_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("exits");
        QTest::newRow("Ctrl+X") << "Ctrl+X" << true;
        QTest::newRow("close box") << "close box" << true;
        QTest::newRow("File Exit") << "File Exit" << true;
        QTest::newRow("LAN disconnect") << "disconnect" << false;
    }
    void SaveFailureIsShownAndExitGoesOn() {
        QFETCH(QString, path);
        QFETCH(bool, exits);
        // A folder is where the configuration file should be.
        const QString ini =
            m_dir.filePath(QStringLiteral("NOVU-%1.ini").arg(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(ini));
        Console c(ini);
        c.window->show();
        if (path == "Ctrl+X") {
            QTest::keyClick(c.window.get(), Qt::Key_X, Qt::ControlModifier);
        } else if (path == "close box") {
            c.window->close();
        } else if (path == "File Exit") {
            c.window->findChild<QAction*>(QStringLiteral("actExit"))->trigger();
        } else {
            LoopbackWall wall;
            c.AimAt(wall);
            QTest::keyClick(c.window.get(), Qt::Key_C, Qt::ControlModifier);
            QCOMPARE(c.state.Connected, 1);
            QTest::keyClick(c.window.get(), Qt::Key_D, Qt::ControlModifier);
            QCOMPARE(c.state.Connected, 0);
            QCOMPARE(c.presenter.messages.back(), MsgLanDisconnected);
        }
        QCOMPARE(c.window->isVisible(), !exits);
        QVERIFY(!c.window->LastSaveSucceeded()); // the program's exit status says so too
        QCOMPARE(c.presenter.boxes.size(), std::size_t(1));
        const QString text = QString::fromStdString(c.presenter.boxes[0]);
        QVERIFY2(text.contains(QStringLiteral("File: ") + ini + QLatin1Char('\n')),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("folder")), qPrintable(text));
        QVERIFY(QFileInfo(ini).isDir());
    }

    void FloodShowsOneBoxAndTheAnswerAfterItIsTaken() {
        PtyPair pty;
        Console c(m_dir.filePath(QStringLiteral("flood.ini")));
        ConnectSerial(c, pty);

        // A megabyte at once, from a writer that the link's pace holds back.
        std::atomic<bool> stop{false};
        std::atomic<bool> written{false};
        std::thread writer([&] {
            pty.WriteAll(Noise(1 << 20), stop);
            written = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        QTRY_VERIFY_WITH_TIMEOUT(written.load(), 15000);
        stop = true;
        writer.join();
        // Whatever is still on its way is taken too.
        QTRY_COMPARE(c.window->Serial().Ring().Held(), 0);
        QTest::qWait(200);
        QTRY_COMPARE(c.window->Serial().Ring().Held(), 0);

        const QList<QMessageBox*> boxes = BuffFullBoxes(c);
        QCOMPARE(boxes.size(), qsizetype(1));
        QVERIFY(boxes[0]->isVisible());
        QCOMPARE(boxes[0]->text(), QStringLiteral("ThreadWatchComm() : Buff Full!"));
        QVERIFY(c.presenter.boxes.empty());
        // Nothing modal: the window and its timers go on.
        QVERIFY(QApplication::activeModalWidget() == nullptr);

        // The answer that comes once there is room is taken, the box still up.
        c.state.AnswerReceived = 0;
        const std::vector<uint8_t> answer = StartupAnswer();
        QVERIFY(pty.WriteAll(answer));
        QTRY_COMPARE(c.state.AnswerReceived, 1);
        QVERIFY(std::equal(answer.begin(), answer.end(), c.state.RxFrame.begin()));
        QCOMPARE(BuffFullBoxes(c).size(), qsizetype(1));
    }

    void BytesPastOneBatchAreTakenWithoutMoreComing() {
        Console c(m_dir.filePath(QStringLiteral("batch.ini")));
        // A full ring, the answer at its end, past the 4096 bytes one run of
        // the dispatcher takes. The link is closed, so the test is the only
        // one that stores.
        std::vector<uint8_t> held = Noise(ReceiveRing::Capacity - 1);
        const std::vector<uint8_t> answer = StartupAnswer();
        std::copy(answer.begin(), answer.end(), held.end() - std::ptrdiff_t(answer.size()));
        ReceiveRing& ring = c.window->Serial().Ring();
        QVERIFY(ring.StoreChunk(held.data(), held.size()));
        c.state.AnswerReceived = 0;

        c.window->OnSerialData(); // one notification, and nothing more arrives
        QTRY_COMPARE(ring.Held(), 0);
        QCOMPARE(c.state.AnswerReceived, 1);
        QVERIFY(std::equal(answer.begin(), answer.end(), c.state.RxFrame.begin()));
    }

    void CtrlDWorksWhileTheBoxIsUp_data() {
        QTest::addColumn<bool>("toBox");
        QTest::newRow("main window has the keys") << false;
        QTest::newRow("box has the keys") << true;
    }
    void CtrlDWorksWhileTheBoxIsUp() {
        QFETCH(bool, toBox);
        PtyPair pty;
        Console c(m_dir.filePath(QStringLiteral("keys.ini")));
        ConnectSerial(c, pty);
        Overflow(c, pty);
        QMessageBox* box = BuffFullBoxes(c).value(0);
        QVERIFY(box != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(box));

        // Through the window system, where a modal box would hold the key back.
        QWindow* target = toBox ? box->windowHandle() : c.window->windowHandle();
        QVERIFY(target != nullptr);
        QTest::keyClick(target, Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(c.state.Connected, 0);
        QVERIFY(!c.window->Serial().IsOpen());
        QCOMPARE(c.presenter.messages.back(), MsgSerialDisconnected);
    }

    void ClosingTheBoxLogsWhatWasLost() {
        PtyPair pty;
        Console c(m_dir.filePath(QStringLiteral("log.ini")));
        ConnectSerial(c, pty);
        QTest::keyClick(c.window.get(), Qt::Key_F12, Qt::ControlModifier);
        QVERIFY(c.window->DataView() != nullptr);
        Overflow(c, pty);

        QMessageBox* box = BuffFullBoxes(c).value(0);
        QVERIFY(box != nullptr);
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        QTRY_COMPARE(BuffFullBoxes(c).size(), qsizetype(0));
        auto* log = c.window->DataView()->findChild<QPlainTextEdit*>(QStringLiteral("logView"));
        QVERIFY(log != nullptr);
        c.window->DataView()->ShowPendingLines();
        const QString text = log->toPlainText();
        QVERIFY2(text.contains(QRegularExpression(
                     QStringLiteral("Buff Full: [0-9]+ chunks? \\([0-9]+ bytes\\) lost"))),
                 qPrintable(text.right(300)));

        // The next loss raises a box again.
        Overflow(c, pty);
    }
};

QTEST_MAIN(TestMainFaults)
#include "test_main_faults.moc"
