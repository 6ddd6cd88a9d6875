#include "service/line/WallService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "formats/WallFile.h"

namespace novu::service {

WallService::~WallService() {
    // The ports go before their walls: a client's last words find the wall.
    for (Slot& slot : m_slots) {
        slot.port.reset();
    }
    m_slots.clear();
}

std::string WallService::Load(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return "cannot read the wall file " + path + ": " + file.errorString().toStdString();
    }
    const QByteArray text = file.readAll();
    const WallFile parsed =
        ParseWallFile(std::string_view(text.data(), std::size_t(text.size())), path);
    if (!parsed.error.empty()) {
        return parsed.error;
    }
    // A file without walls is taken: the service idles until one is named.
    // Walls are matched by name: one whose entry is unchanged keeps its link,
    // its clients, its timer and the frame port it listens on, wherever it
    // now stands in the file.
    const auto keptSlot = [&](const WallEntry& entry) -> Slot* {
        for (Slot& s : m_slots) {
            if (s.wall && s.wall->Name() == entry.name && s.wall->Entry() == entry) {
                return &s;
            }
        }
        return nullptr;
    };
    std::vector<QHostAddress> addresses;
    for (std::size_t i = 0; i < parsed.walls.size(); ++i) {
        const Slot* kept = keptSlot(parsed.walls[i]);
        addresses.push_back(kept ? kept->address : FrameAddress(parsed.walls[i], int(i)));
    }
    if (const std::string clash = Clash(parsed.walls, addresses); !clash.empty()) {
        return "the wall file " + path + " is not taken: " + clash;
    }
    std::vector<Slot> next;
    std::vector<std::unique_ptr<ServiceWall>> retired;
    bool changed = m_slots.empty();
    for (std::size_t i = 0; i < parsed.walls.size(); ++i) {
        const WallEntry& entry = parsed.walls[i];
        if (Slot* kept = keptSlot(entry)) {
            next.push_back(std::move(*kept));
            continue;
        }
        changed = true;
        // A wall that changes gives up its port before the new one binds it;
        // the wall itself lives until the front ends have let go of it.
        auto old = std::find_if(m_slots.begin(), m_slots.end(), [&](const Slot& s) {
            return s.wall && s.wall->Name() == entry.name;
        });
        if (old != m_slots.end()) {
            old->port.reset();
            retired.push_back(std::move(old->wall));
        }
        const std::string name = entry.name;
        const Say say = [this, name](const std::string& line) { m_say("[" + name + "] " + line); };
        Slot slot;
        slot.wall = std::make_unique<ServiceWall>(entry, int(i), say, m_log);
        slot.wall->SetLimits(m_limits);
        slot.port = std::make_unique<FramePort>(*slot.wall, say);
        slot.address = addresses[i];
        const std::string error =
            slot.port->Listen(slot.address, entry.framePort, entry.frameSocket);
        if (error.empty()) {
            say("frame port " + slot.address.toString().toStdString() + ":" +
                std::to_string(slot.port->TcpPort()) +
                (entry.frameSocket.empty() ? "" : " and " + entry.frameSocket));
        } else {
            // The wall still runs its timer and its API; only sharing fails.
            say(error);
        }
        std::string note;
        if (const auto times = m_schedules.For(entry, note)) {
            slot.wall->SetTimes(*times);
            say("power times as changed through the API (kept in " + m_schedules.Path() + ")");
        } else if (!note.empty()) {
            say(note);
        }
        slot.wall->Start();
        next.push_back(std::move(slot));
    }
    for (Slot& s : m_slots) {
        if (s.wall) {
            changed = true;
            m_say("[" + s.wall->Name() + "] removed");
            s.port.reset();
            retired.push_back(std::move(s.wall));
        }
    }
    m_slots = std::move(next);
    // The front ends move to the new walls while the old ones still answer;
    // then the old ones end what they run and what waits, and the front
    // ends hear it (a result for a wall's name reaches its new self's
    // listeners, such as its MQTT topic).
    if (changed && m_changed) {
        m_changed();
    }
    for (const auto& wall : retired) {
        wall->End("the wall was reloaded");
    }
    retired.clear();
    return {};
}

std::string WallService::SetScheduleFile(const std::string& path) {
    m_schedules = ScheduleStore(path);
    return m_schedules.Read();
}

WallService::TimesChange WallService::ChangeTimes(const std::string& name, const PowerTimes& times,
                                                  std::string& why) {
    ServiceWall* wall = FindWall(name);
    if (wall == nullptr) {
        why = "no wall " + name;
        return TimesChange::NoWall;
    }
    if (!wall->Entry().timerApi) {
        why = "the wall file keeps the power times of " + name +
              " to itself; 'timer-changes = api' in its entry lets the API change them";
        return TimesChange::NotAllowed;
    }
    // Kept first: times that would be lost at the next start are not taken.
    if (std::string error = m_schedules.Keep(name, times, FilePowerTimes(wall->Entry()));
        !error.empty()) {
        why = std::move(error);
        return TimesChange::NotKept;
    }
    wall->SetTimes(times);
    m_say("[" + name + "] power times changed through the API: " + wall->TimerText());
    return TimesChange::Done;
}

std::string Clash(const std::vector<WallEntry>& walls, const std::vector<QHostAddress>& addresses) {
    for (std::size_t i = 0; i < walls.size(); ++i) {
        for (std::size_t j = i + 1; j < walls.size(); ++j) {
            const WallEntry& a = walls[i];
            const WallEntry& b = walls[j];
            const std::string both = "the walls " + a.name + " and " + b.name + " both ";
            if (a.link == WallEntry::Link::Serial && b.link == WallEntry::Link::Serial &&
                a.device == b.device) {
                return both + "use the serial device " + a.device;
            }
            // Port 0 is a free port of the system's choice: never the same.
            if (a.framePort != 0 && a.framePort == b.framePort && addresses[i] == addresses[j]) {
                return both + "take the frame port " + addresses[i].toString().toStdString() + ":" +
                       std::to_string(a.framePort);
            }
            if (!a.frameSocket.empty() && a.frameSocket == b.frameSocket) {
                return both + "take the frame socket " + a.frameSocket;
            }
        }
    }
    return {};
}

std::vector<IWallControl*> WallService::Walls() {
    std::vector<IWallControl*> out;
    for (Slot& s : m_slots) {
        out.push_back(s.wall.get());
    }
    return out;
}

ServiceWall* WallService::FindWall(const std::string& name) {
    for (Slot& s : m_slots) {
        if (s.wall->Name() == name) {
            return s.wall.get();
        }
    }
    return nullptr;
}

IWallControl* WallService::Find(const std::string& name) {
    return FindWall(name);
}

FramePort* WallService::PortOf(const std::string& name) {
    for (Slot& s : m_slots) {
        if (s.wall->Name() == name) {
            return s.port.get();
        }
    }
    return nullptr;
}

std::string DefaultWallFile() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty()) {
        config = QDir::homePath() + QStringLiteral("/.config");
    }
    const QString user = config + QStringLiteral("/novu/walls.ini");
    if (QFileInfo::exists(user)) {
        return user.toStdString();
    }
    return "/etc/novu/walls.ini";
}

} // namespace novu::service
