// Command frames cut out of a client's byte stream: every complete frame of a
// piece comes out, nothing of them stays behind, and the garbage count is the
// garbage since the last look.
#include <gtest/gtest.h>

#include <vector>

#include "protocol/CommandFrameParser.h"

namespace novu {
namespace {

const CommandFrame PowerOn1{0x02, 0x40, 0x02, 0x01, 0x01, 0x03};
const CommandFrame Gamma2{0x02, 0x89, 0x03, 0x02, 0x01, 0x05, 0x03};

std::vector<uint8_t> Joined(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> bytes;
    for (const auto& p : parts) {
        bytes.insert(bytes.end(), p.begin(), p.end());
    }
    return bytes;
}

TEST(CommandFrameParser, EveryFrameOfOnePieceComesOutAndNoneStays) {
    CommandFrameParser parser;
    const std::vector<uint8_t> bytes = Joined({PowerOn1, Gamma2, PowerOn1});
    EXPECT_EQ(parser.Push(bytes.data(), bytes.size()),
              (std::vector<CommandFrame>{PowerOn1, Gamma2, PowerOn1}));
    EXPECT_EQ(parser.Pending(), 0u);
    EXPECT_EQ(parser.TakeSkipped(), 0u);
    // Nothing of them comes out a second time.
    EXPECT_TRUE(parser.Push(nullptr, 0).empty());
}

TEST(CommandFrameParser, HoldsBackOnlyTheFrameStillComing) {
    CommandFrameParser parser;
    const std::vector<uint8_t> bytes = Joined({Gamma2, {0x02, 0x40, 0x02}});
    EXPECT_EQ(parser.Push(bytes.data(), bytes.size()), (std::vector<CommandFrame>{Gamma2}));
    EXPECT_EQ(parser.Pending(), 3u);
    const uint8_t rest[] = {0x01, 0x01, 0x03};
    EXPECT_EQ(parser.Push(rest, sizeof rest), (std::vector<CommandFrame>{PowerOn1}));
    EXPECT_EQ(parser.Pending(), 0u);
}

TEST(CommandFrameParser, GarbageIsCountedOnceAndClearForgetsIt) {
    CommandFrameParser parser;
    const std::vector<uint8_t> bytes = Joined({{0x55, 0x03}, PowerOn1, {0x66, 0x02, 0x40}});
    EXPECT_EQ(parser.Push(bytes.data(), bytes.size()), (std::vector<CommandFrame>{PowerOn1}));
    EXPECT_EQ(parser.TakeSkipped(), 3u);
    EXPECT_EQ(parser.TakeSkipped(), 0u) << "counted since the last call";

    const uint8_t more[] = {0x77, 0x88};
    parser.Push(more, sizeof more);
    parser.Clear();
    EXPECT_EQ(parser.Pending(), 0u);
    EXPECT_EQ(parser.TakeSkipped(), 0u) << "a cleared parser owes no count";
    EXPECT_EQ(parser.Push(PowerOn1.data(), PowerOn1.size()), (std::vector<CommandFrame>{PowerOn1}));
}

} // namespace
} // namespace novu
