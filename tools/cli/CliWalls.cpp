/*
 * Turns the walls a request names into one RunSettings each. SelectWalls parses the file text,
 * then gathers the chosen entries, and only then resolves hosts and merges options, so a wrong
 * name is reported before any lookup is made. Each failure returns at once with the error set and
 * no walls.
 */
#include "tools/cli/CliWalls.h"

#include <cstdlib>

namespace novu::cli {

std::string DefaultWallFilePath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // Only an absolute path counts; an unset, empty or relative value falls through to HOME.
    if (config != nullptr && config[0] == '/') {
        return std::string(config) + "/novu/walls.ini";
    }
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.config/novu/walls.ini";
}

WallSelection SelectWalls(const Request& request, const std::string& fileText,
                          const std::string& fileName, const HostResolver& resolve) {
    WallSelection out;
    const WallFile file = ParseWallFile(fileText, fileName);
    if (!file.error.empty()) {
        out.error = file.error;
        return out;
    }
    // These point into file.walls, which stays alive and unchanged until the function returns. A
    // name given twice is kept twice.
    std::vector<const WallEntry*> chosen;
    for (const std::string& name : request.walls) {
        if (name == "all") {
            if (request.walls.size() != 1) {
                out.error = "--wall all names every wall already; give it alone";
                return out;
            }
            for (const WallEntry& w : file.walls) {
                chosen.push_back(&w);
            }
            if (chosen.empty()) {
                out.error = fileName + " holds no wall";
                return out;
            }
            continue;
        }
        const WallEntry* w = FindWall(file, name);
        if (w == nullptr) {
            std::string names;
            for (const WallEntry& e : file.walls) {
                names += (names.empty() ? "" : ", ") + e.name;
            }
            out.error = "no wall '" + name + "' in " + fileName +
                        (names.empty() ? "" : "; its walls are " + names);
            return out;
        }
        chosen.push_back(w);
    }
    for (const WallEntry* w : chosen) {
        RunSettings s;
        if (w->link == WallEntry::Link::Lan) {
            s.link = RunSettings::LinkKind::Lan;
            s.port = w->port;
            if (IsDottedIpv4(w->host)) {
                s.host = w->host;
            } else {
                std::string why;
                s.host = resolve(w->host, why);
                if (s.host.empty()) {
                    // Walls converted before this one are dropped, so that an error does not come
                    // with a partial list.
                    out.walls.clear();
                    out.error = "wall " + w->name + ": cannot resolve '" + w->host + "': " + why;
                    return out;
                }
            }
        } else {
            s.link = RunSettings::LinkKind::Serial;
            s.portName = w->device;
        }
        s.columns = w->columns;
        s.rows = w->rows;
        // The request wins, then the wall's entry, then the default already in RunSettings. The
        // connect timeout has no value taken from the file.
        s.retries = request.retries.value_or(w->retries.value_or(s.retries));
        s.delay = request.delay.value_or(w->delay.value_or(s.delay));
        s.connectTimeoutMs = request.connectTimeoutMs.value_or(s.connectTimeoutMs);
        // Nominal timing asked for by either the request or the wall makes the first member false;
        // neither can take back the other's choice.
        s.pacing = {!(request.nominalTiming || w->nominalTiming),
                    request.gapMs.value_or(w->gap.value_or(DefaultReadGapMs))};
        out.walls.push_back({w->name, s});
    }
    return out;
}

} // namespace novu::cli
