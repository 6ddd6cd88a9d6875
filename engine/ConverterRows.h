// The converter's input modes and the value rows of its setting pages: per
// row its label, the range a typed value must keep and the command that sends
// it. The converter window and the command-line tool both set values through
// them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "engine/ConverterCommands.h"
#include "engine/ValueRow.h"

namespace novu {

// The converter's input modes as its window lists them.
struct InputMode {
    std::string_view Text;
    uint8_t Code;    // ConverterValue and ConverterInput
    uint8_t Command; // the input select command
};
constexpr std::array<InputMode, 7> InputModes{{
    {"DVI", 1, 0xA4},
    {"HDMI", 2, 0xA5},
    {"HDSDI", 3, 0xA6},
    {"PC", 4, 0xA7},
    {"DTV", 5, 0xA8},
    {"S-VIDEO", 7, 0xAA},
    {"VIDEO", 8, 0xAB},
}};

struct ConverterRow {
    std::string_view Label;
    ValueRange Range;
    uint8_t Command;
    bool Quiet; // sets QuietCommand before it sends
};
constexpr std::array<ConverterRow, 2> ConverterPipRows{{
    {"Horizontal", {0, 100}, Dvi::PipHPosition, false},
    {"Vertical", {0, 100}, Dvi::PipVPosition, false},
}};
constexpr std::array<ConverterRow, 4> ConverterTrackingRows{{
    {"Frequency", {-50, 50}, Dvi::TrackingManualFrequency, true},
    {"Phase", {0, 63}, Dvi::TrackingManualPhase, true},
    {"Line Start", {-23, 10}, Dvi::TrackingManualLineStart, true},
    {"Pixel Start", {-50, 40}, Dvi::TrackingManualPixelStart, true},
}};
constexpr std::array<ConverterRow, 5> ConverterPictureRows{{
    {"Brightness", {0, 100}, Dvi::Brightness, true},
    {"Contrast", {0, 100}, Dvi::Contrast, true},
    {"Sharpness", {0, 28}, Dvi::Sharpness, true},
    {"Color", {0, 100}, Dvi::Color, true},
    {"Tint", {0, 90}, Dvi::Tint, true},
}};
// Rows of ConverterPictureRows that follow ColorTintEnabled.
constexpr int ConverterColorRow = 3;
constexpr int ConverterTintRow = 4;

} // namespace novu
