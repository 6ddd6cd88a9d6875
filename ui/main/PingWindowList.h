// The ping windows the setup dialog starts: each a window of its own, owned
// by no console window, so that the operator can close it at once even while
// the modal setup dialog that started it blocks the console.
#pragma once

#include <QIcon>
#include <QPointer>
#include <QString>

#include <vector>

#include "ui/main/CPingWindow.h"

namespace novu {

class PingWindowList {
  public:
    PingWindowList() = default;
    ~PingWindowList() { CloseAll(); }
    PingWindowList(const PingWindowList&) = delete;
    PingWindowList& operator=(const PingWindowList&) = delete;

    void Start(const QString& address, const QIcon& icon);
    // The windows still open.
    std::vector<CPingWindow*> Open() const;
    // Deleted now, not later: the console may be on its way out.
    void CloseAll();

  private:
    std::vector<QPointer<CPingWindow>> m_windows;
};

} // namespace novu
