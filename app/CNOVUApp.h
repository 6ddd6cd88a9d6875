// The application object: the configuration store, the main LAN socket and
// the main window, in the order the program needs them.
#pragma once

#include <QApplication>

#include <memory>

#include "config/SettingsStore.h"
#include "core/SessionState.h"
#include "transport/LanLink.h"
#include "ui/common/MessagePresenter.h"
#include "ui/main/CNOVUDlg.h"
#include "ui/main/QtFdWatcher.h"

namespace novu {

class CNOVUApp {
  public:
    CNOVUApp(int& argc, char** argv);
    ~CNOVUApp();

    // Builds the main window and runs it; the program ends with it.
    int Run();

  private:
    QApplication m_app;
    SessionState m_state;
    SettingsStore m_store;
    QtFdWatcher m_fdWatcher;
    LanLink m_lan;
    DialogPresenter m_presenter;
    std::unique_ptr<CNOVUDlg> m_mainDlg;
};

} // namespace novu
