// Fuzzes the wall file reader: the input is a walls.ini. A file is taken
// whole or refused with a line; what is taken has walls of a size the
// service can drive, names it can find them by, and only loopback frame
// ports.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/WallFile.h"

using namespace novu;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const WallFile f = ParseWallFile(text, "walls.ini");
    if (!f.error.empty()) {
        if (!f.walls.empty() || f.error.rfind("walls.ini", 0) != 0) {
            __builtin_trap();
        }
        return 0;
    }
    for (const WallEntry& w : f.walls) {
        if (w.columns < 1 || w.rows < 1 || w.columns * w.rows > WallFileMaxUnits ||
            FindWall(f, w.name) != &w) {
            __builtin_trap();
        }
        if (!w.frameHost.empty() && w.frameHost.rfind("127.", 0) != 0) {
            __builtin_trap();
        }
    }
    return 0;
}
