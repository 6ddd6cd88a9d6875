// Picture data files (".pdt"): the twenty picture values as twenty strings
// in file order, each the decimal text of the value, in the console's data
// file string form (formats/ArchiveString.h). No header, nothing after the
// twentieth string.
//
// Reading trusts the file's structure only: a file with fewer than twenty
// strings, a length that reaches past the end of the file or a text that is
// not a number is refused as a whole with a message that says which string
// and why, so that nothing of it is ever sent. A number outside its row's
// range is taken: files have always been sent as they stand (a loaded 150
// goes out as user brightness 150), and a unit whose value lies outside the
// range (gamma 0) must be able to take its own saved state back. Only what
// the frame cannot carry is cut: a number becomes the nearest value its
// row's byte (or, for the two-byte rows, word) holds.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/PictureRows.h"

namespace novu {

// What the file dialogs offer.
constexpr const char* PictureFileFilter = "PictureControlData Files(*.pdt)";
constexpr const char* PictureFileSuffix = "pdt";
// No picture data file comes near this; a larger one is not read at all.
constexpr std::size_t MaxPictureFileSize = 64 * 1024;

// The twenty texts in row order (PictureRows), written in file order as they
// stand: the file holds what the edits showed.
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

// What a row's place in the frame carries: 0..255, or 0..65535 for the rows
// sent as two bytes.
uint16_t CarriedPictureValue(const PictureRow& row, int value);

} // namespace novu
