/*
 * Turns a received status frame into display texts and typed values, and converts IP serial
 * numbers between frame bytes, digits and text. DecodeStatus is the centre: it asks IsStatusFrame
 * first, then checks the length and the end byte, and only then fills the fields through the small
 * text converters. Data bytes are read through a helper that gives 0 past the end of the span, so
 * a short frame yields zeros instead of a read out of bounds. Nothing here keeps state, so the
 * functions can be called in any order.
 */
#include "protocol/StatusAnswer.h"

#include "protocol/WireFormat.h"

namespace novu {

namespace {

// Data follows STX, command and LEN. With 35 data bytes they fill frame indexes 3..37, the
// checksum sits at 38 and ETX at 39, which is StatusEtxIndex.
constexpr std::size_t DataStart = 3;

// Indexed directly by the resolution code, so an entry must never move. ResolutionCount has to
// match the list: a surplus name does not compile, but a missing one leaves a null pointer that
// ResolutionText would turn into a std::string.
constexpr std::array<const char*, ResolutionCount> ResolutionNames{
    "640x480x60",    "640x480x85",    "800x600x56",   "800x600x60",   "800x600x75",   "800x600x85",
    "853x480x60",    "1024x768x60",   "1024x768x70",  "1024x768x75",  "1024x768x85",  "1280x768x60",
    "1280x960x60",   "1280x1024x60",  "1366x768x60",  "1600x1200x60", "1400x1050x60", "1706x960x60",
    "1080ix60",      "1080ix50",      "720Px60",      "720Px50",      "576Px50",      "480Px60",
    "1920x1080ix60", "1920x1080ix50", "1280x720Px60", "1280x720Px50", "PAL",          "SECAM",
    "PALP",          "NTSC",          "NTSCP",        "Artificial",   "Unknown",      "No Signal",
    "CPUImage",      "DontCare",      "853x480x50",   "1280x1024x50", "1360x768x50",  "1600x900x50",
    "1600x900x60",   "1600x1200x50",  "800x600x50",   "1360x768x60",  "640x350x85",   "640x480x75",
    "640x480x72",    "1152x864x75",   "1280x720x60",  "1280x768x75",  "1280x1024x75", "1366x768x50",
    "1400x1050x50",  "1140x900x60",   "576Ix50",      "480Ix60",      "1080Px60",     "1080Px50",
    "1920x1080px60", "1920x1080px50",
};

// U+2103, degree Celsius.
constexpr const char* DegreesCelsius = "\xE2\x84\x83";

// A missing byte reads as 0 and cannot be told from a zero that was sent; a caller that cares must
// check the length itself.
uint8_t At(std::span<const uint8_t> frame, std::size_t index) {
    return index < frame.size() ? frame[index] : 0;
}

// Index within the data, not the frame: Data(frame, 10) reads frame[13].
uint8_t Data(std::span<const uint8_t> frame, std::size_t index) {
    return At(frame, DataStart + index);
}

const char* OnOff(uint8_t value) {
    return value == 0 ? "OFF" : "ON";
}

// Gives a reference into the view, so assigning to the result writes the field's text.
std::string& Field(StatusView& view, StatusField f) {
    return view.texts[static_cast<int>(f)];
}

} // namespace

const std::array<const char*, StatusFieldCount> StatusFieldLabels{
    "QUVA ID",     "Power Status",     "Input Source", "Resolution",    "Global Offset",
    "Color Temp.", "Auto Power",       "FAN Status",   "Temperature 1", "Temperature 2",
    "FAN",         "Firmware Version", "NOVU Version",
};

std::string ResolutionText(int code) {
    // Both ends are tested before the cast, since a negative code would become a huge index.
    if (code < 0 || code >= ResolutionCount) {
        return "Not Supported";
    }
    return ResolutionNames[static_cast<std::size_t>(code)];
}

std::optional<int> TemperatureCelsius(uint8_t value) {
    if (value == 0xFF) {
        return std::nullopt;
    }
    // Negative values are one's complement: 0xFE gives -(255 - 254) = -1 and 0x80 gives -127. 0xFF
    // would come out as 0 here, so the error test has to come first.
    return value <= 0x7F ? int(value) : -int(0xFF - value);
}

std::string TemperatureText(uint8_t value) {
    const std::optional<int> celsius = TemperatureCelsius(value);
    if (!celsius) {
        return "ERROR";
    }
    // Built by appending: GCC 12 reports a false -Wrestrict overlap for
    // "+" + std::to_string(...) at -O2.
    std::string text(1, *celsius >= 0 ? '+' : '-');
    // The sign is written already, so only the magnitude follows: 0xFE becomes "-1℃", and 0
    // becomes "+0℃".
    text += std::to_string(*celsius >= 0 ? *celsius : -*celsius);
    text += DegreesCelsius;
    return text;
}

std::string FanHealthText(uint8_t value) {
    switch (value) {
    case '1':
        return "GOOD";
    case '0':
        return "ERROR";
    case '2':
        return "DON'T CARE";
    default:
        return "UnKnown";
    }
}

std::optional<uint8_t> InputSourceState(uint8_t value) {
    switch (value) {
    case 11:
        return InputDvi1;
    case 12:
        return InputDvi2;
    case 2:
        return InputVideo;
    default:
        return std::nullopt;
    }
}

std::string InputSourceText(uint8_t value) {
    static constexpr const char* texts[] = {"DVI", "PC", "VIDEO"};
    const std::optional<uint8_t> state = InputSourceState(value);
    // The state serves as the index, so the texts must stay in the order of InputDvi1, InputDvi2,
    // InputVideo (0, 1, 2).
    return state ? texts[*state] : "Unknown";
}

std::string FirmwareText(std::span<const uint8_t, 7> numbers) {
    std::string text = DigitsText(numbers.first<6>());
    text += '.';
    text += std::to_string(numbers[6]);
    return text;
}

std::string VersionStampText() {
    return DigitsText(VersionStamp);
}

std::string DigitsText(std::span<const uint8_t> digits) {
    std::string text;
    // No padding and no range check: a byte of 12 adds two characters. DecodeIpSerialAnswer relies
    // on this to notice bytes above 9.
    for (uint8_t d : digits) {
        text += std::to_string(d);
    }
    return text;
}

bool IsStatusFrame(std::span<const uint8_t> frame) {
    return frame.size() >= 2 && frame[0] == Stx &&
           (frame[1] == StatusRequestCode || frame[1] == StatusAnswerAltCode);
}

StatusView DecodeStatus(std::span<const uint8_t> frame) {
    StatusView view;
    if (!IsStatusFrame(frame)) {
        return view;
    }
    // The unit ID and the console's version are set before the length test, so a WrongLength view
    // shows them too.
    Field(view, StatusField::QuvaId) = std::to_string(Data(frame, 0));
    Field(view, StatusField::NovuVersion) = VersionStampText();
    // A frame cut short fails here as well, because At gives 0 for index 39 and that is not ETX.
    // Past this test the frame holds at least 40 bytes, so each data index used below, up to 34,
    // is really there.
    if (At(frame, 2) != StatusAnswerLength || At(frame, StatusEtxIndex) != Etx) {
        view.verdict = StatusVerdict::WrongLength;
        for (int f = 0; f < StatusFieldCount; ++f) {
            const auto field = static_cast<StatusField>(f);
            if (field != StatusField::QuvaId && field != StatusField::NovuVersion) {
                view.texts[f] = StatusNoAnswerText;
            }
        }
        // Must come after the loop, which has just set this field to "Unknown".
        Field(view, StatusField::PowerStatus) = StatusCheckPowerText;
        return view;
    }
    view.verdict = StatusVerdict::Decoded;
    Field(view, StatusField::PowerStatus) = OnOff(Data(frame, 2));
    Field(view, StatusField::InputSource) = InputSourceText(Data(frame, 3));
    Field(view, StatusField::Resolution) = ResolutionText(Data(frame, 4));
    Field(view, StatusField::GlobalOffset) = OnOff(Data(frame, 6));
    Field(view, StatusField::ColorTemp) = Data(frame, 7) == 0 ? "NORMAL" : "STUDIO";
    Field(view, StatusField::AutoPower) = OnOff(Data(frame, 8));
    Field(view, StatusField::FanStatus) = Data(frame, 9) == 1 ? "FULL SPEED" : "AUTO";
    Field(view, StatusField::Temperature1) = TemperatureText(Data(frame, 10));
    Field(view, StatusField::Temperature2) = TemperatureText(Data(frame, 11));
    Field(view, StatusField::Fan) = FanHealthText(Data(frame, 12));
    std::array<uint8_t, 7> firmware{};
    for (std::size_t k = 0; k < firmware.size(); ++k) {
        firmware[k] = Data(frame, 13 + k);
    }
    Field(view, StatusField::FirmwareVersion) = FirmwareText(firmware);
    view.ipSerial = StatusSerialDigits(frame);
    view.elapsed = StatusElapsedDigits(frame);
    // The typed values come from the same bytes as the texts above, through the same converters
    // where there is one, so the two cannot disagree.
    view.power = Data(frame, 2) != 0;
    view.input = InputSourceState(Data(frame, 3));
    view.temperature1Celsius = TemperatureCelsius(Data(frame, 10));
    view.temperature2Celsius = TemperatureCelsius(Data(frame, 11));
    return view;
}

std::array<std::string, StatusFieldCount> StatusNoAnswerTexts() {
    std::array<std::string, StatusFieldCount> texts;
    texts.fill(StatusNoAnswerText);
    // The console's own version needs no answer: a silent unit or a lost
    // link leaves it as it is.
    texts[static_cast<int>(StatusField::NovuVersion)] = VersionStampText();
    return texts;
}

std::array<uint8_t, 8> StatusSerialDigits(std::span<const uint8_t> frame) {
    std::array<uint8_t, 8> digits{};
    for (std::size_t k = 0; k < digits.size(); ++k) {
        // Data indexes 21..28 are frame indexes 24..31. A byte of 12 becomes 0, so every entry
        // stays a single digit.
        const uint8_t d = Data(frame, 21 + k);
        digits[k] = d > 9 ? 0 : d;
    }
    return digits;
}

std::array<uint8_t, 6> StatusElapsedDigits(std::span<const uint8_t> frame) {
    std::array<uint8_t, 6> digits{};
    for (std::size_t k = 0; k < digits.size(); ++k) {
        digits[k] = Data(frame, 29 + k);
    }
    return digits;
}

IpSerialRead DecodeIpSerialAnswer(std::span<const uint8_t> frame) {
    IpSerialRead read;
    for (std::size_t k = 0; k < read.digits.size(); ++k) {
        read.digits[k] = Data(frame, 2 + k);
    }
    read.text = DigitsText(read.digits);
    // Each byte gives at least one character, so the text is never shorter than eight.
    // 1,2,3,4,5,6,7,12 gives nine, which shows a byte above 9; the digits themselves stay as
    // received.
    if (read.text.size() > read.digits.size()) {
        read.text = IpSerialUnknownText;
    }
    return read;
}

std::optional<std::array<uint8_t, 8>> IpSerialFromText(std::string_view text) {
    std::array<uint8_t, 8> digits{};
    if (text.size() > digits.size()) {
        return std::nullopt;
    }
    // Right alignment: "123" gives lead 5 and fills positions 5, 6 and 7, the zeroed array
    // supplying the rest. The size test above keeps this subtraction from wrapping.
    const std::size_t lead = digits.size() - text.size();
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] < '0' || text[k] > '9') {
            return std::nullopt;
        }
        digits[lead + k] = static_cast<uint8_t>(text[k] - '0');
    }
    return digits;
}

} // namespace novu
