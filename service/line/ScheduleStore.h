// The power times changed through the API, kept in the service's state
// folder (schedules.ini, one section per wall) so that they outlive a
// restart. The wall file stays the word of whoever wrote it: times are kept
// only for a wall whose entry says timer-changes = api, and each wall's
// section remembers what the wall file gave when the times were set. Once
// the file gives something else (its author changed the times since), or no
// longer lets the API change them, the file's times hold and the kept ones
// are dropped.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "formats/WallFile.h"

namespace novu::service {

class ScheduleStore {
  public:
    // path: the file; empty keeps nothing (every change is refused).
    explicit ScheduleStore(std::string path = {}) : m_path(std::move(path)) {}

    const std::string& Path() const { return m_path; }

    // Reads the file (none is no times). Empty, or why not; a wall's section
    // that does not read as times is left out and named in the answer.
    std::string Read();

    // The times kept for entry that hold, or none. note says why kept times
    // were dropped (the file changed them, or no longer lets the API).
    std::optional<PowerTimes> For(const WallEntry& entry, std::string& note);

    // Keeps times for a wall whose file gives fileTimes, written whole
    // before it counts: empty when done, else why not (nothing changed).
    std::string Keep(const std::string& wall, const PowerTimes& times, const PowerTimes& fileTimes);

  private:
    struct Kept {
        PowerTimes times;
        PowerTimes file;
    };
    std::string Write(const std::map<std::string, Kept>& walls) const;

    std::string m_path;
    std::map<std::string, Kept> m_walls;
};

} // namespace novu::service
