#include "formats/SlideData.h"

#include <algorithm>

#include "formats/ArchiveString.h"

namespace novu {

namespace {

// A number as the files hold it: its leading decimal digits, so that text
// that is not a number reads as 0, as it always has. A leading '-' makes it
// negative (no field takes one); more digits than a 32-bit number holds are
// no number at all.
std::optional<long long> LeadingNumber(std::u16string_view text) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == u'-';
    if (negative) {
        ++i;
    }
    long long value = 0;
    int digits = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i] - u'0');
        if (++digits > 10) {
            return std::nullopt;
        }
    }
    return negative ? -value : value;
}

class Numbers {
  public:
    Numbers(const uint8_t* data, std::size_t size) : m_reader(data, size) {}

    // The next number if it lies in lo..hi; nullopt for a missing string or
    // a number outside the range.
    std::optional<int> Next(long long lo, long long hi) {
        auto text = m_reader.Next();
        if (!text) {
            return std::nullopt;
        }
        auto value = LeadingNumber(*text);
        if (!value || *value < lo || *value > hi) {
            return std::nullopt;
        }
        return int(*value);
    }

  private:
    ArchiveReader m_reader;
};

int ColumnOf(const SessionState& s, int id) {
    return (id - 1) % s.Xnum;
}

} // namespace

std::vector<uint8_t> WriteSlideData(const SessionState& s, const SlideStore& store, int count) {
    count = std::clamp(count, 0, SlideStoreSize);
    const int units = std::clamp(s.UnitCount(), 0, DisplayCount);
    std::vector<uint8_t> out;
    AppendArchiveNumber(out, count);
    AppendArchiveNumber(out, s.Xnum);
    AppendArchiveNumber(out, s.Ynum);
    for (int k = 0; k < count; ++k) {
        const SlideRecord& slide = store.At(k);
        AppendArchiveNumber(out, slide.duration);
        AppendArchiveNumber(out, slide.groupCount);
        for (int id = 1; id <= units; ++id) {
            const DisplayRecord& d = slide.units[std::size_t(id)];
            AppendArchiveNumber(out, d.State);
            AppendArchiveNumber(out, d.LayoutFrame[1]);
            AppendArchiveNumber(out, d.LayoutFrame[5]);
            AppendArchiveNumber(out, d.LayoutFrame[6]);
        }
        const int groups = std::clamp(int(slide.groupCount) - 1, 0, GroupTableSize - 1);
        for (int g = 1; g <= groups; ++g) {
            const GroupIdRecord& ids = slide.groupIds[std::size_t(g)];
            AppendArchiveNumber(out, ids.first);
            AppendArchiveNumber(out, ids.last);
            AppendArchiveNumber(out, ids.state);
        }
    }
    return out;
}

std::optional<std::vector<SlideRecord>> ReadSlideData(const uint8_t* data, std::size_t size,
                                                      const SessionState& s) {
    if (size > MaxSlideFileBytes) {
        return std::nullopt;
    }
    Numbers in(data, size);
    const auto count = in.Next(0, SlideStoreSize);
    const auto columns = in.Next(0, 0xFFFF);
    const auto rows = in.Next(0, 0xFFFF);
    if (!count || !columns || !rows || *columns != s.Xnum || *rows != s.Ynum) {
        return std::nullopt;
    }
    const int units = s.UnitCount();
    if (units < 1 || units > MaxUnits) {
        return std::nullopt;
    }

    std::vector<SlideRecord> slides;
    for (int k = 0; k < *count; ++k) {
        // A slide is read only as far as the bytes go: the record is made
        // for a slide whose first number is there.
        const auto duration = in.Next(s.MinSlideDelay, MaxSlideDuration);
        const auto groupCount = in.Next(1, GroupTableSize);
        if (!duration || !groupCount) {
            return std::nullopt;
        }
        SlideRecord& slide = slides.emplace_back();
        slide.duration = uint16_t(*duration);
        slide.groupCount = uint8_t(*groupCount);
        slide.label = SlideLabel(s.Xnum, s.Ynum, *duration);
        for (int id = 1; id <= units; ++id) {
            const auto state = in.Next(0, 0xFF);
            const auto command = in.Next(0, 0xFF);
            const auto sizeByte = in.Next(0, 0xFF);
            const auto position = in.Next(0, 0xFF);
            if (!state || !command || !sizeByte || !position) {
                return std::nullopt;
            }
            if (*command != CmdInputDvi1 && *command != CmdInputDvi2 && *command != CmdInputVideo) {
                return std::nullopt;
            }
            // The unit's group: 1..Xnum columns, 1..Ynum rows, and its place in it.
            const int groupColumns = *sizeByte >> 4;
            const int groupRows = *sizeByte & 0x0F;
            if (groupColumns < 1 || groupColumns > s.Xnum || groupRows < 1 || groupRows > s.Ynum ||
                *position < 1 || *position > groupColumns * groupRows) {
                return std::nullopt;
            }
            DisplayRecord& d = slide.units[std::size_t(id)];
            const DisplayRecord& cell = s.Displays[std::size_t(id)];
            d.CellLeft = cell.CellLeft;
            d.CellTop = cell.CellTop;
            d.CellRight = cell.CellRight;
            d.CellBottom = cell.CellBottom;
            d.State = uint8_t(*state);
            d.LayoutFrame = {Stx,
                             uint8_t(*command),
                             0x04,
                             uint8_t(id),
                             0x00,
                             uint8_t(*sizeByte),
                             uint8_t(*position),
                             Etx};
        }
        for (int g = 1; g < *groupCount; ++g) {
            const auto first = in.Next(1, units);
            const auto last = in.Next(1, units);
            const auto state = in.Next(0, 0xFF);
            // A group is a rectangle of units: its first unit is its top-left
            // corner, so neither after its last in ID order nor right of it.
            if (!first || !last || !state || *first > *last ||
                ColumnOf(s, *first) > ColumnOf(s, *last)) {
                return std::nullopt;
            }
            const DisplayRecord& a = s.Displays[std::size_t(*first)];
            const DisplayRecord& b = s.Displays[std::size_t(*last)];
            slide.groupRects[std::size_t(g)] =
                GroupRect{a.CellLeft, a.CellTop, b.CellRight, b.CellBottom, uint8_t(*state)};
            slide.groupIds[std::size_t(g)] =
                GroupIdRecord{uint8_t(*first), uint8_t(*last), uint8_t(*state)};
        }
    }
    // Whatever follows the last number is not read: the file says how many
    // numbers it holds, and consoles have always stopped there.
    return slides;
}

std::vector<uint8_t> SaveSlideShow(const SlideShow& show) {
    return WriteSlideData(show.State(), show.Store(), SlidesInUse(show.State()));
}

bool LoadSlideShow(SlideShow& show, const uint8_t* data, std::size_t size) {
    return show.Replace(ReadSlideData(data, size, show.State()));
}

} // namespace novu
