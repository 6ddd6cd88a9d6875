// The groups a wall shows, read from the frames on its line and the units'
// answers, whoever sent them.
#include <gtest/gtest.h>

#include <vector>

#include "protocol/FrameCodec.h"
#include "wall/DesignWatch.h"

using namespace novu;
using novu::wall::DesignWatch;
using novu::wall::Input;
using novu::wall::ShownGroup;

namespace {

using Bytes = std::vector<uint8_t>;

// 02 code 04 ID 01 layout position 03: unit's place in a columns x rows group.
Bytes LayoutFrame(uint8_t code, int unit, int columns, int rows, int position) {
    return {0x02, code, 0x04, uint8_t(unit), 0x01, uint8_t(columns << 4 | rows), uint8_t(position),
            0x03};
}

Bytes Ack(uint8_t code, int unit) {
    const uint8_t data[] = {uint8_t(unit), 0x01};
    Bytes out(7);
    out.resize(BuildAnswerFrame(code, data, 2, out.data()));
    return out;
}

constexpr uint8_t Dvi = 0xDD, Pc = 0xDE, Video = 0xE2;

// A 3 x 2 wall:  1 2 3
//                4 5 6
struct Watch {
    DesignWatch design{3, 2};
    bool Send(const Bytes& b) { return design.Sent(b.data(), b.size()); }
    bool Hear(const Bytes& b) { return design.Received(b.data(), b.size()); }
    // The 2 x 2 group 1..5 sent to its units, and the answers of those given.
    void Group15(uint8_t code, std::vector<int> answering) {
        const int units[] = {1, 2, 4, 5};
        for (int k = 0; k < 4; ++k) {
            Send(LayoutFrame(code, units[k], 2, 2, k + 1));
        }
        for (const int u : answering) {
            Hear(Ack(code, u));
        }
    }
};

bool Same(const std::vector<ShownGroup>& got, int first, int last, Input input,
          const std::vector<int>& answered) {
    return got.size() == 1 && got[0].group.firstUnit == first && got[0].group.lastUnit == last &&
           got[0].group.input == input && got[0].answered == answered;
}

} // namespace

TEST(DesignWatch, OneAnsweringUnitPlacesItsWholeGroup) {
    Watch w;
    w.Group15(Pc, {});
    EXPECT_TRUE(w.design.Groups().empty()) << "nobody answered yet";
    EXPECT_TRUE(w.Hear(Ack(Pc, 4)));
    EXPECT_TRUE(Same(w.design.Groups(), 1, 5, Input::Pc, {4}));
    w.Hear(Ack(Pc, 1));
    w.Hear(Ack(Pc, 2));
    EXPECT_TRUE(Same(w.design.Groups(), 1, 5, Input::Pc, {1, 2, 4}));
    ASSERT_NE(w.design.InputOf(2), nullptr);
    EXPECT_EQ(*w.design.InputOf(2), Input::Pc);
    EXPECT_EQ(w.design.InputOf(5), nullptr) << "unit 5 never answered";
}

TEST(DesignWatch, AnswersInPiecesAndOtherAnswersBetween) {
    Watch w;
    w.Send(LayoutFrame(Video, 3, 1, 2, 1));
    const Bytes power = Ack(0x40, 3);
    const Bytes ack = Ack(Video, 3);
    // Another answer of the same unit confirms nothing; a split one counts once whole.
    Bytes stream = power;
    stream.insert(stream.end(), ack.begin(), ack.begin() + 3);
    EXPECT_FALSE(w.Hear(stream));
    EXPECT_TRUE(w.design.Groups().empty());
    EXPECT_TRUE(w.Hear(Bytes(ack.begin() + 3, ack.end())));
    EXPECT_TRUE(Same(w.design.Groups(), 3, 6, Input::Video, {3}));
    // The same answer again changes nothing.
    w.Send(LayoutFrame(Video, 3, 1, 2, 1));
    EXPECT_FALSE(w.Hear(ack));
}

TEST(DesignWatch, AnAnswerToAnotherInputDoesNotConfirm) {
    Watch w;
    w.Send(LayoutFrame(Pc, 2, 2, 1, 1));
    EXPECT_FALSE(w.Hear(Ack(Dvi, 2)));
    EXPECT_TRUE(w.design.Groups().empty());
}

TEST(DesignWatch, AUnitThatTakesAnotherLayoutBreaksItsGroup) {
    Watch w;
    w.Group15(Pc, {1, 2, 4, 5});
    // The console's single-unit input on unit 2 (a group of one).
    w.Send(LayoutFrame(Dvi, 2, 1, 1, 1));
    EXPECT_TRUE(w.Hear(Ack(Dvi, 2)));
    EXPECT_TRUE(w.design.Groups().empty());
    // A new group over 2..3 is shown; what is left of 1..5 is not.
    w.Send(LayoutFrame(Video, 2, 2, 1, 1));
    w.Send(LayoutFrame(Video, 3, 2, 1, 2));
    w.Hear(Ack(Video, 2));
    EXPECT_TRUE(Same(w.design.Groups(), 2, 3, Input::Video, {2}));
}

TEST(DesignWatch, BroadcastFramesCountAsSent) {
    Watch w;
    // 02 code 04 00 layout first Xnum 03: the 2 x 2 group from unit 2.
    EXPECT_TRUE(w.Send({0x02, Pc, 0x04, 0x00, 0x22, 0x02, 0x03, 0x03}));
    EXPECT_TRUE(Same(w.design.Groups(), 2, 6, Input::Pc, {}));
    // The whole wall single units again (PLAY's broadcast, first unit 0).
    EXPECT_TRUE(w.Send({0x02, Video, 0x04, 0x00, 0x11, 0x00, 0x01, 0x03}));
    EXPECT_TRUE(w.design.Groups().empty());
    ASSERT_NE(w.design.InputOf(6), nullptr);
    EXPECT_EQ(*w.design.InputOf(6), Input::Video);
}

TEST(DesignWatch, LayoutsThatDoNotFitTheWallAreIgnored) {
    struct Case {
        const char* what;
        Bytes frame;
    };
    const Case cases[] = {
        {"a group past the right edge", LayoutFrame(Pc, 3, 2, 1, 1)},
        {"a group below the last row", LayoutFrame(Pc, 4, 1, 2, 1)},
        {"a position beyond the group", LayoutFrame(Pc, 1, 1, 2, 3)},
        {"no columns", LayoutFrame(Pc, 1, 0, 2, 1)},
        {"a unit off the wall", LayoutFrame(Pc, 7, 1, 1, 1)},
    };
    for (const Case& c : cases) {
        Watch w;
        w.Send(c.frame);
        w.Hear(Ack(Pc, c.frame[3]));
        EXPECT_EQ(w.design.InputOf(c.frame[3]), nullptr) << c.what;
        EXPECT_TRUE(w.design.Groups().empty()) << c.what;
    }
}

TEST(DesignWatch, ForgetLeavesNothing) {
    Watch w;
    w.Group15(Dvi, {1});
    w.Send(LayoutFrame(Pc, 3, 1, 2, 1)); // waits for its answer
    EXPECT_TRUE(w.design.Forget());
    EXPECT_TRUE(w.design.Groups().empty());
    EXPECT_FALSE(w.Hear(Ack(Pc, 3))) << "an answer to a frame from before";
    EXPECT_FALSE(w.design.Forget());
}
