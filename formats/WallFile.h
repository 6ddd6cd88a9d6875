// The wall file (walls.ini): the walls a site drives by name, one section
// each, read by novu-cli and the wall service alike.
//
//   [lobby]
//   lan = 10.0.0.7:9761      ; or a host name; the port is 9761 unless given
//   size = 4x3
//   retries = 5              ; optional, 1..100
//   delay = 60               ; optional, 40..1000 ms
//   gap = 20                 ; optional: the quiet time after a read's answer
//                            ;   before the next frame, 5..1000 ms
//   timing = nominal         ; optional: reads wait out the console's whole
//                            ;   schedule (the default: on-answer)
//
//   [hall]
//   serial = /dev/ttyUSB0
//   size = 2x2
//   power-on = 07:30, 12:00  ; the wall service's power timer: up to ten
//   power-off = 22:00        ;   times of day each, HH:MM
//   timer-mode = daily       ; once (the default) or daily
//   timer-changes = api      ; the API may change these times and the mode
//                            ;   (the default, file: only this file does)
//   frame-port = 127.0.0.5:9761 ; where the service shares the line; the
//                            ;   Nth wall's default is 127.0.0.N:9761
//   frame-socket = /run/novu/hall.sock ; and a Unix socket, when given
//   poll = 5m                ; the service reads back every unit's status this
//                            ;   often (Ns, Nm or Nh, 10s..24h); off by default
//   frame-group = novu       ; who besides the service's own user may use
//                            ;   the frame ports (members of this group)
//   frame-users = everyone   ; or every local user: any program of any
//                            ;   account then drives the wall, with no
//                            ;   password (the default is service-and-group)
//
// novu-cli reads past the service's keys; they are checked all the same,
// so that a fault is found by whichever program reads the file first.
//
// The file is read by the rules of every INI file the programs read
// (formats/IniText): ';' starts a comment anywhere outside quotes, a line that
// starts with '#' is a comment, a value may be quoted.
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
    std::optional<int> gap;
    bool nominalTiming = false;
    // The wall service's keys.
    std::vector<std::string> powerOn, powerOff; // "HH:MM", in the file's order
    bool timerDaily = false;
    bool timerApi = false; // timer-changes = api
    std::string frameHost; // empty: the default 127.0.0.N
    uint16_t framePort = WallFileDefaultPort;
    std::string frameSocket; // empty: none
    int pollSeconds = 0;     // 0: no scheduled read-back
    std::string frameGroup;  // empty: the service's user alone
    bool frameEveryone = false;
    bool operator==(const WallEntry&) const = default;
};

struct WallFile {
    std::vector<WallEntry> walls; // in the file's order
    std::string error;            // "walls.ini:7: ..." when the file is refused; walls empty
};

// A wall's power timer: the times of its two lists ("HH:MM", in their
// order) and its mode.
struct PowerTimes {
    std::vector<std::string> on, off;
    bool daily = false;
    bool operator==(const PowerTimes&) const = default;
};

// What the wall file gives the wall's power timer.
PowerTimes FilePowerTimes(const WallEntry& entry);

// The timer control's rules for one list: times of day HH:MM, at most ten,
// none twice (the other list is not consulted). Empty when the list keeps
// them; else what is wrong, as "takes at most 10 times".
std::string PowerTimesFault(const std::vector<std::string>& times);

// name is how errors name the file.
WallFile ParseWallFile(std::string_view text, const std::string& name);

// The wall of that name, or null.
const WallEntry* FindWall(const WallFile& file, std::string_view name);

} // namespace novu
