/*
 * Checks the decoding of a tracking answer and the limits for values typed or stepped in its four
 * rows. One suite pads a short frame to a full receive buffer and compares DecodeTracking's
 * verdict and four values. The other passes an edit text and a step to RequestRowValue together
 * with the range of a row from TrackingRows. The two share no data, but both work on the same
 * signed values.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "engine/TrackingAnswer.h"

using namespace novu;

namespace {

using Bytes = std::vector<uint8_t>;

// Zeros after the given bytes stand for a cleared buffer, so an empty list yields one with nothing
// received. The list must not exceed 256 bytes.
std::array<uint8_t, 256> Rx(const Bytes& bytes) {
    std::array<uint8_t, 256> rx{};
    std::copy(bytes.begin(), bytes.end(), rx.begin());
    return rx;
}

struct TrackingCase {
    const char* name;
    Bytes frame;
    TrackingVerdict verdict;
    std::array<int, 4> values;
};

void PrintTo(const TrackingCase& c, std::ostream* os) {
    *os << c.name;
}

class TrackingCases : public ::testing::TestWithParam<TrackingCase> {};

TEST_P(TrackingCases, JudgedAndDecoded) {
    const auto& c = GetParam();
    const TrackingRead read = DecodeTracking(Rx(c.frame));
    EXPECT_EQ(read.verdict, c.verdict);
    // Compared for refused frames too: their values must be all zero, with nothing left from a
    // partial decode.
    EXPECT_EQ(read.values, c.values);
}

// Each value is its byte minus 127: 77 gives -50, 127 gives 0 and 190 gives 63. The length 6
// covers the ID, the 0x01 and four values. Only an all-zero buffer counts as no answer; a stray
// code or length byte without the 0x02 in front is already a wrong one.
INSTANTIATE_TEST_SUITE_P(
    Tracking, TrackingCases,
    ::testing::Values(TrackingCase{"RangeEnds",
                                   {0x02, 0x4B, 0x06, 0x05, 0x01, 77, 127, 104, 167, 0x00, 0x03},
                                   TrackingVerdict::Values,
                                   {-50, 0, -23, 40}},
                      TrackingCase{"Upper",
                                   {0x02, 0x4B, 0x06, 0x05, 0x01, 177, 190, 137, 167, 0x00, 0x03},
                                   TrackingVerdict::Values,
                                   {50, 63, 10, 40}},
                      TrackingCase{"NoEndByte",
                                   {0x02, 0x4B, 0x06, 0x05, 0x01, 77, 127, 104, 167, 0x00, 0x00},
                                   TrackingVerdict::Wrong,
                                   {}},
                      TrackingCase{"AckOfAnotherCommand",
                                   {0x02, 0x4C, 0x02, 0x05, 0x01, 0x00, 0x03},
                                   TrackingVerdict::Wrong,
                                   {}},
                      TrackingCase{"CodeWithoutStx", {0x00, 0x4B}, TrackingVerdict::Wrong, {}},
                      TrackingCase{
                          "LengthWithoutStx", {0x00, 0x00, 0x06}, TrackingVerdict::Wrong, {}},
                      TrackingCase{"Cleared", {}, TrackingVerdict::NoAnswer, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A delta of 0 takes the edit as typed, and +1 or -1 steps from it. The value is compared only
// when the verdict is Accepted, so refused rows carry a 0 there.
struct RowCase {
    const char* name;
    int row; // 1..4
    const char* edit;
    int delta;
    RowVerdict verdict;
    int value;
};

void PrintTo(const RowCase& c, std::ostream* os) {
    *os << c.name;
}

class TrackingRowCases : public ::testing::TestWithParam<RowCase> {};

// The tracking rows read their edits as a leading number, in full integers.
TEST_P(TrackingRowCases, RangeOfTheRow) {
    const auto& c = GetParam();
    const TrackingRow& row = TrackingRows[std::size_t(c.row - 1)];
    const RowRequest r =
        RequestRowValue(std::string_view(c.edit), c.delta, row.range, RowText::Leading);
    EXPECT_EQ(r.verdict, c.verdict);
    if (c.verdict == RowVerdict::Accepted) {
        EXPECT_EQ(r.value, c.value);
    }
}

// The range applies to the sum of edit and step: in row 3, -22 - 1 = -23 is still accepted, but 10
// + 1 = 11 is not. Text without leading digits reads as 0. The huge numbers are chosen so that
// wrapping would show: 4294967297 would become 1 and -4294967296 + 1 would also become 1, both
// inside row 1.
INSTANTIATE_TEST_SUITE_P(
    Tracking, TrackingRowCases,
    ::testing::Values(RowCase{"PhaseTopPlus", 2, "63", +1, RowVerdict::OutOfRange, 0},
                      RowCase{"PhaseZeroMinus", 2, "0", -1, RowVerdict::OutOfRange, 0},
                      RowCase{"FrequencyEnterBelow", 1, "-51", 0, RowVerdict::OutOfRange, 0},
                      RowCase{"FrequencyEnterTrailingText", 1, "10x", 0, RowVerdict::Accepted, 10},
                      RowCase{"FrequencyLowestMinus", 1, "-50", -1, RowVerdict::OutOfRange, 0},
                      RowCase{"LineStartStepsDown", 3, "-22", -1, RowVerdict::Accepted, -23},
                      RowCase{"LineStartAboveTen", 3, "10", +1, RowVerdict::OutOfRange, 0},
                      RowCase{"PixelStartTop", 4, "40", 0, RowVerdict::Accepted, 40},
                      RowCase{"NoDigitsReadsZero", 4, "abc", 0, RowVerdict::Accepted, 0},
                      RowCase{"LeadingBlanksAndPlus", 1, "  +7", 0, RowVerdict::Accepted, 7},
                      // A digit run that would wrap a 32-bit number stays far out of range.
                      RowCase{"HugeDoesNotWrap", 1, "4294967297", 0, RowVerdict::OutOfRange, 0},
                      RowCase{"HugeNegativeDoesNotWrap", 1, "-4294967296", +1,
                              RowVerdict::OutOfRange, 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
