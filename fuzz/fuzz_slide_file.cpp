// Fuzzes reading a slide data file, on the wall size the file names itself:
// whatever the bytes, the reader must stay inside them, and the slides of a
// file it takes must be slides this wall can show and come back the same when
// written out and read again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/GridLayout.h"
#include "engine/ValueRow.h"
#include "formats/ArchiveString.h"
#include "formats/SlideData.h"

namespace {

using namespace novu;

bool Valid(const SlideRecord& slide, const SessionState& s) {
    if (slide.duration < s.MinSlideDelay || slide.duration > MaxSlideDuration ||
        slide.groupCount < 1) {
        return false;
    }
    for (int id = 1; id <= s.UnitCount(); ++id) {
        const auto& frame = slide.units[std::size_t(id)].LayoutFrame;
        const int columns = frame[5] >> 4;
        const int rows = frame[5] & 0x0F;
        if (frame[0] != Stx || frame[3] != id || frame[7] != Etx ||
            (frame[1] != CmdInputDvi1 && frame[1] != CmdInputDvi2 && frame[1] != CmdInputVideo) ||
            columns < 1 || columns > s.Xnum || rows < 1 || rows > s.Ynum || frame[6] < 1 ||
            frame[6] > columns * rows) {
            return false;
        }
    }
    for (int g = 1; g < slide.groupCount; ++g) {
        const GroupIdRecord& ids = slide.groupIds[std::size_t(g)];
        if (ids.first < 1 || ids.last > s.UnitCount() || ids.first > ids.last) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    SessionState s;
    s.GridRect = Rect{0, 0, 441, 311};
    ArchiveReader header(data, size);
    header.Next(); // the slide count
    const auto columns = header.Next();
    const auto rows = header.Next();
    const int x = columns ? ParseDecimal(*columns).value_or(1) : 1;
    const int y = rows ? ParseDecimal(*rows).value_or(1) : 1;
    if (!LayoutGrid(s, x, y, InputDvi1)) {
        LayoutGrid(s, 1, 1, InputDvi1);
    }

    const auto slides = ReadSlideData(data, size, s);
    if (!slides) {
        return 0;
    }
    if (slides->size() > std::size_t(SlideStoreSize)) {
        __builtin_trap();
    }
    SlideStore store;
    for (std::size_t k = 0; k < slides->size(); ++k) {
        if (!Valid((*slides)[k], s)) {
            __builtin_trap();
        }
        store.At(int(k)) = (*slides)[k];
    }
    const std::vector<uint8_t> written = WriteSlideData(s, store, int(slides->size()));
    const auto again = ReadSlideData(written.data(), written.size(), s);
    if (!again || again->size() != slides->size()) {
        __builtin_trap();
    }
    SlideStore second;
    for (std::size_t k = 0; k < again->size(); ++k) {
        second.At(int(k)) = (*again)[k];
    }
    if (WriteSlideData(s, second, int(again->size())) != written) {
        __builtin_trap();
    }
    return 0;
}
