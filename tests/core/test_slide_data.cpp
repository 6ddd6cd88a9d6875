// Slide data files: the two files made by hand from the format load into the
// slides they describe, what the console writes is that format byte for byte,
// and a file that is short, long or not for this wall is refused whole.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "engine/GridLayout.h"
#include "formats/ArchiveString.h"
#include "formats/SlideData.h"

using namespace novu;

namespace {

using Bytes = std::vector<uint8_t>;

// Opened as binary so that no byte is translated on the way in. A file that can't be opened gives
// an empty result instead of an error, so a caller has to notice that itself.
Bytes ReadFixture(const char* name) {
    std::ifstream file(std::string(NOVU_FIXTURES_DIR) + "/ssd/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

// A session with a wall of x columns and y rows. GridRect has to be set before LayoutGrid, which
// derives the cells of the units from it; the slide tests later compare their rectangles with
// these cells.
SessionState Wall(int x, int y) {
    SessionState s;
    s.Connected = 1;
    s.GridRect = Rect{0, 0, 401, 201};
    LayoutGrid(s, x, y, InputDvi1);
    return s;
}

// Writes the numbers one after another as archive strings of their decimal digits, which is how a
// slide file stores them. The values are long long so that a test can also encode a number too
// large for a 32-bit int.
Bytes Encode(const std::vector<long long>& numbers) {
    Bytes out;
    for (long long n : numbers) {
        AppendArchiveNumber(out, n);
    }
    return out;
}

} // namespace

// Both fixtures have to give the same slides, so the expectations are written once and run for
// each; SCOPED_TRACE puts the file's name into a failure message.
TEST(SlideData, HandMadeFileLoadsItsTwoSlides) {
    for (const char* name : {"hand_2x1.ssd", "ansi_2x1.ssd"}) {
        SCOPED_TRACE(name);
        const SessionState s = Wall(2, 1);
        const Bytes file = ReadFixture(name);
        ASSERT_FALSE(file.empty());
        const auto slides = ReadSlideData(file.data(), file.size(), s);
        ASSERT_TRUE(slides.has_value());
        ASSERT_EQ(slides->size(), 2u);

        // Units are indexed by their ID, starting at 1. The frame of a unit is put together from
        // its numbers in the file: byte 1 is the input command, byte 3 the unit, byte 5 the group
        // size and byte 6 the position in the group.
        const SlideRecord& first = (*slides)[0];
        EXPECT_EQ(first.duration, 10);
        EXPECT_EQ(first.groupCount, 1);
        EXPECT_EQ(first.label, "  02 x 01     10");
        EXPECT_EQ(first.units[1].LayoutFrame,
                  (std::array<uint8_t, 8>{0x02, 0xDD, 0x04, 0x01, 0x00, 0x11, 0x01, 0x03}));
        EXPECT_EQ(first.units[2].State, 1);
        EXPECT_EQ(first.units[2].LayoutFrame,
                  (std::array<uint8_t, 8>{0x02, 0xDE, 0x04, 0x02, 0x00, 0x11, 0x01, 0x03}));

        const SlideRecord& second = (*slides)[1];
        // The two durations are the ends of the accepted range: 10 is the shortest, 3600 the
        // longest.
        EXPECT_EQ(second.duration, 3600);
        EXPECT_EQ(second.groupCount, 2);
        // Size 0x21 has the columns in its high digit and the rows in its low one: unit 2 is the
        // second position of a group two columns wide and one row high.
        EXPECT_EQ(second.units[2].LayoutFrame,
                  (std::array<uint8_t, 8>{0x02, 0xE2, 0x04, 0x02, 0x00, 0x21, 0x02, 0x03}));
        // Rectangles are not in the file: they come from the grid as it is.
        const auto cellOf = [](const DisplayRecord& d) {
            return std::array<int, 4>{d.CellLeft, d.CellTop, d.CellRight, d.CellBottom};
        };
        for (int id = 1; id <= 2; ++id) {
            EXPECT_EQ(cellOf(second.units[std::size_t(id)]), cellOf(s.Displays[std::size_t(id)]))
                << id;
        }
        ASSERT_NE(s.Displays[2].CellLeft, 0) << "a left edge that tells a read from a default";
        EXPECT_EQ(second.groupIds[1].first, 1);
        EXPECT_EQ(second.groupIds[1].last, 2);
        EXPECT_EQ(second.groupIds[1].state, 2);
        // The group's rectangle isn't stored either. Its left edge comes from the first unit and
        // its bottom edge from the last, so a swapped pair of IDs would show here.
        EXPECT_EQ(second.groupRects[1].left, s.Displays[1].CellLeft);
        EXPECT_EQ(second.groupRects[1].bottom, s.Displays[2].CellBottom);
    }
}

TEST(SlideData, WritesTheFormatByteForByte) {
    // Whatever another program wrote from the format, the console writes the
    // same bytes for the same slides.
    const SessionState s = Wall(2, 1);
    // Just this fixture is compared byte for byte; the other one is checked for reading alone.
    const Bytes hand = ReadFixture("hand_2x1.ssd");
    const auto slides = ReadSlideData(hand.data(), hand.size(), s);
    ASSERT_TRUE(slides.has_value());
    SlideStore store;
    // The slides pass through the reader first, so a field lost either in reading or in writing
    // makes the bytes differ. Store positions start at 0, and the 2 passed to WriteSlideData is
    // the number of slides to write.
    store.At(0) = (*slides)[0];
    store.At(1) = (*slides)[1];
    EXPECT_EQ(WriteSlideData(s, store, 2), hand);

    // The duration 10 of the first slide, as the format's own example.
    const Bytes ten{0xFF, 0xFE, 0xFF, 0x02, 0x31, 0x00, 0x30, 0x00};
    // Looks for the run anywhere in the file, which ties the fixture itself to the format. Without
    // it, the comparison above would show no more than that reader and writer agree with the
    // fixture.
    EXPECT_TRUE(std::search(hand.begin(), hand.end(), ten.begin(), ten.end()) != hand.end());
}

TEST(SlideData, AFileOfAnotherWallSizeIsRefused) {
    const Bytes hand = ReadFixture("hand_2x1.ssd");
    // The 1 x 2 wall has as many units as the 2 x 1 file, so comparing the number of units would
    // not be enough: columns and rows must both match.
    for (auto [x, y] : {std::pair{1, 2}, {3, 1}, {2, 2}}) {
        EXPECT_FALSE(ReadSlideData(hand.data(), hand.size(), Wall(x, y)).has_value()) << x << y;
    }
    // The same bytes load on the right wall, which shows that the refusals above come from the
    // wall size and not from a bad file.
    EXPECT_TRUE(ReadSlideData(hand.data(), hand.size(), Wall(2, 1)).has_value());
}

// Hostile files for a 2 x 2 wall, from one good slide with a 2 x 2 group:
// duration 10, group count 2, four units, one group 1..4.
namespace {

// The group count is one more than the number of groups that follow: 2 here, with a single group
// of three numbers (first unit, last unit, state). A unit takes four numbers: state, input
// command, size and position.
std::vector<long long> GoodNumbers() {
    return {1,  2,    2,       // one slide, 2 x 2
            10, 2,             // duration, group count
            0,  0xDD, 0x22, 1, // unit 1
            0,  0xDD, 0x22, 2, // unit 2
            0,  0xDD, 0x22, 3, // unit 3
            0,  0xDD, 0x22, 4, // unit 4
            1,  4,    0};      // group 1
}

// Index of the numbers above.
constexpr int Count = 0, Columns = 1, Duration = 3, GroupCount = 4;
// Unit n starts at index 5 + 4 * (n - 1) and has its position 3 further on, so unit 4 has it at 5
// + 12 + 3 = 20. These indexes must move together with the list in GoodNumbers, or the cases below
// would change another number than their names say.
constexpr int Unit1State = 5, Unit1Command = 6, Unit1Size = 7, Unit1Position = 8;
constexpr int Unit4Position = 20, GroupFirst = 21, GroupLast = 22;

// Also used by the TrailingBytes suite, where the bytes are expected to load.
struct HostileCase {
    const char* name;
    Bytes bytes;
};

void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

// The change is made before encoding, so the string lengths stay right and the one value is all
// that is wrong with the file.
Bytes With(int index, long long value) {
    auto numbers = GoodNumbers();
    numbers[std::size_t(index)] = value;
    return Encode(numbers);
}

// Sets both ends in one step, for cases where each ID is on the wall and the pair alone is wrong.
Bytes Group(int first, int last) {
    auto numbers = GoodNumbers();
    numbers[GroupFirst] = first;
    numbers[GroupLast] = last;
    return Encode(numbers);
}

// Numbers are stored as strings, so the file keeps its structure when one of them is replaced by
// other text; what is tested is how that text is turned into a number.
Bytes WithText(int index, std::u16string text) {
    Bytes out;
    const auto numbers = GoodNumbers();
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (int(i) == index) {
            AppendArchiveString(out, text);
        } else {
            AppendArchiveNumber(out, numbers[i]);
        }
    }
    return out;
}

// The last number, a single digit, takes six bytes: three of marker, one of length and two for the
// character. Cut(1) therefore leaves half a character, and Cut(6) removes exactly that number. The
// drop must not exceed the file's size, as the unsigned subtraction would wrap.
Bytes Cut(std::size_t drop) {
    Bytes b = Encode(GoodNumbers());
    b.resize(b.size() - drop);
    return b;
}

Bytes Plus(Bytes tail) {
    Bytes b = Encode(GoodNumbers());
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

// Writes the header alone. With a count of 0 that is a complete file; with any other count the
// slides it announces are absent.
Bytes SlideCountWithoutSlides(long long count) {
    return Encode({count, 2, 2});
}

} // namespace

class HostileSlideFiles : public ::testing::TestWithParam<HostileCase> {};

// The wall has to be the 2 x 2 of GoodNumbers, or a case would be refused for its size and prove
// nothing about the value it changes.
TEST_P(HostileSlideFiles, AreRefusedWhole) {
    const Bytes& b = GetParam().bytes;
    EXPECT_FALSE(ReadSlideData(b.data(), b.size(), Wall(2, 2)).has_value());
}

// The limits are tested one step outside: 9 and 3601 for the duration, 101 slides, 256 for a byte.
// Size 0x32 is three columns and 0x23 three rows on a 2 x 2 wall, and position 5 is past the four
// places of its group. Group(2, 3) has its IDs in rising order, but unit 2 is at the top right and
// unit 3 at the bottom left, so they are not the corners of a rectangle.
INSTANTIATE_TEST_SUITE_P(
    SlideData, HostileSlideFiles,
    ::testing::Values(HostileCase{"Empty", {}}, HostileCase{"LastByteMissing", Cut(1)},
                      HostileCase{"LastNumberMissing", Cut(6)},
                      HostileCase{"MoreSlidesAnnouncedThanPresent", With(Count, 2)},
                      HostileCase{"SlideCountAbove100", SlideCountWithoutSlides(101)},
                      HostileCase{"SlideCount100WithNothingBehind", SlideCountWithoutSlides(100)},
                      HostileCase{"SlideCountTooLongForANumber",
                                  SlideCountWithoutSlides(99999999999)},
                      HostileCase{"OtherColumns", With(Columns, 3)},
                      HostileCase{"DurationBelowTheShortest", With(Duration, 9)},
                      HostileCase{"DurationAboveAnHour", With(Duration, 3601)},
                      HostileCase{"DurationNotANumber", WithText(Duration, u"ten")},
                      HostileCase{"GroupCountAbove255", With(GroupCount, 256)},
                      HostileCase{"GroupCountZero", With(GroupCount, 0)},
                      HostileCase{"StateNegative", With(Unit1State, -1)},
                      HostileCase{"StateWiderThanAByte", With(Unit1State, 256)},
                      HostileCase{"CommandNotAnInput", With(Unit1Command, 0x50)},
                      HostileCase{"CommandZero", With(Unit1Command, 0)},
                      HostileCase{"SizeWithoutColumns", With(Unit1Size, 0x02)},
                      HostileCase{"SizeWiderThanTheWall", With(Unit1Size, 0x32)},
                      HostileCase{"SizeTallerThanTheWall", With(Unit1Size, 0x23)},
                      HostileCase{"PositionZero", With(Unit1Position, 0)},
                      HostileCase{"PositionPastItsGroup", With(Unit4Position, 5)},
                      HostileCase{"GroupFirstOutsideTheWall", With(GroupFirst, 0)},
                      HostileCase{"GroupLastOutsideTheWall", With(GroupLast, 5)},
                      HostileCase{"GroupFirstAfterLast", Group(3, 2)},
                      HostileCase{"GroupFirstRightOfLast", Group(2, 3)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SlideData, NumbersReadFromTheirLeadingDigits) {
    // Files have always been read this way: "10s" is 10, text without digits 0.
    const SessionState s = Wall(2, 2);
    const Bytes good = Encode(GoodNumbers());
    // The unchanged list must load; the refusals in the suite above rest on this too, since their
    // files differ from it by the named fault.
    ASSERT_TRUE(ReadSlideData(good.data(), good.size(), s).has_value());
    const Bytes suffixed = WithText(Duration, u"10s");
    const auto slides = ReadSlideData(suffixed.data(), suffixed.size(), s);
    ASSERT_TRUE(slides.has_value());
    EXPECT_EQ((*slides)[0].duration, 10);
    // The same rule gives different outcomes by field: text without digits becomes 0, which is a
    // valid state and loads here, but as a duration it is below 10 and the file is refused.
    const Bytes wordState = WithText(Unit1State, u"dvi");
    const auto read = ReadSlideData(wordState.data(), wordState.size(), s);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ((*read)[0].units[1].State, 0);
}

// What follows the last number the file announces is never read, whatever it is.
class TrailingBytes : public ::testing::TestWithParam<HostileCase> {};

TEST_P(TrailingBytes, AreIgnored) {
    const Bytes& b = GetParam().bytes;
    const auto slides = ReadSlideData(b.data(), b.size(), Wall(2, 2));
    ASSERT_TRUE(slides.has_value());
    // One slide, so the tail was not taken for another. The group's last unit is checked because
    // it stands near the end of the file, just before the tail.
    ASSERT_EQ(slides->size(), 1u);
    EXPECT_EQ((*slides)[0].duration, 10);
    EXPECT_EQ((*slides)[0].groupIds[1].last, 4);
}

// The tails range from a stray byte through a well-formed number to a string that would run past
// the end of the buffer. A reader that tried to parse on, or that insisted on ending at the last
// byte, would refuse at least one of them.
INSTANTIATE_TEST_SUITE_P(SlideData, TrailingBytes,
                         ::testing::Values(HostileCase{"OneZeroByte", Plus({0x00})},
                                           HostileCase{"AnotherNumber",
                                                       Plus({0xFF, 0xFE, 0xFF, 0x01, '7', 0})},
                                           HostileCase{"AStringAnnouncingMoreThanThere",
                                                       Plus({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF,
                                                             0xFF, 0xFF, 0xFF, 0x7F, '1', 0})}),
                         [](const auto& info) { return std::string(info.param.name); });

// A refusal is an empty optional, while a file without slides is an optional holding an empty
// list. Callers have to tell the two apart with has_value, not by the number of slides.
TEST(SlideData, AFileWithNoSlidesIsAGoodFile) {
    const Bytes empty = SlideCountWithoutSlides(0);
    const auto slides = ReadSlideData(empty.data(), empty.size(), Wall(2, 2));
    ASSERT_TRUE(slides.has_value());
    EXPECT_TRUE(slides->empty());
}
