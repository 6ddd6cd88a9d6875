#include "service/WallService.h"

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
    std::vector<Slot> next;
    std::vector<std::unique_ptr<ServiceWall>> retired;
    bool changed = m_slots.empty();
    for (std::size_t i = 0; i < parsed.walls.size(); ++i) {
        const WallEntry& entry = parsed.walls[i];
        auto kept = std::find_if(m_slots.begin(), m_slots.end(), [&](const Slot& s) {
            return s.wall && s.wall->Entry() == entry && s.wall->Index() == int(i);
        });
        if (kept != m_slots.end()) {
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
        slot.port = std::make_unique<FramePort>(*slot.wall, say);
        const QHostAddress address = FrameAddress(entry, int(i));
        const std::string error = slot.port->Listen(address, entry.framePort, entry.frameSocket);
        if (error.empty()) {
            say("frame port " + address.toString().toStdString() + ":" +
                std::to_string(slot.port->TcpPort()) +
                (entry.frameSocket.empty() ? "" : " and " + entry.frameSocket));
        } else {
            // The wall still runs its timer and its API; only sharing fails.
            say(error);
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
    // The front ends move to the new walls while the old ones still answer.
    if (changed && m_changed) {
        m_changed();
    }
    retired.clear();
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
    // Only the user's file is tested. The system path is returned even when absent, and Load then
    // reports that it cannot be read.
    if (QFileInfo::exists(user)) {
        return user.toStdString();
    }
    return "/etc/novu/walls.ini";
}

} // namespace novu::service
