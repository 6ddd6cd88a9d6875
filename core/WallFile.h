// The wall file (walls.ini): the walls a site drives by name, one section
// each, read by novu-cli and the wall service alike.
//
//   [lobby]
//   lan = 10.0.0.7:9761      ; or a host name; the port is 9761 unless given
//   size = 4x3
//   retries = 5              ; optional, 1..100
//   delay = 60               ; optional, 40..1000 ms
//
//   [hall]
//   serial = /dev/ttyUSB0
//   size = 2x2
//
// A fault anywhere refuses the whole file, with its line: a wall driven with
// a value the file did not mean would be the wrong wall.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace novu {

constexpr uint16_t WallFileDefaultPort = 9761;
// Unit IDs above 100 are the converter's addresses 101..109.
constexpr int WallFileMaxUnits = 100;

struct WallEntry {
    enum class Link { Lan, Serial };
    std::string name;
    Link link = Link::Lan;
    std::string host; // lan: a dotted address or a host name, as written
    uint16_t port = WallFileDefaultPort;
    std::string device; // serial: a device path or a COM name
    int columns = 0;
    int rows = 0;
    std::optional<int> retries;
    std::optional<int> delay;
};

struct WallFile {
    std::vector<WallEntry> walls; // in the file's order
    std::string error;            // "walls.ini:7: ..." when the file is refused; walls empty
};

// name is how errors name the file.
WallFile ParseWallFile(std::string_view text, const std::string& name);

// The wall of that name, or null.
const WallEntry* FindWall(const WallFile& file, std::string_view name);

} // namespace novu
