// The main window's status line: what the link in use is doing, in its
// tone's colour, and how many units of the wall did not answer.
#pragma once

#include "core/LinkStatus.h"
#include "core/SessionState.h"
#include "core/SilentUnits.h"

class QLabel;
class QStatusBar;

namespace novu {

class CLinkStateLine {
  public:
    // The labels go into bar, which owns them.
    explicit CLinkStateLine(QStatusBar* bar);

    void ShowLink(const LinkStatus& status);
    // Only while connected, and only units of the wall as it is now.
    void ShowSilent(const SessionState& s, const SilentUnits& silent);

  private:
    QLabel* m_link;
    QLabel* m_silent;
};

} // namespace novu
