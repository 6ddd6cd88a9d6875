// The base of the console's modeless tool dialogs. It gives each dialog its
// own window timers and stops every one of them the moment the window
// closes, so that nothing of a closed dialog runs while Qt deletes it.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <vector>

#include "ui/common/WindowTimers.h"

class QLabel;

namespace novu {

class CToolDialog : public QDialog {
    Q_OBJECT
  public:
    explicit CToolDialog(QWidget* parent = nullptr);
    ~CToolDialog() override;

    // The engine's refresh of this dialog (status, picture, tracking read).
    virtual void Refresh() {}
    // Locks or unlocks the dialog's controls (end of command, slide show).
    virtual void Lock(bool /*lock*/) {}
    // A main-window timer whose work belongs to this dialog (the converter's
    // status timer 5).
    virtual void OnMainTimer(int /*id*/) {}

    // The link to the wall went (false) or came back (true). Without it the
    // window says so, its controls are locked and the values it had from the
    // wall show that they are not known; back, the controls are as they were
    // (the owner asks for the read again once the engine is free for it).
    void SetLinked(bool linked);
    bool Linked() const { return m_linked; }
    // The link is back: by default the engine's refresh of the dialog.
    virtual void ReadAgain() { Refresh(); }
    // The engine is done with unit for now: it answered, or stayed silent
    // through every resend.
    virtual void UnitOutcome(int /*unit*/, bool /*answered*/) {}
    // The operator selected another unit: what the window showed of the
    // last one is not the new one's (its read may come later, or never).
    virtual void SelectedUnitChanged() {}

    // The dialog's own timers; IDs are the dialog's own.
    ITimerHost& Timers() { return m_timers; }
    bool IsTimerActive(int id) const { return m_timers.IsActive(id); }

  signals:
    // Emitted once, when the window closes (before it is deleted).
    void closed();
    // The window asks to go back to the place it opened at (the converter's Esc).
    void placeBackWanted();

  protected:
    // The fields that show what the wall said; the console's own values stay.
    virtual void ForgetWallValues() {}
    // A control that closes the window: the loss of the link leaves it
    // enabled, since a window can always be closed.
    void KeepWithoutLink(QWidget* control) { m_keptWithoutLink.emplace_back(control); }

    // An expiry of one of the dialog's own timers.
    virtual void OnTimer(int /*id*/) {}
    void closeEvent(QCloseEvent* event) override;
    // Esc closes a QDialog through reject(); route it through close() so
    // that the same clean-up runs.
    void reject() override;

  private:
    void MakeRoomForNote();
    void GiveBackNoteStrip();

    WindowTimers m_timers;
    bool m_closed = false;
    bool m_linked = true;
    QLabel* m_notLinked = nullptr;
    QString m_title;
    std::vector<QPointer<QWidget>> m_lockedByLink;
    std::vector<QPointer<QWidget>> m_keptWithoutLink;
    // The note gets a strip of its own above the window's controls, so that
    // it covers none of them: how far they moved down, 0 while linked.
    int m_noteStrip = 0;
    std::vector<QPointer<QWidget>> m_movedForNote;
};

} // namespace novu
