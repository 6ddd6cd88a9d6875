// Keys as an operator presses them: the window is shown and active, and each
// press goes in through the window system to whatever has the focus, past
// the console's key filter, as on the desk.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

#include "service_support.h"
#include "ui/common/CDataViewDlg.h"
#include "ui/common/CSelectModeDlg.h"
#include "ui/common/CValueRow.h"
#include "ui/lcd/CPictureControlDlg.h"
#include "ui/main/CPingWindow.h"
#include "ui/main/CSetupDlg.h"
#include "ui/main/ToolDialogOwner.h"

using namespace novu;
using namespace novu::test;

namespace {

// Makes window the active one and waits until the window system says so.
// (A window counts as active for Qt while one of its dialogs is, so the
// wait is for this very window.)
bool Activate(QWidget* window) {
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window) &&
           QTest::qWaitFor([window] { return QApplication::activeWindow() == window; });
}

// The window itself has the focus, no control of it.
void FocusTheWindowItself(QWidget* window) {
    if (QWidget* focus = window->focusWidget()) {
        focus->clearFocus();
    }
    window->setFocus(Qt::OtherFocusReason);
}

// A key pressed on the keyboard: it goes to the active window's focus.
void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* active = QApplication::activeWindow();
    QVERIFY(active != nullptr);
    QTest::keyClick(active->windowHandle(), key, modifiers);
}

void Type(const char* letters) {
    for (const char* p = letters; *p != '\0'; ++p) {
        Press(Qt::Key(Qt::Key_A + (*p - 'A')));
    }
}

// The controls Tab visits from first on, by name, until it comes round.
QStringList TabWalk(QWidget* first) {
    QStringList names;
    first->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 60; ++i) {
        QWidget* focus = QApplication::focusWidget();
        if (focus == nullptr || (i > 0 && focus == first)) {
            break;
        }
        names << focus->objectName();
        Press(Qt::Key_Tab);
    }
    return names;
}

// How each tool window is opened: by its key in the main window, for the
// LCD sheet by its hidden sequence, for BIC by its menu item.
enum class Tool { Picture, Tracking, Timer, SlideShow, Converter, DataView, Sheet, Bic };

QWidget* OpenByItsKey(Console& c, Tool tool) {
    if (!Activate(c.window.get())) {
        return nullptr;
    }
    switch (tool) {
    case Tool::Picture:
        Press(Qt::Key_P, Qt::ControlModifier);
        return c.window->Tools().Find(ToolDialog::Picture);
    case Tool::Tracking:
        Press(Qt::Key_T, Qt::ControlModifier);
        return c.window->Tools().Find(ToolDialog::Tracking);
    case Tool::Timer:
        Press(Qt::Key_M, Qt::ControlModifier);
        return c.window->Tools().Find(ToolDialog::Timer);
    case Tool::SlideShow:
        Press(Qt::Key_S, Qt::ControlModifier);
        return c.window->Tools().Find(ToolDialog::SlideShow);
    case Tool::Converter:
        Press(Qt::Key_V, Qt::ControlModifier);
        return c.window->Tools().Find(ToolDialog::Converter);
    case Tool::DataView:
        Press(Qt::Key_F12, Qt::ControlModifier);
        return c.window->DataView();
    case Tool::Sheet:
        Type(CNOVUDlg::SequenceB);
        return c.window->Tools().Find(ToolDialog::Sheet);
    case Tool::Bic:
        c.Find<QAction>("actBicService")->trigger();
        return c.window->Tools().Find(ToolDialog::Bic);
    }
    return nullptr;
}

// Connected to a wall that takes every frame and answers none; one
// transmission per command, so that a read the window starts ends soon.
void ConnectSilent(Console& c, LoopbackWall& wall) {
    ConnectLan(c, wall);
    c.state.RtyNum = 1;
}

// Whether the engine still has a command running; the next key waits for it.
bool Idle(const Console& c) {
    return QTest::qWaitFor([&] { return c.state.SequenceActive == 0 && c.state.ProtocolBusy == 0; },
                           10000);
}

} // namespace

