// --wall NAME: the walls of the wall file ($XDG_CONFIG_HOME/novu/walls.ini,
// or --walls FILE) turned into the settings of one run each. Host names are
// resolved once here, so that every frame of a run goes to one address.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "formats/WallFile.h"
#include "tools/cli/CliCommands.h"
#include "tools/cli/CliPlan.h"

namespace novu::cli {

struct NamedWall {
    std::string name;
    RunSettings settings;
};

struct WallSelection {
    std::vector<NamedWall> walls; // in the order asked for; the file's order for "all"
    std::string error;            // a usage error; no walls then
};

// The dotted IPv4 address of a host name, or empty with why in error.
using HostResolver = std::function<std::string(const std::string& host, std::string& error)>;

// Where the wall file is looked for without --walls.
std::string DefaultWallFilePath();

// fileText is the wall file's content (read by the caller), fileName how
// errors name it. The options of the request (--retries, --delay,
// --connect-timeout) win over the file.
WallSelection SelectWalls(const Request& request, const std::string& fileText,
                          const std::string& fileName, const HostResolver& resolve);

} // namespace novu::cli
