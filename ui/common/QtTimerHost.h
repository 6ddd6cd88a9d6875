// The window timers of one window: one single-shot QTimer per numeric ID,
// created on first use, so that re-arming an armed ID restarts it.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>

#include "core/Seams.h"

namespace novu {

class QtTimerHost final : public QObject, public ITimerHost {
    Q_OBJECT
  public:
    explicit QtTimerHost(QObject* parent = nullptr);
    ~QtTimerHost() override;

    void SetTimer(int id, int ms) override;
    void KillTimer(int id) override;
    bool IsArmed(int id) const override { return IsActive(id); }
    void Pause(int ms) override;
    void SetHandler(std::function<void(int)> handler) override;

    // Stops every timer with an ID in [first, last].
    void KillRange(int first, int last);
    bool IsActive(int id) const;

  private:
    std::map<int, std::unique_ptr<QTimer>> m_timers;
    std::function<void(int)> m_handler;
};

} // namespace novu
