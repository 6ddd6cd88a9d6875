// The console's tool dialogs: which there are (each family registers its
// own with the owner), and when the console lets each one open. The owner
// (ToolDialogOwner) keeps their life; this is the console's policy on top.
#pragma once

#include "engine/SessionState.h"
#include "ui/main/ToolDialogs.h"

class QWidget;

namespace novu {

class CDataViewDlg;
class ToolDialogOwner;

class ConsoleToolDialogs {
  public:
    // mainWindow: the dialogs' parent, where the keys go back to when the
    // data view closes. The owner is its child and goes with it.
    ConsoleToolDialogs(QWidget* mainWindow, const ToolContext& context);
    ConsoleToolDialogs(const ConsoleToolDialogs&) = delete;
    ConsoleToolDialogs& operator=(const ConsoleToolDialogs&) = delete;

    ToolDialogOwner& Owner() const { return *m_owner; }
    // The open data view, or nullptr.
    CDataViewDlg* DataView() const;

    // Each opens its dialog when the console's rules allow it, or focuses
    // the one that is open.
    void OpenDataView();
    void OpenSlideShow();
    void OpenPicture();
    void OpenTimer();
    void OpenConverter();
    void OpenTracking();
    void OpenSheet();
    // BIC control has no menu item or key; its opener is all there is.
    void OpenBic();

  private:
    // Opens id when the console is connected and, for most dialogs, no
    // slide show plays.
    void OpenIfAllowed(ToolDialog id, bool duringSlideShow);

    SessionState& m_s;
    ToolDialogOwner* m_owner;
};

} // namespace novu
