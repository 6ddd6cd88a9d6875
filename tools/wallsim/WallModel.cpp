/*
 * Simulates the units of a video wall and its two-channel converter: one command frame goes in,
 * the stored state changes, and an answer frame, if any, comes back with a log line. Handle checks
 * the framing and routes by the address byte to HandleBroadcast, HandleConverter or HandleUnit.
 * Single units and broadcasts share SettingValueLength and ApplySetting, in that order, because
 * ApplySetting reads value bytes without checking that they are there. Queries pack the state into
 * answers with fixed offsets. Broadcasts change state but are not answered.
 */
#include "tools/wallsim/WallModel.h"

#include "protocol/FrameCodec.h"

#include <cstdio>
#include <string_view>

namespace novu::wallsim {

namespace {

constexpr uint8_t Stx = 0x02;
constexpr uint8_t Etx = 0x03;
// Converter n listens at address 100 + n, so converter 3 is address 103. That lies above the IDs
// of a wall of at most 100 units.
constexpr int ConverterBase = 100;

// The converter codes whose frame carries a value byte (7 bytes, not 6). The
// simulator keeps its own list rather than the console's command table, so
// that a wrong row there shows up as a refused frame here.
constexpr uint8_t ConverterValueCodes[] = {
    0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x5C, 0x5D, 0x5E, 0x8F, 0x90, 0x91,
    0x92, 0x93, 0x94, 0x95, 0x96, 0x98, 0x99, 0x9A, 0xA0, 0xA2,
};

// Asked only when a converter frame came without a value, to tell a missing value from an unknown
// code. The list has to match the cases of the second switch in HandleConverter; a code missing
// here would be logged as unknown instead of as lacking its value.
bool TakesConverterValue(uint8_t code) {
    for (uint8_t c : ConverterValueCodes) {
        if (c == code) {
            return true;
        }
    }
    return false;
}

// Answer layouts the console decodes at fixed offsets.
constexpr std::size_t StatusLen = 35;
constexpr std::size_t PictureLen = 54;
constexpr std::size_t TrackingLen = 6;
constexpr std::size_t IpSerialLen = 10;
// Made up of 14 single bytes and 6 two-byte words, 14 + 12 = 26, just what LoadUserData consumes.
constexpr std::size_t UserDataLen = 26;

// Register numbers of the picture-processing stage.
constexpr uint8_t RegMode = 0x00;
constexpr uint8_t RegDeteriorationR = 0x10;
constexpr uint8_t RegDeteriorationG = 0x14;
constexpr uint8_t RegDeteriorationB = 0x18;
constexpr uint8_t RegVersion = 0x1C;
constexpr uint8_t RegSoftStart = 0x34;
constexpr uint8_t RegTemperature = 0x38;
constexpr uint8_t RegRunTime = 0x3C;
constexpr uint8_t RegUpTime = 0x40;
constexpr uint8_t RegGeneration = 0xC0;
constexpr uint32_t BicHardware = 3;
constexpr uint32_t BicSoftware = 112;
constexpr uint32_t BicGeneration = 2;

// An answer is five bytes longer than its data, one more than the command frames Handle accepts.
// The length is passed on as one byte, so data must not exceed 255 bytes; a register echo keeps to
// that because its command's length was itself one byte.
Frame Answer(uint8_t code, const std::vector<uint8_t>& data) {
    Frame out(data.size() + 5);
    BuildAnswerFrame(code, data.data(), static_cast<uint8_t>(data.size()), out.data());
    return out;
}

// The arguments go through C varargs, so a std::string must be handed over as c_str(). Text longer
// than 159 characters is cut there by snprintf rather than written past the buffer.
std::string Format(const char* fmt, auto... args) {
    char text[160];
    std::snprintf(text, sizeof text, fmt, args...);
    return text;
}

const char* InputName(uint8_t state) {
    switch (state) {
    case 0:
        return "DVI";
    case 1:
        return "PC";
    case 2:
        return "VIDEO";
    default:
        return "?";
    }
}

// 0xDD gives 0 (DVI), 0xE2 gives 2 (VIDEO) and everything else gives 1 (PC). Callers therefore let
// only 0xDD, 0xDE and 0xE2 through before they ask.
uint8_t StateOfInputCommand(uint8_t code) {
    return code == 0xDD ? 0 : code == 0xE2 ? 2 : 1;
}

// The status answer's input byte: its own coding, not the unit's State.
uint8_t StatusInputCode(uint8_t state) {
    switch (state) {
    case 0:
        return 11;
    case 1:
        return 12;
    default:
        return 2;
    }
}

// Resolution a unit reports: what a typical source on that input delivers.
uint8_t UnitResolutionCode(const UnitState& unit) {
    if (!unit.Power) {
        return 35; // No Signal
    }
    switch (unit.State) {
    case 0:
        return 13; // 1280x1024x60
    case 1:
        return 7; // 1024x768x60
    default:
        return 31; // NTSC
    }
}

// The high nibble is the columns and the low nibble the rows: 0x32 reads as "3x2".
std::string LayoutText(uint8_t layout) {
    return Format("%dx%d", layout >> 4, layout & 0x0F);
}

// Shifts a signed tracking value into a byte, the reverse of the "- 127" applied when one is set.
// The range -127..128 maps to 0..255; a phase of 31 is sent as 158.
uint8_t TrackByte(int value) {
    return static_cast<uint8_t>(value + 127);
}

// Codes count from 1, so code 1 is names[0]. Zero or a code past the table gives "?", which lets
// callers log a value they have stored without checking it.
template <std::size_t N> const char* NameOf(const std::array<const char*, N>& names, int code) {
    return code >= 1 && code <= static_cast<int>(N) ? names[static_cast<std::size_t>(code - 1)]
                                                    : "?";
}

constexpr std::array<const char*, 7> ConverterInputNames{"DVI", "HDMI",    "HDSDI", "PC",
                                                         "DTV", "S-VIDEO", "VIDEO"};
constexpr std::array<const char*, 7> AspectNames{"16:9", "4:3",      "LB(16:9)", "LBS(16:9)",
                                                 "14:9", "LB(14:9)", "LBS(14:9)"};
constexpr std::array<const char*, 8> PatternNames{"Screen", "White",   "Red",        "Green",
                                                  "Blue",   "8-Color", "White(10%)", "16-Gray"};
constexpr std::array<const char*, 3> PipModeNames{"Normal", "PIP", "PBP"};
constexpr std::array<const char*, 5> CornerNames{"R/B", "L/B", "L/T", "R/T", "Adjust"};
constexpr std::array<const char*, 4> PictureModeNames{"User", "Normal", "Dynamic", "Cinema"};

// A row of the output table. The protocol's output code is the row's position plus one, so rows
// must not be reordered or inserted in the middle: code 17 is the seventeenth row, 1920x1080p
// 50Hz, reported as 61.
struct OutputMode {
    const char* Name;
    uint8_t ResolutionCode;
};

// The console's output codes 1..18 and how the converter reports each.
constexpr std::array<OutputMode, 18> OutputModes{{
    {"640x480 60Hz", 0},
    {"640x480 85Hz", 1},
    {"800x600 50Hz", 44},
    {"800x600 60Hz", 3},
    {"800x600 85Hz", 5},
    {"853x480 50Hz", 38},
    {"853x480 60Hz", 6},
    {"1024x768 60Hz", 7},
    {"1024x768 85Hz", 10},
    {"1280x1024 50Hz", 39},
    {"1280x1024 60Hz", 13},
    {"1600x900 50Hz", 41},
    {"1600x900 60Hz", 42},
    {"1600x1200 50Hz", 43},
    {"1600x1200 60Hz", 15},
    {"1706x960 60Hz", 17},
    {"1920x1080p 50Hz", 61},
    {"1920x1080p 60Hz", 60},
}};

// Tracking values the converter's automatic tracking finds.
constexpr int AutoTrackFrequency = 0;
constexpr int AutoTrackPhase = 31;

// Input resolution the converter sees on each input.
uint8_t ConverterInputResolution(uint8_t input) {
    // In the order of ConverterInputNames, since both are indexed by input - 1: input 2, HDMI,
    // reports 60, the code OutputModes gives for 1920x1080p 60Hz. An input outside 1..7 reports
    // 35, as a unit without power does.
    constexpr std::array<uint8_t, 7> codes{13, 60, 24, 7, 26, 31, 31};
    return input >= 1 && input <= 7 ? codes[input - 1] : 35;
}

// Value bytes a setting needs after the address (and the fixed 01 of an
// addressed frame); -1 when the code is not a plain setting.
int SettingValueLength(uint8_t code) {
    // A code listed here is accepted for single units and for broadcasts alike. Its length must
    // cover what PictureField or ApplySetting then reads, or they would read past the frame's
    // values. The length is a minimum: callers accept longer frames and leave the extra bytes
    // unused. Queries are left out on purpose of the split, since -1 keeps them from being applied
    // as settings.
    switch (code) {
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x4A:
    case 0x57:
    case 0x58:
    case 0x59:
    case 0x5A:
    case 0x5B:
    case 0x62:
    case 0x63:
    case 0x64:
    case 0x65:
    case 0x73:
    case 0x74:
    case 0x7B:
    case 0x80:
    case 0x81:
    case 0x82:
    case 0x83:
    case 0xB3:
    case 0xB4:
    case 0xE4:
    case 0xE5:
        return 0;
    case 0x4C:
    case 0x4D:
    case 0x4E:
    case 0x4F:
    case 0x89:
    case 0x8A:
    case 0x8B:
    case 0x8C:
    case 0xAC:
    case 0xAD:
    case 0xAE:
    case 0xB0:
    case 0xB1:
    case 0xB2:
    case 0xBE:
    case 0xBF:
    case 0xC0:
    case 0xDC:
    case 0xD8:
    case 0xE8:
        return 1;
    case 0xB5:
    case 0xB6:
    case 0xB7:
    case 0xB8:
    case 0xB9:
    case 0xBA:
        return 2;
    case 0x76:
        return 8;
    case 0x86:
        return static_cast<int>(UserDataLen);
    default:
        return -1;
    }
}

// Maps a picture code to the field it sets, so that ApplySetting can store all of them in one
// place. Null means the code is not a picture value and ApplySetting goes on to its own switch.
// The pointer refers into p and is good only as long as p is.
uint16_t* PictureField(PictureValues& p, uint8_t code) {
    switch (code) {
    case 0x89:
        return &p.LcdGamma;
    case 0x8A:
        return &p.UserBrightness;
    case 0x8B:
        return &p.UserContrast;
    case 0x8C:
        return &p.UserSharpness;
    case 0xAC:
        return &p.WbGainR;
    case 0xAD:
        return &p.WbGainG;
    case 0xAE:
        return &p.WbGainB;
    case 0xB0:
        return &p.WbOffsetR;
    case 0xB1:
        return &p.WbOffsetG;
    case 0xB2:
        return &p.WbOffsetB;
    case 0xB5:
        return &p.RgbGainR;
    case 0xB6:
        return &p.RgbGainG;
    case 0xB7:
        return &p.RgbGainB;
    case 0xB8:
        return &p.RgbOffsetR;
    case 0xB9:
        return &p.RgbOffsetG;
    case 0xBA:
        return &p.RgbOffsetB;
    case 0xBE:
        return &p.VideoBrightness;
    case 0xBF:
        return &p.VideoContrast;
    case 0xC0:
        return &p.VideoColor;
    case 0xDC:
        return &p.UserDimming;
    default:
        return nullptr;
    }
}

// Covers the same codes as PictureField. A code added there but not here would still be stored,
// but logged as "?".
const char* PictureName(uint8_t code) {
    switch (code) {
    case 0x89:
        return "gamma";
    case 0x8A:
        return "brightness";
    case 0x8B:
        return "contrast";
    case 0x8C:
        return "sharpness";
    case 0xAC:
        return "white balance gain R";
    case 0xAD:
        return "white balance gain G";
    case 0xAE:
        return "white balance gain B";
    case 0xB0:
        return "white balance offset R";
    case 0xB1:
        return "white balance offset G";
    case 0xB2:
        return "white balance offset B";
    case 0xB5:
        return "RGB gain R";
    case 0xB6:
        return "RGB gain G";
    case 0xB7:
        return "RGB gain B";
    case 0xB8:
        return "RGB offset R";
    case 0xB9:
        return "RGB offset G";
    case 0xBA:
        return "RGB offset B";
    case 0xBE:
        return "video brightness";
    case 0xBF:
        return "video contrast";
    case 0xC0:
        return "video colour";
    case 0xDC:
        return "dimming";
    default:
        return "?";
    }
}

// Called for 0x57..0x5B only, so the default stands for 0x5B.
const char* PatternCommandName(uint8_t code) {
    switch (code) {
    case 0x57:
        return "red";
    case 0x58:
        return "green";
    case 0x59:
        return "blue";
    case 0x5A:
        return "white";
    default:
        return "screen";
    }
}

// The 26 bytes of the user data frame, in their order on the wire.
void LoadUserData(PictureValues& p, const uint8_t* v) {
    // Both lambdas advance this one index, so the order of the assignments below is the wire
    // layout: swapping a byte with a word would misread the fields between them. The caller must
    // have made sure that 26 bytes are there.
    std::size_t k = 0;
    auto byte = [&] { return static_cast<uint16_t>(v[k++]); };
    // The high byte is read in a statement of its own because two k++ joined by | in one
    // expression have no fixed order. The bytes 02 00 give 512.
    auto word = [&] {
        const uint16_t high = v[k++];
        return static_cast<uint16_t>((high << 8) | v[k++]);
    };
    p.UserBrightness = byte();
    p.UserContrast = byte();
    p.UserSharpness = byte();
    p.WbGainR = byte();
    p.WbGainG = byte();
    p.WbGainB = byte();
    p.WbOffsetR = byte();
    p.WbOffsetG = byte();
    p.WbOffsetB = byte();
    p.RgbGainR = word();
    p.RgbGainG = word();
    p.RgbGainB = word();
    p.RgbOffsetR = word();
    p.RgbOffsetG = word();
    p.RgbOffsetB = word();
    p.VideoBrightness = byte();
    p.VideoContrast = byte();
    p.VideoColor = byte();
    p.UserDimming = byte();
    p.LcdGamma = byte();
}

// Applies a plain setting whose value bytes are already known to be there and
// returns what the log line says about it.
std::string ApplySetting(UnitState& unit, uint8_t code, const uint8_t* v) {
    if (uint16_t* field = PictureField(unit.Picture, code)) {
        // The six RGB gains and offsets, 0xB5..0xBA, arrive as two bytes with the high one first,
        // so 02 00 stores 512. The other picture values are one byte, and v[1] must not be read
        // for them because only one byte was checked.
        const bool wide = code >= 0xB5 && code <= 0xBA;
        *field = wide ? static_cast<uint16_t>((v[0] << 8) | v[1]) : v[0];
        return Format("%s %u", PictureName(code), unsigned(*field));
    }
    switch (code) {
    // On/off settings come as pairs of codes, and the comparison picks the one that means on. It
    // is not the same side in every pair: 0x40 is power on, but 0x74 and 0xB4 switch on what 0x73
    // and 0xB3 switch off.
    case 0x40:
    case 0x41:
        unit.Power = code == 0x40;
        return unit.Power ? "power on" : "power off";
    case 0x42:
        return "information";
    case 0x4A:
        return "automatic tracking";
    case 0x4C:
        // The byte carries the value plus 127: 127 means 0, 0 means -127 and 255 means 128.
        // TrackByte undoes this when the values are read back.
        unit.LcdTrackFrequency = v[0] - 127;
        return Format("tracking frequency %d", unit.LcdTrackFrequency);
    case 0x4D:
        unit.LcdTrackPhase = v[0] - 127;
        return Format("tracking phase %d", unit.LcdTrackPhase);
    case 0x4E:
        unit.LcdTrackLineStart = v[0] - 127;
        return Format("tracking line start %d", unit.LcdTrackLineStart);
    case 0x4F:
        unit.LcdTrackPixelStart = v[0] - 127;
        return Format("tracking pixel start %d", unit.LcdTrackPixelStart);
    case 0x57:
    case 0x58:
    case 0x59:
    case 0x5A:
    case 0x5B:
        unit.TestPattern = code;
        return Format("test pattern %s", PatternCommandName(code));
    case 0x62:
    case 0x63:
        unit.AutoPower = code == 0x62;
        return unit.AutoPower ? "auto power on" : "auto power off";
    case 0x64:
    case 0x65:
        unit.OverTempDown = code == 0x64;
        return unit.OverTempDown ? "over-temperature down on" : "over-temperature down off";
    case 0x73:
    case 0x74:
        unit.GlobalOffset = code == 0x74;
        return unit.GlobalOffset ? "global offset on" : "global offset off";
    case 0x76:
        // The size of the array decides how many bytes are copied, so it has to agree with the 8
        // bytes SettingValueLength demands and the eight values printed below.
        std::copy(v, v + unit.IpSerial.size(), unit.IpSerial.begin());
        return Format("IP serial %u%u%u%u%u%u%u%u", v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
    case 0x7B:
        unit.ElapsedHours = 0;
        return "elapsed time reset";
    case 0x80:
        // Only the RGB gains and offsets go to 512; white balance, user and video values stay as
        // they were.
        unit.Picture.RgbGainR = unit.Picture.RgbGainG = unit.Picture.RgbGainB = 512;
        unit.Picture.RgbOffsetR = unit.Picture.RgbOffsetG = unit.Picture.RgbOffsetB = 512;
        return "auto calibration";
    case 0x81:
        // Resets the live picture but leaves the Factory copy alone, so 0x83 can still bring back
        // what 0x82 saved. Both of those copy the whole set of picture values.
        unit.Picture = PictureValues{};
        return "firmware default";
    case 0x82:
        unit.Factory = unit.Picture;
        return "factory data saved";
    case 0x83:
        unit.Picture = unit.Factory;
        return "factory data loaded";
    case 0x86: {
        LoadUserData(unit.Picture, v);
        // The values as the unit took them, in the order of the frame.
        const PictureValues& p = unit.Picture;
        std::string text = "user data loaded";
        for (uint16_t value :
             {p.UserBrightness,  p.UserContrast,  p.UserSharpness, p.WbGainR,     p.WbGainG,
              p.WbGainB,         p.WbOffsetR,     p.WbOffsetG,     p.WbOffsetB,   p.RgbGainR,
              p.RgbGainG,        p.RgbGainB,      p.RgbOffsetR,    p.RgbOffsetG,  p.RgbOffsetB,
              p.VideoBrightness, p.VideoContrast, p.VideoColor,    p.UserDimming, p.LcdGamma}) {
            text += ' ' + std::to_string(value);
        }
        return text;
    }
    case 0xB3:
    case 0xB4:
        unit.Studio = code == 0xB4;
        return unit.Studio ? "colour temperature studio" : "colour temperature normal";
    case 0xD8:
        unit.FanMode = v[0];
        // Any mode byte is stored, also one that is neither 0 nor 1; such a mode is logged by its
        // number.
        return v[0] == 1 ? "fan full speed" : v[0] == 0 ? "fan auto" : Format("fan mode %u", v[0]);
    case 0xE4:
    case 0xE5:
        unit.DtvOverscan = code == 0xE4;
        return unit.DtvOverscan ? "DTV overscan on" : "DTV overscan off";
    case 0xE8:
        unit.FanCheck = v[0] != 0;
        return unit.FanCheck ? "fan check" : "fan uncheck";
    default:
        return "?";
    }
}

// Starts from zeros, so an offset not assigned below, such as 5, is sent as 0. The copied arrays
// have to fit their slots: the firmware starts at 13 and must end before the serial at 21, which
// in turn must end before the hours at 29.
std::vector<uint8_t> StatusData(const UnitState& unit) {
    std::vector<uint8_t> d(StatusLen, 0);
    d[0] = static_cast<uint8_t>(unit.Id);
    d[1] = 0x01;
    d[2] = unit.Power ? 1 : 0;
    d[3] = StatusInputCode(unit.State);
    d[4] = UnitResolutionCode(unit);
    d[6] = unit.GlobalOffset ? 1 : 0;
    d[7] = unit.Studio ? 1 : 0;
    d[8] = unit.AutoPower ? 1 : 0;
    d[9] = unit.FanMode;
    d[10] = unit.Temperature1;
    d[11] = unit.Temperature2;
    d[12] = unit.FanCheck ? '1' : '2'; // an unchecked fan is not watched
    std::copy(unit.Firmware.begin(), unit.Firmware.end(), d.begin() + 13);
    std::copy(unit.IpSerial.begin(), unit.IpSerial.end(), d.begin() + 21);
    // The hours are sent as six decimal digits, one per byte and as plain numbers, not characters.
    // They are filled from the last digit backwards: 1237 hours become 0 0 1 2 3 7 at offsets
    // 29..34. The modulo makes the count start again from 0 at one million.
    uint32_t hours = unit.ElapsedHours % 1000000;
    for (int k = 34; k >= 29; --k) {
        d[static_cast<std::size_t>(k)] = static_cast<uint8_t>(hours % 10);
        hours /= 10;
    }
    return d;
}

// Lays the picture values out at their fixed offsets: user values at 2..4, white balance at 7..12,
// RGB words at 13..24 and the rest at 49..53. The gaps between are sent as zeros. The fields
// narrowed to one byte are also set from one byte by the commands.
std::vector<uint8_t> PictureData(const UnitState& unit) {
    const PictureValues& p = unit.Picture;
    std::vector<uint8_t> d(PictureLen, 0);
    d[0] = static_cast<uint8_t>(unit.Id);
    d[1] = 0x01;
    d[2] = static_cast<uint8_t>(p.UserBrightness);
    d[3] = static_cast<uint8_t>(p.UserContrast);
    d[4] = static_cast<uint8_t>(p.UserSharpness);
    const uint16_t bytes[] = {p.WbGainR,   p.WbGainG,   p.WbGainB,
                              p.WbOffsetR, p.WbOffsetG, p.WbOffsetB};
    for (std::size_t k = 0; k < 6; ++k) {
        d[7 + k] = static_cast<uint8_t>(bytes[k]);
    }
    const uint16_t words[] = {p.RgbGainR,   p.RgbGainG,   p.RgbGainB,
                              p.RgbOffsetR, p.RgbOffsetG, p.RgbOffsetB};
    // Each word takes two bytes, high one first. A red gain of 512 goes out as 2 at offset 13 and
    // 0 at offset 14; the last word, k = 5, fills 23 and 24.
    for (std::size_t k = 0; k < 6; ++k) {
        d[13 + 2 * k] = static_cast<uint8_t>(words[k] >> 8);
        d[14 + 2 * k] = static_cast<uint8_t>(words[k]);
    }
    d[49] = static_cast<uint8_t>(p.VideoBrightness);
    d[50] = static_cast<uint8_t>(p.VideoContrast);
    d[51] = static_cast<uint8_t>(p.VideoColor);
    d[52] = static_cast<uint8_t>(p.UserDimming);
    d[53] = static_cast<uint8_t>(p.LcdGamma);
    return d;
}

// The registers named here are worked out from the unit's state, and the others come from the
// stored table. A write to one of the named ones lands in the table but does not change what a
// read returns. The version packs two numbers into one word: (3 << 16) | 112 is 196720.
uint32_t ReadRegister(const UnitState& unit, uint8_t reg) {
    switch (reg) {
    case RegVersion:
        return (BicHardware << 16) | BicSoftware;
    case RegTemperature:
        return uint32_t(unit.Temperature1) * 2; // half degrees
    case RegRunTime:
        return unit.ElapsedHours * 3600;
    case RegUpTime:
        return unit.UpTimeSeconds;
    case RegGeneration:
        return BicGeneration;
    default:
        return unit.Registers[reg];
    }
}

} // namespace

// Returns the first rule broken as text, or an empty string when the options will do. The
// constructor does not call it, so a caller has to check before building a model. A wall of 11 by
// 10 passes the limit on each side but is refused for its 110 units.
std::string CheckWallOptions(const WallOptions& options) {
    if (options.Xnum < 1 || options.Xnum > MaxWallSide || options.Ynum < 1 ||
        options.Ynum > MaxWallSide) {
        return "each side of the wall must be 1..15 units";
    }
    if (options.Xnum * options.Ynum > MaxWallUnits) {
        return "a wall holds at most 100 units";
    }
    if (options.ConverterId < 1 || options.ConverterId > 9) {
        return "the converter ID must be 1..9";
    }
    return {};
}

// Codes count from 1 and are checked before the table is indexed: 1 gives 0 and 18 gives 60.
// Anything outside the table, 0 included, gives 34.
uint8_t OutputToResolutionCode(uint8_t outputCode) {
    if (outputCode < 1 || outputCode > OutputModes.size()) {
        return 34;
    }
    return OutputModes[outputCode - 1].ResolutionCode;
}

WallModel::WallModel(WallOptions options) : m_options(std::move(options)) {
    const int count = UnitCount();
    // A negative count would turn into a huge size_t, so it is taken as an empty wall.
    m_units.resize(static_cast<std::size_t>(count > 0 ? count : 0));
    for (int id = 1; id <= count; ++id) {
        UnitState& unit = m_units[static_cast<std::size_t>(id - 1)];
        unit.Id = id;
        // The starting values follow from the ID, so units can be told apart by their answers:
        // unit 1 begins at 37 and 40 degrees, with 1237 hours and 8160 seconds of up time. The
        // first temperature repeats after every seven units, the hours do not.
        unit.Temperature1 = static_cast<uint8_t>(36 + id % 7);
        unit.Temperature2 = static_cast<uint8_t>(unit.Temperature1 + 3);
        unit.ElapsedHours = 1200u + 37u * static_cast<uint32_t>(id);
        unit.UpTimeSeconds = 8100u + 60u * static_cast<uint32_t>(id);
        for (std::size_t k = 0; k < unit.IpSerial.size(); ++k) {
            unit.IpSerial[k] = static_cast<uint8_t>((id + k) % 10);
        }
        unit.Registers[RegDeteriorationR] = 1024;
        unit.Registers[RegDeteriorationG] = 1024;
        unit.Registers[RegDeteriorationB] = 1024;
        unit.Registers[RegSoftStart] = 1024;
    }
    // Presets come after the defaults so that they win. Each of the three values is optional and
    // leaves the default when absent, and an ID this wall does not have is skipped.
    for (const auto& [id, preset] : m_options.Presets) {
        UnitState* unit = MutableUnit(id);
        if (unit == nullptr) {
            continue;
        }
        unit->State = preset.State.value_or(unit->State);
        unit->Layout = preset.Layout.value_or(unit->Layout);
        unit->Position = preset.Position.value_or(unit->Position);
    }
}

// IDs count from 1 while the vector counts from 0. Null is returned for an ID outside the wall,
// and frame handlers rely on that for IDs taken straight from a frame.
const UnitState* WallModel::Unit(int id) const {
    if (id < 1 || id > UnitCount()) {
        return nullptr;
    }
    return &m_units[static_cast<std::size_t>(id - 1)];
}

// Keeps the range check in one place. Casting const away is allowed here because this method is
// not const, so the units it reaches are not const either.
UnitState* WallModel::MutableUnit(int id) {
    return const_cast<UnitState*>(Unit(id));
}

// Byte 1 selects channel 1, at index 0, and byte 0 selects channel 2, at index 1. Other bytes give
// null. HandleConverter uses the same mapping and both must change together.
const ConverterChannelState* WallModel::Channel(uint8_t channelByte) const {
    if (channelByte > 1) {
        return nullptr;
    }
    return &m_channels[channelByte == 1 ? 0 : 1];
}

// A frame is STX, code, length, data and ETX, so its size is the length plus 4. The minimum of 5
// is tested first, which makes the indexing that follows valid and guarantees a data byte to hold
// the address. For example 02 40 02 05 01 03 has length 2 and size 6, and switches unit 5 on.
FrameResult WallModel::Handle(const Frame& frame) {
    if (frame.size() < 5 || frame[0] != Stx || frame.back() != Etx ||
        frame[2] + std::size_t(4) != frame.size()) {
        return {{}, "malformed frame ignored"};
    }
    const uint8_t code = frame[1];
    const uint8_t* data = frame.data() + 3;
    const std::size_t len = frame[2];
    const int address = data[0];
    if (address == 0) {
        return HandleBroadcast(code, data, len);
    }
    // Addresses 101..109 belong to converters. Address 100 is still a unit, and 110 and above go
    // to HandleUnit, which finds no such unit.
    if (address > ConverterBase && address <= ConverterBase + 9) {
        return HandleConverter(code, data, len);
    }
    return HandleUnit(code, data, len);
}

// Handles a frame addressed to one unit. An unknown or silent unit is settled first, with a log
// line but no answer and no change of state. After that the data must hold the ID and the fixed
// second byte, which is skipped without being compared; the values start at the third.
FrameResult WallModel::HandleUnit(uint8_t code, const uint8_t* data, std::size_t len) {
    const int id = data[0];
    const std::string who = Format("unit %d: ", id);
    UnitState* unit = MutableUnit(id);
    if (unit == nullptr) {
        return {{}, who + "no such unit"};
    }
    if (IsSilent(id)) {
        return {{}, who + Format("silent, command 0x%02X ignored", code)};
    }
    if (len < 2) {
        return {{}, who + Format("command 0x%02X too short, ignored", code)};
    }
    const uint8_t* value = data + 2;
    const std::size_t valueLen = len - 2;
    const uint8_t idByte = static_cast<uint8_t>(id);
    // A setting is acknowledged under its own command code with the ID and 01, without repeating
    // the values.
    const std::vector<uint8_t> ack{idByte, 0x01};

    switch (code) {
    case 0xE3:
        return {Answer(code, {idByte, m_options.StartupAnswer}),
                who + Format("start-up query, answer %u", m_options.StartupAnswer)};
    case 0x87:
        return {Answer(code, StatusData(*unit)), who + "status sent"};
    case 0x88:
        return {Answer(code, PictureData(*unit)), who + "picture data sent"};
    case 0x4B:
        // Tracking exists only on the analogue PC input.
        if (unit->State != 1) {
            return {{}, who + Format("tracking read ignored, input %s", InputName(unit->State))};
        }
        return {Answer(code, {idByte, 0x01, TrackByte(unit->LcdTrackFrequency),
                              TrackByte(unit->LcdTrackPhase), TrackByte(unit->LcdTrackLineStart),
                              TrackByte(unit->LcdTrackPixelStart)}),
                who + "tracking values sent"};
    case 0x75: {
        std::vector<uint8_t> d{idByte, 0x01};
        d.insert(d.end(), unit->IpSerial.begin(), unit->IpSerial.end());
        return {Answer(code, d), who + "IP serial sent"};
    }
    case 0x6A:
        return HandleRegister(*unit, data, len);
    case 0xDD:
    case 0xDE:
    case 0xE2:
        if (valueLen < 2) {
            // Leaves the switch for the shared "too short" result at the end, before any state has
            // changed.
            break;
        }
        // The values are the layout and this unit's place in it, counted from 1 row by row: layout
        // 0x22 with position 3 is the lower left unit of a 2x2 group. Neither is checked against
        // the other.
        unit->State = StateOfInputCommand(code);
        unit->Layout = value[0];
        unit->Position = value[1];
        return {Answer(code, ack),
                who + Format("input %s, layout %s pos %u", InputName(unit->State),
                             LayoutText(unit->Layout).c_str(), value[1])};
    default: {
        const int need = SettingValueLength(code);
        if (need < 0) {
            return {{}, who + Format("unknown command 0x%02X ignored", code)};
        }
        // This check has to come before ApplySetting, which trusts that its value bytes are there.
        // With need 26 and 25 bytes given, nothing is applied.
        if (valueLen < static_cast<std::size_t>(need)) {
            break;
        }
        return {Answer(code, ack), who + ApplySetting(*unit, code, value)};
    }
    }
    return {{}, who + Format("command 0x%02X too short, ignored", code)};
}

FrameResult WallModel::HandleRegister(UnitState& unit, const uint8_t* data, std::size_t len) {
    const std::string who = Format("unit %d: ", unit.Id);
    // Addressed: ID 01 04 op reg [value]; the value is 32 bits, big-endian.
    if (len < 5) {
        return {{}, who + "register frame too short, ignored"};
    }
    const uint8_t op = data[3];
    const uint8_t reg = data[4];
    // A read answers with the register number and its 32 bits, high byte first, so 1024 goes out
    // as 00 00 04 00. The third data byte is returned as it came.
    if (op == 0x01) {
        const uint32_t v = ReadRegister(unit, reg);
        return {Answer(0x6A, {data[0], 0x01, data[2], 0x01, reg, static_cast<uint8_t>(v >> 24),
                              static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                              static_cast<uint8_t>(v)}),
                who + Format("register 0x%02X read %u", reg, v)};
    }
    if (op == 0x00 && len >= 9) {
        // Each byte is widened to uint32_t before the shift. A uint8_t would otherwise be promoted
        // to int, where a top byte of 0x80 or more shifted by 24 reaches the sign bit.
        const uint32_t v = (uint32_t(data[5]) << 24) | (uint32_t(data[6]) << 16) |
                           (uint32_t(data[7]) << 8) | data[8];
        unit.Registers[reg] = v;
        // A write is answered with the whole command data, any bytes beyond the value included;
        // only the second byte is set to 01.
        std::vector<uint8_t> echo(data, data + len);
        echo[1] = 0x01;
        return {Answer(0x6A, echo), who + Format("register 0x%02X write %u", reg, v)};
    }
    return {{}, who + "register frame not understood, ignored"};
}

// Spreads one picture over a block of units. The values are the layout, the first unit's ID and
// the wall's width in units, and the caller has checked that all three are there. Layout 0x22 from
// unit 2 on a wall 4 wide reaches units 2, 3, 6 and 7 at positions 1 to 4. A first ID of 0
// addresses the whole wall and leaves the width unused.
std::string WallModel::HandleGroupInput(uint8_t code, const uint8_t* value) {
    const uint8_t layout = value[0];
    const int firstId = value[1];
    const int xnum = value[2];
    const uint8_t state = StateOfInputCommand(code);
    if (firstId == 0) {
        // The whole wall at once, every unit on its own.
        for (int id = 1; id <= UnitCount(); ++id) {
            if (!IsSilent(id)) {
                UnitState& unit = *MutableUnit(id);
                unit.State = state;
                unit.Layout = layout;
                unit.Position = 1;
            }
        }
        return Format("all units: input %s, layout %s", InputName(state),
                      LayoutText(layout).c_str());
    }
    const int columns = layout >> 4;
    const int rows = layout & 0x0F;
    std::string ids;
    // A width of 0 would divide by zero in the modulo below; it leaves ids empty instead and ends
    // as an ignored group.
    if (xnum > 0) {
        // The column of the first unit, counted from 0: unit 4 on a wall 4 wide is in column 3. A
        // 2x2 group from there keeps only its left column, units 4 and 8, which still get
        // positions 1 and 3 because positions count the cut-off cells too.
        const int firstColumn = (firstId - 1) % xnum;
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                // A group reaching past the wall's edge must not wrap into
                // the next row or run past the last unit.
                if (firstColumn + c >= xnum) {
                    continue;
                }
                const int id = firstId + r * xnum + c;
                // The width comes from the frame and not from the wall's own options, so the
                // computed ID may lie outside the wall. Such units and silent ones are passed over
                // while the rest of the group is still set.
                UnitState* unit = MutableUnit(id);
                if (unit == nullptr || IsSilent(id)) {
                    continue;
                }
                unit->State = state;
                unit->Layout = layout;
                unit->Position = static_cast<uint8_t>(r * columns + c + 1);
                if (!ids.empty()) {
                    ids += ',';
                }
                ids += std::to_string(id);
            }
        }
    }
    if (ids.empty()) {
        return Format("group %s from unit %d: no unit of this wall, ignored",
                      LayoutText(layout).c_str(), firstId);
    }
    return Format("units %s: input %s, layout %s", ids.c_str(), InputName(state),
                  LayoutText(layout).c_str());
}

