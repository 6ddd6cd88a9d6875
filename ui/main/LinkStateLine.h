// The main window's status line: what the link in use is doing, in its
// tone's colour, what the running command has got to (with a Cancel button
// while it goes unit by unit) or how the last one ended, and how many units
// of the wall did not answer.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "engine/CommandReport.h"
#include "engine/LinkStatus.h"
#include "engine/SessionState.h"
#include "engine/SilentUnits.h"

class QLabel;
class QPushButton;
class QStatusBar;

namespace novu {

class LinkStateLine : public ICommandWatcher {
  public:
    // The labels go into bar, which owns them; cancel is the button's action.
    LinkStateLine(QStatusBar* bar, std::function<void()> cancel);

    void ShowLink(const LinkStatus& status);
    // Only while connected, and only units of the wall as it is now.
    void ShowSilent(const SessionState& s, const SilentUnits& silent);
    // A word of the console's own in the command's place, until the next command.
    void ShowNote(const std::string& text);
    // Takes the note away if it is still what the line shows (a note about
    // the wall is stale once the wall is gone).
    void ClearNote(const std::string& text);

    // ICommandWatcher
    void CommandProgressed(const CommandProgress& progress) override;
    void CommandEnded(const CommandResult& result) override;
    void CommandRefused(RefusalReason reason) override;

  private:
    QLabel* m_link;
    QLabel* m_command;
    QPushButton* m_cancel;
    QLabel* m_silent;
    // Between a command's first progress and its end.
    bool m_commandRuns = false;
    // A refusal heard while it runs, said with its progress.
    std::optional<RefusalReason> m_refusedMeanwhile;
};

} // namespace novu
