// The simulator can start in the state of a design the console saved, so
// that what the console's "Open Last Design" shows is what the wall shows.
// Only the per-unit input, size and position bytes of the console's
// configuration are read ("%03d" of the unit ID, then "EL", "ER", "EP", in
// section [SELO]); every other section and key is left alone.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace novu::wallsim {

struct UnitPreset {
    std::optional<uint8_t> State;    // EL: 0 DVI, 1 PC, 2 VIDEO
    std::optional<uint8_t> Layout;   // ER: columns in the high nibble, rows in the low
    std::optional<uint8_t> Position; // EP
};

struct DesignPresets {
    std::map<int, UnitPreset> Units; // by unit ID
    std::string Error;               // empty when the text was read
};

// Reads the presets out of the text of a console configuration file. A value
// of one of these keys that is not a whole number 0..255 is an error naming
// its line; the console writes nothing else there.
DesignPresets ReadDesignPresets(const std::string& text);

} // namespace novu::wallsim
