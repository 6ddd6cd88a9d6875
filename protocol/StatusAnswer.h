// The unit's status answer (0x87) decoded into the texts the LCD control
// sheet shows, and the two digit strings it carries (IP serial number,
// elapsed hours). Everything here works on the received frame as the
// dispatcher keeps it (02, command, length, data.., checksum, 03) and reads
// no byte past the span it is given.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace novu {

constexpr uint8_t StatusRequestCode = 0x87;
constexpr uint8_t StatusAnswerAltCode = 0x67; // also taken as a status answer
constexpr uint8_t StatusAnswerLength = 35;
constexpr std::size_t StatusEtxIndex = 39; // frame index of the end byte
constexpr int ResolutionCount = 62;
constexpr uint8_t IpSerialGetCode = 0x75;
constexpr uint8_t IpSerialSetCode = 0x76;

// The thirteen value fields of the status page, top to bottom.
enum class StatusField {
    QuvaId,
    PowerStatus,
    InputSource,
    Resolution,
    GlobalOffset,
    ColorTemp,
    AutoPower,
    FanStatus,
    Temperature1,
    Temperature2,
    Fan,
    FirmwareVersion,
    NovuVersion,
};
constexpr int StatusFieldCount = 13;

// The labels beside the fields, in StatusField order.
extern const std::array<const char*, StatusFieldCount> StatusFieldLabels;

// Texts a field holds outside a decoded answer.
constexpr const char* StatusInitialText = "UnKnown"; // before the first request
constexpr const char* StatusWaitingText = "RcvData"; // while a request runs
constexpr const char* StatusNoAnswerText = "Unknown";
constexpr const char* StatusCheckPowerText = "Check Power";

// "640x480x60" .. "1920x1080px50"; "Not Supported" for a code above 61.
std::string ResolutionText(int code);
// A temperature byte in degrees: 0..0x7F as it is, 0x80..0xFE below zero
// as -(0xFF - v); 0xFF is the unit's sensor error and no temperature.
std::optional<int> TemperatureCelsius(uint8_t value);
// 0xFF "ERROR"; else "+v℃" or "-v℃" of TemperatureCelsius (UTF-8).
std::string TemperatureText(uint8_t value);
// The fan health byte, an ASCII digit: '1' GOOD, '0' ERROR, '2' DON'T CARE.
std::string FanHealthText(uint8_t value);
// Input source byte: 11 DVI, 12 PC, 2 VIDEO, as the console's input states
// (InputDvi1, InputDvi2, InputVideo); nothing for any other byte.
std::optional<uint8_t> InputSourceState(uint8_t value);
std::string InputSourceText(uint8_t value);
// Seven numbers: the first six "%d" each, ".", the seventh (1,0,0,7,0,3,2 is
// "100703.2").
std::string FirmwareText(std::span<const uint8_t, 7> numbers);
// The console's constant version bytes, and as the status page shows them,
// "110929".
constexpr std::array<uint8_t, 6> VersionStamp{1, 1, 0, 9, 2, 9};
std::string VersionStampText();
// Each byte "%d", concatenated (digit strings of the status answer).
std::string DigitsText(std::span<const uint8_t> digits);

// A frame that starts with 02 and carries command 0x87 or 0x67.
bool IsStatusFrame(std::span<const uint8_t> frame);

enum class StatusVerdict {
    NotStatus,   // no status answer (yet): keep waiting or give up
    WrongLength, // a status answer of the wrong length or without its end byte
    Decoded,
};

struct StatusView {
    StatusVerdict verdict = StatusVerdict::NotStatus;
    // The texts of the thirteen fields, in StatusField order.
    std::array<std::string, StatusFieldCount> texts{};
    // Only for Decoded: the serial digits (any byte above 9 taken as 0) and
    // the elapsed-hours digits as sent.
    std::array<uint8_t, 8> ipSerial{};
    std::array<uint8_t, 6> elapsed{};
    // Only for Decoded: the values themselves, for a program to act on.
    std::optional<bool> power;
    std::optional<uint8_t> input; // an input state, as InputSourceState
    std::optional<int> temperature1Celsius;
    std::optional<int> temperature2Celsius;

    const std::string& Text(StatusField f) const { return texts[static_cast<int>(f)]; }
};

// Decodes a received frame. NotStatus leaves every text empty; WrongLength
// shows the unit ID, "Check Power", "Unknown" and the version stamp.
StatusView DecodeStatus(std::span<const uint8_t> frame);

// Every field of the unit "Unknown" (no answer before the retries ran
// out); the console's own version stays.
std::array<std::string, StatusFieldCount> StatusNoAnswerTexts();

// Digits 21..28 and 29..34 of a status answer as a late copy takes them from
// whatever the frame buffer holds (zeros from a cleared buffer). Serial bytes
// above 9 become 0; bytes past the span count as 0.
std::array<uint8_t, 8> StatusSerialDigits(std::span<const uint8_t> frame);
std::array<uint8_t, 6> StatusElapsedDigits(std::span<const uint8_t> frame);

// The answer to "Get" (0x75): data bytes 2..9, taken as they are. The text
// is "--------" when the digits do not make exactly eight characters (a
// byte above 9, or no answer).
struct IpSerialRead {
    std::array<uint8_t, 8> digits{};
    std::string text;
};
constexpr const char* IpSerialUnknownText = "--------";
IpSerialRead DecodeIpSerialAnswer(std::span<const uint8_t> frame);

// The IP serial number an operator typed (at most 8 digit characters), right
// aligned into eight digit values: "123" is 0,0,0,0,0,1,2,3 and "" eight
// zeros. Anything else (a non-digit, more than eight characters) is refused.
std::optional<std::array<uint8_t, 8>> IpSerialFromText(std::string_view text);

} // namespace novu
