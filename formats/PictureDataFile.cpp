/*
 * Converts the picture values between row order, used in memory, and the sequence of strings in a
 * data file. Writer and reader both take their order from RowsInFileOrder, so they cannot disagree
 * about it. The numeric writer makes decimal texts and passes them to the text writer; the reader
 * parses each string and limits it through CarriedPictureValue.
 */
#include "formats/PictureDataFile.h"

#include <algorithm>

#include "formats/ArchiveString.h"

namespace novu {

namespace {

// Row index (into PictureRows) of each place in the file.
std::array<std::size_t, PictureRowCount> RowsInFileOrder() {
    std::array<std::size_t, PictureRowCount> rows{};
    for (std::size_t k = 0; k < PictureRows.size(); ++k) {
        // fileOrder counts from 1, so a row with fileOrder 3 lands in rows[2]. The values must be
        // distinct and within 1..PictureRowCount: a duplicate would leave some place at its
        // initial 0, naming row 0.
        rows[static_cast<std::size_t>(PictureRows[k].fileOrder - 1)] = k;
    }
    return rows;
}

std::string RowName(const PictureRow& row) {
    // The label has its leading blank; the column tells the two " Gain R" apart.
    return std::string(row.label + 1) + " (" + PictureColumnCaption(row.column) + ")";
}

std::string Shown(std::u16string_view text) {
    // The text comes from the file and may be long; 15 characters show as the first 12 and "...".
    constexpr std::size_t MaxShown = 12;
    std::string ascii = ToAscii(text.substr(0, MaxShown));
    if (text.size() > MaxShown) {
        ascii += "...";
    }
    return ascii;
}

} // namespace

std::vector<uint8_t>
WritePictureDataFile(const std::array<std::u16string, PictureRowCount>& texts) {
    std::vector<uint8_t> out;
    for (std::size_t row : RowsInFileOrder()) {
        AppendArchiveString(out, texts[row]);
    }
    return out;
}

std::vector<uint8_t> WritePictureDataFile(const std::array<uint16_t, PictureRowCount>& values) {
    std::array<std::u16string, PictureRowCount> texts;
    for (std::size_t k = 0; k < texts.size(); ++k) {
        texts[k] = ToUtf16Ascii(std::to_string(values[k]));
    }
    return WritePictureDataFile(texts);
}

uint16_t CarriedPictureValue(const PictureRow& row, int value) {
    const int most = row.wide ? 0xFFFF : 0xFF;
    // Clamping comes before the cast, which alone would turn 70000 into 4464. 300 becomes 255 in a
    // byte row and stays 300 in a wide one.
    return static_cast<uint16_t>(std::clamp(value, 0, most));
}

PictureFileRead ReadPictureDataFile(std::span<const uint8_t> bytes) {
    PictureFileRead read;
    if (bytes.size() > MaxPictureFileSize) {
        read.error = "The file is " + std::to_string(bytes.size()) +
                     " bytes long, far more than a picture data file holds.";
        return read;
    }
    // Filled aside and handed out only whole: a refused file leaves nothing behind.
    PictureFileRead whole;
    ArchiveReader reader(bytes.data(), bytes.size());
    const auto rows = RowsInFileOrder();
    for (std::size_t place = 0; place < rows.size(); ++place) {
        const std::size_t row = rows[place];
        const std::string which = "Value " + std::to_string(place + 1) + " of 20";
        std::optional<std::u16string> text = reader.Next();
        if (!text) {
            // place counts the strings already read, so a file ending cleanly after seven reports
            // 7; bytes left over mean a string that is incomplete.
            if (reader.AtEnd()) {
                read.error = "The file ends after " + std::to_string(place) + " of its 20 values.";
            } else {
                read.error = which + " is cut short: its length reaches past the end of the file.";
            }
            return read;
        }
        const std::optional<int> value = ParseDecimal(*text);
        if (!value) {
            read.error = which + ", " + RowName(PictureRows[row]) + " is \"" + Shown(*text) +
                         "\", which is not a number.";
            return read;
        }
        whole.values[row] = CarriedPictureValue(PictureRows[row], *value);
        // The text stays as stored even where the value was cut: "300" in a byte row keeps its
        // text beside the value 255. The move comes last because parsing and the error message
        // still need the text.
        whole.texts[row] = std::move(*text);
    }
    whole.ok = true;
    return whole;
}

} // namespace novu
