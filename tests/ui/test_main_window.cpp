// The main window driven through its widgets, menus and keys, against a
// loopback wall and a configuration file of its own.
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>

#include "engine/CommandReport.h"
#include "engine/MessageCatalog.h"
#include "formats/ConfigStore.h"
#include "test_main_support.h"
#include "ui/main/CLayoutGridWidget.h"
#include "ui/main/CPingWindow.h"
#include "ui/main/CSetupDlg.h"
#include "ui/main/ToolDialogOwner.h"

using namespace novu;
using namespace novu::test;

// Puts the enum into QVariant's reach, which addColumn and QFETCH need for the outcome column of
// WelcomeOutcomeDecidesTheConnect. The macro specialises a Qt template, so it has to stand at
// global scope and ahead of the first use.
Q_DECLARE_METATYPE(novu::WelcomeOutcome)

namespace {

// A separator becomes "-", so one list comparison checks the wording, the order and the grouping
// of a menu at once. The texts keep their mnemonic "&" and the shortcut after the tab.
QStringList MenuTexts(QMenu* menu) {
    QStringList texts;
    for (QAction* action : menu->actions()) {
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return texts;
}

// The menu whose title reads title, its mnemonic left aside.
QMenu* MenuTitled(CNOVUDlg& window, const QString& title) {
    for (QAction* action : window.menuBar()->actions()) {
        // The ampersand is removed from a copy, because remove() changes the string it is called
        // on. "&File" and "File" both match "File".
        if (QString(action->text()).remove(QLatin1Char('&')) == title) {
            return action->menu();
        }
    }
    // Callers hand the result straight to MenuTexts or ActionTexted, which dereference it, so the
    // title asked for has to be one the menu bar has.
    return nullptr;
}

// Unlike MenuTitled this compares the whole text, ampersand and tabbed shortcut included:
// "&Connect\tCtrl+C" is found, "Connect" is not.
QAction* ActionTexted(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

// Counts the mouse presses that reach the widgets it watches.
class PressCounter : public QObject {
  public:
    bool eventFilter(QObject*, QEvent* event) override {
        presses += event->type() == QEvent::MouseButtonPress ? 1 : 0;
        // False lets the event go on to the widget, so watching a widget does not change how it
        // reacts.
        return false;
    }
    int presses = 0;
};

// On the indicator: a click in the empty part of a wide radio misses it.
void ClickRadio(QRadioButton* button) {
    // The indicator sits at the left edge and is centred vertically, so a button 20 pixels high is
    // clicked at (8, 10).
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

} // namespace

// Counts the layout requests a widget gets.
class LayoutCount : public QObject {
  public:
    // Only a reference is kept, so the caller's counter must be declared before this object and
    // outlive it.
    explicit LayoutCount(int& count) : m_count(count) {}
    bool eventFilter(QObject*, QEvent* event) override {
        // Qt posts layout requests instead of sending them at once, so the count is up to date
        // only after the event loop has had a turn.
        m_count += event->type() == QEvent::LayoutRequest ? 1 : 0;
        return false;
    }

  private:
    int& m_count;
};

// Each test builds its own Console, most of them on the one path that Ini() gives, so the settings
// file is what could leak from one test into the next; init() prevents that. A slot ending in
// _data fills a table, and Qt Test runs the slot of the same name once for each row of it.
class TestMainWindow : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString Ini() const { return m_dir.filePath(QStringLiteral("NOVU.ini")); }

    // Must run before the Console is built, since the console reads its settings while it is
    // constructed. The QSettings object is local: its destructor writes the values out, so the
    // file is complete when Seed returns. Keys read "Section/Name", as in "Config/ComPort".
    void Seed(std::initializer_list<std::pair<const char*, QVariant>> values) {
        QSettings ini(Ini(), QSettings::IniFormat);
        for (const auto& [key, value] : values) {
            ini.setValue(QString::fromLatin1(key), value);
        }
    }

    // Connects over the LAN to wall and waits until the wall has the start-up
    // query (a new design) or at least the connection.
    static void ConnectLan(Console& c, LoopbackWall& wall) {
        // The wall's port is picked by the system at run time, so the address in the state has to
        // be replaced before the key starts the connect.
        c.AimAt(wall);
        QTest::keyClick(c.window.get(), Qt::Key_C, Qt::ControlModifier);
        // The console reports itself connected by the time the key press returns, while the wall
        // accepts the connection only when the event loop runs, hence the plain check here and the
        // waiting one below. A failed check returns from this helper only; the calling test goes
        // on with the failure recorded.
        QCOMPARE(c.state.Connected, 1);
        // Exactly one connection is expected, so this helper serves the first connect to a wall.
        // Tests that connect a second time call AimAt and press Ctrl+C themselves, because the
        // wall would then count two.
        QTRY_VERIFY(wall.Connections() == 1);
    }

  private slots:
    // Qt Test calls this before each test and again before each data row. Several tests depend on
    // the clean start: one takes a missing settings file as proof that nothing was saved, and
    // QFile::copy in the demo tests refuses to overwrite an existing file.
    void init() {
        QFile::remove(Ini());
        QFile::remove(m_dir.filePath(QStringLiteral("NOVU(v7.0)for QUVA.txt")));
    }

    // The program's way up ends where building and then showing ends,
    // before the event loop has run: at the form's size, with the same
    // widgets where they were and the same first picture.
    void MappedFirstEndsAsBuiltThenShown() {
        // Both consoles find the same ports, 1 and 3, but keep separate settings files, so they
        // start from equal and independent states. Nothing between here and the comparisons runs
        // the event loop, which is the point of the test.
        Console shownAfter(Ini(), {1, 3});
        shownAfter.window->show();
        Console mappedFirst(m_dir.filePath(QStringLiteral("mapped-first.ini")), {1, 3},
                            CNOVUDlg::Showing::MappedFirst);
        CNOVUDlg& expected = *shownAfter.window;
        CNOVUDlg& w = *mappedFirst.window;
        QCOMPARE(expected.size(), CNOVUDlg::WindowSize);
        QCOMPARE(w.size(), CNOVUDlg::WindowSize);
        QCOMPARE(w.minimumSize(), expected.minimumSize());
        QCOMPARE(w.maximumSize(), expected.maximumSize());
        QCOMPARE(w.windowFlags(), expected.windowFlags());
        QCOMPARE(w.windowTitle(), expected.windowTitle());
        QVERIFY(w.isVisible());

        const QList<QWidget*> widgets = w.findChildren<QWidget*>();
        const QList<QWidget*> expectedWidgets = expected.findChildren<QWidget*>();
        // The loop below indexes both lists with one counter, so unequal lengths must end the test
        // here.
        QCOMPARE(widgets.size(), expectedWidgets.size());
        // findChildren walks the tree in child order, so comparing by index also checks that both
        // windows created their widgets in the same order under the same parents.
        for (qsizetype i = 0; i < widgets.size(); ++i) {
            // Names the widget in the failure message, since a bare index would not tell which one
            // differs.
            const QByteArray what = QByteArray(expectedWidgets[i]->metaObject()->className()) +
                                    ' ' + expectedWidgets[i]->objectName().toLatin1();
            QVERIFY2(widgets[i]->objectName() == expectedWidgets[i]->objectName(), what);
            QVERIFY2(widgets[i]->isVisible() == expectedWidgets[i]->isVisible(), what);
            // A hidden widget need not have been placed by its layout yet, so its geometry says
            // nothing about the two ways of showing.
            if (expectedWidgets[i]->isVisible()) {
                QVERIFY2(widgets[i]->geometry() == expectedWidgets[i]->geometry(), what);
            }
        }
        // grab() renders the widgets into a pixmap itself, so the comparison needs neither a
        // painted screen nor a turn of the event loop.
        QCOMPARE(w.grab().toImage(), expected.grab().toImage());
    }

    void StartUpShowsTheMenusAndMarks() {
        Console c(Ini(), {1, 3});
        CNOVUDlg& w = *c.window;
        QCOMPARE(w.windowTitle(), QStringLiteral("NOVU(v7.0) for QUVA"));
        QCOMPARE(MenuTexts(MenuTitled(w, "File")), QStringList{"E&xit\tCtrl+X"});
        // The probe finds devices for ports 1 and 3, so COM2 has no item here. The LAN item
        // carries the address held in the state, which is the default one because no settings file
        // was seeded.
        QCOMPARE(MenuTexts(MenuTitled(w, "Communication")),
                 (QStringList{"&Connect\tCtrl+C", "&Disconnect\tCtrl+D", "-", "Set&Up\tCtrl+U", "-",
                              "COM1", "COM3", "LAN (192.168.10.248)"}));
        QCOMPARE(MenuTexts(MenuTitled(w, "Control")),
                 (QStringList{"&Slide Control\tCtrl+S", "&Picture Control\tCtrl+P",
                              "&Timer Control\tCtrl+M", "Tracking Control\tCtrl+T", "-",
                              "Send Design to Wall\tCtrl+G"}));
        QCOMPARE(MenuTexts(MenuTitled(w, "Device")),
                 (QStringList{"D&VI Converter\tCtrl+V", QStringLiteral("BIC Service\u2026")}));
        QCOMPARE(MenuTexts(MenuTitled(w, "Help")), (QStringList{"VarelDisplay HomePage", "About"}));

        QMenu* comm = MenuTitled(w, "Communication");
        QVERIFY(!ActionTexted(comm, "&Connect\tCtrl+C")->isChecked());
        QVERIFY(ActionTexted(comm, "&Disconnect\tCtrl+D")->isChecked());
        QVERIFY(ActionTexted(comm, "Set&Up\tCtrl+U")->isEnabled());
        // Nothing is stored yet, so the first port found is the marked one.
        QVERIFY(ActionTexted(comm, "COM1")->isChecked());
        QVERIFY(!ActionTexted(MenuTitled(w, "Control"), "Tracking Control\tCtrl+T")->isEnabled());

        // The item texts begin with a space, and the comparison includes it.
        auto* combo = c.Find<QComboBox>("comboCmdMode");
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->itemText(0), QStringLiteral(" ONE LCD"));
        QCOMPARE(combo->itemText(1), QStringLiteral(" ALL LCD"));
        QCOMPARE(combo->itemText(2), QStringLiteral(" Broadcast"));
        QCOMPARE(combo->currentIndex(), 0);
        QCOMPARE(c.Find<QRadioButton>("rbtnDvi1")->text(), QStringLiteral("DVI"));
        QCOMPARE(c.Find<QRadioButton>("rbtnDvi2")->text(), QStringLiteral("PC"));
        QCOMPARE(c.Find<QRadioButton>("rbtnVideo")->text(), QStringLiteral("VIDEO"));
        QVERIFY(c.Find<QRadioButton>("rbtnDvi1")->isChecked());
        QCOMPARE(c.Find<QLineEdit>("editX")->text(), QStringLiteral("1"));
        QCOMPARE(c.Find<QLineEdit>("editY")->text(), QStringLiteral("1"));
        QVERIFY(c.Find<CLayoutGridWidget>("gridWidget") != nullptr);
        QCOMPARE(c.state.IPaddress, std::string("192.168.10.248"));
    }

    // Port 0 stands for the LAN in both number columns. The probed ports decide which stored
    // numbers can be honoured: with {1, 3} present, a stored 2 falls back to 1, while a stored 3
    // is kept.
    void PortProbeChoosesTheMarkedItem_data() {
        QTest::addColumn<QList<int>>("present");
        QTest::addColumn<int>("regLoadExist");
        QTest::addColumn<int>("storedPort");
        QTest::addColumn<int>("comPort");
        QTest::addColumn<QString>("marked");
        QTest::newRow("stored port missing falls to the first")
            << QList<int>{1, 3} << 1 << 2 << 1 << "COM1";
        QTest::newRow("stored port present") << QList<int>{1, 3} << 1 << 3 << 3 << "COM3";
        QTest::newRow("stored LAN") << QList<int>{1, 3} << 1 << 0 << 0 << "LAN (192.168.10.248)";
        QTest::newRow("no port at all") << QList<int>{} << 0 << 0 << 0 << "LAN (192.168.10.248)";
        // With RegLoadExist at 0 the stored 3 is not taken although COM3 is present, so the choice
        // is COM1, just as with no file at all.
        QTest::newRow("store ignored before the first save")
            << QList<int>{1, 3} << 0 << 3 << 1 << "COM1";
    }
    void PortProbeChoosesTheMarkedItem() {
        QFETCH(QList<int>, present);
        QFETCH(int, regLoadExist);
        QFETCH(int, storedPort);
        QFETCH(int, comPort);
        QFETCH(QString, marked);
        // The file is written before the console exists, because the port is chosen during
        // construction.
        Seed({{"Config/RegLoadExist", regLoadExist}, {"Config/ComPort", storedPort}});
        Console c(Ini(), std::set<int>(present.begin(), present.end()));
        QCOMPARE(int(c.state.ComPort), comPort);
        QMenu* comm = MenuTitled(*c.window, "Communication");
        for (QAction* action : comm->actions()) {
            // Membership of an action group tells the port items from Disconnect, which also
            // carries a check mark while the console is down. Among the port items the named one
            // must be checked and the others must not.
            if (action->isCheckable() && action->actionGroup() != nullptr) {
                QCOMPARE(action->isChecked(), action->text() == marked);
            }
        }
    }

    // Two kinds of key are covered: those a dialog or line edit would normally act on, such as Esc
    // and Enter, and some that have no command in the console.
    void EnterEscAndSwallowedKeysNeverCloseOrAct_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Esc") << int(Qt::Key_Escape) << 0;
        QTest::newRow("Enter") << int(Qt::Key_Return) << 0;
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << 0;
        QTest::newRow("F5") << int(Qt::Key_F5) << 0;
        QTest::newRow("Ctrl+B") << int(Qt::Key_B) << int(Qt::ControlModifier);
        QTest::newRow("Ctrl+1") << int(Qt::Key_1) << int(Qt::ControlModifier);
    }
    void EnterEscAndSwallowedKeysNeverCloseOrAct() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        Console c(Ini());
        c.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(c.window.get()));
        auto* editX = c.Find<QLineEdit>("editX");
        editX->setFocus();
        // The spy has to exist before the keys are sent. A line edit emits returnPressed when
        // Enter reaches it, so a count of 0 shows the key was taken away before that.
        QSignalSpy returns(editX, &QLineEdit::returnPressed);
        // Each key is tried on two routes: through the focused edit, then directly on the main
        // window.
        QTest::keyClick(editX, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTest::keyClick(c.window.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(c.window->isVisible());
        QCOMPARE(returns.count(), 0);
        QCOMPARE(editX->text(), QStringLiteral("1"));
        QVERIFY(c.presenter.messages.empty());
        QVERIFY(!QFile::exists(Ini())); // nothing was saved: no exit path ran
    }

    // The columns after the outcome are what must follow from it: how often the welcome ran, the
    // link state, the pending restore flag and the messages shown.
    void WelcomeOutcomeDecidesTheConnect_data() {
        QTest::addColumn<int>("regLoadExist");
        QTest::addColumn<WelcomeOutcome>("outcome");
        QTest::addColumn<int>("welcomeRuns");
        QTest::addColumn<int>("connected");
        QTest::addColumn<int>("openLastPending");
        QTest::addColumn<QList<int>>("messages");
        // Cancelled is deliberate in this row. With RegLoadExist at 0 the welcome must not run at
        // all, so the connect has to succeed even though the presenter would have cancelled it.
        QTest::newRow("first connect asks nothing")
            << 0 << WelcomeOutcome::Cancelled << 0 << 1 << 0 << QList<int>{MsgLanConnected};
        QTest::newRow("new design")
            << 1 << WelcomeOutcome::NewDesign << 1 << 1 << 0 << QList<int>{MsgLanConnected};
        QTest::newRow("last design")
            << 1 << WelcomeOutcome::LastDesign << 1 << 1 << 1 << QList<int>{MsgLanConnected};
        QTest::newRow("cancelled") << 1 << WelcomeOutcome::Cancelled << 1 << 0 << 0 << QList<int>{};
    }
    void WelcomeOutcomeDecidesTheConnect() {
        QFETCH(int, regLoadExist);
        QFETCH(WelcomeOutcome, outcome);
        QFETCH(int, welcomeRuns);
        QFETCH(int, connected);
        QFETCH(int, openLastPending);
        QFETCH(QList<int>, messages);
        Seed({{"Config/RegLoadExist", regLoadExist},
              {"Config/ComPort", 0},
              {"Config/IPaddress", "127.0.0.1"},
              {"Config/Xnum", 2},
              {"Config/Ynum", 1}});
        LoopbackWall wall;
        Console c(Ini());
        c.presenter.welcome = outcome;
        // Overrides the stored address and port, because the loopback port is known only now that
        // the wall is listening.
        c.AimAt(wall);
        QTest::keyClick(c.window.get(), Qt::Key_C, Qt::ControlModifier);

        QCOMPARE(c.presenter.welcomeRuns, welcomeRuns);
        QCOMPARE(c.state.Connected, connected);
        QCOMPARE(c.state.OpenLastPending, openLastPending);
        // The presenter collects a std::vector while the table holds a QList, so the messages are
        // copied into the table's type for the comparison.
        QCOMPARE(QList<int>(c.presenter.messages.begin(), c.presenter.messages.end()), messages);
        QMenu* comm = MenuTitled(*c.window, "Communication");
        QCOMPARE(ActionTexted(comm, "&Connect\tCtrl+C")->isChecked(), connected == 1);
        QCOMPARE(ActionTexted(comm, "Set&Up\tCtrl+U")->isEnabled(), connected == 0);
        if (connected == 0) {
            // No connect was started, so none can reach the wall later.
            QCOMPARE(c.links.Status().phase, LinkPhase::Down);
            QCOMPARE(wall.Connections(), 0);
            // The rest of the test needs a link, which a cancelled welcome never makes.
            return;
        }
        // The wall sees the connection only once the event loop runs, later than the console's own
        // flag, so this check waits.
        QTRY_COMPARE(wall.Connections(), 1);
        if (openLastPending == 0) {
            // A new design asks the selected unit for the wall's state.
            QTRY_VERIFY(wall.received.startsWith(Bytes({0x02, 0xE3, 0x02, 0x01, 0x01, 0x03})));
        } else {
            // The restore is pending: keys are swallowed until timer 1.
            QVERIFY(c.window->Timers().IsArmed(TimerId::Grid));
            // Ctrl+D would normally disconnect. That the link is still up afterwards shows that
            // the key was swallowed while the restore is pending.
            QTest::keyClick(c.window.get(), Qt::Key_D, Qt::ControlModifier);
            QCOMPARE(c.state.Connected, 1);
        }
    }

    // The design goes round the whole loop: it is built by typing and dragging, saved by the
    // disconnect, wiped from the state and brought back by the welcome's last design choice. The
    // copies taken before the disconnect are what the restored values are measured against.
    void OpenLastDesignAfterDisconnectRestoresGridAndGroups() {
        LoopbackWall wall;
        Console c(Ini());
        c.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(c.window.get()));
        ConnectLan(c, wall);

        // A 5 x 2 wall on "PC" with one drag group of units 2, 3, 7, 8.
        ClickRadio(c.Find<QRadioButton>("rbtnDvi2"));
        auto* editX = c.Find<QLineEdit>("editX");
        auto* editY = c.Find<QLineEdit>("editY");
        // With the old text selected, the typed digit replaces it; otherwise "5" would be added to
        // the "1" already there.
        editX->selectAll();
        QTest::keyClicks(editX, "5");
        editY->selectAll();
        QTest::keyClicks(editY, "2");
        QVERIFY(c.window->Timers().IsArmed(TimerId::Grid));
        // Calling the engine's handler directly does the timer's work at once, so the test does
        // not sit through the real delay. The sizes in the state change here, not while typing.
        c.window->Engine().OnEngineTimer(TimerId::Grid); // what timer 1 does: PLAY
        QCOMPARE(int(c.state.Xnum), 5);
        QCOMPARE(int(c.state.Ynum), 2);
        // The wall gives no answer in this test, so the running command is ended by hand and the
        // busy flag cleared. The drag and the disconnect then meet an idle console.
        c.window->Engine().OnEngineTimer(TimerId::EndOfCommand);
        c.state.ProtocolBusy = 0;

        auto* grid = c.Find<CLayoutGridWidget>("gridWidget");
        // The midpoint of the cell's edges, taken from the state after PLAY has laid the cells
        // out: edges at 100 and 200 give 150. It must not be used before the layout exists.
        const auto centre = [&](int id) {
            const DisplayRecord& d = c.state.Displays[id];
            return QPoint((d.CellLeft + d.CellRight) / 2, (d.CellTop + d.CellBottom) / 2);
        };
        // In five columns unit 2 is row 1, column 2 and unit 8 is row 2, column 3, so dragging
        // between them spans columns 2 to 3 of both rows: units 2, 3, 7 and 8.
        QTest::mousePress(grid, Qt::LeftButton, {}, centre(2));
        QTest::mouseMove(grid, centre(8));
        QTest::mouseRelease(grid, Qt::LeftButton, {}, centre(8));
        // The counter stands one above the number of groups: 1 with none, 2 with this one. The
        // group's own entry is therefore at index 1.
        QCOMPARE(int(c.state.MDragCount), 2);
        // These are copies, not references, because the originals are wiped further down.
        const auto savedDisplays = c.state.Displays;
        const auto savedGroups = c.state.GroupIds;
        const auto savedRects = c.state.GroupRects;

        // Disconnecting is what writes the design to the store, which the checks on the store
        // below confirm.
        QTest::keyClick(c.window.get(), Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(c.state.Connected, 0);
        QCOMPARE(c.presenter.messages.back(), MsgLanDisconnected);
        QCOMPARE(c.store.GetInt(SectionConfig, "RegLoadExist"), std::optional<int>(1));
        QCOMPARE(c.store.GetInt(SectionGroups, "MDragCount"), std::optional<int>(2));
        QVERIFY(c.Find<QRadioButton>("rbtnDvi2")->isChecked());
        // Unit 10 is the last of the 5 x 2 wall, so its input shows that PLAY carried the chosen
        // source to the end of the wall. In the store its key pads the number to three digits,
        // "010EL".
        QCOMPARE(int(c.state.Displays[10].State), int(InputDvi2));
        QCOMPARE(c.store.GetInt(SectionUnits, "010EL"), std::optional<int>(InputDvi2));

        // Something else on the screen, then the saved design back.
        ClickRadio(c.Find<QRadioButton>("rbtnDvi1"));
        editX->setText(QStringLiteral("1"));
        editY->setText(QStringLiteral("1"));
        // Everything the restore should bring back is cleared from memory, so whatever matches
        // after the next connect can only have come from the store.
        c.state.MDragCount = 1;
        c.state.GroupIds = {};
        c.state.GroupRects = {};
        c.state.Displays = {};
        c.state.Xnum = c.state.Ynum = 1;
        // ConnectLan does not fit here: it expects one connection at the wall, and this is the
        // second.
        c.AimAt(wall);
        c.presenter.welcome = WelcomeOutcome::LastDesign;
        QTest::keyClick(c.window.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(c.state.Connected, 1);
        QCOMPARE(c.state.OpenLastPending, 1);
        QCOMPARE(editX->text(), QStringLiteral("5"));
        QCOMPARE(editY->text(), QStringLiteral("2"));
        QVERIFY(c.Find<QRadioButton>("rbtnDvi2")->isChecked());
        QCOMPARE(int(c.state.MDragCount), 2);
        // Unit numbers start at 1, and 5 x 2 gives 10 of them.
        for (int id = 1; id <= 10; ++id) {
            QCOMPARE(c.state.Displays[id].State, savedDisplays[id].State);
            QCOMPARE(c.state.Displays[id].LayoutFrame[5], savedDisplays[id].LayoutFrame[5]);
            QCOMPARE(c.state.Displays[id].LayoutFrame[6], savedDisplays[id].LayoutFrame[6]);
        }
        QCOMPARE(c.state.GroupIds[1].first, savedGroups[1].first);
        QCOMPARE(c.state.GroupIds[1].last, savedGroups[1].last);
        QCOMPARE(c.state.GroupRects[1].left, savedRects[1].left);
        QCOMPARE(c.state.GroupRects[1].bottom, savedRects[1].bottom);

        // Timer 1 ends the restore instead of resetting the grid.
        c.window->Engine().OnEngineTimer(TimerId::Grid);
        // The same timer that laid out a new wall above now only clears the pending flag. The
        // group counter still being 2 shows that the restored group survived it.
        QCOMPARE(c.state.OpenLastPending, 0);
        QCOMPARE(int(c.state.MDragCount), 2);
        QVERIFY(c.Find<QPushButton>("btnOn")->isEnabled());
    }

    // Whatever is typed into the size edits, a new design lays out a wall the
    // rules allow: never a blank table with a stray current-unit frame.
    void SizeEditsTakeOnlySizes_data() {
        // Each row types over a "4" in the X edit, so a text that is rejected entirely leaves 4
        // columns.
        QTest::addColumn<QString>("typedX"); // over the 4 in the X edit, while disconnected
        QTest::addColumn<QString>("shownX");
        QTest::addColumn<int>("columns");
        QTest::newRow("letters") << "abc"
                                 << "4" << 4;
        // The keys arrive one at a time: "1" replaces the selected 4, then the "6" would make 16,
        // which is over fifteen and is refused, so "1" remains.
        QTest::newRow("past fifteen") << "16"
                                      << "1" << 1;
        QTest::newRow("emptied") << ""
                                 << "1" << 1; // the size in use at start-up
        QTest::newRow("twelve") << "12"
                                << "12" << 12;
    }
    void SizeEditsTakeOnlySizes() {
        QFETCH(QString, typedX);
        QFETCH(QString, shownX);
        QFETCH(int, columns);
        LoopbackWall wall;
        Console c(Ini());
        auto* editX = c.Find<QLineEdit>("editX");
        auto* editY = c.Find<QLineEdit>("editY");
        editX->selectAll();
        QTest::keyClicks(editX, "4");
        editY->selectAll();
        QTest::keyClicks(editY, "3");
        editX->selectAll();
        // Typing an empty string would press no key and leave the 4 in place, so this row deletes
        // the selected text instead.
        if (typedX.isEmpty()) {
            QTest::keyClick(editX, Qt::Key_Backspace);
        } else {
            QTest::keyClicks(editX, typedX);
        }

        ConnectLan(c, wall);
        QCOMPARE(editX->text(), shownX);
        QCOMPARE(int(c.state.Xnum), columns);
        QCOMPARE(int(c.state.Ynum), 3);
        // The wall has columns times 3 units, numbered from 1: the row for twelve checks 36 of
        // them. A cell without width or height would be the blank table the test is there to rule
        // out.
        for (int id = 1; id <= columns * 3; ++id) {
            const DisplayRecord& d = c.state.Displays[id];
            QVERIFY2(d.CellRight > d.CellLeft && d.CellBottom > d.CellTop,
                     qPrintable(QString::number(id)));
            QCOMPARE(int(d.LayoutFrame[3]), id);
        }
        QTRY_VERIFY(wall.received.startsWith(Bytes({0x02, 0xE3, 0x02, 0x01, 0x01, 0x03})));

        // Connected, letters change nothing either: same wall, no message, no timer.
        c.window->Engine().OnEngineTimer(TimerId::EndOfCommand);
        // Kept to compare against the layout that PLAY makes at the end, after the letters have
        // been typed.
        const auto displays = c.state.Displays;
        editX->selectAll();
        QTest::keyClicks(editX, "abc");
        QCOMPARE(editX->text(), shownX);
        QVERIFY(!c.window->Timers().IsArmed(TimerId::Grid));
        // The one message is the connect's own, so the rejected letters raised none.
        QVERIFY(c.presenter.messages == std::vector<int>{MsgLanConnected});
        QTest::mouseClick(c.Find<QPushButton>("btnPlay"), Qt::LeftButton);
        QCOMPARE(int(c.state.Xnum), columns);
        // The last unit's right edge depends on all columns before it, so an unchanged value shows
        // that PLAY laid out the same wall again.
        QCOMPARE(c.state.Displays[columns * 3].CellRight, displays[columns * 3].CellRight);
    }

    // The demo starts from this seed: "Open Last Design" must bring up its
    // 4 x 3 wall with both groups, as the README promises.
    void DemoSeedOpensAsAFourByThreeWall() {
        // The seed's path is a macro set by the build. The file is copied so that the console
        // reads and saves the copy, not the seed.
        QVERIFY(QFile::copy(QStringLiteral(NOVU_DEMO_SEED), Ini()));
        LoopbackWall wall;
        Console c(Ini());
        QCOMPARE(c.state.IPaddress, std::string("127.0.0.1"));
        QCOMPARE(int(c.state.ComPort), 0);
        c.presenter.welcome = WelcomeOutcome::LastDesign;
        // This replaces the seed's address with the loopback wall's, so no demo wall has to be
        // running.
        ConnectLan(c, wall);
        QCOMPARE(c.presenter.welcomeRuns, 1);
        QVERIFY(c.presenter.boxes.empty());
        QCOMPARE(c.Find<QLineEdit>("editX")->text(), QStringLiteral("4"));
        QCOMPARE(c.Find<QLineEdit>("editY")->text(), QStringLiteral("3"));
        QCOMPARE(int(c.state.Xnum) * int(c.state.Ynum), 12);
        // One above the number of groups, so 3 means two groups, at indices 1 and 2.
        QCOMPARE(int(c.state.MDragCount), 3);
        // In four columns unit 1 is row 1, column 1 and unit 6 is row 2, column 2, so the first
        // group covers units 1, 2, 5 and 6. The second runs from 11 to 12 in the bottom row.
        QCOMPARE(int(c.state.GroupIds[1].first), 1);
        QCOMPARE(int(c.state.GroupIds[1].last), 6);
        QCOMPARE(int(c.state.GroupIds[2].first), 11);
        QCOMPARE(int(c.state.GroupIds[2].last), 12);
        // Listed by unit from 1, hence the index id - 1. Units 1, 2, 5 and 6 share one value and
        // 11 and 12 another, which matches the two groups; the ungrouped units hold 0.
        const int states[] = {1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 2, 2};
        for (int id = 1; id <= 12; ++id) {
            QCOMPARE(int(c.state.Displays[id].State), states[id - 1]);
            QVERIFY(c.state.Displays[id].CellRight > c.state.Displays[id].CellLeft);
        }
        QCOMPARE(int(c.state.Displays[6].LayoutFrame[5]), 0x22);
        QCOMPARE(int(c.state.Displays[6].LayoutFrame[6]), 4);

        // The note about the restored design is about this connection only.
        auto* line = c.Find<QLabel>("labelCommand");
        QCOMPARE(line->text(), QString::fromLatin1(DesignNotSentText));
        // Needed before Ctrl+D: while the restore is pending, the console swallows keys, and the
        // disconnect would not happen.
        c.window->Engine().OnEngineTimer(TimerId::Grid); // the restore's end
        QTest::keyClick(c.window.get(), Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(c.state.Connected, 0);
        QCOMPARE(line->text(), QString());
    }

    // On the restored 4 x 3 demo wall with its two groups: the size in use
    // copied and pasted over itself, typed away and back, or stepped "+"
    // then "-" lays nothing out again and keeps the groups; a size that
    // does change still does.
    void RetypedSizeKeepsTheDesign() {
        QVERIFY(QFile::copy(QStringLiteral(NOVU_DEMO_SEED), Ini()));
        LoopbackWall wall;
        Console c(Ini(), Time::Virtual);
        c.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(c.window.get()));
        c.presenter.welcome = WelcomeOutcome::LastDesign;
        ConnectLan(c, wall);
        // The virtual clock runs until the restore has ended and no command or sequence is under
        // way. Only then does a later change in the received bytes or the timers belong to the
        // typing under test.
        QVERIFY(Until(c, wall, [&] {
            return c.state.OpenLastPending == 0 && c.state.ProtocolBusy == 0 &&
                   c.state.SequenceActive == 0;
        }));
        QCOMPARE(int(c.state.MDragCount), 3);
        // The baseline for what the wall has received. Until takes its own marker bytes out again
        // after use, so this counts only what the console sent.
        const qsizetype sent = wall.received.size();
        auto* editX = c.Find<QLineEdit>("editX");
        auto* editY = c.Find<QLineEdit>("editY");
        // Collects what must hold after each harmless edit. A failed check inside the lambda
        // leaves the lambda only, with the failure recorded.
        const auto groupsKept = [&] {
            QVERIFY(!c.window->Timers().IsArmed(TimerId::Grid));
            QCOMPARE(int(c.state.MDragCount), 3);
            QCOMPARE(int(c.state.Displays[6].LayoutFrame[5]), 0x22);
            QCOMPARE(int(c.state.Xnum), 4);
            QCOMPARE(int(c.state.Ynum), 3);
        };

        QTest::mouseDClick(editX, Qt::LeftButton);
        // Inside the edit these keys select, copy and paste text. On the main window Ctrl+A asks
        // for the wall's state and Ctrl+C connects, so the test also covers that the edit keeps
        // them for itself.
        QTest::keyClick(editX, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editX, Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(editX, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(editX->text(), QStringLiteral("4"));
        groupsKept();

        editY->selectAll();
        QTest::keyClicks(editY, "3");
        groupsKept();

        editX->selectAll();
        QTest::keyClicks(editX, "5");
        // A size other than the one in use arms the timer. Typing 4 again before it fires has to
        // disarm it, or the pending layout would drop the groups.
        QVERIFY(c.window->Timers().IsArmed(TimerId::Grid));
        editX->selectAll();
        QTest::keyClicks(editX, "4");
        groupsKept();

        // The step up to 4 is a real change for a moment and the step back to 3 undoes it, so the
        // outcome must be the same as for retyping.
        QTest::mouseClick(c.Find<QPushButton>("btnYPlus"), Qt::LeftButton);
        QCOMPARE(editY->text(), QStringLiteral("4"));
        QTest::mouseClick(c.Find<QPushButton>("btnYMinus"), Qt::LeftButton);
        QCOMPARE(editY->text(), QStringLiteral("3"));
        groupsKept();
        // None of the edits above may have sent anything to the wall.
        QCOMPARE(wall.received.size(), sent);

        // A real change still lays the wall out after the second.
        editX->selectAll();
        QTest::keyClicks(editX, "2");
        QVERIFY(c.window->Timers().IsArmed(TimerId::Grid));
        c.window->Engine().OnEngineTimer(TimerId::Grid);
        // Back to 1, meaning no groups: a layout at a new size starts without them.
        QCOMPARE(int(c.state.MDragCount), 1);
        QVERIFY(Until(c, wall, [&] { return wall.received.size() > sent; }));
    }

    void StoredInputOutsideTheButtonsIsReported() {
        // The window has three source buttons, and the stored 5 belongs to none of them.
        Seed({{"Config/RegLoadExist", 1},
              {"Config/InputSignal", 5},
              {"Config/Xnum", 2},
              {"Config/Ynum", 2}});
        LoopbackWall wall;
        Console c(Ini());
        c.presenter.welcome = WelcomeOutcome::LastDesign;
        // VIDEO is chosen first so that the fallback to DVI shows as a change and is not just the
        // state the window started in.
        ClickRadio(c.Find<QRadioButton>("rbtnVideo"));
        ConnectLan(c, wall);
        QCOMPARE(c.presenter.boxes, std::vector<std::string>{"RegisterLoad Current Source Error"});
        QVERIFY(c.Find<QRadioButton>("rbtnDvi1")->isChecked());
        QVERIFY(!c.Find<QRadioButton>("rbtnVideo")->isChecked());
    }

    void DisconnectDuringACommandLeavesTheConsoleUsable() {
        LoopbackWall wall; // never answers
        Console c(Ini());
        ConnectLan(c, wall);
        // Ends the start-up query by hand, since the wall stays silent. Without this the console
        // would still be busy and ON would not be available.
        c.window->Engine().OnEngineTimer(TimerId::EndOfCommand);
        auto* on = c.Find<QPushButton>("btnOn");
        QVERIFY(on->isEnabled());
        QTest::mouseClick(on, Qt::LeftButton);
        // The flag stays up because no answer comes, which gives the command still in progress
        // that the disconnect has to clean up after.
        QCOMPARE(c.state.ProtocolBusy, 1);
        QVERIFY(!on->isEnabled());

        QTest::keyClick(c.window.get(), Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(c.state.Connected, 0);
        QCOMPARE(c.state.ProtocolBusy, 0);
        QVERIFY(on->isEnabled());
        // A timer left armed would later fire for a command whose link is gone.
        QVERIFY(!c.window->Timers().IsArmed(TimerId::Power));

        c.AimAt(wall);
        // Done by hand, because ConnectLan expects a single connection at the wall and this is the
        // second.
        QTest::keyClick(c.window.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(c.state.Connected, 1);
        c.window->Engine().OnEngineTimer(TimerId::EndOfCommand);
        QTest::mouseClick(on, Qt::LeftButton);
        QCOMPARE(c.state.ProtocolBusy, 1); // commands are accepted again
    }

    // Unlinked, every command control and key sends nothing and says why in
    // the status line, instead of doing nothing visible.
    void CommandsSayTheyAreRefusedWhileDisconnected_data() {
        QTest::addColumn<QString>("control"); // a button's name, or a Ctrl key
        QTest::newRow("ON") << "btnOn";
        QTest::newRow("OFF") << "btnOff";
        QTest::newRow("INFO") << "btnInfo";
        QTest::newRow("PLAY") << "btnPlay";
        QTest::newRow("Ctrl+G") << "G";
        QTest::newRow("Ctrl+A") << "A";
    }
    void CommandsSayTheyAreRefusedWhileDisconnected() {
        QFETCH(QString, control);
        Console c(Ini());
        c.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(c.window.get()));
        const auto displays = c.state.Displays;
        // The table mixes two kinds of control: a name of one letter is a Ctrl key, a longer one
        // is a button's object name.
        if (control.size() == 1) {
            c.window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(c.window.get()));
            // Sending the key to the window handle takes the route of real input, shortcuts
            // included, and so the window must be active first. The letter is turned into a key
            // code by its distance from A: "G" is 6 on, giving Key_G.
            QTest::keyClick(c.window->windowHandle(),
                            Qt::Key(Qt::Key_A + (control[0].toLatin1() - 'A')),
                            Qt::ControlModifier);
        } else {
            QTest::mouseClick(c.Find<QPushButton>(control.toLatin1().constData()), Qt::LeftButton);
        }
        QCOMPARE(c.Find<QLabel>("labelCommand")->text(), QStringLiteral("refused: not connected"));
        QCOMPARE(c.state.ProtocolBusy, 0);
        QCOMPARE(c.state.SequenceActive, 0);
        QVERIFY(!c.window->Timers().IsArmed(TimerId::Power));
        QVERIFY(!c.window->Timers().IsArmed(TimerId::Input));
        // PLAY lays nothing out.
        QCOMPARE(c.state.Displays[1].CellRight, displays[1].CellRight);
        QVERIFY(c.state.Displays[1].LayoutFrame == displays[1].LayoutFrame);
    }

    // The status line's words change with every unit a command reaches; the
    // window is not laid out again for them, and they still show whole
    // while they fit.
    void StatusWordsDoNotLayTheWindowOut() {
        Console c(Ini());
        c.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(c.window.get()));
        // Showing the window causes layout requests of its own, and these are used up before
        // counting starts.
        QCoreApplication::processEvents();
        int layouts = 0;
        LayoutCount count(layouts);
        // A label's request for more room goes to the widget whose layout holds it and may climb
        // from there, so both the status bar and the window are watched.
        c.window->installEventFilter(&count);
        c.window->statusBar()->installEventFilter(&count);
        auto* command = c.Find<QLabel>("labelCommand");
        auto* link = c.Find<QLabel>("labelLinkState");
        // The texts differ in length, which is what would normally make a label ask for a new
        // layout.
        for (const char* text : {"INFO 1/100, 40 s left", "INFO 2/100, 39.6 s left",
                                 "INFO 100/100, 0.4 s left, refused: busy"}) {
            command->setText(QString::fromLatin1(text));
            // The link label gets the first nine characters, "INFO 1/10" in the first round, so
            // both labels change in each round.
            link->setText(QString::fromLatin1(text).left(9));
            QCoreApplication::processEvents();
            // The label is at least as wide as its text in its own font, so nothing is cut off.
            QVERIFY(command->width() >= command->fontMetrics().horizontalAdvance(command->text()));
            QVERIFY(link->width() >= link->fontMetrics().horizontalAdvance(link->text()));
        }
        QCOMPARE(layouts, 0);
    }

    void TypingIntoTheModeListShowsTheModeName_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("shown");
        // The names shown after typing are not the list's own texts: the list says " ONE LCD"
        // where typing brings up " ONE PDP".
        QTest::newRow("one") << 0 << " ONE PDP";
        QTest::newRow("all") << 1 << " ALL PDP";
        QTest::newRow("broadcast") << 2 << " BroadCast";
    }
    void TypingIntoTheModeListShowsTheModeName() {
        QFETCH(int, mode);
        QFETCH(QString, shown);
        Console c(Ini());
        auto* combo = c.Find<QComboBox>("comboCmdMode");
        combo->setCurrentIndex(mode);
        // setCurrentIndex does not emit activated, which Qt reserves for a choice made by the
        // user, so the test emits it to have the mode taken over.
        emit combo->activated(mode);
        QCOMPARE(int(c.state.CmndMode), mode);
        // The digit must not stay in the field: the console replaces the text with the mode's name
        // and keeps the mode.
        QTest::keyClicks(combo->lineEdit(), "7");
        QCOMPARE(combo->currentText(), shown);
        QCOMPARE(int(c.state.CmndMode), mode);
    }

    void ShortSequenceWritesTheHistoryOnce_data() {
        QTest::addColumn<bool>("preExisting");
        QTest::newRow("new file") << false;
        QTest::newRow("file already there") << true;
    }
    void ShortSequenceWritesTheHistoryOnce() {
        QFETCH(bool, preExisting);
        Console c(Ini());
        const QString path = c.window->HistoryPath();
        if (preExisting) {
            // The file object lives in this block only, so the notes are written and the file is
            // closed before the console looks at it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("operator's own notes\n");
        }
        const auto typeSequence = [&] {
            // Letter keys have consecutive codes from Key_A, so the distance of an upper-case
            // letter from A gives its key.
            QTest::keyClick(c.window.get(), Qt::Key(Qt::Key_A + CNOVUDlg::SequenceA[0] - 'A'));
            QTest::keyClick(c.window.get(), Qt::Key(Qt::Key_A + CNOVUDlg::SequenceA[1] - 'A'));
        };
        typeSequence();
        QVERIFY(c.window->HistoryView() != nullptr);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        if (preExisting) {
            // A file that is already there is shown but never overwritten.
            QCOMPARE(content, QByteArray("operator's own notes\n"));
        } else {
            // A new file is one block of exactly 1024 bytes: text first, filled up with zero
            // bytes. The checks below rule out a block that is padding alone.
            QCOMPARE(content.size(), 1024);
            QCOMPARE(content, CNOVUDlg::HistoryBlock());
            QVERIFY(content.endsWith('\0'));
            QVERIFY(content.indexOf('\0') > 100); // real text before the padding
        }
        QVERIFY(c.presenter.messages.empty());

        // With the viewer still open the sequence gives a message instead of a second window.
        typeSequence();
        QCOMPARE(c.presenter.messages, std::vector<int>{MsgUpdateFileAlreadyOpen});

        // Once the viewer is closed the history opens again.
        c.window->HistoryView()->close();
        // The viewer's pointer is cleared through the event loop after the close, so the test
        // waits before it types again.
        QTRY_VERIFY(c.window->HistoryView() == nullptr);
        typeSequence();
        QVERIFY(c.window->HistoryView() != nullptr);
        QCOMPARE(c.presenter.messages.size(), std::size_t(1));
    }

    // A key the focused widget does not take travels up its parents; the
    // hidden-sequence counter must still move once per press, in any window
    // of the console.
    void EachKeyPressCountsOnce_data() {
        // The letters come from the program's own constants, so the table stays right if a
        // sequence changes.
        const char a0 = CNOVUDlg::SequenceA[0], a1 = CNOVUDlg::SequenceA[1];
        const char b0 = CNOVUDlg::SequenceB[0], b1 = CNOVUDlg::SequenceB[1];
        const auto keys = [](std::initializer_list<char> letters) {
            return QString::fromLatin1(std::string(letters).c_str());
        };
        // The history must open when A0 A1 are typed alone, and must not when B0, or B0 and B1,
        // came before them. The rows repeat this over different focus widgets, because a key
        // counted twice on its way up the parents would upset the outcome.
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<bool>("history");
        QTest::newRow("B0 B1 A0 A1 on the DVI radio")
            << "rbtnDvi1" << keys({b0, b1, a0, a1}) << false;
        QTest::newRow("B0 A0 A1 on the DVI radio") << "rbtnDvi1" << keys({b0, a0, a1}) << false;
        QTest::newRow("A0 A1 on the DVI radio") << "rbtnDvi1" << keys({a0, a1}) << true;
        QTest::newRow("B0 A0 A1 on ON") << "btnOn" << keys({b0, a0, a1}) << false;
        QTest::newRow("B0 B1 A0 A1 on the window") << "" << keys({b0, b1, a0, a1}) << false;
        QTest::newRow("B0 A0 A1 in the data view") << "logView" << keys({b0, a0, a1}) << false;
        QTest::newRow("A0 A1 in the data view") << "logView" << keys({a0, a1}) << true;
        QTest::newRow("B0 A0 A1 in the picture control")
            << "picture" << keys({b0, a0, a1}) << false;
        QTest::newRow("A0 A1 in the picture control") << "picture" << keys({a0, a1}) << true;
    }
    void EachKeyPressCountsOnce() {
        QFETCH(QString, focus);
        QFETCH(QString, keys);
        QFETCH(bool, history);
        LoopbackWall wall;
        Console c(Ini());
        // The data view opens only on a link, so the connect comes before any window is chosen.
        ConnectLan(c, wall);
        QWidget* target = c.window.get();
        if (focus == "logView") {
            // Ctrl+F12 opens the data view, whose log is then the widget that receives the
            // letters.
            QTest::keyClick(c.window.get(), Qt::Key_F12, Qt::ControlModifier);
            QVERIFY(c.window->DataView() != nullptr);
            target = c.window->DataView()->findChild<QWidget*>(focus);
        } else if (focus == "picture") {
            // A tool dialog with a button, opened as the console opens its own.
            c.window->Tools().Register(ToolDialog::Picture, &SessionState::PictureOpen,
                                       [](QWidget* parent) {
                                           // The dialog takes the console's window as its parent
                                           // and the button takes the dialog, so Qt's ownership
                                           // deletes both.
                                           auto* dialog = new CToolDialog(parent);
                                           new QPushButton(QStringLiteral("Read"), dialog);
                                           return dialog;
                                       });
            QTest::keyClick(c.window.get(), Qt::Key_P, Qt::ControlModifier);
            QWidget* picture = c.window->Tools().Find(ToolDialog::Picture);
            QVERIFY(picture != nullptr);
            target = picture->findChild<QAbstractButton*>(); // keys go up from a button
        } else if (!focus.isEmpty()) {
            // An empty focus name skips this branch and leaves the main window as the target.
            target = c.Find<QWidget>(focus.toLatin1().constData());
        }
        QVERIFY(target != nullptr);
        for (QChar letter : keys) {
            QTest::keyClick(target, Qt::Key(Qt::Key_A + letter.unicode() - 'A'));
        }
        QCOMPARE(c.window->HistoryView() != nullptr, history);
    }

    // Any modeless window of the console is a console window for its keys,
    // not only the data view.
    void HistoryViewKeysAreConsoleKeys() {
        Console c(Ini());
        const auto typeSequence = [&](QWidget* target) {
            QTest::keyClick(target, Qt::Key(Qt::Key_A + CNOVUDlg::SequenceA[0] - 'A'));
            QTest::keyClick(target, Qt::Key(Qt::Key_A + CNOVUDlg::SequenceA[1] - 'A'));
        };
        typeSequence(c.window.get());
        QVERIFY(c.window->HistoryView() != nullptr);
        auto* text = c.window->HistoryView()->findChild<QWidget*>(QStringLiteral("editHistory"));
        QVERIFY(text != nullptr);
        // The keys go to the text inside the viewer. The message proves they were counted as the
        // console's own and that the viewer was found open.
        typeSequence(text);
        QCOMPARE(c.presenter.messages, std::vector<int>{MsgUpdateFileAlreadyOpen});
        c.window->HistoryView()->show();
        // Esc is the viewer's own key: it closes it, and the history opens again.
        QTest::keyClick(text, Qt::Key_Escape);
        QTRY_VERIFY(c.window->HistoryView() == nullptr);
        typeSequence(c.window.get());
        QVERIFY(c.window->HistoryView() != nullptr);
        // Still the one message from before, so the last sequence opened the viewer without
        // complaint.
        QCOMPARE(c.presenter.messages, std::vector<int>{MsgUpdateFileAlreadyOpen});
    }

    void WrongLetterRestartsTheSequence() {
        Console c(Ini());
        QTest::keyClick(c.window.get(), Qt::Key(Qt::Key_A + CNOVUDlg::SequenceA[0] - 'A'));
        // A key from outside the sequence between its two letters: the second letter alone must
        // not complete it.
        QTest::keyClick(c.window.get(), Qt::Key_5);
        QTest::keyClick(c.window.get(), Qt::Key(Qt::Key_A + CNOVUDlg::SequenceA[1] - 'A'));
        QVERIFY(c.window->HistoryView() == nullptr);
        QVERIFY(!QFile::exists(c.window->HistoryPath()));
    }

    // The ping window takes the operator's input, close box included, while
    // the setup dialog that started it is still open, and outlives it.
    void PingWindowIsTheOperatorsToClose() {
        if (QStandardPaths::findExecutable(QStringLiteral("ping")).isEmpty()) {
            QSKIP("no ping on this machine");
        }
        Console c(Ini());
        c.state.IPaddress = "127.0.0.1";
        c.state.LanMode = 1;
        c.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(c.window.get()));

        // The results are gathered here and checked after the dialog has closed. A failing check
        // inside the lambda would return early and leave the dialog open, and the test would hang
        // in it.
        struct {
            bool sawSetup = false;
            // -1 means that the click was never tried, which a plain 0 would not tell apart from a
            // click that was blocked.
            int presses = -1;
            bool stoppedOnClose = false;
            bool goneOnClose = false;
        } seen;
        // Queued before Ctrl+U because that key press does not return while the setup dialog is
        // open. The timer then fires inside the dialog's own event loop.
        QTimer::singleShot(0, c.window.get(), [&] {
            QWidget* modal = QApplication::activeModalWidget();
            auto* setup = qobject_cast<CSetupDlg*>(modal);
            if (setup == nullptr) {
                // If some other modal window came up, it is closed so that its loop ends and the
                // checks below can report the failure.
                if (modal != nullptr) {
                    modal->close();
                }
                return;
            }
            seen.sawSetup = true;
            auto* pingTest = setup->findChild<QPushButton*>(QStringLiteral("btnPingTest"));
            QTest::mouseClick(pingTest, Qt::LeftButton);
            const auto pings = c.window->PingWindows();
            if (pings.size() == 1 && QTest::qWaitForWindowExposed(pings[0])) {
                // Becomes null when the window is deleted, which makes the deletion visible and
                // keeps the later uses from touching a dead object.
                QPointer<CPingWindow> ping(pings[0]);
                // Input that goes through the window system, as a click on
                // the close box does; a window blocked by a modal one gets none.
                PressCounter counter;
                for (QWidget* widget : ping->findChildren<QWidget*>()) {
                    widget->installEventFilter(&counter);
                }
                auto* output = ping->findChild<QPlainTextEdit*>(QStringLiteral("editOutput"));
                // The click is given in window coordinates, so the centre of the output field is
                // mapped up to the ping window first.
                QTest::mouseClick(ping->windowHandle(), Qt::LeftButton, {},
                                  output->mapTo(ping, output->rect().center()));
                seen.presses = counter.presses;
                ping->close();
                // Read straight after the close and before the deletion below, while there is
                // still a window to ask.
                seen.stoppedOnClose = ping && !ping->IsRunning();
                // Carries out the pending deletion now. Otherwise it would wait for a later turn
                // of the event loop, and the check for null would come too early.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                seen.goneOnClose = ping.isNull();
            }
            QTest::mouseClick(pingTest, Qt::LeftButton); // one more, left open
            // Ends the dialog's event loop, so the Ctrl+U key press below returns and the checks
            // are reached.
            setup->reject();
        });
        QTest::keyClick(c.window.get(), Qt::Key_U, Qt::ControlModifier);

        QVERIFY(seen.sawSetup);
        QCOMPARE(seen.presses, 1);
        QVERIFY(seen.stoppedOnClose);
        QVERIFY(seen.goneOnClose);
        // Two pings were started and one was closed, so one is left, and it has outlived the
        // dialog.
        QCOMPARE(c.window->PingWindows().size(), std::size_t(1));
        CPingWindow* left = c.window->PingWindows()[0];
        QVERIFY(left->isVisible());
        QVERIFY(left->IsRunning());
        QPointer<CPingWindow> leftGuard(left);
        c.window->close(); // the console's exit takes its ping along
        // Checked with no wait after the close: the console must have deleted the ping window by
        // the time close() returns.
        QVERIFY(leftGuard.isNull());
    }

    void ExitSavesTheStore() {
        Console c(Ini());
        c.window->show();
        QTest::keyClick(c.window.get(), Qt::Key_X, Qt::ControlModifier);
        QVERIFY(!c.window->isVisible());
        // In the file, not only in the store's memory.
        SettingsStore reread(Ini());
        QCOMPARE(reread.GetInt(SectionConfig, "RegLoadExist"), std::optional<int>(1));
        QCOMPARE(reread.GetText(SectionConfig, "IPaddress"),
                 std::optional<std::string>("192.168.10.248"));
        QVERIFY(c.presenter.boxes.empty());
    }

    void DataViewOpensOnlyWhenConnectedAndLogsTraffic() {
        LoopbackWall wall;
        Console c(Ini());
        // There is no link yet, so the key must have no effect.
        QTest::keyClick(c.window.get(), Qt::Key_F12, Qt::ControlModifier);
        QVERIFY(c.window->DataView() == nullptr);
        ConnectLan(c, wall);
        QTest::keyClick(c.window.get(), Qt::Key_F12, Qt::ControlModifier);
        QVERIFY(c.window->DataView() != nullptr);
        QCOMPARE(c.state.DataViewOpen, 1);
        // Pressing the key again must not open a second view, and counting the children of that
        // type shows it.
        QTest::keyClick(c.window.get(), Qt::Key_F12, Qt::ControlModifier);
        QCOMPARE(c.window->findChildren<CDataViewDlg*>().size(), 1);

        // Ctrl+A sends the request of the wall's state through the normal send.
        wall.received.clear();
        QTest::keyClick(c.window.get(), Qt::Key_A, Qt::ControlModifier);
        QTRY_COMPARE(wall.received, Bytes({0x02, 0x4A, 0x01, 0x00, 0x03}));
        auto* log = c.window->DataView()->findChild<QPlainTextEdit*>(QStringLiteral("logView"));
        QVERIFY(log != nullptr);
        // Lines are held back and shown in batches; this brings them into the log at once instead
        // of waiting for the next batch.
        c.window->DataView()->ShowPendingLines();
        const QString text = log->toPlainText();
        QVERIFY2(text.contains(QStringLiteral("0x4A")), qPrintable(text));

        // The data view takes its own keys first (Enter sends); the main
        // window then sees the rest (Ctrl+D disconnects).
        wall.received.clear();
        auto* send = c.window->DataView()->findChild<QLineEdit*>(QStringLiteral("editSend"));
        QVERIFY(send != nullptr);
        // The field takes bytes as hex text, and the wall must receive exactly those six.
        send->setText(QStringLiteral("02 42 02 01 01 03"));
        QTest::keyClick(send, Qt::Key_Return);
        QTRY_COMPARE(wall.received, Bytes({0x02, 0x42, 0x02, 0x01, 0x01, 0x03}));
        QCOMPARE(c.state.Connected, 1);
        // The log has no use for Ctrl+D, so the key travels on to the main window and ends the
        // link.
        QTest::keyClick(log, Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(c.state.Connected, 0);

        c.window->DataView()->close();
        QTRY_VERIFY(c.window->DataView() == nullptr);
        QCOMPARE(c.state.DataViewOpen, 0);
    }

    // The engine pushes the fields on every tick; a command to a unit that
    // never answers changes nothing on the grid until the unit is marked.
    void EngineTicksWithoutAVisibleChangeDoNotPaintTheGrid() {
        LoopbackWall wall;
        Console c(Ini());
        ConnectLan(c, wall);
        c.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(c.window.get()));
        CLayoutGridWidget* grid = c.window->Grid();
        // Asks for a repaint so that at least one is sure to come after the filter is in place.
        // The wait below uses it to tell that start-up painting has happened.
        c.window->Grid()->update();
        int paints = 0;
        struct Counter : QObject {
            int* count;
            explicit Counter(int* n) : count(n) {}
            // Counts through a pointer to the test's local variable, which the test sets back to 0
            // once the console is idle.
            bool eventFilter(QObject*, QEvent* event) override {
                *count += event->type() == QEvent::Paint ? 1 : 0;
                return false;
            }
        } counter(&paints);
        grid->installEventFilter(&counter);
        QTRY_VERIFY(paints >= 1);
        // The start-up query has to be over, because its own outcome could repaint the grid and
        // spoil the count.
        QTRY_VERIFY(c.state.ProtocolBusy == 0 && c.state.CommandActive == 0);
        paints = 0;

        // Few tries with a short delay, so the silent unit is given up on well within the wait
        // below.
        c.state.RtyNum = 5;
        c.state.DelayTime = 50;
        wall.received.clear();
        QTest::mouseClick(c.Find<QPushButton>("btnInfo"), Qt::LeftButton);
        // An entry for unit 1 appears once the console has given up on it. Up to 20 seconds are
        // allowed, since this test runs on the real clock.
        QTRY_VERIFY_WITH_TIMEOUT(c.window->Silent().Find(1) != nullptr, 20000);
        QVERIFY(wall.received.count(char(0x42)) >= 5); // every try went out
        QTRY_COMPARE(paints, 1);                       // the mark
        // Several turns of the event loop give a surplus repaint the chance to show up before the
        // count is read again.
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
        }
        QCOMPARE(paints, 1);
    }

    void SerialDeviceThatWillNotOpenSaysWhy() {
        // Maps COM2 to a path that does not exist, so opening it fails in the same way on any
        // machine.
        Seed({{"Ports/COM2", QStringLiteral("/nonexistent/ttyNOVU")}});
        // The probe claims that each device is present, so the failure comes from opening the port
        // and not from the port being left out.
        Console c(Ini(), DeviceProbe([](const std::string&) { return true; }));
        auto* state = c.Find<QLabel>("labelLinkState");
        QCOMPARE(state->text(), QStringLiteral("not connected"));
        c.state.ComPort = 2;
        QTest::keyClick(c.window.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(c.state.Connected, 0);
        QCOMPARE(c.presenter.messages, std::vector<int>{MsgSerialConnectError});
        // The line names the mapped device and adds the system's own reason, so the operator can
        // tell which path to look at.
        QCOMPARE(state->text(),
                 QStringLiteral("/nonexistent/ttyNOVU not open (No such file or directory)"));
    }
};

// Supplies main() with a QApplication and runs the slots. The class is declared in a source file,
// so the moc output has to be included below it for its Q_OBJECT parts to be compiled.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
