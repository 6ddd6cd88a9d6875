// The timers of one tool window (a tool dialog or one of its pages). They run
// on the Qt clock unless a test has put a clock of its own in (SetMaker), so
// that the dialogs' answer waits and polls can run on the virtual clock the
// main window's timers run on. The IDs armed so far are kept, so that a range
// of them can be stopped on any host.
#pragma once

#include <functional>
#include <memory>
#include <set>

#include "engine/Seams.h"

namespace novu {

class WindowTimers final : public ITimerHost {
  public:
    using Maker = std::function<std::unique_ptr<ITimerHost>()>;

    WindowTimers();
    ~WindowTimers() override;
    WindowTimers(const WindowTimers&) = delete;
    WindowTimers& operator=(const WindowTimers&) = delete;

    // The hosts of the windows built from now on come from maker; an empty
    // maker puts the Qt timers back. Windows already built keep theirs.
    static void SetMaker(Maker maker);

    void SetTimer(int id, int ms) override;
    void KillTimer(int id) override { m_host->KillTimer(id); }
    bool IsArmed(int id) const override { return m_host->IsArmed(id); }
    void Pause(int ms) override { m_host->Pause(ms); }
    void SetHandler(std::function<void(int)> handler) override;

    // Stops every timer with an ID in [first, last].
    void KillRange(int first, int last);
    bool IsActive(int id) const { return IsArmed(id); }

  private:
    std::unique_ptr<ITimerHost> m_host;
    std::set<int> m_armedIds;
};

} // namespace novu
