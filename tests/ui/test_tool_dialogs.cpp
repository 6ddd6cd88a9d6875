// The life every tool dialog shares: at most one instance, its open flag,
// refreshes and locks that reach it only while it is open, and no timer of
// its own after it closed.
#include <QPushButton>
#include <QTest>

#include "engine/SessionState.h"
#include "ui/common/CToolDialog.h"
#include "ui/main/ToolDialogOwner.h"

using namespace novu;

namespace {

// Records each call, so the tests can see what the owner passes on and what no longer arrives
// after closing.
class ProbeDialog : public CToolDialog {
  public:
    using CToolDialog::CToolDialog;
    void Refresh() override { ++refreshes; }
    void Lock(bool lock) override { locked = lock; }
    void OnTimer(int id) override { fired.push_back(id); }
    int refreshes = 0;
    bool locked = false;
    std::vector<int> fired;
};

} // namespace

class TestToolDialogs : public QObject {
    Q_OBJECT
  private slots:
    // Builds everything anew for each test. The state is reset before the owner is given it, and
    // the main widget must exist before it is passed on.
    void init() {
        m_s = SessionState{};
        m_main = std::make_unique<QWidget>();
        m_owner = new ToolDialogOwner(m_s, m_main.get());
        m_created = 0;
        // The factory counts its calls, which tells a new dialog from one that is returned again.
        m_owner->Register(ToolDialog::Picture, &SessionState::PictureOpen, [this](QWidget* p) {
            ++m_created;
            return new ProbeDialog(p);
        });
        // Registered without an open flag, so the owner must cope with a null member pointer when
        // it opens and closes this one.
        m_owner->Register(ToolDialog::Timer, nullptr,
                          [](QWidget* p) { return new ProbeDialog(p); });
    }
    void cleanup() { m_main.reset(); }

    void openTwiceMakesOneDialog() {
        CToolDialog* first = m_owner->Open(ToolDialog::Picture);
        QVERIFY(first != nullptr);
        QCOMPARE(m_s.PictureOpen, 1);
        // The second Open must return the same dialog, and the factory must not run again.
        QCOMPARE(m_owner->Open(ToolDialog::Picture), first);
        QCOMPARE(m_created, 1);
        QVERIFY(m_owner->Open(ToolDialog::Sheet) == nullptr); // not registered
    }

    void closingClearsTheFlagAndCutsTheRouting() {
        auto* dialog = static_cast<ProbeDialog*>(m_owner->Open(ToolDialog::Picture));
        m_owner->Refresh(ToolDialog::Picture);
        m_owner->LockAll(true);
        QCOMPARE(dialog->refreshes, 1);
        QVERIFY(dialog->locked);
        // A timer is left running on purpose, to see that closing stops it.
        dialog->Timers().SetTimer(1, 30);
        // Becomes null once the dialog is deleted, so it can be tested without touching freed
        // memory.
        QPointer<ProbeDialog> watch(dialog);
        dialog->close();
        QCOMPARE(m_s.PictureOpen, 0);
        QVERIFY(m_owner->Find(ToolDialog::Picture) == nullptr);
        // Until Qt deletes it, the closed window must hear nothing more.
        if (watch) {
            m_owner->Refresh(ToolDialog::Picture);
            QCOMPARE(watch->refreshes, 1);
            QVERIFY(!watch->IsTimerActive(1));
        }
        QTRY_VERIFY(watch.isNull());
        // A new one can be opened afterwards.
        QVERIFY(m_owner->Open(ToolDialog::Picture) != nullptr);
        // A count of 2 proves that the closed dialog was not reused.
        QCOMPARE(m_created, 2);
        QCOMPARE(m_s.PictureOpen, 1);
    }

    void escapeClosesThroughTheSameCleanUp() {
        auto* dialog = m_owner->Open(ToolDialog::Timer);
        QVERIFY(dialog != nullptr);
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(m_owner->Find(ToolDialog::Timer) == nullptr);
    }

    void destroyAllClearsFlagsAtOnce() {
        QPointer<CToolDialog> dialog = m_owner->Open(ToolDialog::Picture);
        // Unlike close(), this must delete at once: the checks follow without running the event
        // loop.
        m_owner->DestroyAll();
        QVERIFY(dialog.isNull());
        QCOMPARE(m_s.PictureOpen, 0);
    }

  private:
    // Declared before m_main, so the state is destroyed after the widgets that may still use it.
    SessionState m_s;
    std::unique_ptr<QWidget> m_main;
    ToolDialogOwner* m_owner = nullptr;
    int m_created = 0;
};

QTEST_MAIN(TestToolDialogs)
#include "test_tool_dialogs.moc"
