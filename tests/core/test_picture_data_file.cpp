#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/ArchiveString.h"
#include "core/PictureDataFile.h"

using namespace novu;

namespace {

using Bytes = std::vector<uint8_t>;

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
    EXPECT_EQ(read.values, (std::array<uint16_t, PictureRowCount>{}));
}

INSTANTIATE_TEST_SUITE_P(
    Pdt, RefusedFiles,
    ::testing::Values(
        RefusedCase{"Truncated", "truncated.pdt", "Value 13 of 20 is cut short"},
        RefusedCase{"OversizedCount", "oversized_count.pdt", "Value 5 of 20 is cut short"},
        RefusedCase{"NineteenStrings", "nineteen.pdt", "ends after 19 of its 20 values"},
        RefusedCase{"NotANumber", "not_number.pdt",
                    "Value 7 of 20, Offset R (White Balance) is \"5x\", which is not a number"},
        RefusedCase{"OutOfRange", "out_of_range.pdt",
                    "Value 1 of 20, Brightness (User Mode) is 150, outside 0..100"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PictureDataFile, EmptyAndOversizedFilesAreRefused) {
    PictureFileRead read = ReadPictureDataFile(Bytes{});
    EXPECT_FALSE(read.ok);
    EXPECT_NE(read.error.find("ends after 0"), std::string::npos) << read.error;

    read = ReadPictureDataFile(Bytes(MaxPictureFileSize + 1, 0x00));
    EXPECT_FALSE(read.ok);
}

TEST(PictureDataFile, GammaBoundsAreTheRowsOwn) {
    // Gamma is 1..6: 0 in a file is refused though every other row takes 0.
    std::array<uint16_t, PictureRowCount> values = FixtureValues;
    values[19] = 0;
    PictureFileRead read = ReadPictureDataFile(WritePictureDataFile(values));
    EXPECT_FALSE(read.ok);
    EXPECT_NE(read.error.find("Gamma (LCD Data) is 0, outside 1..6"), std::string::npos)
        << read.error;
}
