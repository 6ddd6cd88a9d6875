// The one place that knows how the console's tool dialogs live: each is
// created on demand at most once, raises an open flag in the session state
// while it exists, takes the engine's refreshes and locks, and is forgotten
// the moment it closes, so no refresh, lock or timer of the main window can
// reach it afterwards. A new tool dialog is one Register() call.
//
// It also places them: a dialog whose place the console does not fix opens
// beside the main window and never over its controls, reopens where the
// operator left it, in this run and the next, and moves off the controls
// when it grows and back clear when it narrows (ui/model/WindowPlacement.h).
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "engine/Seams.h"
#include "engine/SessionState.h"
#include "ui/common/CToolDialog.h"
#include "ui/model/WindowPlacement.h"

class QWidget;

namespace novu {

class ToolDialogOwner : public QObject {
    Q_OBJECT
  public:
    using Factory = std::function<CToolDialog*(QWidget* mainWindow)>;
    using OpenFlag = int32_t SessionState::*;
    // Who decides where a dialog opens.
    enum class Placement {
        BesideMainWindow, // the owner: beside the main window, then where it was left
        ItsOwn,           // the dialog itself (a place its description fixes)
    };

    // store keeps the places the dialogs were left at; without one they
    // always open beside the main window.
    ToolDialogOwner(SessionState& state, QWidget* mainWindow, IKeyValueStore* store = nullptr);
    ~ToolDialogOwner() override;

    // flag may be nullptr for a dialog without an open flag.
    void Register(ToolDialog id, OpenFlag flag, Factory create,
                  Placement placement = Placement::BesideMainWindow);

    // Creates and shows the dialog, or raises and focuses the one that is
    // open. Returns nullptr for an unregistered ID.
    CToolDialog* Open(ToolDialog id);
    // The open dialog, or nullptr.
    CToolDialog* Find(ToolDialog id) const;
    template <class T> T* Get(ToolDialog id) const { return qobject_cast<T*>(Find(id)); }
    bool IsOpen(ToolDialog id) const { return Find(id) != nullptr; }

    // The engine's calls; nothing happens for a dialog that is not open.
    void Refresh(ToolDialog id);
    void Lock(ToolDialog id, bool lock);
    // Every open dialog at once (the slide show).
    void LockAll(bool lock);
    // What became of the unit the engine addressed, for every open dialog.
    void UnitOutcome(int unit, bool answered);
    // The operator selected another unit, for every open dialog.
    void SelectedUnitChanged();
    // The link to the wall went or came back: every open dialog, and every
    // dialog that opens meanwhile, hears it. While there is none an unlock
    // (the end of a command the loss cut off) leaves the dialogs locked.
    void SetLinked(bool linked);
    bool Linked() const { return m_linked; }
    // Whether the engine is free for a dialog's read. The dialogs read again
    // one at a time, once the link has settled and nothing else runs: a read
    // sent beside the start-up of a new connection would have the engine
    // refuse the start-up's own input command.
    void SetEngineIdle(std::function<bool()> idle) { m_engineIdle = std::move(idle); }
    // The main window's frame and the controls of it that the dialogs leave
    // in view; without it only its frame is known.
    void SetMainParts(std::function<MainWindowParts()> parts) { m_mainParts = std::move(parts); }
    bool ReadsOwed() const { return !m_readsOwed.empty(); }
    void CloseAll();
    // Deletes every open dialog now (the main window's destructor: the
    // dialogs must go while the engine they use still exists).
    void DestroyAll();
    // The open dialogs' windows (key routing).
    std::vector<QWidget*> Windows() const;
    // Puts the places of the open dialogs into the store, for a save of the
    // whole store that comes before they close (the exit).
    void RememberPlaces();

  signals:
    void opened(novu::ToolDialog id);
    void dialogClosed(novu::ToolDialog id);

  private:
    struct Entry {
        OpenFlag flag = nullptr;
        Factory create;
        QPointer<CToolDialog> window;
        Placement placement = Placement::BesideMainWindow;
    };
    void Forget(ToolDialog id, CToolDialog* window);
    void ReadNextOwed();
    static bool LocksWithoutLink(ToolDialog id);
    // remembered: the place the operator left it at counts (not for a
    // window that asks to go back). Returns where its frame was sent.
    std::optional<DockPoint> Place(ToolDialog id, CToolDialog* window, bool remembered = true);
    // After a change of size: off the controls, or back clear.
    void PlaceResized(CToolDialog* window);
    MainWindowParts MainParts() const;
    std::vector<ScreenRect> OthersThan(const QWidget* window) const;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void RememberPlace(ToolDialog id, const Entry& entry);

    SessionState& m_s;
    QWidget* m_mainWindow;
    IKeyValueStore* m_store;
    bool m_linked = true;
    std::function<bool()> m_engineIdle;
    std::function<MainWindowParts()> m_mainParts;
    std::vector<ToolDialog> m_readsOwed;
    QTimer m_readTimer;
    std::map<ToolDialog, Entry> m_entries;
};

} // namespace novu
