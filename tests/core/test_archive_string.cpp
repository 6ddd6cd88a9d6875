/*
 * Pins down the byte form in which numbers and texts are stored, and the rules for turning typed
 * text into a value. The writing functions append to a byte vector, and ArchiveReader takes one
 * text at a time back out, so long texts are checked by a round trip and short ones byte by byte.
 * Texts that pass through ParseDecimal must be plain decimal digits with an optional minus.
 * RequestRowValue builds on such a typed text, adds a step and accepts the sum only inside a
 * range.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/ValueRow.h"
#include "formats/ArchiveString.h"

using namespace novu;

namespace {
using Bytes = std::vector<uint8_t>;
}

TEST(ArchiveString, NumberIsWrittenAsWideDecimalText) {
    Bytes out;
    AppendArchiveNumber(out, 10);
    // The count 0x02 is in characters, not bytes: "10" takes four bytes after it, each character
    // with its low byte first.
    EXPECT_EQ(out, (Bytes{0xFF, 0xFE, 0xFF, 0x02, 0x31, 0x00, 0x30, 0x00}));
    out.clear();
    AppendArchiveNumber(out, -5);
    EXPECT_EQ(out, (Bytes{0xFF, 0xFE, 0xFF, 0x02, '-', 0x00, '5', 0x00}));
}

TEST(ArchiveString, LongTextsTakeTheLongerCounts) {
    // 254 characters still fit the one-byte count; 255 need the 16-bit one.
    for (std::size_t n : {254u, 255u, 0xFFFDu, 0xFFFEu}) {
        Bytes out;
        AppendArchiveString(out, std::u16string(n, u'7'));
        ArchiveReader reader(out);
        auto back = reader.Next();
        ASSERT_TRUE(back.has_value()) << n;
        EXPECT_EQ(back->size(), n);
        EXPECT_TRUE(reader.AtEnd()) << n;
    }
    Bytes out;
    AppendArchiveString(out, std::u16string(255, u'1'));
    // After the three marker bytes, 0xFF says that a 16-bit count follows, and 255 is stored low
    // byte first as FF 00.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 6), (Bytes{0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x00}));
}

struct ReadCase {
    const char* name;
    Bytes bytes;
    bool ok;
    std::u16string text;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class ArchiveReadCases : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ArchiveReadCases, ReadsOnlyWhatIsThere) {
    const auto& c = GetParam();
    ArchiveReader reader(c.bytes);
    auto text = reader.Next();
    ASSERT_EQ(text.has_value(), c.ok);
    if (c.ok) {
        EXPECT_EQ(*text, c.text);
    } else {
        // The reader is fresh, so its offset before the read was 0.
        EXPECT_EQ(reader.Offset(), 0u) << "a failed read must not move the reader";
    }
}

// In HugeThirtyTwoBitCount the count is 0x7FFFFFFF with one character behind it, so the count must
// be checked against the bytes left before it is used.
INSTANTIATE_TEST_SUITE_P(
    Archive, ArchiveReadCases,
    ::testing::Values(ReadCase{"Wide", {0xFF, 0xFE, 0xFF, 0x02, '4', 0, '2', 0}, true, u"42"},
                      ReadCase{"Narrow", {0x03, '1', '2', '3'}, true, u"123"},
                      ReadCase{"NarrowSixteenBitCount", {0xFF, 0x02, 0x00, '9', '9'}, true, u"99"},
                      ReadCase{"Empty", {0x00}, true, u""}, ReadCase{"NoBytes", {}, false, u""},
                      ReadCase{"WideCutShort", {0xFF, 0xFE, 0xFF, 0x02, '4', 0, '2'}, false, u""},
                      ReadCase{"MarkerWithoutCount", {0xFF, 0xFE, 0xFF}, false, u""},
                      ReadCase{"HugeThirtyTwoBitCount",
                               {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, '1', 0},
                               false,
                               u""},
                      ReadCase{"NarrowCountPastEnd", {0x05, '1'}, false, u""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ArchiveString, NumbersAreDigitsWithAnOptionalMinus) {
    EXPECT_EQ(ParseDecimal(std::string_view("150")), 150);
    EXPECT_EQ(ParseDecimal(std::string_view("-23")), -23);
    // Eleven nines do not fit a 32-bit int, so overflow is refused like text that is no number.
    for (const char* bad : {"", "-", "1a", " 1", "+1", "99999999999", "1.5"}) {
        EXPECT_FALSE(ParseDecimal(std::string_view(bad)).has_value()) << bad;
    }
}

struct RowCase {
    const char* name;
    const char* edit;
    int delta;
    ValueRange range;
    RowVerdict verdict;
    int value;
};

void PrintTo(const RowCase& c, std::ostream* os) {
    *os << c.name;
}

class ValueRowCases : public ::testing::TestWithParam<RowCase> {};

// The step is added before the range is checked: "300" with -1 gives 299, still above 100, and "0"
// with -1 gives -1, which must not wrap round or be clamped.
TEST_P(ValueRowCases, ComputesInFullIntegers) {
    const auto& c = GetParam();
    const RowRequest r = RequestRowValue(std::string_view(c.edit), c.delta, c.range);
    EXPECT_EQ(r.verdict, c.verdict);
    if (c.verdict == RowVerdict::Accepted) {
        EXPECT_EQ(r.value, c.value);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ValueRowCases,
    ::testing::Values(
        RowCase{"TypedThreeHundredMinusIsRefused", "300", -1, {0, 100}, RowVerdict::OutOfRange, 0},
        RowCase{"ZeroMinusIsRefused", "0", -1, {0, 100}, RowVerdict::OutOfRange, 0},
        RowCase{"GammaSixPlusIsRefused", "6", +1, {1, 6}, RowVerdict::OutOfRange, 0},
        RowCase{"GammaOneMinusIsRefused", "1", -1, {1, 6}, RowVerdict::OutOfRange, 0},
        RowCase{"NegativeRangeSteps", "-50", +1, {-50, 50}, RowVerdict::Accepted, -49},
        RowCase{"EnterTakesTheTypedValue", "42", 0, {0, 100}, RowVerdict::Accepted, 42},
        RowCase{"EnterOfTextIsRefused", "abc", 0, {0, 100}, RowVerdict::OutOfRange, 0},
        RowCase{"JustAMinusIsRefused", "-", 0, {0, 63}, RowVerdict::OutOfRange, 0}),
    [](const auto& info) { return std::string(info.param.name); });