FrameResult WallModel::HandleBroadcast(uint8_t code, const uint8_t* data, std::size_t len) {
    // Broadcast frames have no fixed 01: the values follow the address.
    const uint8_t* value = data + 1;
    // Handle lets no frame through without a data byte, so len is at least 1 and this cannot wrap
    // round.
    const std::size_t valueLen = len - 1;
    if (code == 0xDD || code == 0xDE || code == 0xE2) {
        if (valueLen < 3) {
            return {{}, Format("all units: input frame 0x%02X too short, ignored", code)};
        }
        return {{}, HandleGroupInput(code, value)};
    }
    if (code == 0x6A) {
        // 00 04 00 reg value: only the write form exists for every unit.
        if (valueLen < 7 || value[1] != 0x00) {
            return {{}, "all units: register frame not understood, ignored"};
        }
        // The values are a count byte, 00, the register and four bytes with the high one first,
        // seven in all. Each listening unit stores the same number.
        const uint8_t reg = value[2];
        const uint32_t v = (uint32_t(value[3]) << 24) | (uint32_t(value[4]) << 16) |
                           (uint32_t(value[5]) << 8) | value[6];
        for (int id = 1; id <= UnitCount(); ++id) {
            if (!IsSilent(id)) {
                MutableUnit(id)->Registers[reg] = v;
            }
        }
        return {{}, Format("all units: register 0x%02X write %u", reg, v)};
    }
    // The table holds settings only, so a query such as 0x87 sent to all units ends here; many
    // units could not answer one frame at once on the same line.
    const int need = SettingValueLength(code);
    if (need < 0) {
        return {{}, Format("all units: command 0x%02X not applied, not answered", code)};
    }
    if (valueLen < static_cast<std::size_t>(need)) {
        return {{}, Format("all units: command 0x%02X too short, ignored", code)};
    }
    std::string text;
    // The text depends on the code and the values alone, so the last unit's line speaks for all of
    // them. ApplySetting does not return an empty text, so an empty one afterwards means that no
    // unit listened.
    for (int id = 1; id <= UnitCount(); ++id) {
        if (!IsSilent(id)) {
            text = ApplySetting(*MutableUnit(id), code, value);
        }
    }
    if (text.empty()) {
        return {{}, Format("all units: command 0x%02X, no unit listening", code)};
    }
    return {{}, "all units: " + text};
}

