// The service's walls, from the wall file: one ServiceWall and one frame
// port each, all on the one event loop. A reload matches walls by name: it
// keeps every wall whose entry is unchanged (its link, its clients and its
// timer run on), rebuilds the changed ones and ends the removed ones; a
// rebuilt or removed wall ends its commands with a result first.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "service/line/FramePort.h"
#include "service/line/ScheduleStore.h"
#include "service/line/ServiceWall.h"

namespace novu::service {

class WallService final : public IWallDirectory {
  public:
    explicit WallService(Say say, ILog* log = nullptr) : m_say(std::move(say)), m_log(log) {}
    ~WallService() override;

    // Reads the wall file and starts its walls. Empty when the file was
    // taken (a file that names no wall too: it removes them all); else why
    // not, and the walls that ran go on unchanged.
    std::string Load(const std::string& path);
    // The bounds every wall made from now on gets.
    void SetWallLimits(const WallLimits& limits) { m_limits = limits; }

    std::vector<IWallControl*> Walls() override;
    IWallControl* Find(const std::string& name) override;
    ServiceWall* FindWall(const std::string& name);
    FramePort* PortOf(const std::string& name);

    // Where the power times changed through the API are kept; read at once
    // (empty, or why it could not be read) and applied as walls are made.
    std::string SetScheduleFile(const std::string& path);
    // Gives a wall new power times and keeps them for its next start.
    enum class TimesChange { Done, NoWall, NotAllowed, NotKept };
    TimesChange ChangeTimes(const std::string& wall, const PowerTimes& times, std::string& why);

    // Called after a reload changed the walls, with the new ones in the
    // directory and the old ones still alive; they go when it returns.
    void SetOnChanged(std::function<void()> changed) { m_changed = std::move(changed); }

  private:
    struct Slot {
        std::unique_ptr<ServiceWall> wall;
        std::unique_ptr<FramePort> port;
        QHostAddress address; // where its frame port listens
    };
    Say m_say;
    ILog* m_log;
    WallLimits m_limits;
    std::vector<Slot> m_slots;
    std::function<void()> m_changed;
    ScheduleStore m_schedules;
};

// Why two walls of a file cannot both run (one serial device, one frame
// port or socket), or empty; addresses are the walls' frame addresses.
std::string Clash(const std::vector<WallEntry>& walls, const std::vector<QHostAddress>& addresses);

// The wall file to read: --walls, else $XDG_CONFIG_HOME/novu/walls.ini (or
// ~/.config), else /etc/novu/walls.ini; the first that exists of the two.
std::string DefaultWallFile();

} // namespace novu::service
