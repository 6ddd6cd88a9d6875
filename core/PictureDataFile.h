// Picture data files (".pdt"): the twenty picture values as twenty strings
// in file order, each the decimal text of the value, in the console's data
// file string form (core/ArchiveString.h). No header, nothing after the
// twentieth string.
//
// Reading trusts nothing: a file with fewer than twenty strings, a length
// that reaches past the end of the file, a text that is not a number or a
// value outside its row's range is refused as a whole with a message that
// says which string and why, so that nothing of it is ever sent.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/PictureRows.h"

namespace novu {

// What the file dialogs offer.
constexpr const char* PictureFileFilter = "PictureControlData Files(*.pdt)";
constexpr const char* PictureFileSuffix = "pdt";
// No picture data file comes near this; a larger one is not read at all.
constexpr std::size_t MaxPictureFileSize = 64 * 1024;

// The twenty texts in row order (PictureRows), written in file order.
std::vector<uint8_t> WritePictureDataFile(const std::array<std::u16string, PictureRowCount>& texts);
// The decimal texts of values given in row order.
std::vector<uint8_t> WritePictureDataFile(const std::array<uint16_t, PictureRowCount>& values);

struct PictureFileRead {
    bool ok = false;
    std::string error; // when !ok: what is wrong, for the operator
    // When ok: the texts as stored and their values, in row order.
    std::array<std::u16string, PictureRowCount> texts{};
    std::array<uint16_t, PictureRowCount> values{};
};

PictureFileRead ReadPictureDataFile(std::span<const uint8_t> bytes);

// "" when text is a number inside row's range, else why not (the same
// wording the reader uses).
std::string CheckPictureText(const PictureRow& row, std::u16string_view text);

} // namespace novu
