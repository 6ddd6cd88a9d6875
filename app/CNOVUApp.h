// The application object: the configuration store, the links to the wall
// and the main window, in the order the program needs them.
#pragma once

#include <QApplication>

#include <memory>

#include "config/SettingsStore.h"
#include "engine/SessionState.h"
#include "platform/qt/QtFdWatcher.h"
#include "platform/qt/QtLog.h"
#include "platform/qt/QtOwnerThread.h"
#include "transport/LinkSession.h"
#include "ui/common/MessagePresenter.h"
#include "ui/main/CNOVUDlg.h"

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
    QtOwnerThread m_ownerThread;
    QtLog m_log;
    LinkSession m_links;
    DialogPresenter m_presenter;
    std::unique_ptr<CNOVUDlg> m_mainDlg;
};

} // namespace novu
