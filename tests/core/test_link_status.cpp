// The status line's words for each thing the link can be doing.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "engine/LinkStatus.h"

using namespace novu;

namespace {

// Checks what the operator is told about the link: the words, the tone that picks their colour,
// and whether the link is finished. Each table row pairs a status with its expected words, tone
// and closed flag, and one parameterized test compares all three. The words come from the whole
// status, while tone and closed flag come from its phase alone. Two further tests check the colour
// behind each tone and the reason text made from an error number.
struct TextCase {
    const char* name;
    // In order: the phase, the peer address or serial device, and the reason. Either text may be
    // empty.
    LinkStatus status;
    const char* text;
    LinkTone tone;
    // Independent of the tone: SerialFailed is Bad yet not closed for good, while Lost, NoPeer and
    // SerialHungUp are both.
    bool closedForGood;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

class LinkStatusTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(LinkStatusTexts, WordsToneAndWhetherAnythingCanStillPass) {
    const TextCase& c = GetParam();
    EXPECT_EQ(LinkStatusText(c.status), c.text);
    EXPECT_EQ(LinkToneOf(c.status.phase), c.tone);
    EXPECT_EQ(LinkClosedForGood(c.status.phase), c.closedForGood);
}

// Only the Connecting words show this address. The Connected, Reconnecting, Lost and NoPeer rows
// carry it too, and their texts must leave it out.
const char* const Peer = "127.0.0.1:9761";

// The row names become test names unchanged, so they must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(
    Link, LinkStatusTexts,
    ::testing::Values(
        TextCase{"Down", {LinkPhase::Down, "", ""}, "not connected", LinkTone::Idle, false},
        TextCase{"Connecting",
                 {LinkPhase::Connecting, Peer, ""},
                 "connecting to 127.0.0.1:9761",
                 LinkTone::Pending,
                 false},
        TextCase{"Connected", {LinkPhase::Connected, Peer, ""}, "connected", LinkTone::Good, false},
        // While the replacement is being opened the retries go on.
        TextCase{"Reconnecting",
                 {LinkPhase::Reconnecting, Peer, "Connection timed out"},
                 "lost, reconnecting (Connection timed out)",
                 LinkTone::Pending,
                 false},
        TextCase{"LostByPeer",
                 {LinkPhase::Lost, Peer, "closed by the peer"},
                 "lost (closed by the peer)",
                 LinkTone::Bad,
                 true},
        TextCase{"NoPeer",
                 {LinkPhase::NoPeer, Peer, "Connection refused"},
                 "no peer",
                 LinkTone::Bad,
                 true},
        TextCase{"SerialOpen",
                 {LinkPhase::SerialOpen, "/dev/ttyS0", ""},
                 "/dev/ttyS0 open",
                 LinkTone::Good,
                 false},
        TextCase{"SerialFailed",
                 {LinkPhase::SerialFailed, "/dev/ttyS3", "Permission denied"},
                 "/dev/ttyS3 not open (Permission denied)",
                 LinkTone::Bad,
                 false},
        TextCase{"SerialHungUp",
                 {LinkPhase::SerialHungUp, "/dev/pts/4", ""},
                 "/dev/pts/4 hung up",
                 LinkTone::Bad,
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LinkStatus, EachToneHasAColourOfItsOwnKind) {
    // The status line tells the phases apart by colour alone: no two tones
    // may share one, and each keeps the hue the operator reads it by.
    const Rgb idle = LinkToneColour(LinkTone::Idle);
    // The checks below compare channels with each other and not with fixed values, so a shade can
    // be adjusted as long as its hue holds.
    const Rgb good = LinkToneColour(LinkTone::Good);
    const Rgb pending = LinkToneColour(LinkTone::Pending);
    const Rgb bad = LinkToneColour(LinkTone::Bad);
    EXPECT_TRUE(idle.r == idle.g && idle.g == idle.b) << "idle is grey";
    EXPECT_TRUE(idle.r > 0 && idle.r < 255) << "idle is neither the black of plain text nor white";
    EXPECT_TRUE(good.g > good.r && good.g > good.b) << "connected is green";
    EXPECT_TRUE(bad.r > bad.g && bad.r > bad.b) << "lost is red";
    // Amber here means red above green above blue.
    EXPECT_TRUE(pending.r > pending.b && pending.g > pending.b && pending.r > pending.g)
        << "connecting is amber";
}

TEST(LinkStatus, ReasonOfAnOrderlyCloseAndOfAnErrno) {
    // Zero is no error number: it stands for the other side closing in an orderly way.
    EXPECT_EQ(LinkReason(0), "closed by the peer");
    // The wording of strerror differs between systems, so the expected text is asked from the same
    // call.
    EXPECT_EQ(LinkReason(ECONNRESET), std::string(std::strerror(ECONNRESET)));
}

} // namespace
