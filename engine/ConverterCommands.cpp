/*
 * Turns a converter code and the current session values into the bytes of one command frame. A
 * constexpr table ties each code to an optional function that reads the value byte out of
 * SessionState, and the lookup, the length query and the frame builder all work from those rows. A
 * setting has to be in the session before its frame is built, because the value is read at that
 * moment. Nothing here keeps state of its own or sends anything.
 */
#include "engine/ConverterCommands.h"

#include <algorithm>

namespace novu {

namespace {

// Value sources: tracking settings travel offset by 127, positions and
// picture values as they are (low byte), the output code as it is, and
// every list choice as its index plus one.
template <auto Field> constexpr uint8_t Tracking(const SessionState& s) {
    // The sum is cut to one byte: -50 becomes 77, 0 becomes 127 and 50 becomes 177. Settings from
    // -127 to 128 each keep a byte of their own; beyond that they wrap.
    return uint8_t(s.*Field + 127);
}
template <auto Field> constexpr uint8_t AsIs(const SessionState& s) {
    return uint8_t(s.*Field);
}
constexpr uint8_t IndexPlusOne(const SessionState& s) {
    // ConverterValue serves all of these list commands and also the output resolution row, which
    // sends it without the added one, so it must hold the choice meant for the command being
    // built. Index 0 goes out as 1.
    return uint8_t(s.ConverterValue + 1);
}

using S = SessionState;
// Rows that leave the last field out keep the default false of ConverterCommand::read.
constexpr bool Read = true;

constexpr ConverterCommand Rows[] = {
    {Dvi::Information, nullptr, "dmcInformation"},
    {Dvi::VersionView, nullptr, "dmcVersionView", Read},
    {Dvi::TrackingAuto, nullptr, "dmcTrackingAuto"},
    {Dvi::TrackingManualGet, nullptr, "dmcTrackingManualGet", Read},
    {Dvi::TrackingManualFrequency, Tracking<&S::ConverterTrackFrequency>,
     "dmcTrackingManualFrequency"},
    {Dvi::TrackingManualPhase, Tracking<&S::ConverterTrackPhase>, "dmcTrackingManualPhase"},
    {Dvi::TrackingManualLineStart, Tracking<&S::ConverterTrackLineStart>,
     "dmcTrackingManualLineStart"},
    {Dvi::TrackingManualPixelStart, Tracking<&S::ConverterTrackPixelStart>,
     "dmcTrackingManualPixelStart"},
    {Dvi::PictureMode, IndexPlusOne, "dmcPictureMode"},
    {Dvi::KeyLockMode, IndexPlusOne, "dmcKeyLockMode"},
    {Dvi::PipHPosition, AsIs<&S::PipHPosition>, "dmcPIPHPosition"},
    {Dvi::PipVPosition, AsIs<&S::PipVPosition>, "dmcPIPVPosition"},
    {Dvi::PipDataGet, nullptr, "dmcPIPDataGet", Read},
    {Dvi::PatternGet, nullptr, "dmcPatternGet", Read},
    {Dvi::FreeRunMode, nullptr, "dmcFreeRunMode"},
    {Dvi::LockMode, nullptr, "dmcLockMode"},
    {Dvi::OsdMenuUp, nullptr, "dmcOSDMenuUp"},
    {Dvi::OsdMenuDown, nullptr, "dmcOSDMenuDown"},
    {Dvi::OsdMenuLeft, nullptr, "dmcOSDMenuLeft"},
    {Dvi::OsdMenuRight, nullptr, "dmcOSDMenuRight"},
    {Dvi::OsdMenuSet, nullptr, "dmcOSDMenuSet"},
    {Dvi::AutoCalibration, nullptr, "dmcAutoCalibration"},
    {Dvi::CurrentStateGet, nullptr, "dmcCurrentStateGet", Read},
    {Dvi::TotalDataGet, nullptr, "dmcTotalDataGet", Read},
    {Dvi::Brightness, AsIs<&S::ConverterBrightness>, "dmcBrightness"},
    {Dvi::Contrast, AsIs<&S::ConverterContrast>, "dmcContrast"},
    {Dvi::Sharpness, AsIs<&S::ConverterSharpness>, "dmcSharpness"},
    {Dvi::Color, AsIs<&S::ConverterColor>, "dmcColor"},
    {Dvi::Tint, AsIs<&S::ConverterTint>, "dmcTint"},
    {Dvi::ColorTempMode, IndexPlusOne, "dmcColorTempMode"},
    {Dvi::AspectRatio, IndexPlusOne, "dmcAspectRatio"},
    {Dvi::TestPatternMode, IndexPlusOne, "dmcTestPatternMode"},
    {Dvi::FirmwareDefault, nullptr, "dmcFirmwareDefault"},
    {Dvi::PipMode, IndexPlusOne, "dmcPIPMode"},
    {Dvi::PipSwapMode, IndexPlusOne, "dmcPIPSwapMode"},
    {Dvi::PipPosition, IndexPlusOne, "dmcPIPPosition"},
    {Dvi::PipInputSelect, IndexPlusOne, "dmcPIPInputSelect"},
    {Dvi::OutputResolutionSelect, AsIs<&S::ConverterValue>, "mcDCOutputResolutionSelect"},
    {Dvi::InputSelectDvi, nullptr, "mcDCInputSelectDVI"},
    {Dvi::InputSelectHdmi, nullptr, "mcDCInputSelectHDMI"},
    {Dvi::InputSelectHdsdi, nullptr, "mcDCInputSelectHDSDI"},
    {Dvi::InputSelectPc, nullptr, "mcDCInputSelectPC"},
    {Dvi::InputSelectDtv, nullptr, "mcDCInputSelectDTV"},
    {Dvi::InputSelectDvd, nullptr, "mcDCInputSelectDVD"},
    {Dvi::InputSelectSvideo, nullptr, "mcDCInputSelectSVIDEO"},
    {Dvi::InputSelectVideo, nullptr, "mcDCInputSelectVIDEO"},
};

constexpr bool InCodeOrder() {
    for (std::size_t i = 1; i < std::size(Rows); ++i) {
        // With >= a repeated code fails as well as a misplaced one. The binary search in
        // FindConverterCommand depends on this order.
        if (Rows[i - 1].code >= Rows[i].code) {
            return false;
        }
    }
    return true;
}
static_assert(InCodeOrder(), "one row per code, in code order");

} // namespace

std::span<const ConverterCommand> ConverterCommandTable() {
    return Rows;
}

const ConverterCommand* FindConverterCommand(uint8_t code) {
    const auto it =
        std::lower_bound(std::begin(Rows), std::end(Rows), code,
                         [](const ConverterCommand& row, uint8_t c) { return row.code < c; });
    // The search stops at the first row whose code is not smaller, so a code in a gap lands on its
    // next neighbour and one above the last row on the end. Both have to come back as nullptr.
    return it != std::end(Rows) && it->code == code ? &*it : nullptr;
}

int ConverterFrameLength(uint8_t code) {
    const ConverterCommand* row = FindConverterCommand(code);
    return row == nullptr ? 0 : row->value ? 7 : 6;
}

ConverterFrame BuildConverterFrame(const ConverterCommand& command, const SessionState& s) {
    ConverterFrame frame;
    auto& tx = frame.bytes;
    const bool withValue = command.value != nullptr;
    frame.length = withValue ? 7 : 6;
    tx[0] = Stx;
    tx[1] = command.code;
    // LEN counts the bytes between itself and ETX: 7 - 4 = 3 for ID, channel and value, 6 - 4 = 2
    // without the value.
    tx[2] = uint8_t(frame.length - 4);
    tx[3] = uint8_t(s.ConverterId + 100);
    tx[4] = s.ConverterChannel;
    if (withValue) {
        tx[5] = command.value(s);
        tx[6] = Etx;
    } else {
        tx[5] = Etx;
    }
    return frame;
}

} // namespace novu
