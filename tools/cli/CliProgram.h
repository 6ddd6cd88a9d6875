// The novu-cli program without its main(): the console's engine wired to the
// real links on a poll loop, as the console wires it to its window, and the
// request run on it. The configuration store is handed in, so the program
// itself needs no Qt.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "engine/Seams.h"

namespace novu::cli {

// args are the arguments after the program name; store is the console's
// configuration (COM port mapping included), or null. Returns the exit status.
int RunProgram(const std::vector<std::string>& args, IKeyValueStore* store, std::FILE* out,
               std::FILE* err);

} // namespace novu::cli
