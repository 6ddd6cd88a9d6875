// novud's options and its run: the walls, the API, the signals and the
// readiness and watchdog messages to systemd.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace novu::service {

struct Options {
    std::string wallFile;
    std::string tokenDir;
    std::string configFile; // the service's own settings ([mqtt])
    bool api = true;
    std::string apiAddress = "127.0.0.1";
    uint16_t apiPort = 9780;
    bool beyondLoopback = false;
    // The control page: its folder (else the installed one), whether to
    // serve it, how long a sign-in lasts, and whether it is reached by TLS.
    std::string pageFolder;
    bool page = true;
    int sessionSeconds = 12 * 3600;
    bool pageTls = false;
    bool help = false;
    bool version = false;
    std::string error;
};

Options ParseOptions(const std::vector<std::string>& args);

// Where the API's tokens live without --token-dir: the unit's state folder
// (STATE_DIRECTORY, its first entry), else $XDG_CONFIG_HOME/novu, else
// ~/.config/novu.
std::string DefaultTokenDir();

int RunService(int argc, char** argv);

} // namespace novu::service
