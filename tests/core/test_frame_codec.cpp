/*
 * Checks the checksum of answer frames, the search for a frame in received bytes, and the building
 * of one. A frame here is a start byte 2, a command, a length, that many data bytes, a checksum
 * and an end byte 3, so it is five bytes longer than its data. The search returns the offset of
 * the first frame that passes every check, or NoFrame, and the last test feeds it a built frame.
 */
#include <gtest/gtest.h>

#include "VirtualHost.h"
#include "engine/SessionState.h"
#include "protocol/FrameCodec.h"

using namespace novu;
using novu::test::B;
using novu::test::Bytes;

// The checksum is the inverted byte sum with carries added back in. In the first example the sum
// is 0xED and its inverse 0x12; in the second 0x1E6 folds to 0xE7, whose inverse is 0x18.
TEST(FrameChecksum, WorkedExamples) {
    const Bytes a = B({0x02, 0xE3, 0x02, 0x05, 0x01});
    EXPECT_EQ(FrameChecksum(a.data(), a.size()), 0x12);
    const Bytes b = B({0x02, 0xE3, 0x02, 0xFE, 0x01}); // sum 0x1E6 carries around
    EXPECT_EQ(FrameChecksum(b.data(), b.size()), 0x18);
    const Bytes c = B({0x02, 0x81, 0x00});
    EXPECT_EQ(FrameChecksum(c.data(), c.size()), 0x7C);
}

TEST(FrameChecksum, SecondFoldCarries) {
    // 0xFF + 0xFF + 0x01 = 0x1FF: the first fold gives 0x100, which must fold again.
    const Bytes bytes = B({0xFF, 0xFF, 0x01});
    // The second fold turns 0x100 into 0x01, and the inverse of that is 0xFE.
    EXPECT_EQ(FrameChecksum(bytes.data(), bytes.size()), 0xFE);
}

struct SearchCase {
    const char* name;
    Bytes bytes;
    // Offset of the frame's start byte within the batch, or NoFrame.
    std::ptrdiff_t expected;
};

void PrintTo(const SearchCase& c, std::ostream* os) {
    *os << c.name;
}

class FindAnswerFrameCases : public ::testing::TestWithParam<SearchCase> {};

TEST_P(FindAnswerFrameCases, FindsFirstValidFrame) {
    const auto& c = GetParam();
    EXPECT_EQ(FindAnswerFrame(c.bytes.data(), c.bytes.size()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Codec, FindAnswerFrameCases,
    ::testing::Values(
        SearchCase{"valid", B({2, 0xE3, 2, 5, 1, 0x12, 3}), 0},
        SearchCase{"bad_checksum", B({2, 0xE3, 2, 5, 1, 0x13, 3}), NoFrame},
        SearchCase{"garbage_before", B({0x55, 0x66, 2, 0xE3, 2, 5, 1, 0x12, 3}), 2},
        SearchCase{"bad_then_good",
                   B({2, 0xE3, 2, 5, 1, 0x13, 3, 2, 0xE3, 2, 5, 1, 0x12, 3}), 7},
        SearchCase{"two_good_first_wins",
                   B({2, 0xE3, 2, 5, 1, 0x12, 3, 2, 0x81, 0, 0x7C, 3}), 0},
        SearchCase{"len_zero", B({2, 0x81, 0, 0x7C, 3, 0, 0}), 0},
        SearchCase{"command_below_0x40",
                   [] {
                       Bytes f = B({2, 0x3F, 0, 0, 3});
                       // The checksum is made correct so that the command byte is the one thing
                       // left to refuse.
                       f[3] = FrameChecksum(f.data(), 3);
                       return f;
                   }(),
                   NoFrame},
        SearchCase{"etx_inside_data",
                   [] {
                       Bytes f = B({2, 0x42, 3, 5, 3, 1, 0, 3});
                       // The data 5, 3, 1 holds the end value, so the end must be found from the
                       // length, at index 3 + 3 + 1 = 7, and not by looking for the first 3.
                       f[6] = FrameChecksum(f.data(), 6);
                       return f;
                   }(),
                   0},
        SearchCase{"etx_past_end", B({2, 0xE3, 2, 5, 1, 0x12}), NoFrame},
        SearchCase{"empty", Bytes{}, NoFrame},
        SearchCase{"lone_stx", B({2}), NoFrame},
        // A batch that ends in a start byte, or in a start byte and a command
        // byte: nothing past the batch may be read (the sanitizer run sees it).
        SearchCase{"ends_in_stx", B({0x55, 0x66, 0x77, 0x11, 0x22, 0x33, 2}), NoFrame},
        SearchCase{"ends_in_stx_and_command", B({0x55, 0x66, 0x77, 0x11, 0x22, 2, 0xE3}),
                   NoFrame}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FindAnswerFrame, OversizedCandidateIsRejectedNotCopied) {
    // LEN 252 with a correct checksum and ETX in place: longer than RxFrame can hold.
    Bytes f(252 + 5, 0x11);
    f[0] = 2;
    f[1] = 0x6A;
    f[2] = 252;
    // After three header bytes and 252 data bytes the checksum sits at index 255 and the end byte
    // at 256.
    f[3 + 252] = FrameChecksum(f.data(), 252 + 3);
    f[4 + 252] = 3;
    EXPECT_EQ(FindAnswerFrame(f.data(), f.size()), NoFrame);
    // LEN 251 is the longest that fits and is accepted.
    Bytes g(251 + 5, 0x11);
    g[0] = 2;
    g[1] = 0x6A;
    g[2] = 251;
    g[3 + 251] = FrameChecksum(g.data(), 251 + 3);
    g[4 + 251] = 3;
    EXPECT_EQ(FindAnswerFrame(g.data(), g.size()), 0);
}

TEST(FindAnswerFrame, ReportsLastLengthSeen) {
    const Bytes bytes = B({2, 0x50, 9, 0, 0, 2, 0xE3, 2, 5, 1, 0x12, 3});
    const FrameSearch r = FindAnswerFrameEx(bytes.data(), bytes.size());
    // The candidate at 0 claims 9 data bytes and would need 14 bytes, but the batch has 12, so the
    // search moves on to the one at 5. The length reported is then that frame's 2; with no start
    // byte at all it is 0.
    EXPECT_EQ(r.pos, 5);
    EXPECT_EQ(r.lastLen, 2);
    const Bytes none = B({0x55, 0x66, 0x77});
    EXPECT_EQ(FindAnswerFrameEx(none.data(), none.size()).lastLen, 0);
}

TEST(BuildAnswerFrame, RoundTripsThroughSearch) {
    const uint8_t data[3] = {7, 1, 3};
    uint8_t out[8] = {};
    // Three data bytes plus five make 8. The last data byte equals the end value, and the checksum
    // covers the six bytes before it.
    ASSERT_EQ(BuildAnswerFrame(0x42, data, 3, out), 8u);
    EXPECT_EQ(FindAnswerFrame(out, 8), 0);
    EXPECT_EQ(out[6], FrameChecksum(out, 6));
    EXPECT_EQ(out[7], 3);
}
