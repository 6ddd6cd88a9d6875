/*
 * Checks reading and writing of picture data files against fixtures on disk and against bytes the
 * writer has just produced. A test hands bytes to ReadPictureDataFile and asserts ok before it
 * compares values and texts, the same rows as numbers and as typed. The writer takes either form,
 * and its output goes back through the reader for the round trips. Two parameterised suites cover
 * refused files and numbers the frame cannot hold.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formats/ArchiveString.h"
#include "formats/PictureDataFile.h"

using namespace novu;

namespace {

using Bytes = std::vector<uint8_t>;

// Binary mode keeps the bytes untranslated. A file that cannot be opened is recorded as a failure
// but does not stop the test, which goes on with no bytes.
Bytes Fixture(const std::string& name) {
    std::ifstream in(std::string(NOVU_FIXTURES_DIR) + "/pdt/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The values the user_values and narrow fixtures hold, in row order.
constexpr std::array<uint16_t, PictureRowCount> FixtureValues{
    40, 60, 10, 120, 130, 140, 5, 6, 7, 300, 1023, 0, 512, 513, 514, 90, 91, 92, 75, 2};

} // namespace

TEST(PictureDataFile, ReadsAFileWrittenByHand) {
    const PictureFileRead read = ReadPictureDataFile(Fixture("user_values.pdt"));
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.values, FixtureValues);
    EXPECT_EQ(read.texts[9], u"300");
}

TEST(PictureDataFile, WritesTheSameBytesAsTheHandMadeFile) {
    // Comparing whole byte vectors pins the layout itself; a round trip would still pass if reader
    // and writer shared the same mistake.
    EXPECT_EQ(WritePictureDataFile(FixtureValues), Fixture("user_values.pdt"));
}

TEST(PictureDataFile, ReadsTheEightBitForm) {
    const PictureFileRead read = ReadPictureDataFile(Fixture("narrow.pdt"));
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.values, FixtureValues);
}

TEST(PictureDataFile, WrittenTextsComeBackAsTyped) {
    std::array<std::u16string, PictureRowCount> texts;
    for (std::size_t k = 0; k < texts.size(); ++k) {
        // Each row gets its own highest value, so index 9 becomes 1023 and index 19 becomes 6.
        texts[k] = ToUtf16Ascii(std::to_string(PictureRows[k].range.max));
    }
    const PictureFileRead read = ReadPictureDataFile(WritePictureDataFile(texts));
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.texts, texts);
    EXPECT_EQ(read.values[9], 1023);
    EXPECT_EQ(read.values[19], 6);
}

struct RefusedCase {
    const char* name;
    const char* fixture;
    const char* says; // part of the message
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusedFiles : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedFiles, NothingOfTheFileIsTaken) {
    const auto& c = GetParam();
    const PictureFileRead read = ReadPictureDataFile(Fixture(c.fixture));
    EXPECT_FALSE(read.ok);
    EXPECT_NE(read.error.find(c.says), std::string::npos) << read.error;
    // Values ahead of the bad one must not leak out: truncated.pdt breaks at value 13, yet the
    // twelve before it are expected as zeros.
    EXPECT_EQ(read.values, (std::array<uint16_t, PictureRowCount>{}));
}

// The messages count from 1, so value 7 is row index 6.
INSTANTIATE_TEST_SUITE_P(
    Pdt, RefusedFiles,
    ::testing::Values(
        RefusedCase{"Truncated", "truncated.pdt", "Value 13 of 20 is cut short"},
        RefusedCase{"OversizedCount", "oversized_count.pdt", "Value 5 of 20 is cut short"},
        RefusedCase{"NineteenStrings", "nineteen.pdt", "ends after 19 of its 20 values"},
        RefusedCase{"NotANumber", "not_number.pdt",
                    "Value 7 of 20, Offset R (White Balance) is \"5x\", which is not a number"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PictureDataFile, EmptyAndOversizedFilesAreRefused) {
    PictureFileRead read = ReadPictureDataFile(Bytes{});
    EXPECT_FALSE(read.ok);
    EXPECT_NE(read.error.find("ends after 0"), std::string::npos) << read.error;

    // One byte past the limit is the smallest size that must be refused for its length.
    read = ReadPictureDataFile(Bytes(MaxPictureFileSize + 1, 0x00));
    EXPECT_FALSE(read.ok);
}

TEST(PictureDataFile, AValueOutsideItsRowsRangeIsTaken) {
    // The brightness of 150 is the file's own; it goes out as it stands.
    const PictureFileRead read = ReadPictureDataFile(Fixture("out_of_range.pdt"));
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.values[0], 150);
    EXPECT_EQ(read.texts[0], u"150");
}

struct CarriedCase {
    const char* name;
    std::size_t row; // index into PictureRows
    const char* text;
    uint16_t sent;
};

void PrintTo(const CarriedCase& c, std::ostream* os) {
    *os << c.name;
}

class CarriedValues : public ::testing::TestWithParam<CarriedCase> {};

// Only what the frame's byte or word cannot hold is cut, to the nearest value it holds.
TEST_P(CarriedValues, AreWhatTheFrameHolds) {
    const auto& c = GetParam();
    std::array<std::u16string, PictureRowCount> texts;
    for (std::size_t k = 0; k < texts.size(); ++k) {
        texts[k] = ToUtf16Ascii(std::to_string(FixtureValues[k]));
    }
    // The other rows keep their fixture values, so a wrong result can be traced to this one text.
    texts[c.row] = ToUtf16Ascii(c.text);
    const PictureFileRead read = ReadPictureDataFile(WritePictureDataFile(texts));
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.values[c.row], c.sent);
    // No case changes row 0, so this shows that cutting one row leaves a neighbour alone.
    EXPECT_EQ(read.values[0], FixtureValues[0]);
}

// The limit is the width of the field, not the row's range: 200 stays in row 2, whose range ends
// at 28, while 300 in byte row 1 becomes 255. In word row 9, 4000 stays and 70000 becomes 65535.
// Negative numbers become 0.
INSTANTIATE_TEST_SUITE_P(Pdt, CarriedValues,
                         ::testing::Values(CarriedCase{"GammaZeroAsARefreshLeavesIt", 19, "0", 0},
                                           CarriedCase{"GammaNine", 19, "9", 9},
                                           CarriedCase{"SharpnessAboveItsRange", 2, "200", 200},
                                           CarriedCase{"ByteRowPastAByte", 1, "300", 255},
                                           CarriedCase{"ByteRowNegative", 3, "-5", 0},
                                           CarriedCase{"WordRowAbove1023", 9, "4000", 4000},
                                           CarriedCase{"WordRowPastAWord", 9, "70000", 0xFFFF},
                                           CarriedCase{"WordRowNegative", 12, "-1", 0}),
                         [](const auto& info) { return std::string(info.param.name); });
