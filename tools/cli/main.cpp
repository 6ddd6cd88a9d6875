// novu-cli: the video wall from the shell and from scripts, on the console's
// own engine and links. The configuration store is the console's, so a
// command without link options drives the wall the console is set up for.
#include <cstdio>
#include <string>
#include <vector>

#include "formats/IniFileStore.h"
#include "tools/cli/CliProgram.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Read with the console's own INI code: the tool links no Qt, so that
    // even --help starts as fast as any small program.
    novu::IniFileStore store(novu::DefaultSettingsPath());
    return novu::cli::RunProgram(args, &store, stdout, stderr);
}
