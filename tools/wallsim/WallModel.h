// The simulated wall: the state of every unit and of the DVI converter, and
// the answer each command frame earns. No sockets here, so the tests can feed
// it frames directly.
#pragma once

#include "tools/wallsim/CommandFrameParser.h"
#include "tools/wallsim/DesignFile.h"

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace novu::wallsim {

// Converter addresses are ID + 100 (101..109), so a unit ID must stay below
// them; the console's size buttons keep the wall at 100 units anyway.
constexpr int MaxWallUnits = 100;
constexpr int MaxWallSide = 15;

struct WallOptions {
    int Xnum = 4;
    int Ynum = 3;
    int ConverterId = 1;
    std::set<int> SilentIds;
    uint8_t StartupAnswer = 1;
    // Units that start with a saved design's input, size and position bytes
    // instead of the defaults; IDs outside the wall are ignored.
    std::map<int, UnitPreset> Presets;
};

// Empty when the options describe a wall we can play, else what is wrong.
std::string CheckWallOptions(const WallOptions& options);

struct PictureValues {
    uint16_t UserBrightness = 50;
    uint16_t UserContrast = 50;
    uint16_t UserSharpness = 14;
    uint16_t WbGainR = 128;
    uint16_t WbGainG = 128;
    uint16_t WbGainB = 128;
    uint16_t WbOffsetR = 128;
    uint16_t WbOffsetG = 128;
    uint16_t WbOffsetB = 128;
    uint16_t RgbGainR = 512;
    uint16_t RgbGainG = 512;
    uint16_t RgbGainB = 512;
    uint16_t RgbOffsetR = 512;
    uint16_t RgbOffsetG = 512;
    uint16_t RgbOffsetB = 512;
    uint16_t VideoBrightness = 128;
    uint16_t VideoContrast = 128;
    uint16_t VideoColor = 128;
    uint16_t UserDimming = 100;
    uint16_t LcdGamma = 3;
    bool operator==(const PictureValues&) const = default;
};

struct UnitState {
    int Id = 0;
    bool Power = true;
    uint8_t State = 0; // input: 0 DVI, 1 PC (DVI 2), 2 VIDEO
    uint8_t Layout = 0x11;
    uint8_t Position = 1;
    bool GlobalOffset = false;
    bool Studio = false;
    bool AutoPower = false;
    bool OverTempDown = true;
    bool DtvOverscan = false;
    uint8_t FanMode = 0; // 0 automatic, 1 full speed
    bool FanCheck = true;
    uint8_t TestPattern = 0; // 0 none, else the pattern command
    uint8_t Temperature1 = 0;
    uint8_t Temperature2 = 0;
    std::array<uint8_t, 7> Firmware{1, 0, 0, 7, 0, 3, 2};
    std::array<uint8_t, 8> IpSerial{};
    uint32_t ElapsedHours = 0;
    uint32_t UpTimeSeconds = 0;
    PictureValues Picture;
    PictureValues Factory;
    int LcdTrackFrequency = 0;
    int LcdTrackPhase = 32;
    int LcdTrackLineStart = 0;
    int LcdTrackPixelStart = 0;
    std::array<uint32_t, 256> Registers{};
};

struct ConverterPicture {
    uint8_t Brightness = 50;
    uint8_t Contrast = 50;
    uint8_t Sharpness = 14;
    uint8_t Color = 50;
    uint8_t Tint = 45;
    bool operator==(const ConverterPicture&) const = default;
};

// One of the converter's two targets (DVIC1, DVIC2). Codes are the ones the
// converter reports in its answers.
struct ConverterChannelState {
    uint8_t Input = 1;             // 1 DVI .. 7 VIDEO
    uint8_t OutputResolution = 18; // the console's output code, 1..18
    uint8_t PictureMode = 1;
    uint8_t AspectRatio = 1;
    uint8_t PipMode = 1;
    uint8_t PipSwap = 1;
    uint8_t PipCorner = 1;
    uint8_t PipSubInput = 1;
    uint8_t PipHPosition = 0;
    uint8_t PipVPosition = 0;
    uint8_t TestPattern = 1;
    uint8_t SyncMode = 1; // 1 Lock, 2 FreeRun
    uint8_t KeyLock = 2;  // 1 On, 2 Off
    uint8_t ColorTemp = 1;
    ConverterPicture Picture;
    int TrackFrequency = 0;
    int TrackPhase = 0;
    int TrackLineStart = 0;
    int TrackPixelStart = 0;
    std::array<uint8_t, 7> Firmware{1, 0, 2, 3, 4, 5, 6};
};

// The converter's resolution code for one of the console's output codes
// (1..18); 34 ("Unknown") for anything else.
uint8_t OutputToResolutionCode(uint8_t outputCode);

struct FrameResult {
    Frame Answer; // empty: nothing is sent back
    std::string Line;
};

class WallModel {
  public:
    explicit WallModel(WallOptions options);

    // Applies one command frame and returns its answer and its log line.
    FrameResult Handle(const Frame& frame);

    int UnitCount() const { return m_options.Xnum * m_options.Ynum; }
    // nullptr for an ID outside the wall.
    const UnitState* Unit(int id) const;
    // Channel byte 1 is DVIC1, 0 is DVIC2; nullptr for any other byte.
    const ConverterChannelState* Channel(uint8_t channelByte) const;

  private:
    FrameResult HandleUnit(uint8_t code, const uint8_t* data, std::size_t len);
    FrameResult HandleBroadcast(uint8_t code, const uint8_t* data, std::size_t len);
    FrameResult HandleConverter(uint8_t code, const uint8_t* data, std::size_t len);
    FrameResult HandleRegister(UnitState& unit, const uint8_t* data, std::size_t len);
    std::string HandleGroupInput(uint8_t code, const uint8_t* value);

    UnitState* MutableUnit(int id);
    bool IsSilent(int id) const { return m_options.SilentIds.count(id) != 0; }

    WallOptions m_options;
    std::vector<UnitState> m_units;
    std::array<ConverterChannelState, 2> m_channels;
};

} // namespace novu::wallsim
