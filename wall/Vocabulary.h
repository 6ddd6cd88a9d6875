// The words every front end of the wall uses, in one place: the inputs a
// unit can show, the names of the picture, tracking and converter settings,
// and how a name is compared. A front end spells nothing of its own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace novu::wall {

// The three inputs of a unit. The values are the engine's input states
// (InputDvi1, InputDvi2, InputVideo), so a cast goes either way.
enum class Input : uint8_t { Dvi = 0, Pc = 1, Video = 2 };

struct InputName {
    Input input;
    const char* word; // "dvi", what scripts, the API and MQTT write
};
extern const std::array<InputName, 3> InputNames;

const char* InputWord(Input input);
// Compared as NormalisedName does ("PC" is "pc").
std::optional<Input> InputFromWord(std::string_view word);
// The input words for a refusal: "dvi, pc or video" by default; each word
// in quote, between the first ones between, before the last one last.
std::string InputChoices(std::string_view quote = "", std::string_view between = ", ",
                         std::string_view last = " or ");
inline uint8_t InputState(Input input) {
    return uint8_t(input);
}

// Lower case without '-' and '_': the form names are compared in, so that
// "wb-gain-r", "WB_Gain_R" and "wbGainR" name the same row.
std::string NormalisedName(std::string_view name);

// A setting's two spellings: the command word and the JSON key.
struct SettingName {
    const char* word; // "wb-gain-r"
    const char* json; // "wbGainR"
};
// The picture rows in the core's row order, the tracking rows likewise.
extern const std::array<SettingName, 20> PictureSettingNames;
extern const std::array<SettingName, 4> TrackingSettingNames;

// Index into names of word, compared as NormalisedName does.
template <typename List>
std::optional<std::size_t> FindName(std::string_view word, const List& names) {
    const std::string key = NormalisedName(word);
    std::size_t i = 0;
    for (const auto& n : names) {
        if (NormalisedName(n.word) == key) {
            return i;
        }
        ++i;
    }
    return std::nullopt;
}

// "brightness, contrast, ...": the words of names, for a refusal.
template <typename List> std::string NameChoices(const List& names) {
    std::string out;
    for (const auto& n : names) {
        out += (out.empty() ? "" : ", ") + std::string(n.word);
    }
    return out;
}

} // namespace novu::wall
