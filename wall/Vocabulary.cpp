/*
 * Holds the words for inputs and picture settings and converts between them and their values.
 * Lookups walk the tables, so a new input needs only a new row and a matching array size.
 */
#include "wall/Vocabulary.h"

#include <cctype>

namespace novu::wall {

const std::array<InputName, 3> InputNames{{
    {Input::Dvi, "dvi"},
    {Input::Pc, "pc"},
    {Input::Video, "video"},
}};

// clang-format off
const std::array<SettingName, 20> PictureSettingNames{{
    {"brightness", "brightness"},   {"contrast", "contrast"},       {"sharpness", "sharpness"},
    {"wb-gain-r", "wbGainR"},       {"wb-gain-g", "wbGainG"},       {"wb-gain-b", "wbGainB"},
    {"wb-offset-r", "wbOffsetR"},   {"wb-offset-g", "wbOffsetG"},   {"wb-offset-b", "wbOffsetB"},
    {"rgb-gain-r", "rgbGainR"},     {"rgb-gain-g", "rgbGainG"},     {"rgb-gain-b", "rgbGainB"},
    {"rgb-offset-r", "rgbOffsetR"}, {"rgb-offset-g", "rgbOffsetG"}, {"rgb-offset-b", "rgbOffsetB"},
    {"video-brightness", "videoBrightness"}, {"video-contrast", "videoContrast"},
    {"video-color", "videoColor"},  {"dimming", "dimming"},         {"gamma", "gamma"},
}};

// Each row pairs a hyphenated and a camel-case spelling, which NormalisedName makes equal.
const std::array<SettingName, 4> TrackingSettingNames{{
    {"frequency", "frequency"}, {"phase", "phase"},
    {"line-start", "lineStart"}, {"pixel-start", "pixelStart"},
}};
// clang-format on

const char* InputWord(Input input) {
    for (const InputName& n : InputNames) {
        if (n.input == input) {
            return n.word;
        }
    }
    // An input missing from the table gets the first row's word, "dvi", so the result is never
    // null.
    return InputNames[0].word;
}

std::optional<Input> InputFromWord(std::string_view word) {
    const auto i = FindName(word, InputNames);
    if (!i) {
        return std::nullopt;
    }
    return InputNames[*i].input;
}

std::string InputChoices(std::string_view quote, std::string_view between, std::string_view last) {
    std::string out;
    for (std::size_t i = 0; i < InputNames.size(); ++i) {
        if (i != 0) {
            // The last separator goes before the final word only: a single quote, ", " and " or "
            // give 'dvi', 'pc' or 'video'.
            out += i + 1 == InputNames.size() ? last : between;
        }
        out += quote;
        out += InputNames[i].word;
        out += quote;
    }
    return out;
}

// "WB_Gain-R" and "wbGainR" both become "wbgainr".
std::string NormalisedName(std::string_view name) {
    std::string out;
    for (const char c : name) {
        if (c == '-' || c == '_') {
            continue;
        }
        // The cast matters because tolower is undefined for negative char values other than EOF.
        out += char(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

} // namespace novu::wall
