// Where novu-cli sends: the link and the wall, from the options or from the
// console's saved configuration. How a command becomes engine commands is
// the wall library's plan.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/Seams.h"
#include "tools/cli/CliCommands.h"
#include "wall/Plan.h"

namespace novu::cli {

using wall::Job;
using wall::Plan;
using wall::PrepareJob;
using wall::RunSettings;
using wall::Target;

struct Resolved {
    std::optional<RunSettings> settings;
    std::string error; // a usage error when settings is empty
};

// The options first; what they leave open from the console's configuration
// store (section "Config": ComPort, IPaddress, Xnum, Ynum, RtyNum,
// DelayTime). A stored value the program cannot use is a usage error that
// names the option to give instead. store may be null when nothing is stored.
Resolved ResolveSettings(const Request& request, IKeyValueStore* store);

// The wall's plan of the request's command on a wall of settings; a refusal
// is worded for the command line (plan.error, no jobs then).
Plan BuildPlan(const Request& request, const RunSettings& settings);

} // namespace novu::cli
