/*
 * Turns the converter's answer bytes into texts and numbers and keeps no state between calls. The
 * caller first applies the identity test of an answer, then the matching decoder, which reads its
 * values from fixed positions, byte 5 onwards. Codes become texts through constant tables that
 * fall back to UnknownText, and numbers with an upper bound come back empty when they exceed it.
 * Functions returning a string_view point into those constant texts, so the result needs no copy
 * to stay valid.
 */
#include "protocol/ConverterAnswers.h"

namespace novu {

namespace {

// The converter's own resolution numbering; 34 was never given a text.
constexpr std::array<std::string_view, 64> ResolutionCodeTexts{
    "640x480x60",    "640x480x85",    "800x600x56",   "800x600x60",   "800x600x75",   "800x600x85",
    "853x480x60",    "1024x768x60",   "1024x768x70",  "1024x768x75",  "1024x768x85",  "1280x768x60",
    "1280x960x60",   "1280x1024x60",  "1366x768x60",  "1600x1200x60", "1400x1050x60", "1706x960x60",
    "1080ix60",      "1080ix50",      "720Px60",      "720Px50",      "576Px50",      "480Px60",
    "1920x1080ix60", "1920x1080ix50", "1280x720Px60", "1280x720Px50", "PAL",          "SECAM",
    "PALP",          "NTSC",          "NTSCP",        "Artificial",   UnknownText,    "No Signal",
    "CPUImage",      "DontCare",      "853x480x50",   "1280x1024x50", "1360x768x50",  "1600x900x50",
    "1600x900x60",   "1600x1200x50",  "800x600x50",   "1360x768x60",  "640x350x85",   "640x480x75",
    "640x480x72",    "1152x864x75",   "1280x720x60",  "1280x768x75",  "1280x1024x75", "1366x768x50",
    "1400x1050x50",  "1140x900x60",   "576Ix50",      "480Ix60",      "1080Px60",     "1080Px50",
    "1920x1080px60", "1920x1080px50", "1024x576x50",  "1024x576x60"};

// The status answer names input 3 "SDI", where the command's input code says "HDSDI".
constexpr std::array<std::string_view, 7> StatusInputTexts{"DVI", "HDMI",    "SDI",  "PC",
                                                           "DTV", "S-VIDEO", "VIDEO"};

constexpr std::array<std::string_view, 4> PictureModeTexts{"User", "Normal", "Dynamic", "Cinema"};

// Text of a 1-based code, "Unknown" outside the table.
template <std::size_t N>
std::string_view ByCode(const std::array<std::string_view, N>& table, int code) {
    // Code 0 is outside as well, so a zero byte gives "Unknown" instead of an index of -1. Of the
    // four picture modes, 1 is "User", 4 is "Cinema" and 5 is "Unknown".
    if (code < 1 || code > int(N)) {
        return UnknownText;
    }
    return table[std::size_t(code - 1)];
}

constexpr bool IsConverterIdByte(uint8_t b) {
    return b >= 101 && b <= 109;
}

// A value above the bound is dropped, not clamped: with a bound of 28, 28 comes back and 29 gives
// an empty optional. The type is unsigned, so no lower test is needed.
std::optional<uint8_t> AtMost(uint8_t value, uint8_t bound) {
    if (value > bound) {
        return std::nullopt;
    }
    return value;
}

} // namespace

// Byte 3 has to be tested too, since 0x87 is also the status request code of the display units.
bool IsConverterStatusAnswer(const uint8_t* rx) {
    return rx[0] == Stx && (rx[1] == AnswerStatus || rx[1] == AnswerStatusAlt) &&
           IsConverterIdByte(rx[3]);
}

bool IsPipDataAnswer(const uint8_t* rx) {
    return rx[0] == Stx && rx[1] == AnswerPipData && rx[2] == 7;
}

bool IsPatternAnswer(const uint8_t* rx) {
    return rx[0] == Stx && rx[1] == AnswerPattern && rx[2] == 4;
}

// Accepts a wider range in byte 3 than the status test: 110 passes here and fails there.
bool IsConverterTrackingAnswer(const uint8_t* rx) {
    return rx[0] == Stx && rx[1] == AnswerTracking && rx[2] == 6 && rx[3] > 100;
}

bool IsTotalPictureAnswer(const uint8_t* rx) {
    return rx[0] == Stx && rx[1] == AnswerTotalPicture;
}

std::string_view ConverterInputName(int code) {
    return ByCode(StatusInputTexts, code);
}

// Starts at code 0 and indexes directly, where the other tables start at 1: code 17 is
// "1706x960x60".
std::string_view ResolutionCodeText(int code) {
    if (code < 0 || code >= int(ResolutionCodeTexts.size())) {
        return UnknownText;
    }
    return ResolutionCodeTexts[std::size_t(code)];
}

std::string_view PictureModeText(int code) {
    return ByCode(PictureModeTexts, code);
}

std::string_view AspectRatioText(int code) {
    return ByCode(AspectCodeTexts, code);
}

std::string_view PipModeText(int code) {
    return ByCode(PipModeCodeTexts, code);
}

std::string_view TestPatternText(int code) {
    return ByCode(PatternCodeTexts, code);
}

std::string_view SyncModeText(int code) {
    return code == 1 ? "Lock" : "FreeRun";
}

std::string_view KeyLockText(int code) {
    return ByCode(KeyLockCodeTexts, code);
}

std::string FirmwareVersionText(const uint8_t* rx) {
    // No separators and no padding: the converter's own tool shows it this way.
    std::string text;
    // Bytes 1, 0, 2, 0, 0, 3 and then 7 in byte 25 give "102003.7". A byte of 12 adds two digits,
    // so the text cannot be split back into its bytes.
    for (int k = 19; k <= 24; ++k) {
        text += std::to_string(rx[k]);
    }
    text += '.';
    text += std::to_string(rx[25]);
    return text;
}

ConverterStatus DecodeConverterStatus(const uint8_t* rx) {
    ConverterStatus s;
    s.InputSource = ConverterInputName(rx[5]);
    s.InputResolution = ResolutionCodeText(rx[6]);
    s.OutputResolution = ResolutionCodeText(rx[7]);
    s.PictureMode = PictureModeText(rx[8]);
    s.AspectRatio = AspectRatioText(rx[9]);
    s.PipMode = PipModeText(rx[10]);
    s.TestPattern = TestPatternText(rx[15]);
    s.SyncMode = SyncModeText(rx[17]);
    s.KeyLock = KeyLockText(rx[18]);
    s.Firmware = FirmwareVersionText(rx);
    // Same rule as SyncModeText: 1 is lock and every other byte, 0 included, becomes 2. Change
    // both together, or the stored lock and the text shown will disagree.
    s.Lock = rx[17] == 1 ? 1 : 2;
    return s;
}

PipData DecodePipData(const uint8_t* rx) {
    PipData d;
    // Mode and SubInput are passed on unchecked, and SubInputValid is the test for the latter.
    // Only the two positions are limited here.
    d.Mode = rx[5];
    d.HPosition = AtMost(rx[6], MaxPipPosition);
    d.VPosition = AtMost(rx[7], MaxPipPosition);
    d.SubInput = rx[8];
    return d;
}

PatternData DecodePatternData(const uint8_t* rx) {
    PatternData d;
    d.Pattern = rx[5];
    d.Lock = rx[6] == 1;
    return d;
}

TrackingData DecodeTrackingData(const uint8_t* rx) {
    TrackingData d;
    // With the offset of 127 a byte of 130 gives 3 and a byte of 120 gives -7, hence the signed
    // fields.
    d.Frequency = int(rx[5]) - TrackingOffset;
    d.Phase = int(rx[6]) - TrackingOffset;
    d.LineStart = int(rx[7]) - TrackingOffset;
    d.PixelStart = int(rx[8]) - TrackingOffset;
    return d;
}

TotalPictureData DecodeTotalPictureData(const uint8_t* rx) {
    TotalPictureData d;
    // Each value has its own bound, so a byte out of range empties only its own field: 29 is kept
    // as brightness but absent as sharpness.
    d.Brightness = AtMost(rx[5], MaxConverterBrightness);
    d.Contrast = AtMost(rx[6], MaxConverterContrast);
    d.Sharpness = AtMost(rx[7], MaxConverterSharpness);
    d.Color = AtMost(rx[8], MaxConverterColor);
    d.Tint = AtMost(rx[9], MaxConverterTint);
    return d;
}

std::string_view AspectCodeText(int code) {
    return ByCode(AspectCodeTexts, code);
}

std::string_view PatternCodeText(int code) {
    return ByCode(PatternCodeTexts, code);
}

std::string_view CornerCodeText(int code) {
    return ByCode(CornerCodeTexts, code);
}

std::string_view PipInputCodeText(int code) {
    return ByCode(PipInputCodeTexts, code);
}

std::string_view OutputResolutionText(int code) {
    // These are the codes sent, not the numbering of the status answer: 16 is 1706 x 960 here but
    // "1400x1050x60" in ResolutionCodeText.
    if (code < 1 || code > OutputResolutionCodeCount) {
        return UnknownText;
    }
    return OutputResolutions[std::size_t(code - 1)].Text;
}

} // namespace novu
