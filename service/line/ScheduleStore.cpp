/*
 * Keeps power times per wall in memory and in an ini file, and decides whether they still hold
 * against the wall file. Read fills m_walls from disk, For answers from it, and Keep adds to it.
 * Both Keep and For change a copy of the map, hand it to Write, and take it over once the file is
 * written, so a failed write leaves memory as it was. Split and Joined turn the time lists into
 * ini values and back.
 */
#include "service/line/ScheduleStore.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "formats/IniText.h"

namespace novu::service {

namespace {

// The separator goes in once out has text: {"07:00", "18:30"} gives "07:00, 18:30", and an empty
// list gives an empty value.
std::string Joined(const std::vector<std::string>& times) {
    std::string out;
    for (const std::string& t : times) {
        out += (out.empty() ? "" : ", ") + t;
    }
    return out;
}

// Reverses Joined. In "07:00, 18:30" the first comma is at 5, so the next item starts at 6 and
// loses its leading blank. Empty text gives no items and a trailing comma adds none, but a blank
// between two commas stays as an empty item.
std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t comma = text.find(',', at);
        if (comma == std::string::npos) {
            comma = text.size();
        }
        std::string item = text.substr(at, comma - at);
        item.erase(0, item.find_first_not_of(" \t"));
        item.erase(item.find_last_not_of(" \t") + 1);
        out.push_back(item);
        at = comma + 1;
    }
    return out;
}

} // namespace

// Starts from an empty map, so a second call replaces what was known, and a file that is absent or
// cannot be opened leaves no times.
std::string ScheduleStore::Read() {
    m_walls.clear();
    if (m_path.empty() || !QFileInfo::exists(QString::fromStdString(m_path))) {
        return {};
    }
    QFile file(QString::fromStdString(m_path));
    if (!file.open(QIODevice::ReadOnly)) {
        return "cannot read " + m_path + ": " + file.errorString().toStdString();
    }
    const QByteArray text = file.readAll();
    const IniValues values = ParseIni(std::string_view(text.data(), std::size_t(text.size())));
    // The parsed values are keyed by section and key together; regrouped, one wall's keys can be
    // judged as a whole.
    std::map<std::string, std::map<std::string, std::string>> sections;
    for (const auto& [where, value] : values) {
        sections[where.first][where.second] = value;
    }
    std::string faults;
    for (const auto& [wall, keys] : sections) {
        const auto get = [&keys](const std::string& key) {
            const auto it = keys.find(key);
            return it == keys.end() ? std::string() : it->second;
        };
        Kept kept;
        // A missing key reads as an empty list, and a mode other than "daily" counts as once.
        kept.times = {Split(get("power-on")), Split(get("power-off")),
                      get("timer-mode") == "daily"};
        kept.file = {Split(get("file-power-on")), Split(get("file-power-off")),
                     get("file-timer-mode") == "daily"};
        bool good = !wall.empty();
        // One faulty list among the four drops the whole section, as the times are of no use
        // without the file times they are compared with.
        for (const auto* list : {&kept.times.on, &kept.times.off, &kept.file.on, &kept.file.off}) {
            good = good && PowerTimesFault(*list).empty();
        }
        if (good) {
            m_walls[wall] = kept;
        } else {
            faults += (faults.empty() ? "" : ", ") + (wall.empty() ? std::string("(none)") : wall);
        }
    }
    return faults.empty() ? std::string()
                          : m_path + ": the times of " + faults + " do not read; left out";
}

std::optional<PowerTimes> ScheduleStore::For(const WallEntry& entry, std::string& note) {
    note.clear();
    const auto it = m_walls.find(entry.name);
    if (it == m_walls.end()) {
        return std::nullopt;
    }
    // Kept times hold while the entry still allows API changes and gives the same lists and mode
    // as when they were set.
    if (entry.timerApi && it->second.file == FilePowerTimes(entry)) {
        return it->second.times;
    }
    note = entry.timerApi ? "the wall file's power times changed since the API set them: the "
                            "file's hold"
                          : "the wall file no longer lets the API change the power times: the "
                            "file's hold";
    // The outdated section is erased on disk first. If that fails it stays in m_walls too, so the
    // next call finds it and tries again; the caller gets no times either way.
    std::map<std::string, Kept> rest = m_walls;
    rest.erase(entry.name);
    if (const std::string error = Write(rest); !error.empty()) {
        note += "; " + error;
        return std::nullopt;
    }
    m_walls = std::move(rest);
    return std::nullopt;
}

std::string ScheduleStore::Keep(const std::string& wall, const PowerTimes& times,
                                const PowerTimes& fileTimes) {
    if (m_path.empty()) {
        return "novud keeps no power times (it has no state folder)";
    }
    std::map<std::string, Kept> next = m_walls;
    // Replaces an earlier entry of the same wall; fileTimes is what For later compares with the
    // wall file.
    next[wall] = Kept{times, fileTimes};
    if (const std::string error = Write(next); !error.empty()) {
        return error;
    }
    m_walls = std::move(next);
    return {};
}

// Writes the map it is given, not m_walls, so that callers can try a change before they adopt it.
std::string ScheduleStore::Write(const std::map<std::string, Kept>& walls) const {
    std::string text = "; novud's power times, changed through its API. A wall's times hold\n"
                       "; while its entry in the wall file gives what file-* say.\n";
    for (const auto& [wall, kept] : walls) {
        text += "\n[" + IniEncodeKey(wall) + "]\n";
        const auto put = [&text](const char* key, const std::string& value) {
            text += std::string(key) + "=" + IniEncodeText(value) + "\n";
        };
        put("power-on", Joined(kept.times.on));
        put("power-off", Joined(kept.times.off));
        put("timer-mode", kept.times.daily ? "daily" : "once");
        put("file-power-on", Joined(kept.file.on));
        put("file-power-off", Joined(kept.file.off));
        put("file-timer-mode", kept.file.daily ? "daily" : "once");
    }
    // Whole or not at all: a crash while writing leaves the last file.
    QSaveFile file(QString::fromStdString(m_path));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.commit()) {
        return "cannot write " + m_path + ": " + file.errorString().toStdString();
    }
    QFile::setPermissions(QString::fromStdString(m_path),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return {};
}

} // namespace novu::service
