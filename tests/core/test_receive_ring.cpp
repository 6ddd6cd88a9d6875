// The receive ring: capacity rules and the copy across the end of the buffer.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "protocol/ReceiveRing.h"

using novu::ReceiveRing;

TEST(ReceiveRing, ChunkMustBeSmallerThanTheFreeSpace) {
    struct Case {
        int held;
        std::size_t chunk;
        bool stored;
    };
    const std::vector<Case> cases = {
        {0, 4191, true},                                         // free space minus one
        {0, 4192, false},                                        // equal to the free space
        {100, 4091, true}, {100, 4092, false}, {4191, 1, false}, // full: every chunk is dropped
        {4191, 0, true}, // an empty read stores nothing and is no overflow
    };
    for (const auto& c : cases) {
        ReceiveRing ring;
        std::vector<uint8_t> fill(std::size_t(c.held), 0xAA);
        ASSERT_TRUE(c.held == 0 || ring.StoreChunk(fill.data(), fill.size()));
        std::vector<uint8_t> chunk(c.chunk, 0x55);
        EXPECT_EQ(ring.StoreChunk(chunk.data(), chunk.size()), c.stored)
            << c.held << " + " << c.chunk;
        EXPECT_EQ(ring.Held(), c.held + (c.stored ? int(c.chunk) : 0));
    }
}

TEST(ReceiveRing, BytesComeOutInOrderAcrossTheWrap) {
    ReceiveRing ring;
    std::vector<uint8_t> out(4096);
    std::vector<uint8_t> a(3000, 1);
    ASSERT_TRUE(ring.StoreChunk(a.data(), a.size()));
    ASSERT_EQ(ring.Drain(out.data(), out.size()), 3000u);
    // The next 2000 bytes run past the end of the buffer and on from its start.
    std::vector<uint8_t> b(2000);
    std::iota(b.begin(), b.end(), uint8_t(0));
    ASSERT_TRUE(ring.StoreChunk(b.data(), b.size()));
    EXPECT_EQ(ring.Head(), (3000 + 2000) % ReceiveRing::Capacity);
    ASSERT_EQ(ring.Drain(out.data(), 1500), 1500u);
    EXPECT_TRUE(std::equal(b.begin(), b.begin() + 1500, out.begin()));
    ASSERT_EQ(ring.Drain(out.data(), out.size()), 500u);
    EXPECT_TRUE(std::equal(b.begin() + 1500, b.end(), out.begin()));
    EXPECT_EQ(ring.Held(), 0);
    EXPECT_EQ(ring.Drain(out.data(), out.size()), 0u);
}
