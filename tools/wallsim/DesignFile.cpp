/*
 * Turns the text of a configuration file into start values for single wall units.
 * ReadDesignPresets walks the text once, line by line, remembering the current section and line
 * number. Keys it doesn't know are passed over silently; only a bad value under a known key stops
 * the reading and sets Error.
 */
#include "tools/wallsim/DesignFile.h"

#include <cctype>
#include <sstream>

namespace novu::wallsim {
namespace {

std::string Trim(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])) != 0) {
        ++begin;
    }
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])) != 0) {
        --end;
    }
    return text.substr(begin, end - begin);
}

bool IsDigits(const std::string& text) {
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
            return false;
        }
    }
    return true;
}

} // namespace

DesignPresets ReadDesignPresets(const std::string& text) {
    DesignPresets presets;
    std::istringstream lines(text);
    std::string line;
    std::string section;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        const std::string item = Trim(line);
        if (item.empty() || item[0] == ';' || item[0] == '#') {
            continue;
        }
        if (item.front() == '[') {
            const std::size_t close = item.find(']');
            // A header without its closing bracket clears the section, so the keys below it are
            // skipped until the next header.
            section = close == std::string::npos ? std::string() : item.substr(1, close - 1);
            continue;
        }
        if (section != "SELO") {
            continue;
        }
        const std::size_t equals = item.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        const std::string key = Trim(item.substr(0, equals));
        const std::string value = Trim(item.substr(equals + 1));
        // Three digits and a two-letter field: "007EL" sets State of unit 7.
        if (key.size() != 5 || !IsDigits(key.substr(0, 3))) {
            continue;
        }
        const std::string field = key.substr(3);
        if (field != "EL" && field != "ER" && field != "EP") {
            continue;
        }
        // Digits and length are tested before std::stoi, so it can't throw. "255" passes; "256"
        // and "0255" don't.
        if (!IsDigits(value) || value.size() > 3 || std::stoi(value) > 255) {
            // Units read from earlier lines stay in the result beside the error.
            presets.Error = "line " + std::to_string(number) + ": " + key + " is not 0..255";
            return presets;
        }
        const int id = std::stoi(key.substr(0, 3));
        const auto byte = static_cast<uint8_t>(std::stoi(value));
        // Creates the unit on its first key; a repeated key overwrites the earlier value.
        UnitPreset& unit = presets.Units[id];
        (field == "EL" ? unit.State : field == "ER" ? unit.Layout : unit.Position) = byte;
    }
    return presets;
}

} // namespace novu::wallsim
