// Fuzzes the INI text code: the input is a file's text. What it reads as,
// written into an empty file, reads back the same; our keys put into the
// text itself read back with every other value unchanged, in their own
// section, and putting them in again changes nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/IniText.h"

using namespace novu;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const IniValues values = ParseIni(text);

    std::vector<IniEntry> all;
    for (const auto& [name, value] : values) {
        all.push_back(IniEntry{name.first, name.second, value});
    }
    if (ParseIni(IniWithEntries("", all)) != values) {
        __builtin_trap();
    }

    // Our keys, with values cut from the input (quotes, breaks and all), and
    // every other key of the file given a new value.
    const std::string_view tail = text.substr(size / 2);
    std::vector<IniEntry> ours{{"Config", "Xnum", std::string(tail.substr(0, 7))},
                               {"Config", "IPaddress", std::string(tail)},
                               {"SELO", "ES", "221"}};
    for (std::size_t i = 0; i < all.size(); i += 2) {
        ours.push_back(IniEntry{all[i].section, all[i].key, all[i].value + "\"\n;"});
    }
    IniValues expected = values;
    for (const IniEntry& e : ours) {
        expected[{e.section, e.key}] = e.value;
    }
    const std::string edited = IniWithEntries(text, ours);
    if (ParseIni(edited) != expected) {
        __builtin_trap();
    }
    if (IniWithEntries(edited, ours) != edited) {
        __builtin_trap();
    }
    return 0;
}