// Handles a frame for the converter in two switches. The first takes the codes that need no value,
// the second those that do, and the test between them keeps a missing value from being used as 0.
// The converter ID, the length and the channel byte are checked before any state is touched.
FrameResult WallModel::HandleConverter(uint8_t code, const uint8_t* data, std::size_t len) {
    const int converterId = data[0] - ConverterBase;
    if (converterId != m_options.ConverterId) {
        return {{}, Format("converter %d: no such converter", converterId)};
    }
    if (len < 2) {
        return {{}, Format("converter %d: command 0x%02X too short, ignored", converterId, code)};
    }
    const uint8_t channelByte = data[1];
    if (channelByte > 1) {
        return {{},
                Format("converter %d: channel byte %u unknown, ignored", converterId, channelByte)};
    }
    ConverterChannelState& ch = m_channels[channelByte == 1 ? 0 : 1];
    const std::string who = Format("converter %d ch %d: ", converterId, channelByte == 1 ? 1 : 2);
    const uint8_t addr = data[0];
    const bool hasValue = len >= 3;
    const uint8_t v = hasValue ? data[2] : 0;
    // The acknowledgement repeats the address, the channel and the first value byte if there is
    // one; further bytes are not sent back.
    std::vector<uint8_t> ack(data, data + (hasValue ? 3 : 2));

    auto needValue = [&]() -> FrameResult {
        return {{}, who + Format("command 0x%02X without its value, ignored", code)};
    };
    auto acked = [&](std::string text) -> FrameResult { return {Answer(code, ack), who + text}; };

    switch (code) {
    case 0x87: {
        // Offsets without an assignment, 8 to 11 and 13, stay 0. The firmware text starts at 16,
        // so it may take at most the seven bytes left of the 23.
        std::vector<uint8_t> d(23, 0);
        d[0] = addr;
        d[1] = channelByte;
        d[2] = ch.Input;
        d[3] = ConverterInputResolution(ch.Input);
        d[4] = OutputToResolutionCode(ch.OutputResolution);
        d[5] = ch.PictureMode;
        d[6] = ch.AspectRatio;
        d[7] = ch.PipMode;
        d[12] = ch.TestPattern;
        d[14] = ch.SyncMode;
        d[15] = ch.KeyLock;
        std::copy(ch.Firmware.begin(), ch.Firmware.end(), d.begin() + 16);
        return {Answer(code, d), who + "status sent"};
    }
    case 0x5F:
        return {Answer(code, {addr, channelByte, ch.PipMode, ch.PipHPosition, ch.PipVPosition,
                              ch.PipSubInput, ch.PipSwap}),
                who + "PIP data sent"};
    case 0x60:
        return {Answer(code, {addr, channelByte, ch.TestPattern, ch.SyncMode}),
                who + "pattern sent"};
    case 0x4B:
        return {
            Answer(code, {addr, channelByte, TrackByte(ch.TrackFrequency), TrackByte(ch.TrackPhase),
                          TrackByte(ch.TrackLineStart), TrackByte(ch.TrackPixelStart)}),
            who + "tracking values sent"};
    case 0x88:
        return {Answer(code, {addr, channelByte, ch.Picture.Brightness, ch.Picture.Contrast,
                              ch.Picture.Sharpness, ch.Picture.Color, ch.Picture.Tint}),
                who + "picture data sent"};
    case 0x42:
        return acked("OSD information");
    case 0x43:
        return acked("version view");
    case 0x4A:
        // What the converter settles on for our simulated source.
        ch.TrackFrequency = AutoTrackFrequency;
        // A later read with 0x4B returns this phase of 31 as 158, and the three zeros as 127.
        ch.TrackPhase = AutoTrackPhase;
        ch.TrackLineStart = 0;
        ch.TrackPixelStart = 0;
        return acked(Format("automatic tracking, phase %d", ch.TrackPhase));
    case 0x80:
        return acked("auto calibration");
    case 0x6B:
        ch.SyncMode = 2;
        return acked("FreeRun");
    case 0x6C:
        ch.SyncMode = 1;
        return acked("Lock");
    case 0x6E:
        return acked("OSD up");
    case 0x6F:
        return acked("OSD down");
    case 0x70:
        return acked("OSD left");
    case 0x71:
        return acked("OSD right");
    case 0x72:
        return acked("OSD set");
    case 0x97:
        // Only the picture values are reset; the colour temperature, input, tracking and PIP
        // settings are kept outside them and stay.
        ch.Picture = ConverterPicture{};
        return acked("firmware default");
    case 0xA4:
    case 0xA5:
    case 0xA6:
    case 0xA7:
    case 0xA8:
        // The codes run in step with the input numbers: 0xA4 is input 1, DVI, and 0xA8 is input 5,
        // DTV.
        ch.Input = static_cast<uint8_t>(code - 0xA4 + 1);
        return acked(Format("input %s", NameOf(ConverterInputNames, ch.Input)));
    case 0xAA:
    case 0xAB:
        // Numbering goes on at 6 because 0xA9, between the two runs, has no input number: 0xAA is
        // input 6, S-VIDEO, and 0xAB is input 7, VIDEO.
        ch.Input = static_cast<uint8_t>(code - 0xAA + 6);
        return acked(Format("input %s", NameOf(ConverterInputNames, ch.Input)));
    case 0xA9:
        // The converter has no DVD input to report, so it takes no such order.
        return {{}, who + "input DVD not supported, ignored"};
    default:
        break;
    }

    // Past this point v is a byte from the frame and no longer possibly the 0 that stands for a
    // missing one.
    if (!hasValue) {
        if (TakesConverterValue(code)) {
            return needValue();
        }
        return {{}, who + Format("unknown command 0x%02X ignored", code)};
    }

    // Values are stored and acknowledged as they come, even when the log can only show "?" for
    // them. The output resolution is the one exception, since its value is used as an index.
    switch (code) {
    case 0x4C:
        ch.TrackFrequency = v - 127;
        return acked(Format("tracking frequency %d", ch.TrackFrequency));
    case 0x4D:
        ch.TrackPhase = v - 127;
        return acked(Format("tracking phase %d", ch.TrackPhase));
    case 0x4E:
        ch.TrackLineStart = v - 127;
        return acked(Format("tracking line start %d", ch.TrackLineStart));
    case 0x4F:
        ch.TrackPixelStart = v - 127;
        return acked(Format("tracking pixel start %d", ch.TrackPixelStart));
    case 0x50:
        ch.PictureMode = v;
        return acked(Format("picture mode %s", NameOf(PictureModeNames, v)));
    case 0x5C:
        ch.KeyLock = v;
        return acked(v == 1 ? "key lock on" : v == 2 ? "key lock off" : "key lock ?");
    case 0x5D:
        ch.PipHPosition = v;
        return acked(Format("PIP horizontal %u", v));
    case 0x5E:
        ch.PipVPosition = v;
        return acked(Format("PIP vertical %u", v));
    case 0x8F:
        ch.Picture.Brightness = v;
        return acked(Format("brightness %u", v));
    case 0x90:
        ch.Picture.Contrast = v;
        return acked(Format("contrast %u", v));
    case 0x91:
        ch.Picture.Sharpness = v;
        return acked(Format("sharpness %u", v));
    case 0x92:
        ch.Picture.Color = v;
        return acked(Format("color %u", v));
    case 0x93:
        ch.Picture.Tint = v;
        return acked(Format("tint %u", v));
    case 0x94:
        ch.ColorTemp = v;
        return acked(Format("colour temperature mode %u", v));
    case 0x95:
        ch.AspectRatio = v;
        return acked(Format("aspect %s", NameOf(AspectNames, v)));
    case 0x96:
        ch.TestPattern = v;
        return acked(Format("test pattern %s", NameOf(PatternNames, v)));
    case 0x98:
        ch.PipMode = v;
        return acked(Format("PIP mode %s", NameOf(PipModeNames, v)));
    case 0x99:
        ch.PipSwap = v;
        // Here 2 means on and 1 means off, the reverse of the key lock above.
        return acked(v == 2 ? "PIP swap on" : v == 1 ? "PIP swap off" : "PIP swap ?");
    case 0x9A:
        ch.PipCorner = v;
        return acked(Format("PIP position %s", NameOf(CornerNames, v)));
    case 0xA0:
        ch.PipSubInput = v;
        return acked(Format("PIP sub input %s", NameOf(ConverterInputNames, v)));
    case 0xA2:
        // The converter can only switch to a mode it has.
        if (v < 1 || v > OutputModes.size()) {
            return {{}, who + Format("output resolution %u unknown, ignored", v)};
        }
        // Stored as the code counted from 1; the status answer translates it through
        // OutputToResolutionCode. Code 11 is logged as 1280x1024 60Hz and reported as 13.
        ch.OutputResolution = v;
        return acked(Format("output %s", OutputModes[v - 1].Name));
    default:
        return {{}, who + Format("unknown command 0x%02X ignored", code)};
    }
}

} // namespace novu::wallsim
