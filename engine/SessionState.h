// The one program-wide state record of the console. Every dialog and the
// command engine read and write its fields directly; there are no accessors
// and no locks, because everything that touches it runs on the UI thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "protocol/WireFormat.h"

namespace novu {

// Sizes of the fixed buffers and tables.
constexpr int LanWindowSize = 255;
constexpr int SerialBatchSize = 4096;
constexpr int GroupIdListSize = 255;
constexpr int FrameListSize = 255;
constexpr int FrameListEntrySize = 16;
constexpr int MaxUnits = 225; // 15 x 15

// What the RtyNum and DelayTime settings accept, wherever they are typed or
// read from a file. The delay accepts a little more than the data view's slider
// can show (40..49), so that fast walls can be driven below the slider's floor.
constexpr int DelayFieldMin = 40;
constexpr int DelayFieldMax = 1000;
constexpr int RetryFieldMin = 1;
constexpr int RetryFieldMax = 100;

// Command modes, the index in the main window's command-mode list.
constexpr uint8_t ModeOneUnit = 0;
constexpr uint8_t ModeAllUnits = 1;
constexpr uint8_t ModeBroadcast = 2;

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// Traffic log colours of the data view.
constexpr Rgb ColourReceived{0, 0, 255};
constexpr Rgb ColourSent{50, 50, 0};
constexpr Rgb ColourRawSent{100, 220, 120};
constexpr Rgb ColourSettings{255, 0, 255};

// Cell fill colours by input State; the input radio buttons use them too.
constexpr Rgb ColourDvi1{255, 255, 210};
constexpr Rgb ColourDvi2{200, 255, 190};
constexpr Rgb ColourVideo{180, 180, 180};

struct DisplayRecord {
    int32_t CellLeft = 0, CellTop = 0, CellRight = 0, CellBottom = 0;
    uint8_t State = 0;
    std::array<uint8_t, 8> LayoutFrame{};
};

struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const Rect&) const = default;
};

// One drag group: its rectangle in client pixels and its input code.
struct GroupRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    uint8_t state = 0;
};

// One drag group by its corner units (keys "MF", "ML", "MS").
struct GroupIdRecord {
    uint8_t first = 0, last = 0, state = 0;
};

constexpr int GroupTableSize = 255; // entry 0 is never used

struct SessionState {
    // Link
    int32_t Connected = 0;
    int32_t LanMode = 0;
    uint16_t ComPort = 1;
    std::string IPaddress = "192.168.10.248";
    uint16_t LanPort = 9761;
    int32_t UseReconnectSocket = 0;

    // Commanding
    uint8_t CmndMode = ModeOneUnit;
    uint8_t CurrentPDPID = 1;
    uint8_t RtyNum = 20;
    uint16_t DelayTime = 50;
    std::array<uint8_t, TxFrameSize> TxFrame{};
    uint8_t TxLength = 0;
    uint8_t RetryLeft = 0;
    uint16_t StepDelay = 50;
    uint8_t StepId = 1;
    int32_t AnswerReceived = 0;
    int32_t ProtocolBusy = 0;
    int32_t CommandActive = 0;
    int32_t SequenceActive = 0;
    int32_t QuietCommand = 0;
    int32_t EngineHalt = 0;
    uint8_t RefreshChain = 1;
    int32_t LayoutRefresh = 0;
    std::array<uint8_t, GroupIdListSize> GroupIdList{};
    std::array<uint8_t, 8> GroupFrame{};
    std::array<std::array<uint8_t, FrameListEntrySize>, FrameListSize> FrameList{};
    uint8_t FrameListCount = 0;
    uint8_t InputCommand = CmdInputDvi1;

    // Receive
    std::array<uint8_t, RxFrameSize> RxFrame{};
    std::array<uint8_t, LanWindowSize> LanRxBuffer{};

