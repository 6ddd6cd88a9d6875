// The DVI converter's answers and the value codes its commands
// carry, as pure functions over the answer buffer. The converter
// pages read RxFrame on their own timers; everything they show comes from
// here, so the texts live in one place and can be checked without a widget.
//
// Every function that takes rx reads a whole RxFrame (RxFrameSize bytes); the
// decoders do not apply the identity test themselves, the page does that first.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/WireFormat.h"

namespace novu {

// Answer codes (byte 1 of RxFrame).
constexpr uint8_t AnswerStatus = 0x87;
constexpr uint8_t AnswerStatusAlt = 0x67; // older converter firmware answers with this code
constexpr uint8_t AnswerPipData = 0x5F;
constexpr uint8_t AnswerPattern = 0x60;
constexpr uint8_t AnswerTracking = 0x4B;
constexpr uint8_t AnswerTotalPicture = 0x88;

// Tracking values travel offset by 127 in both directions, as a unit's do
// (TrackingOffset).

// Upper bounds of the picture values; the lower bound of each is 0.
constexpr uint8_t MaxConverterBrightness = 100;
constexpr uint8_t MaxConverterContrast = 100;
constexpr uint8_t MaxConverterSharpness = 28;
constexpr uint8_t MaxConverterColor = 100;
constexpr uint8_t MaxConverterTint = 90;
constexpr uint8_t MaxPipPosition = 100;

constexpr std::string_view UnknownText = "Unknown";

// ---- Identity tests ----

// 02, 0x87 or 0x67, byte 3 in 101..109.
bool IsConverterStatusAnswer(const uint8_t* rx);
// 02, 0x5F, length 7.
bool IsPipDataAnswer(const uint8_t* rx);
// 02, 0x60, length 4.
bool IsPatternAnswer(const uint8_t* rx);
// 02, 0x4B, length 6, byte 3 above 100.
bool IsConverterTrackingAnswer(const uint8_t* rx);
// 02, 0x88.
bool IsTotalPictureAnswer(const uint8_t* rx);

// ---- Status answer tables ----

// Status byte 5: 1 "DVI" .. 7 "VIDEO" (3 reads "SDI" here, unlike the input code).
std::string_view ConverterInputName(int code);
// Status bytes 6 and 7, the converter's own numbering 0..63 (34 is a hole).
std::string_view ResolutionCodeText(int code);
std::string_view PictureModeText(int code);
std::string_view AspectRatioText(int code);
std::string_view PipModeText(int code);
std::string_view TestPatternText(int code);
// 1 "Lock"; every other value "FreeRun".
std::string_view SyncModeText(int code);
std::string_view KeyLockText(int code);
// Bytes 19..24 as decimal texts run together, ".", byte 25.
std::string FirmwareVersionText(const uint8_t* rx);

// Everything the Status page shows from one status answer.
struct ConverterStatus {
    std::string InputSource;
    std::string InputResolution;
    std::string OutputResolution;
    std::string PictureMode;
    std::string AspectRatio;
    std::string PipMode;
    std::string TestPattern;
    std::string SyncMode;
    std::string KeyLock;
    std::string Firmware;
    // What the page stores into ConverterLock: 1 Lock, 2 FreeRun.
    uint8_t Lock = 1;
};

ConverterStatus DecodeConverterStatus(const uint8_t* rx);

// ---- The other answers ----

struct PipData {
    uint8_t Mode = 0; // 1 Normal, 2 PIP, 3 PBP; any other value changes nothing on the page
    // Absent when the byte is above 100: the page then leaves that row as it was.
    std::optional<uint8_t> HPosition;
    std::optional<uint8_t> VPosition;
    uint8_t SubInput = 0; // input code; list item SubInput - 1 when valid
    bool SubInputValid() const { return SubInput >= 1 && SubInput <= 7; }
};

PipData DecodePipData(const uint8_t* rx);

struct PatternData {
    uint8_t Pattern = 0; // pattern code 1..8; another value is an error on the page
    bool Lock = false;   // byte 6 = 1; any other value is FreeRun
};

PatternData DecodePatternData(const uint8_t* rx);

struct TrackingData {
    int Frequency = 0;
    int Phase = 0;
    int LineStart = 0;
    int PixelStart = 0;
};

TrackingData DecodeTrackingData(const uint8_t* rx);

// A value is absent when its byte lies above its bound, so the page keeps the
// value it had rather than showing something the converter cannot hold.
struct TotalPictureData {
    std::optional<uint8_t> Brightness;
    std::optional<uint8_t> Contrast;
    std::optional<uint8_t> Sharpness;
    std::optional<uint8_t> Color;
    std::optional<uint8_t> Tint;
};

TotalPictureData DecodeTotalPictureData(const uint8_t* rx);

// ---- Command value codes, for the dialogs ----
// Each array is indexed by code - 1, which is also the ConverterValue the
// dialog sets before the command adds its offset of one.

// 0x95 dmcAspectRatio.
constexpr std::array<std::string_view, 7> AspectCodeTexts{
    "16:9", "4:3", "LB(16:9)", "LBS(16:9)", "14:9", "LB(14:9)", "LBS(14:9)"};
// 0x96 dmcTestPatternMode.
constexpr std::array<std::string_view, 8> PatternCodeTexts{
    "Screen", "White", "Red", "Green", "Blue", "8-Color", "White(10%)", "16-Gray"};
// 0x9A dmcPIPPosition.
constexpr std::array<std::string_view, 5> CornerCodeTexts{"R/B", "L/B", "L/T", "R/T", "Adjust"};
// 0xA0 dmcPIPInputSelect.
constexpr std::array<std::string_view, 7> PipInputCodeTexts{"DVI", "HDMI",    "HDSDI", "PC",
                                                            "DTV", "S-VIDEO", "VIDEO"};
// 0x98 dmcPIPMode, 0x99 dmcPIPSwapMode, 0x5C dmcKeyLockMode.
constexpr std::array<std::string_view, 3> PipModeCodeTexts{"Normal", "PIP", "PBP"};
constexpr std::array<std::string_view, 2> PipSwapCodeTexts{"OFF", "ON"};
constexpr std::array<std::string_view, 2> KeyLockCodeTexts{"On", "Off"};

// 0xA2 mcDCOutputResolutionSelect: sent as is, not offset. Not the converter's
// ResolutionCode: it reports 1706 x 960 as 17 while we send 16.
struct OutputResolution {
    uint16_t Width = 0;
    uint16_t Height = 0;
    uint8_t Hz = 0;
    std::string_view Text;
};

constexpr int OutputResolutionCodeCount = 18;
constexpr std::array<OutputResolution, OutputResolutionCodeCount> OutputResolutions{{
    {640, 480, 60, "640 x 480, 60 Hz"},
    {640, 480, 85, "640 x 480, 85 Hz"},
    {800, 600, 50, "800 x 600, 50 Hz"},
    {800, 600, 60, "800 x 600, 60 Hz"},
    {800, 600, 85, "800 x 600, 85 Hz"},
    {853, 480, 50, "853 x 480, 50 Hz"},
    {853, 480, 60, "853 x 480, 60 Hz"},
    {1024, 768, 60, "1024 x 768, 60 Hz"},
    {1024, 768, 85, "1024 x 768, 85 Hz"},
    {1280, 1024, 50, "1280 x 1024, 50 Hz"},
    {1280, 1024, 60, "1280 x 1024, 60 Hz"},
    {1600, 900, 50, "1600 x 900, 50 Hz"},
    {1600, 900, 60, "1600 x 900, 60 Hz"},
    {1600, 1200, 50, "1600 x 1200, 50 Hz"},
    {1600, 1200, 60, "1600 x 1200, 60 Hz"},
    {1706, 960, 60, "1706 x 960, 60 Hz"},
    {1920, 1080, 50, "1920 x 1080p, 50 Hz"},
    {1920, 1080, 60, "1920 x 1080p, 60 Hz"},
}};

// Text of a code of one of the tables above; "Unknown" outside 1..size.
std::string_view AspectCodeText(int code);
std::string_view PatternCodeText(int code);
std::string_view CornerCodeText(int code);
std::string_view PipInputCodeText(int code);
std::string_view OutputResolutionText(int code);

} // namespace novu
