// The communication setup dialog and its ping window, driven through their
// widgets. Nothing here contacts any address but 127.0.0.1.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "config/SettingsStore.h"
#include "engine/SessionState.h"
#include "ui/main/CPingWindow.h"
#include "ui/main/CSetupDlg.h"
#include "ui/main/Ipv4.h"

using namespace novu;

// Each test builds a dialog over the shared m_s, works its widgets by object name, then reads the
// outcome from m_s and from the counters that the dialog's actions update. No real link is opened:
// the connect action only counts and sets m_s.Connected.
class TestSetupDlg : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Reopened in init() on the same path each time, as m_dir lasts as long as the test object.
    // Dialogs are local to their test, so they are gone before the store they were given is
    // replaced.
    std::unique_ptr<SettingsStore> m_store;
    SessionState m_s;
    int m_connects = 0;
    int m_relabels = 0;
    QStringList m_pings;
    // Decides whether the connect action leaves m_s connected; a test must set it before it clicks
    // Connect.
    bool m_connectSucceeds = true;

    // The connect action returns nothing, so its result reaches the dialog only through
    // m_s.Connected. The actions capture this, which lets a test change m_connectSucceeds even
    // after the dialog is built.
    std::unique_ptr<CSetupDlg> Make(std::vector<std::string> ports = {"COM1", "COM7", "COM12"}) {
        return std::make_unique<CSetupDlg>(
            m_s, *m_store, ports,
            CSetupDlg::Actions{[this] {
                                   ++m_connects;
                                   m_s.Connected = m_connectSucceeds ? 1 : 0;
                               },
                               [this] { ++m_relabels; },
                               [this](const QString& address) { m_pings << address; }});
    }
    // Matches both object name and type, and gives null if either differs, so the names used here
    // must stay in step with the dialog's widgets.
    template <typename T> static T* Find(QWidget* dlg, const char* name) {
        return dlg->findChild<T*>(QString::fromLatin1(name));
    }

  private slots:
    void init() {
        m_store = std::make_unique<SettingsStore>(m_dir.filePath(QStringLiteral("NOVU.ini")));
        m_s = SessionState{};
        m_connects = m_relabels = 0;
        m_pings.clear();
        m_connectSucceeds = true;
    }

    // The expected number differs from the entry's place in the list: COM12 is at index 2 but must
    // be stored as 12, and COM7 at index 1 as 7.
    void SerialConnectStoresThePortNumber_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("comPort");
        QTest::newRow("COM12") << "COM12" << 12;
        QTest::newRow("COM7") << "COM7" << 7;
        QTest::newRow("COM1") << "COM1" << 1;
    }
    void SerialConnectStoresThePortNumber() {
        QFETCH(QString, port);
        QFETCH(int, comPort);
        auto dlg = Make();
        dlg->show();
        auto* combo = Find<QComboBox>(dlg.get(), "comboComPort");
        QVERIFY(Find<QRadioButton>(dlg.get(), "rbtnSerial")->isChecked());
        QVERIFY(combo->isEnabled());
        QCOMPARE(combo->currentText(), QStringLiteral("COM1"));
        combo->setCurrentIndex(combo->findText(port));
        QTest::mouseClick(Find<QPushButton>(dlg.get(), "btnConnect"), Qt::LeftButton);
        QCOMPARE(int(m_s.ComPort), comPort);
        QCOMPARE(m_connects, 1);
        QCOMPARE(dlg->result(), int(QDialog::Accepted));
        QVERIFY(!dlg->isVisible());
    }

    // The action runs once but leaves m_s.Connected at 0, and that must keep the dialog from being
    // accepted.
    void FailedConnectKeepsTheDialogOpen() {
        m_connectSucceeds = false;
        auto dlg = Make();
        dlg->show();
        QTest::mouseClick(Find<QPushButton>(dlg.get(), "btnConnect"), Qt::LeftButton);
        QCOMPARE(m_connects, 1);
        QVERIFY(dlg->isVisible());
    }

    // With an empty port list the connect action is not even reached, and ComPort keeps the 1 that
    // a fresh session has.
    void NoPortMeansSerialConnectDoesNothing() {
        auto dlg = Make({});
        dlg->show();
        QTest::mouseClick(Find<QPushButton>(dlg.get(), "btnConnect"), Qt::LeftButton);
        QCOMPARE(m_connects, 0);
        QCOMPARE(int(m_s.ComPort), 1);
    }

    void SocketChoiceOutlivesTheDialog() {
        auto dlg = Make();
        dlg->show();
        auto* socket = Find<QRadioButton>(dlg.get(), "rbtnSocket");
        // The click is aimed near the left edge, at the radio's indicator, because a radio button
        // reacts only within its indicator and label, and the widget's centre can fall outside
        // both when the layout stretches it.
        QTest::mouseClick(socket, Qt::LeftButton, {}, QPoint(8, socket->height() / 2));
        QCOMPARE(m_s.LanMode, 1);
        QVERIFY(Find<QLineEdit>(dlg.get(), "editIp")->isEnabled());
        QVERIFY(!Find<QComboBox>(dlg.get(), "comboComPort")->isEnabled());
        // LanMode was written by the click itself, so rejecting the dialog does not undo it.
        // ComPort is different: it changes only on Connect, and here it is still 1.
        dlg->reject();
        QCOMPARE(m_s.LanMode, 1);
        QCOMPARE(int(m_s.ComPort), 1);
        QCOMPARE(m_connects, 0);
    }

    // The radios live in two frames; switching must still leave one checked,
    // and Connect must take the link of that one.
    void SwitchingTransportKeepsOneChecked_data() {
        // The first two rows begin by clicking the radio that is already checked, which must not
        // uncheck it or upset the switch that follows. The third returns to a radio that was left
        // once.
        QTest::addColumn<int>("lanModeAtOpen");
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<bool>("socket");
        QTest::newRow("serial, then socket")
            << 0 << QStringList{"rbtnSerial", "rbtnSocket"} << true;
        QTest::newRow("socket, then serial")
            << 1 << QStringList{"rbtnSocket", "rbtnSerial"} << false;
        QTest::newRow("there and back")
            << 0 << QStringList{"rbtnSocket", "rbtnSerial", "rbtnSocket"} << true;
    }
    void SwitchingTransportKeepsOneChecked() {
        QFETCH(int, lanModeAtOpen);
        QFETCH(QStringList, clicks);
        QFETCH(bool, socket);
        // Set before the dialog is built, because the dialog takes its initially checked radio
        // from the session.
        m_s.LanMode = uint8_t(lanModeAtOpen);
        m_s.IPaddress = "127.0.0.1";
        auto dlg = Make({"COM7", "COM12"});
        dlg->show();
        auto* serialRadio = Find<QRadioButton>(dlg.get(), "rbtnSerial");
        auto* socketRadio = Find<QRadioButton>(dlg.get(), "rbtnSocket");
        for (const QString& name : clicks) {
            auto* radio = Find<QRadioButton>(dlg.get(), name.toLatin1().constData());
            QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(8, radio->height() / 2));
        }
        QCOMPARE(socketRadio->isChecked(), socket);
        QCOMPARE(serialRadio->isChecked(), !socket);
        QCOMPARE(int(m_s.LanMode), socket ? 1 : 0);
        QCOMPARE(Find<QLineEdit>(dlg.get(), "editIp")->isEnabled(), socket);
        QCOMPARE(Find<QComboBox>(dlg.get(), "comboComPort")->isEnabled(), !socket);

        QTest::mouseClick(Find<QPushButton>(dlg.get(), "btnConnect"), Qt::LeftButton);
        QCOMPARE(m_connects, 1);
        // COM7 heads this port list, so it is the one selected without touching the combo, and 7
        // cannot be confused with the session's initial 1.
        QCOMPARE(int(m_s.ComPort), socket ? 0 : 7); // 0 is the LAN
        QCOMPARE(m_relabels, socket ? 1 : 0);
    }

    void SocketConnectTakesTheAddress() {
        m_s.LanMode = 1;
        auto dlg = Make();
        dlg->show();
        auto* ip = Find<QLineEdit>(dlg.get(), "editIp");
        QCOMPARE(ip->text(), QStringLiteral("192.168.10.248"));
        QVERIFY(!Find<QLineEdit>(dlg.get(), "editPort")->isEnabled());
        QCOMPARE(Find<QLineEdit>(dlg.get(), "editPort")->text(), QStringLiteral("9761"));
        // keyClicks adds to the text already there, so the preset address has to be removed first.
        ip->clear();
        QTest::keyClicks(ip, "127.0.0.1");
        QTest::mouseClick(Find<QPushButton>(dlg.get(), "btnConnect"), Qt::LeftButton);
        QCOMPARE(m_s.IPaddress, std::string("127.0.0.1"));
        QCOMPARE(int(m_s.ComPort), 0);
        QCOMPARE(m_relabels, 1);
        QCOMPARE(m_connects, 1);
    }

    // The dialog is never shown, so these states must already be set when its constructor returns.
    // The session is marked connected beforehand for that reason.
    void WhileConnectedOnlyPingIsEnabled() {
        m_s.Connected = 1;
        m_s.LanMode = 1;
        auto dlg = Make();
        QVERIFY(Find<QRadioButton>(dlg.get(), "rbtnSocket")->isChecked());
        for (const char* name : {"rbtnSerial", "rbtnSocket", "editIp", "comboComPort", "comboBaud",
                                 "editPort", "btnConnect"}) {
            // The widget's name is passed as the message so that a failure tells which one of the
            // loop was left enabled.
            QVERIFY2(!Find<QWidget>(dlg.get(), name)->isEnabled(), name);
        }
        QVERIFY(Find<QPushButton>(dlg.get(), "btnPingTest")->isEnabled());
        QCOMPARE(Find<QComboBox>(dlg.get(), "comboBaud")->currentText(), QStringLiteral("115200"));
    }

    // Enter neither connects nor closes; Esc closes without connecting.
    void EnterDoesNotCloseTheDialogEscDoes() {
        auto dlg = Make();
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
        // Key_Return is the main key and Key_Enter the keypad one. Each is sent both to the dialog
        // and to the button, since a push button in a QDialog can otherwise be triggered by Enter.
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            QTest::keyClick(dlg.get(), key);
            QTest::keyClick(Find<QPushButton>(dlg.get(), "btnConnect"), key);
        }
        QVERIFY(dlg->isVisible());
        QCOMPARE(m_connects, 0);
        QTest::keyClick(Find<QPushButton>(dlg.get(), "btnConnect"), Qt::Key_Escape);
        QVERIFY(!dlg->isVisible());
        QCOMPARE(dlg->result(), int(QDialog::Rejected));
        QCOMPARE(m_connects, 0);
    }

    void PingTestTakesOnlyADottedAddress_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("pinged");
        QTest::newRow("address") << "127.0.0.1"
                                 << "127.0.0.1";
        QTest::newRow("three fields") << "127.0.1"
                                      << "";
        QTest::newRow("trailing dot") << "127.0.0."
                                      << "";
        QTest::newRow("shell text") << "127.0.0.1;id"
                                    << "127.0.0.1";
    }
    void PingTestTakesOnlyADottedAddress() {
        QFETCH(QString, typed);
        QFETCH(QString, pinged);
        m_s.LanMode = 1; // the address field is open for typing
        auto dlg = Make();
        dlg->show();
        auto* ip = Find<QLineEdit>(dlg.get(), "editIp");
        ip->clear();
        // Typed key by key because the validator acts on user input; setText would bypass it.
        QTest::keyClicks(ip, typed); // the validator drops what cannot be an address
        QTest::mouseClick(Find<QPushButton>(dlg.get(), "btnPingTest"), Qt::LeftButton);
        // A refused address must leave the session's own address alone, while an accepted one is
        // both stored in m_s and passed to the ping action exactly once.
        if (pinged.isEmpty()) {
            QVERIFY(m_pings.isEmpty());
            QCOMPARE(m_s.IPaddress, std::string("192.168.10.248"));
        } else {
            QCOMPARE(m_pings, QStringList{pinged});
            QCOMPARE(m_s.IPaddress, pinged.toStdString());
        }
    }

    void Ipv4Rules_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("loopback") << "127.0.0.1" << true;
        QTest::newRow("top") << "255.255.255.255" << true;
        QTest::newRow("empty field") << "127..0.1" << false;
        QTest::newRow("five fields") << "1.2.3.4.5" << false;
        QTest::newRow("sign") << "-1.2.3.4" << false;
        QTest::newRow("option") << "-t" << false;
        QTest::newRow("blank") << "127.0.0.1 " << false;
    }
    void Ipv4Rules() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(IsDottedIpv4(text), valid);
    }

    void PingWindowShowsLiveOutputAndStops() {
        if (QStandardPaths::findExecutable(QStringLiteral("ping")).isEmpty()) {
            QSKIP("no ping on this machine");
        }
        const QStringList args = CPingWindow::PingArguments(QStringLiteral("127.0.0.1"));
        // With Windows ping, -t means run until stopped, so the arguments must not ask for it.
        QVERIFY(!args.contains(QStringLiteral("-t")));
        QCOMPARE(args.last(), QStringLiteral("127.0.0.1"));

        CPingWindow window(QStringLiteral("127.0.0.1"));
        window.show();
        QVERIFY(window.IsRunning());
        // Output arrives through the event loop, which this macro keeps running while it retries
        // for up to ten seconds.
        QTRY_VERIFY_WITH_TIMEOUT(window.Output().contains(QStringLiteral("127.0.0.1")), 10000);
        window.close();
        // Checked with no wait, so close() has to end the ping before it returns.
        QVERIFY(!window.IsRunning());
    }

    // An address followed by extra arguments is refused as a whole, not cut down to its valid
    // start. The reason goes to Output(), where the ping text would otherwise appear.
    void PingWindowRefusesAnythingElse() {
        CPingWindow window(QStringLiteral("127.0.0.1 -c 1"));
        QVERIFY(!window.IsRunning());
        QVERIFY(window.Output().startsWith(QStringLiteral("Not an IPv4 address")));
    }
};

// Widgets need a QApplication, which this macro creates before running the tests.
QTEST_MAIN(TestSetupDlg)
#include "test_setup_dlg.moc"
