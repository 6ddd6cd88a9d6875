// The welcome dialog's three ways out and the flags each leaves behind.
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "engine/SessionState.h"
#include "ui/common/CSelectModeDlg.h"
#include "ui/common/MessagePresenter.h"

using namespace novu;

// Drives a CSelectModeDlg built on a fresh SessionState and checks what each way of leaving it
// reports. The data rows pair an action with the flags set beforehand and the outcome, flags and
// result code expected after; Perform turns the action into a real click, close or key press. A
// last test goes through DialogPresenter instead, where the dialog blocks the caller and has to be
// answered from inside its own event loop.
Q_DECLARE_METATYPE(novu::WelcomeOutcome)

namespace {

// How the operator leaves the dialog.
enum class Action { NewDesign, LastDesign, CloseBox, Escape };

void Perform(CSelectModeDlg& dialog, Action action) {
    switch (action) {
    case Action::NewDesign:
        // Buttons are found by object name, so renaming one in the dialog breaks these lookups
        // even if its text stays.
        QTest::mouseClick(dialog.findChild<QPushButton*>("btnNewDesign"), Qt::LeftButton);
        break;
    case Action::LastDesign:
        QTest::mouseClick(dialog.findChild<QPushButton*>("btnLastDesign"), Qt::LeftButton);
        break;
    case Action::CloseBox:
        dialog.close();
        break;
    case Action::Escape:
        QTest::keyClick(&dialog, Qt::Key_Escape);
        break;
    }
}

} // namespace

// This has to stand at global scope, after Action is defined and before the first column or fetch
// that uses it.
Q_DECLARE_METATYPE(Action)

class TestCommonSelectMode : public QObject {
    Q_OBJECT

  private slots:
    void TitleAndButtons();
    void Outcomes_data();
    void Outcomes();
    void PresenterRunsItModally();
};

void TestCommonSelectMode::TitleAndButtons() {
    SessionState s;
    CSelectModeDlg dialog(s);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Welcome to NOVU"));
    QCOMPARE(dialog.findChild<QPushButton*>("btnNewDesign")->text(),
             QStringLiteral("Open New Design"));
    QCOMPARE(dialog.findChild<QPushButton*>("btnLastDesign")->text(),
             QStringLiteral("Open Last Design"));
}

// Each row must stream its values in this column order and with these exact types, hence the int()
// around the QDialog codes. For "new design", flags 1 and 1 must both end at 0.
void TestCommonSelectMode::Outcomes_data() {
    QTest::addColumn<Action>("action");
    QTest::addColumn<int>("openLastBefore");
    QTest::addColumn<int>("cancelledBefore");
    QTest::addColumn<WelcomeOutcome>("outcome");
    QTest::addColumn<int>("openLast");
    QTest::addColumn<int>("cancelled");
    QTest::addColumn<int>("result");
    // The flags start opposite to what each action must leave, so a forgotten write shows.
    QTest::newRow("new design") << Action::NewDesign << 1 << 1 << WelcomeOutcome::NewDesign << 0
                                << 0 << int(QDialog::Accepted);
    QTest::newRow("last design") << Action::LastDesign << 0 << 0 << WelcomeOutcome::LastDesign << 1
                                 << 0 << int(QDialog::Accepted);
    QTest::newRow("close box") << Action::CloseBox << 0 << 0 << WelcomeOutcome::Cancelled << 0 << 1
                               << int(QDialog::Rejected);
    QTest::newRow("escape") << Action::Escape << 0 << 0 << WelcomeOutcome::Cancelled << 0 << 1
                            << int(QDialog::Rejected);
}

void TestCommonSelectMode::Outcomes() {
    QFETCH(Action, action);
    QFETCH(int, openLastBefore);
    QFETCH(int, cancelledBefore);
    QFETCH(WelcomeOutcome, outcome);
    QFETCH(int, openLast);
    QFETCH(int, cancelled);
    QFETCH(int, result);
    SessionState s;
    s.OpenLastPending = openLastBefore;
    s.WelcomeCancelled = cancelledBefore;
    CSelectModeDlg dialog(s);
    dialog.show();
    // The dialog is shown without exec(), so the test goes on; waiting here makes sure the input
    // meets a window already on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    Perform(dialog, action);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.Outcome(), outcome);
    QCOMPARE(int(s.OpenLastPending), openLast);
    QCOMPARE(int(s.WelcomeCancelled), cancelled);
    QCOMPARE(dialog.result(), result);
}

void TestCommonSelectMode::PresenterRunsItModally() {
    SessionState s;
    s.WelcomeCancelled = 1; // left over from an earlier cancelled connect
    DialogPresenter presenter(s, nullptr);
    // The timer has to be queued before RunWelcome, which does not return until the dialog is
    // answered. It fires once that call spins events, when the dialog is the active modal widget.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<CSelectModeDlg*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QTest::mouseClick(dialog->findChild<QPushButton*>("btnLastDesign"), Qt::LeftButton);
    });
    QCOMPARE(presenter.RunWelcome(), WelcomeOutcome::LastDesign);
    QCOMPARE(int(s.OpenLastPending), 1);
    QCOMPARE(int(s.WelcomeCancelled), 0);
}

QTEST_MAIN(TestCommonSelectMode)
#include "test_common_selectmode.moc"
