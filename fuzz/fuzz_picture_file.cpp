// Fuzzes reading a picture data file: whatever the bytes, the reader must
// stay inside them, and a file it takes must hold only values inside their
// rows' ranges and come back the same when written out and read again.
#include <cstddef>
#include <cstdint>
#include <span>

#include "formats/PictureDataFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace novu;
    const PictureFileRead read = ReadPictureDataFile(std::span<const uint8_t>(data, size));
    if (!read.ok) {
        if (read.error.empty()) {
            __builtin_trap(); // a refusal always says why
        }
        return 0;
    }
    for (std::size_t k = 0; k < PictureRows.size(); ++k) {
        if (!PictureRows[k].range.Contains(read.values[k])) {
            __builtin_trap();
        }
    }
    const PictureFileRead again = ReadPictureDataFile(WritePictureDataFile(read.texts));
    if (!again.ok || again.values != read.values || again.texts != read.texts) {
        __builtin_trap();
    }
    return 0;
}
