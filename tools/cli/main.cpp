// novu-cli: the video wall from the shell and from scripts, on the console's
// own engine and links. The configuration store is the console's, so a
// command without link options drives the wall the console is set up for.
#include <cstdio>
#include <string>
#include <vector>

#include "config/SettingsStore.h"
#include "tools/cli/CliProgram.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    novu::SettingsStore store;
    return novu::cli::RunProgram(args, &store, stdout, stderr);
}
