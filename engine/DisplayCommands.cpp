/*
 * Maps a display code to the way it is sent and builds its frame from the session. Each table row
 * is found by code through an index computed at compile time; from the row, SequenceOf picks the
 * timer of the addressed form and BuildDisplayFrame lays out the bytes by shape, taking the value
 * through the row's function. Session fields must therefore be set before the frame is built. In a
 * complete frame LEN counts the bytes after it up to ETX, so ETX sits at 3 + LEN and the length is
 * LEN + 4. The functions keep no state and only read the session.
 */
#include "engine/DisplayCommands.h"

#include <algorithm>

namespace novu {

namespace {

// Value sources: the low byte (or both bytes) of a field, or a tracking
// setting offset by 127 so that the signed range travels as one byte.
template <auto Field> constexpr uint16_t FieldValue(const SessionState& s) {
    return uint16_t(s.*Field);
}
template <auto Field> constexpr uint16_t TrackingValue(const SessionState& s) {
    // The inner cast wraps to one byte before widening, so the result stays within 0 to 255: -50
    // gives 77 and 40 gives 167.
    return uint16_t(uint8_t(s.*Field + 127));
}
// Automatic and full fan mode share one wire code and differ only in this value, 0 here and 1 in
// FanFullValue. The session goes unread but is needed to match CommandValueFn.
constexpr uint16_t FanAutoValue(const SessionState&) {
    return 0;
}
constexpr uint16_t FanFullValue(const SessionState&) {
    return 1;
}
// "Check" is FanCheckSelect 1, "Uncheck" 2.
constexpr uint16_t FanCheckValue(const SessionState& s) {
    return s.FanCheckSelect == 1 ? 1 : 0;
}

using S = SessionState;
using enum FrameShape;
constexpr auto Direct = BroadcastForm::Direct;
constexpr auto Addressed = BroadcastForm::Addressed;
constexpr int End = SequenceEndMs;
// The user-mode picture values end their broadcast sooner: the operator
// steps them with "-" and "+" and each step is a command of its own.
constexpr int QuickEnd = 100;
constexpr bool Read = true;

namespace T = TimerId;

// The first column is the lookup key and must be unique; the wire code may repeat, as it does for
// the two fan modes and for the patterns that appear a second time for the BIC dialog. Word, Bic,
// IpSerial, UserData and List rows are all marked Addressed, which matches BuildDisplayFrame
// having no broadcast form for them.
constexpr DisplayCommand Rows[] = {
    // code, wire, shape, sequence, with BicMode 1, broadcast, end, value, name
    {Lcd::PowerOn, Lcd::PowerOn, Plain, T::Power, 0, Direct, End, nullptr, "power on"},
    {Lcd::PowerOff, Lcd::PowerOff, Plain, T::Power, 0, Direct, End, nullptr, "power off"},
    {Lcd::Information, Lcd::Information, Plain, T::Stepped, 0, Direct, End, nullptr, "information"},
    {Lcd::TrackingAuto, Lcd::TrackingAuto, Plain, T::Stepped, 0, Direct, End, nullptr,
     "automatic tracking"},
    {Lcd::TrackingRead, Lcd::TrackingRead, Plain, T::Single, 0, Addressed, End, nullptr,
     "read tracking", Read},
    {Lcd::TrackingFrequency, Lcd::TrackingFrequency, Byte, T::Single, 0, Addressed, End,
     TrackingValue<&S::LcdTrackFrequency>, "tracking frequency"},
    {Lcd::TrackingPhase, Lcd::TrackingPhase, Byte, T::Single, 0, Addressed, End,
     TrackingValue<&S::LcdTrackPhase>, "tracking phase"},
    {Lcd::TrackingLineStart, Lcd::TrackingLineStart, Byte, T::Single, 0, Addressed, End,
     TrackingValue<&S::LcdTrackLineStart>, "tracking line start"},
    {Lcd::TrackingPixelStart, Lcd::TrackingPixelStart, Byte, T::Single, 0, Addressed, End,
     TrackingValue<&S::LcdTrackPixelStart>, "tracking pixel start"},
    {Lcd::Layout, Lcd::Layout, Layout, T::Layout, 0, Direct, End, nullptr, "layout"},
    {Lcd::FanAuto, Lcd::FanModeWire, Byte, T::Stepped, 0, Direct, End, FanAutoValue, "fan mode"},
    {Lcd::FanCheck, Lcd::FanCheckWire, Byte, T::Stepped, 0, Direct, End, FanCheckValue,
     "fan check"},
    {Lcd::FanFull, Lcd::FanModeWire, Byte, T::Stepped, 0, Direct, End, FanFullValue, "fan mode"},
    {Lcd::PatternRed, Lcd::PatternRed, Plain, T::Stepped, T::Pattern, Direct, End, nullptr,
     "test pattern red"},
    {Lcd::PatternGreen, Lcd::PatternGreen, Plain, T::Stepped, T::Pattern, Direct, End, nullptr,
     "test pattern green"},
    {Lcd::PatternBlue, Lcd::PatternBlue, Plain, T::Stepped, T::Pattern, Direct, End, nullptr,
     "test pattern blue"},
    {Lcd::PatternWhite, Lcd::PatternWhite, Plain, T::Stepped, T::Pattern, Direct, End, nullptr,
     "test pattern white"},
    {Lcd::PatternScreen, Lcd::PatternScreen, Plain, T::Stepped, T::Pattern, Direct, End, nullptr,
     "test pattern screen"},
    {Lcd::AutoPowerOn, Lcd::AutoPowerOn, Plain, T::Stepped, 0, Direct, End, nullptr,
     "auto power on"},
    {Lcd::AutoPowerOff, Lcd::AutoPowerOff, Plain, T::Stepped, 0, Direct, End, nullptr,
     "auto power off"},
    {Lcd::OverTempDownOn, Lcd::OverTempDownOn, Plain, T::Stepped, 0, Direct, End, nullptr,
     "over-temperature down on"},
    {Lcd::OverTempDownOff, Lcd::OverTempDownOff, Plain, T::Stepped, 0, Direct, End, nullptr,
     "over-temperature down off"},
    {Lcd::Bic, Lcd::Bic, Bic, T::Stepped, T::Single, Addressed, End, nullptr, "BIC command"},
    {Lcd::GlobalOffsetOff, Lcd::GlobalOffsetOff, Plain, T::Stepped, 0, Direct, End, nullptr,
     "global offset off"},
    {Lcd::GlobalOffsetOn, Lcd::GlobalOffsetOn, Plain, T::Stepped, 0, Direct, End, nullptr,
     "global offset on"},
    {Lcd::IpSerialRead, Lcd::IpSerialRead, Plain, T::Single, 0, Addressed, End, nullptr,
     "read IP S/N", Read},
    {Lcd::IpSerialWrite, Lcd::IpSerialWrite, IpSerial, T::Single, 0, Addressed, End, nullptr,
     "write IP S/N"},
    {Lcd::ElapsedTimeReset, Lcd::ElapsedTimeReset, Plain, T::Single, 0, Direct, End, nullptr,
     "reset elapsed time"},
    {Lcd::AutoCalibration, Lcd::AutoCalibration, Plain, T::Stepped, 0, Direct, End, nullptr,
     "auto calibration"},
    {Lcd::FirmwareDefault, Lcd::FirmwareDefault, Plain, T::Single, 0, Addressed, End, nullptr,
     "firmware default"},
    {Lcd::FactorySave, Lcd::FactorySave, Plain, T::Single, 0, Addressed, End, nullptr,
     "save factory data"},
    {Lcd::FactoryLoad, Lcd::FactoryLoad, Plain, T::Single, 0, Addressed, End, nullptr,
     "load factory data"},
    {Lcd::UserDataLoad, Lcd::UserDataLoad, UserData, T::Single, 0, Addressed, End, nullptr,
     "load user data"},
    {Lcd::StatusRequest, Lcd::StatusRequest, Plain, T::Request, 0, Addressed, End, nullptr,
     "status request", Read},
    {Lcd::PictureRequest, Lcd::PictureRequest, Plain, T::Request, 0, Addressed, End, nullptr,
     "picture data request", Read},
    {Lcd::Gamma, Lcd::Gamma, Byte, T::Stepped, 0, Direct, End, FieldValue<&S::LcdGamma>, "gamma"},
    {Lcd::Brightness, Lcd::Brightness, Byte, T::Stepped, 0, Direct, QuickEnd,
     FieldValue<&S::UserBrightness>, "brightness"},
    {Lcd::Contrast, Lcd::Contrast, Byte, T::Stepped, 0, Direct, QuickEnd,
     FieldValue<&S::UserContrast>, "contrast"},
    {Lcd::Sharpness, Lcd::Sharpness, Byte, T::Stepped, 0, Direct, QuickEnd,
     FieldValue<&S::UserSharpness>, "sharpness"},
    {Lcd::WbGainR, Lcd::WbGainR, Byte, T::Single, 0, Addressed, End, FieldValue<&S::WbGainR>,
     "white balance gain"},
    {Lcd::WbGainG, Lcd::WbGainG, Byte, T::Single, 0, Addressed, End, FieldValue<&S::WbGainG>,
     "white balance gain"},
    {Lcd::WbGainB, Lcd::WbGainB, Byte, T::Single, 0, Addressed, End, FieldValue<&S::WbGainB>,
     "white balance gain"},
    {Lcd::WbOffsetR, Lcd::WbOffsetR, Byte, T::Single, 0, Addressed, End, FieldValue<&S::WbOffsetR>,
     "white balance offset"},
    {Lcd::WbOffsetG, Lcd::WbOffsetG, Byte, T::Single, 0, Addressed, End, FieldValue<&S::WbOffsetG>,
     "white balance offset"},
    {Lcd::WbOffsetB, Lcd::WbOffsetB, Byte, T::Single, 0, Addressed, End, FieldValue<&S::WbOffsetB>,
     "white balance offset"},
    {Lcd::ColourTempNormal, Lcd::ColourTempNormal, Plain, T::StepColourTemp, 0, Direct, End,
     nullptr, "colour temperature normal"},
    {Lcd::ColourTempStudio, Lcd::ColourTempStudio, Plain, T::StepColourTemp, 0, Direct, End,
     nullptr, "colour temperature studio"},
    {Lcd::RgbGainR, Lcd::RgbGainR, Word, T::Single, 0, Addressed, End, FieldValue<&S::RgbGainR>,
     "RGB gain"},
    {Lcd::RgbGainG, Lcd::RgbGainG, Word, T::Single, 0, Addressed, End, FieldValue<&S::RgbGainG>,
     "RGB gain"},
    {Lcd::RgbGainB, Lcd::RgbGainB, Word, T::Single, 0, Addressed, End, FieldValue<&S::RgbGainB>,
     "RGB gain"},
    {Lcd::RgbOffsetR, Lcd::RgbOffsetR, Word, T::Single, 0, Addressed, End,
     FieldValue<&S::RgbOffsetR>, "RGB offset"},
    {Lcd::RgbOffsetG, Lcd::RgbOffsetG, Word, T::Single, 0, Addressed, End,
     FieldValue<&S::RgbOffsetG>, "RGB offset"},
    {Lcd::RgbOffsetB, Lcd::RgbOffsetB, Word, T::Single, 0, Addressed, End,
     FieldValue<&S::RgbOffsetB>, "RGB offset"},
    {Lcd::VideoBrightness, Lcd::VideoBrightness, Byte, T::Single, 0, Addressed, End,
     FieldValue<&S::VideoBrightness>, "video brightness"},
    {Lcd::VideoContrast, Lcd::VideoContrast, Byte, T::Single, 0, Addressed, End,
     FieldValue<&S::VideoContrast>, "video contrast"},
    {Lcd::VideoColour, Lcd::VideoColour, Byte, T::Single, 0, Addressed, End,
     FieldValue<&S::VideoColor>, "video colour"},
    {Lcd::Dimming, Lcd::Dimming, Byte, T::Stepped, 0, Direct, End, FieldValue<&S::UserDimming>,
     "dimming"},
    {Lcd::OverscanOn, Lcd::OverscanOn, Plain, T::Stepped, 0, Direct, End, nullptr,
     "DTV overscan on"},
    {Lcd::OverscanOff, Lcd::OverscanOff, Plain, T::Stepped, 0, Direct, End, nullptr,
     "DTV overscan off"},
    // The wire code comes from the checked input button (InputCommandTable).
    {Lcd::Input, Lcd::Input, Input, T::Input, 0, Direct, End, nullptr, nullptr},
    // The BIC dialog's patterns: the same frames, always on the pattern sequence.
    {Lcd::BicPatternRed, Lcd::PatternRed, Plain, T::Pattern, 0, Addressed, End, nullptr,
     "test pattern red"},
    {Lcd::BicPatternGreen, Lcd::PatternGreen, Plain, T::Pattern, 0, Addressed, End, nullptr,
     "test pattern green"},
    {Lcd::BicPatternBlue, Lcd::PatternBlue, Plain, T::Pattern, 0, Addressed, End, nullptr,
     "test pattern blue"},
    {Lcd::BicPatternWhite, Lcd::PatternWhite, Plain, T::Pattern, 0, Addressed, End, nullptr,
     "test pattern white"},
    {Lcd::BicPatternScreen, Lcd::PatternScreen, Plain, T::Pattern, 0, Addressed, End, nullptr,
     "test pattern screen"},
    // Each entry of the list carries its own code.
    {Lcd::FrameList, Lcd::FrameList, List, T::FrameListSeq, 0, Addressed, End, nullptr, nullptr},
};

constexpr bool InCodeOrder() {
    for (std::size_t i = 1; i < std::size(Rows); ++i) {
        // Equal codes fail too. Without that check a repeated code would compile, and the later
        // row would silently take the place of the earlier one in RowIndex.
        if (Rows[i - 1].code >= Rows[i].code) {
            return false;
        }
    }
    return true;
}
static_assert(InCodeOrder(), "one row per code, in code order");

// Index by code, so that a command finds its row without a search.
constexpr std::array<int8_t, 256> RowIndex = [] {
    std::array<int8_t, 256> index{};
    // -1 marks a code without a row; 0 cannot, because it is the position of the first row.
    index.fill(-1);
    for (std::size_t i = 0; i < std::size(Rows); ++i) {
        // An int8_t position holds up to 127, so the table can grow to 128 rows before this type
        // has to widen.
        index[Rows[i].code] = int8_t(i);
    }
    return index;
}();

} // namespace

std::span<const DisplayCommand> DisplayCommandTable() {
    return Rows;
}

const DisplayCommand* FindDisplayCommand(uint8_t code) {
    // The index has 256 entries, one for each value of a uint8_t, so no range check is needed.
    const int i = RowIndex[code];
    return i < 0 ? nullptr : &Rows[i];
}

int SequenceOf(const DisplayCommand& command, const SessionState& s) {
    // Both conditions must hold for the switch. With BicMode 1 a test pattern moves from Stepped
    // to Pattern and the BIC command from Stepped to Single, while a row with 0 in that column
    // keeps its usual timer.
    return s.BicMode == 1 && command.bicModeSequence != 0 ? command.bicModeSequence
                                                          : command.sequence;
}

uint8_t InputCommandFor(int input) {
    for (const InputCommandRow& row : InputCommandTable) {
        if (row.input == input) {
            return row.wireCode;
        }
    }
    // An input that matches no row ends up here, so the caller always gets a sendable code and
    // cannot tell an unknown input from DVI2.
    return CmdInputDvi2;
}

const char* WireCommandName(uint8_t wireCode) {
    for (const DisplayCommand& row : Rows) {
        // The first named row wins. Rows that share a wire code through the same constant also
        // share their name, so which of them is met first makes no difference. Nameless rows are
        // passed over, which lets an input code go on to the input table below.
        if (row.wireCode == wireCode && row.name != nullptr) {
            return row.name;
        }
    }
    for (const InputCommandRow& row : InputCommandTable) {
        if (row.wireCode == wireCode) {
            return row.name;
        }
    }
    return nullptr;
}

DisplayFrame BuildDisplayFrame(const DisplayCommand& command, const SessionState& s, bool broadcast,
                               int input) {
    DisplayFrame frame;
    auto& tx = frame.bytes;
    tx[0] = Stx;
    tx[1] = command.wireCode;
    // The addressed shapes keep this unit address; the broadcast branches put 0 over it, and the
    // BIC copy replaces it with the address in BicFrame.
    tx[3] = s.CurrentPDPID;
    // Only Byte and Word use the value. A row without a function yields 0 here.
    const uint16_t value = command.value ? command.value(s) : 0;

    switch (command.shape) {
    case Plain:
        // Broadcast drops the 0x01 that follows the address, so the frame is one byte shorter and
        // LEN goes from 2 to 1.
        if (broadcast) {
            tx[2] = 0x01;
            tx[3] = 0x00;
            tx[4] = Etx;
            frame.length = 5;
        } else {
            tx[2] = 0x02;
            tx[4] = 0x01;
            tx[5] = Etx;
            frame.length = 6;
        }
        break;
    case Byte:
        // The value moves up to byte 4 here, since the 0x01 is left out. In either form only its
        // low byte travels: 300 would go out as 44.
        if (broadcast) {
            tx[2] = 0x02;
            tx[3] = 0x00;
            tx[4] = uint8_t(value);
            tx[5] = Etx;
            frame.length = 6;
        } else {
            tx[2] = 0x03;
            tx[4] = 0x01;
            tx[5] = uint8_t(value);
            tx[6] = Etx;
            frame.length = 7;
        }
        break;
    // The high byte goes first: 300 is 0x012C and travels as 01 2C. The broadcast argument has no
    // effect on this shape.
    case Word:
        tx[2] = 0x04;
        tx[4] = 0x01;
        tx[5] = uint8_t(value >> 8);
        tx[6] = uint8_t(value & 0xFF);
        tx[7] = Etx;
        frame.length = 8;
        break;
    case Layout:
        // LEN and ETX are left at zero, so these bytes are no frame to send by themselves.
        frame.length = 8;
        break;
    case Input:
        // Replaces the row's own code set above; this is the only shape that reads input. With
        // input 2 and unit 5 the frame is 02 E2 04 05 01 11 01 03.
        tx[1] = InputCommandFor(input);
        tx[2] = 0x04;
        tx[4] = 0x01;
        tx[5] = 0x11;
        tx[6] = 0x01;
        tx[7] = Etx;
        frame.length = 8;
        break;
    case Bic: {
        // The BIC dialog prepares the whole frame; its LEN was checked
        // against MaxBicLen before the command started.
        const uint8_t len = std::min<uint8_t>(s.BicFrame[2], MaxBicLen);
        // The copy overwrites the start, code and address set above, so all three come from the
        // dialog's frame. The fixed 0x01 and ETX have to be written after it, or the copy would
        // replace them.
        std::copy(s.BicFrame.begin(), s.BicFrame.end(), tx.begin());
        tx[4] = 0x01;
        // With LEN 5 ETX lands at byte 8 and the length is 9. At MaxBicLen ETX takes the last byte
        // of the frame, which is why len is clamped first.
        tx[3 + len] = Etx;
        frame.length = uint8_t(len + 4);
        break;
    }
    case IpSerial:
        tx[2] = 0x0A;
        tx[4] = 0x01;
        // The eight digits fill bytes 5 to 12, right up to the ETX at 13.
        std::copy(s.IpSerial.begin(), s.IpSerial.end(), tx.begin() + 5);
        tx[13] = Etx;
        frame.length = 14;
        break;
    case UserData: {
        tx[2] = 0x1C;
        tx[4] = 0x01;
        // k runs on from one value to the next, and the values carry no tags, so a byte's place
        // alone says what it is. The first nine fill bytes 5 to 13, the six RGB words 14 to 25 and
        // the last five 26 to 30. Moving, adding or dropping a call shifts everything behind it.
        std::size_t k = 5;
        auto one = [&](uint16_t v) { tx[k++] = uint8_t(v & 0xFF); };
        auto two = [&](uint16_t v) {
            tx[k++] = uint8_t(v >> 8);
            tx[k++] = uint8_t(v & 0xFF);
        };
        one(s.UserBrightness);
        one(s.UserContrast);
        one(s.UserSharpness);
        one(s.WbGainR);
        one(s.WbGainG);
        one(s.WbGainB);
        one(s.WbOffsetR);
        one(s.WbOffsetG);
        one(s.WbOffsetB);
        two(s.RgbGainR);
        two(s.RgbGainG);
        two(s.RgbGainB);
        two(s.RgbOffsetR);
        two(s.RgbOffsetG);
        two(s.RgbOffsetB);
        one(s.VideoBrightness);
        one(s.VideoContrast);
        one(s.VideoColor);
        one(s.UserDimming);
        one(s.LcdGamma);
        // This place is fixed and does not follow k: 5 + 26 value bytes = 31. A change in the
        // number of values has to change this index, the length and the LEN 0x1C together.
        tx[31] = Etx;
        frame.length = 32;
        break;
    }
    case List:
        // As with Layout, only the length is of use here; the entries of the list are prepared
        // elsewhere.
        frame.length = 13;
        break;
    }
    return frame;
}

} // namespace novu