Q_DECLARE_METATYPE(Tool)

class TestConsoleKeys : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString Ini() const { return m_dir.filePath(QStringLiteral("novu.ini")); }

  private slots:
    void init() {
        QFile::remove(Ini());
        QFile::remove(m_dir.filePath(QStringLiteral("NOVU(v7.0)for QUVA.txt")));
    }

    // Ctrl+X with a tool window itself in focus is that window's key: it
    // closes the window whose X closes it, and is nothing in the others; the
    // console always goes on.
    void CtrlXInAToolWindowIsTheWindowsKey_data() {
        QTest::addColumn<Tool>("tool");
        QTest::addColumn<bool>("toolCloses");
        QTest::addColumn<bool>("consoleQuits");
        QTest::newRow("picture control: its EXIT") << Tool::Picture << true << false;
        QTest::newRow("tracking: swallowed") << Tool::Tracking << false << false;
        QTest::newRow("timer control: its close box") << Tool::Timer << true << false;
        QTest::newRow("slide show: swallowed") << Tool::SlideShow << false << false;
        QTest::newRow("converter: swallowed") << Tool::Converter << false << false;
        QTest::newRow("data view: swallowed") << Tool::DataView << false << false;
        QTest::newRow("LCD sheet: no rule, nothing") << Tool::Sheet << false << false;
        QTest::newRow("BIC: its X closes it") << Tool::Bic << true << false;
    }
    void CtrlXInAToolWindowIsTheWindowsKey() {
        QFETCH(Tool, tool);
        QFETCH(bool, toolCloses);
        QFETCH(bool, consoleQuits);
        LoopbackWall wall;
        Console c(Ini());
        ConnectSilent(c, wall);
        QPointer<QWidget> window = OpenByItsKey(c, tool);
        QVERIFY(window != nullptr);
        QVERIFY(Activate(window));
        FocusTheWindowItself(window);
        Press(Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(c.window->isVisible(), !consoleQuits);
        QCOMPARE(QFile::exists(Ini()), consoleQuits); // the exit path saves
        QCOMPARE(c.state.Connected, 1);
        QCOMPARE(window.isNull() || !window->isVisible(), toolCloses);
    }

    // The tool window's own hidden sequence reaches it; the console's
    // sequences still work from there for letters the window does not take.
    void SequencesTypedInAToolWindow_data() {
        QTest::addColumn<Tool>("tool");
        QTest::addColumn<QString>("letters");
        QTest::addColumn<bool>("widened");
        QTest::addColumn<bool>("history");
        QTest::addColumn<bool>("sheet");
        QTest::newRow("W H B A L in picture control")
            << Tool::Picture << "WHBAL" << true << false << false;
        QTest::newRow("H Y in picture control") << Tool::Picture << "HY" << false << true << false;
        QTest::newRow("K W E R Q in the converter, which keeps them")
            << Tool::Converter << "KWERQ" << false << false << false;
        QTest::newRow("K W E R Q in the slide show")
            << Tool::SlideShow << "KWERQ" << false << false << true;
    }
    void SequencesTypedInAToolWindow() {
        QFETCH(Tool, tool);
        QFETCH(QString, letters);
        QFETCH(bool, widened);
        QFETCH(bool, history);
        QFETCH(bool, sheet);
        LoopbackWall wall;
        Console c(Ini());
        ConnectSilent(c, wall);
        QWidget* window = OpenByItsKey(c, tool);
        QVERIFY(window != nullptr);
        QVERIFY(Idle(c));
        QVERIFY(Activate(window));
        FocusTheWindowItself(window);
        const int narrowWidth = window->width();
        Type(letters.toLatin1().constData());
        if (tool == Tool::Picture) {
            QCOMPARE(window->width() > narrowWidth, widened);
        }
        QCOMPARE(c.window->HistoryView() != nullptr, history);
        QCOMPARE(c.window->Tools().IsOpen(ToolDialog::Sheet), sheet);
    }

    // The leftovers of a tool window still reach the console's shortcuts.
    void CtrlDInPictureControlDisconnects() {
        LoopbackWall wall;
        Console c(Ini());
        ConnectSilent(c, wall);
        QWidget* picture = OpenByItsKey(c, Tool::Picture);
        QVERIFY(picture != nullptr);
        QVERIFY(Activate(picture));
        Press(Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(c.state.Connected, 0);
    }

    // In a text field the edit keys edit text: no command reaches the
    // wall, no window opens, the console does not quit.
    void EditKeysInATextFieldEditText_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("clipboardBefore");
        QTest::addColumn<QString>("textAfter");
        QTest::addColumn<QString>("clipboardAfter");
        // Each field starts with all of its text selected.
        QTest::newRow("X edit, Ctrl+A") << "editX" << int(Qt::Key_A) << true << ""
                                        << "1"
                                        << "";
        QTest::newRow("X edit, Ctrl+C") << "editX" << int(Qt::Key_C) << false << ""
                                        << "1"
                                        << "1";
        // The size edit keeps a size in it: the cut copies and leaves the text.
        QTest::newRow("X edit, Ctrl+X") << "editX" << int(Qt::Key_X) << true << ""
                                        << "1"
                                        << "1";
        QTest::newRow("Y edit, Ctrl+V") << "editY" << int(Qt::Key_V) << true << "2"
                                        << "2"
                                        << "2";
        QTest::newRow("mode list's text, Ctrl+A") << "comboCmdMode" << int(Qt::Key_A) << true << ""
                                                  << " ONE LCD"
                                                  << "";
        QTest::newRow("picture value edit, Ctrl+X") << "picture" << int(Qt::Key_X) << true << ""
                                                    << ""
                                                    << "50";
        QTest::newRow("data view send field, Ctrl+X") << "editSend" << int(Qt::Key_X) << true << ""
                                                      << ""
                                                      << "02 4A";
        QTest::newRow("data view send field, Ctrl+A") << "editSend" << int(Qt::Key_A) << true << ""
                                                      << "02 4A"
                                                      << "";
    }
    void EditKeysInATextFieldEditText() {
        QFETCH(QString, field);
        QFETCH(int, key);
        QFETCH(bool, connected);
        QFETCH(QString, clipboardBefore);
        QFETCH(QString, textAfter);
        QFETCH(QString, clipboardAfter);
        LoopbackWall wall;
        Console c(Ini());
        if (connected) {
            ConnectSilent(c, wall);
        } else {
            c.AimAt(wall);
        }
        QVERIFY(Activate(c.window.get()));
        QPointer<QWidget> window = c.window.get();
        QPointer<QLineEdit> edit;
        if (field == "picture") {
            window = OpenByItsKey(c, Tool::Picture);
            QVERIFY(window != nullptr);
            QVERIFY(Idle(c));
            edit = static_cast<CPictureControlDlg*>(window.data())->Row(1)->Edit();
            edit->setText(QStringLiteral("50"));
        } else if (field == "editSend") {
            window = OpenByItsKey(c, Tool::DataView);
            QVERIFY(window != nullptr);
            edit = window->findChild<QLineEdit*>(field);
            edit->setText(QStringLiteral("02 4A"));
        } else if (field == "comboCmdMode") {
            edit = c.Find<QComboBox>("comboCmdMode")->lineEdit();
        } else {
            edit = c.Find<QLineEdit>(field.toLatin1().constData());
        }
        QVERIFY(edit != nullptr);
        QVERIFY(Activate(window));
        QWidget* focus = edit->focusProxy() != nullptr ? edit->focusProxy() : edit;
        focus->setFocus(Qt::OtherFocusReason);
        QCOMPARE(QApplication::focusWidget(), focus);
        edit->selectAll();
        QApplication::clipboard()->setText(clipboardBefore);
        const int opened = int(c.window->findChildren<CToolDialog*>().size());
        const int connections = wall.Connections();
        wall.received.clear();

        Press(Qt::Key(key), Qt::ControlModifier);

        QVERIFY2(edit != nullptr, "the field's window closed");
        QCOMPARE(edit->text(), textAfter);
        QCOMPARE(QApplication::clipboard()->text(), clipboardAfter);
        if (key == Qt::Key_A) {
            QCOMPARE(edit->selectedText(), textAfter); // all of it selected
        }
        QVERIFY(c.window->isVisible());
        QVERIFY(!QFile::exists(Ini())); // no exit path ran
        QCOMPARE(c.state.Connected, connected ? 1 : 0);
        QCOMPARE(wall.Connections(), connections);
        QCOMPARE(int(c.window->findChildren<CToolDialog*>().size()), opened);
        QVERIFY(window->isVisible());
        if (connected) {
            // Off the text field Ctrl+A is the console's again; its frame is
            // then the only one the wall got.
            FocusTheWindowItself(c.window.get());
            QVERIFY(Activate(c.window.get()));
            Press(Qt::Key_A, Qt::ControlModifier);
            const QByteArray request = Bytes({0x02, 0x4A, 0x01, 0x00, 0x03});
            QTRY_VERIFY(wall.received.contains(request));
            QCOMPARE(wall.received, request);
        }
    }

    // Esc closes the update history, and it opens again afterwards.
    void EscClosesTheUpdateHistory() {
        Console c(Ini());
        QVERIFY(Activate(c.window.get()));
        Type(CNOVUDlg::SequenceA);
        QPointer<CHistoryViewDlg> history = c.window->HistoryView();
        QVERIFY(history != nullptr);
        QVERIFY(Activate(history));
        Press(Qt::Key_Escape);
        QTRY_VERIFY(history.isNull());
        QVERIFY(c.window->HistoryView() == nullptr);
        QVERIFY(Activate(c.window.get()));
        Type(CNOVUDlg::SequenceA);
        QVERIFY(c.window->HistoryView() != nullptr);
        QVERIFY(c.presenter.messages.empty()); // not "already open"
    }

    // Esc closes the setup dialog without connecting, and the ping window
    // it started, which then goes for good.
    void EscClosesSetupAndThePingWindow() {
        Console c(Ini());
        c.state.IPaddress = "127.0.0.1";
        c.state.LanMode = 1;
        QVERIFY(Activate(c.window.get()));
        struct {
            bool setupSeen = false;
            bool pingClosed = false;
            bool setupClosed = false;
        } seen;
        // Looks for the setup dialog once its own event loop runs.
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, c.window.get(), [&] {
            auto* setup = qobject_cast<CSetupDlg*>(QApplication::activeModalWidget());
            if (setup == nullptr || !setup->isVisible()) {
                return;
            }
            poll.stop();
            seen.setupSeen = true;
            QPointer<CPingWindow> ping;
            if (!QStandardPaths::findExecutable(QStringLiteral("ping")).isEmpty()) {
                QTest::mouseClick(setup->findChild<QPushButton*>(QStringLiteral("btnPingTest")),
                                  Qt::LeftButton);
                const auto pings = c.window->PingWindows();
                if (pings.size() == 1 && Activate(pings[0])) {
                    ping = pings[0];
                    Press(Qt::Key_Escape);
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                    seen.pingClosed = ping.isNull() && c.window->PingWindows().empty();
                }
            } else {
                seen.pingClosed = true; // nothing to ping with on this machine
            }
            if (Activate(setup)) {
                Press(Qt::Key_Escape);
                seen.setupClosed = !setup->isVisible();
            }
            if (setup->isVisible()) {
                setup->reject(); // the test failed; do not hang in the dialog
            }
        });
        poll.start();
        Press(Qt::Key_U, Qt::ControlModifier);
        poll.stop();
        QVERIFY(seen.setupSeen);
        QVERIFY(seen.pingClosed);
        QVERIFY(seen.setupClosed);
        QCOMPARE(c.state.Connected, 0);
    }

    // Enter presses the welcome dialog's focused button, as Space does.
    void EnterPressesTheWelcomeButtonInFocus_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("outcome");
        QTest::newRow("Enter on Open Last Design")
            << "btnLastDesign" << int(Qt::Key_Return) << int(WelcomeOutcome::LastDesign);
        QTest::newRow("keypad Enter on Open Last Design")
            << "btnLastDesign" << int(Qt::Key_Enter) << int(WelcomeOutcome::LastDesign);
        QTest::newRow("Enter on Open New Design")
            << "btnNewDesign" << int(Qt::Key_Return) << int(WelcomeOutcome::NewDesign);
        QTest::newRow("Space on Open Last Design")
            << "btnLastDesign" << int(Qt::Key_Space) << int(WelcomeOutcome::LastDesign);
    }
    void EnterPressesTheWelcomeButtonInFocus() {
        QFETCH(QString, button);
        QFETCH(int, key);
        QFETCH(int, outcome);
        SessionState s;
        s.OpenLastPending = 0;
        CSelectModeDlg dialog(s);
        QVERIFY(Activate(&dialog));
        auto* target = dialog.findChild<QPushButton*>(button);
        target->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), target);
        Press(Qt::Key(key));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(int(dialog.Outcome()), outcome);
        QCOMPARE(s.OpenLastPending, outcome == int(WelcomeOutcome::LastDesign) ? 1 : 0);
    }

    // Tab walks the main window as it is read: the sizes, the mode list,
    // power, the inputs (their checked radio), then INFO and PLAY. The
    // converter's left half is read row by row before its pages on the right.
    void TabFollowsTheReadingOrder() {
        LoopbackWall wall;
        Console c(Ini());
        QVERIFY(Activate(c.window.get()));
        QCOMPARE(
            TabWalk(c.Find<QWidget>("btnXMinus")),
            (QStringList{"btnXMinus", "editX", "btnXPlus", "btnYMinus", "editY", "btnYPlus",
                         "comboCmdMode", "btnOn", "btnOff", "rbtnDvi1", "btnInfo", "btnPlay"}));
        ConnectSilent(c, wall);
        QWidget* converter = OpenByItsKey(c, Tool::Converter);
        QVERIFY(converter != nullptr);
        QVERIFY(Activate(converter));
        QCOMPARE(TabWalk(converter->findChild<QWidget*>(QStringLiteral("editId"))),
                 (QStringList{"editId", "btnIdUp", "btnIdDown", "comboCmnd", "rbtnInputDvi",
                              "btnInputSet", "comboResolution", "comboRate", "btnOutputSet",
                              "btnOsdInfo", "comboAspect", "comboKeyLock", "btnOsdUp", "btnOsdDown",
                              "btnOsdLeft", "btnOsdRight", "btnOsdSet", "qt_tabwidget_tabbar"}));
    }

    // Alt and the underlined letter open each top-level menu.
    void MenusOpenWithTheirMnemonics_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("menu");
        QTest::newRow("Alt+F") << int(Qt::Key_F) << "menuFile";
        QTest::newRow("Alt+C") << int(Qt::Key_C) << "menuCommunication";
        QTest::newRow("Alt+O") << int(Qt::Key_O) << "menuControl";
        QTest::newRow("Alt+D") << int(Qt::Key_D) << "menuDevice";
        QTest::newRow("Alt+H") << int(Qt::Key_H) << "menuHelp";
    }
    void MenusOpenWithTheirMnemonics() {
        QFETCH(int, key);
        QFETCH(QString, menu);
        Console c(Ini());
        QVERIFY(Activate(c.window.get()));
        auto* popup = c.window->findChild<QMenu*>(menu);
        QVERIFY(popup != nullptr);
        Press(Qt::Key(key), Qt::AltModifier);
        QTRY_VERIFY(popup->isVisible());
        popup->close();
        QCOMPARE(c.state.Connected, 0); // Alt+C is no Ctrl+C
        QVERIFY(c.window->isVisible());
    }
};

QTEST_MAIN(TestConsoleKeys)
#include "test_console_keys.moc"