    // Wall
    uint16_t Xnum = 1;
    uint16_t Ynum = 1;
    // The size the grid was last laid out at (0 before the first layout):
    // an edit that comes back to it changes nothing on the wall.
    uint16_t LayoutXnum = 0;
    uint16_t LayoutYnum = 0;
    uint8_t MaxGridSize = 15;
    uint8_t MDragCount = 1;
    // Index 0 is never used: units are addressed by their ID 1..255.
    std::array<DisplayRecord, DisplayCount + 1> Displays{};
    Rect GridRect{};
    std::array<GroupRect, GroupTableSize> GroupRects{};
    std::array<GroupIdRecord, GroupTableSize> GroupIds{};
    int32_t GridDragging = 0;

    // Open dialogs and user interface
    int32_t DataViewOpen = 0;
    int32_t HexView = 1;
    int32_t SheetOpen = 0;
    int32_t PictureOpen = 0;
    int32_t TrackingOpen = 0;
    int32_t BicOpen = 0;
    int32_t SlideShowOpen = 0;
    int32_t SlideShowRunning = 0;
    int32_t DvicOpen = 0;
    uint8_t MessageIndex = 0;
    std::string MessageText;
    int32_t OpenLastPending = 0;
    int32_t WelcomeCancelled = 0;

    // Values carried by commands
    uint16_t UserBrightness = 0, UserContrast = 0, UserSharpness = 0, UserDimming = 0;
    uint16_t WbGainR = 0, WbGainG = 0, WbGainB = 0, WbOffsetR = 0, WbOffsetG = 0, WbOffsetB = 0;
    uint16_t RgbGainR = 0, RgbGainG = 0, RgbGainB = 0, RgbOffsetR = 0, RgbOffsetG = 0,
             RgbOffsetB = 0;
    uint16_t VideoBrightness = 0, VideoContrast = 0, VideoColor = 0;
    uint16_t LcdGamma = 0;
    int32_t LcdTrackFrequency = 0, LcdTrackPhase = 0, LcdTrackLineStart = 0, LcdTrackPixelStart = 0;
    std::array<uint8_t, 8> IpSerial{};
    uint8_t FanCheckSelect = 0;
    std::array<uint8_t, BicFrameSize> BicFrame{};
    int32_t BicMode = 0;

    // DVI converter
    uint8_t ConverterId = 1;
    uint8_t ConverterChannel = 1; // 1 DVIC1, 0 DVIC2, 2 both
    uint8_t ConverterValue = 0;
    uint8_t ConverterInput = 1;
    uint8_t ConverterLock = 1;
    int32_t ConverterTrackFrequency = 0, ConverterTrackPhase = 0, ConverterTrackLineStart = 0,
            ConverterTrackPixelStart = 0;
    uint8_t PipHPosition = 0, PipVPosition = 0;
    uint16_t ConverterBrightness = 0, ConverterContrast = 0, ConverterSharpness = 0,
             ConverterColor = 0, ConverterTint = 0;

    // Status page and BIC control
    std::array<uint8_t, 6> ElapsedDigits{};
    uint8_t StatusDecoded = 0;
    int32_t SoftStartValue = 0x400;
    std::array<char, 88> PhosphorChars{};

    // Slide show
    uint8_t SlideCount = 0;
    uint8_t MaxSlides = 10;
    uint16_t MinSlideDelay = 10;
    uint16_t SlideMinutes = 0;
    uint16_t SlideSeconds = 10;
    uint8_t PlayPos = 0;
    uint8_t PlaySize = 0;

    // Number of units in use on the wall.
    int UnitCount() const { return int(Xnum) * int(Ynum); }
    // True when id addresses a unit of the wall (never record 0, never past the table).
    bool IsUnit(int id) const { return id >= 1 && id <= UnitCount() && id <= DisplayCount; }
    // Units a command sequence may address: 1 .. this.
    int UnitsInUse() const {
        const int count = UnitCount();
        return count < 0 ? 0 : count > MaxUnits ? MaxUnits : count;
    }
};

} // namespace novu
