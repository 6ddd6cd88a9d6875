// Receive entries, answer follow-ups, the send operations and the traffic log.
#include <gtest/gtest.h>

#include <algorithm>

#include "VirtualHost.h"
#include "engine/TrafficLog.h"
#include "protocol/ReceiveRing.h"

using namespace novu;
using namespace novu::test;

namespace {

// Two bytes of noise, then a whole frame: STX 2, code 0xE3, length 2, data 5 and 1, checksum, ETX
// 3. The checksum is 0xFF less the sum of the bytes before it: 0xFF - 0xED = 0x12.
const Bytes StartupYes = B({0x55, 0x66, 2, 0xE3, 2, 5, 1, 0x12, 3});

// A frame is five bytes longer than its data: STX, code and length in front, checksum and ETX
// behind. The buffer gets its full size first because BuildAnswerFrame writes through a bare
// pointer. The length is one byte, so the data may have at most 255.
Bytes Answer(uint8_t code, Bytes data) {
    Bytes out(data.size() + 5);
    BuildAnswerFrame(code, data.data(), uint8_t(data.size()), out.data());
    return out;
}

} // namespace

// Data byte 1 behind the 5 asks for the layout refresh. The next test sends 0 there, with the
// checksum one higher to match, and expects neither a refresh nor an armed timer.
TEST(Dispatcher, SerialBatchAcceptsFrameAndStartsLayoutRefresh) {
    Bench b;
    b.s.LanMode = 0;
    b.s.Xnum = 2;
    b.engine.OnSerialBatch(StartupYes.data(), StartupYes.size());
    EXPECT_EQ(b.s.LayoutRefresh, 1);
    EXPECT_EQ(b.s.RefreshChain, 1);
    // The follow-up called ProtocolFunc(0xF0): the input sequence is armed.
    EXPECT_TRUE(b.timers.Armed(TimerId::Input));
    EXPECT_EQ(b.s.ProtocolBusy, 1);
}

TEST(Dispatcher, SerialBatchCopiesTheFrameFromItsStx) {
    Bench b;
    const Bytes batch = B({0x55, 0x66, 2, 0xE3, 2, 5, 0, 0x13, 3});
    b.engine.OnSerialBatch(batch.data(), batch.size());
    EXPECT_EQ(b.s.AnswerReceived, 1);
    // The frame starts at byte 2 of the batch but must lie at the start of RxFrame, without the
    // noise. Its 7 bytes are the length 2 plus the five around the data.
    EXPECT_EQ(Bytes(b.s.RxFrame.begin(), b.s.RxFrame.begin() + 7), B({2, 0xE3, 2, 5, 0, 0x13, 3}));
    EXPECT_EQ(b.s.LayoutRefresh, 0);
    EXPECT_TRUE(b.timers.Arms().empty());
}

// The six bytes form a correct frame with one data byte, as the ASSERT on its checksum proves, so
// only the size of the batch can be the reason for ignoring it. One more byte, not part of the
// frame, is enough to have the same frame accepted.
TEST(Dispatcher, SerialBatchBelowSevenBytesIsNotSearched) {
    Bench b;
    const Bytes six = B({2, 0x42, 1, 5, 0xB5, 3});
    ASSERT_EQ(six[4], FrameChecksum(six.data(), 4));
    b.engine.OnSerialBatch(six.data(), six.size());
    EXPECT_EQ(b.s.AnswerReceived, 0);
    Bytes seven = six;
    seven.push_back(0);
    b.engine.OnSerialBatch(seven.data(), seven.size());
    EXPECT_EQ(b.s.AnswerReceived, 1);
}

struct FollowUpCase {
    uint8_t code;
    int quiet;
    int timer19Ms; // 0: not armed
};

// The code is cast so that it prints as a number and not as a character, and the stream is set
// back to decimal before the quiet value.
void PrintTo(const FollowUpCase& c, std::ostream* os) {
    *os << "answer 0x" << std::hex << int(c.code) << std::dec << " quiet " << c.quiet;
}

class FollowUps : public ::testing::TestWithParam<FollowUpCase> {};

// All rows carry the same two data bytes, so the answer code alone decides. The frame is accepted
// in each case; what differs is QuietCommand and the delay of the DeferredPicture timer.
TEST_P(FollowUps, AnswerCodeStartsItsFollowUp) {
    const auto& c = GetParam();
    Bench b;
    const Bytes frame = Answer(c.code, B({1, 1}));
    b.engine.OnLanData(frame.data(), frame.size());
    EXPECT_EQ(b.s.AnswerReceived, 1);
    EXPECT_EQ(b.s.QuietCommand, c.quiet);
    if (c.timer19Ms) {
        // DueOf is asked only once the timer is known to be armed.
        ASSERT_TRUE(b.timers.Armed(TimerId::DeferredPicture));
        EXPECT_EQ(b.timers.DueOf(TimerId::DeferredPicture), c.timer19Ms);
    } else {
        EXPECT_FALSE(b.timers.Armed(TimerId::DeferredPicture));
    }
}

// Code 0x80 waits 2200 ms, much longer than the 500 ms of the other codes that have a follow-up.
// The last two rows are answers that are accepted but start nothing.
INSTANTIATE_TEST_SUITE_P(Dispatcher, FollowUps,
                         ::testing::Values(FollowUpCase{0x80, 1, 2200}, FollowUpCase{0x81, 1, 500},
                                           FollowUpCase{0x83, 1, 500}, FollowUpCase{0x86, 1, 500},
                                           FollowUpCase{0xB3, 1, 500}, FollowUpCase{0xB4, 1, 500},
                                           FollowUpCase{0x42, 0, 0}, FollowUpCase{0x87, 0, 0}));

TEST(Dispatcher, ExcessRingBytesStayForTheNextNotification) {
    Bench b;
    ReceiveRing ring;
    // The filler 0x55 is no STX, so no frame can begin before the one placed on purpose.
    Bytes chunk(2000, 0x55);
    ASSERT_TRUE(ring.StoreChunk(chunk.data(), chunk.size()));
    ASSERT_TRUE(ring.StoreChunk(chunk.data(), chunk.size()));
    const Bytes frame = Answer(0x42, B({1, 1}));
    Bytes tail(150, 0x55);
    std::copy(frame.begin(), frame.end(), tail.begin() + 100); // at 4100, past one batch
    ASSERT_TRUE(ring.StoreChunk(tail.data(), tail.size()));
    ASSERT_EQ(ring.Held(), 4150);
    EXPECT_EQ(b.engine.OnSerialData(ring), 1);
    EXPECT_EQ(b.s.AnswerReceived, 0); // the frame lies past the first 4096 bytes
    // 54 bytes remain, and the frame now begins at 4100 - 4096 = 4 of the next batch. Taking them
    // out with the first batch would lose the answer for good.
    EXPECT_EQ(ring.Held(), 4150 - 4096);
    b.engine.OnSerialData(ring);
    EXPECT_EQ(b.s.AnswerReceived, 1);
    EXPECT_EQ(ring.Held(), 0);
}

TEST(Dispatcher, LanWindowHoldsOnly255Bytes) {
    Bench b;
    b.s.DataViewOpen = 1;
    // A frame that starts inside the window but ends past it is not accepted.
    Bytes big(300, 0);
    const Bytes frame = Answer(0x42, B({1, 1}));
    // The window ends at index 254, while this frame fills 250 to 256: its STX is inside, its
    // checksum and ETX are not.
    std::copy(frame.begin(), frame.end(), big.begin() + 250);
    b.engine.OnLanData(big.data(), big.size());
    EXPECT_EQ(b.s.AnswerReceived, 0);
    // A frame at position 10 is copied from its own STX.
    Bytes ten(20, 0x77);
    std::copy(frame.begin(), frame.end(), ten.begin() + 10);
    b.engine.OnLanData(ten.data(), ten.size());
    EXPECT_EQ(b.s.AnswerReceived, 1);
    EXPECT_EQ(b.s.RxFrame[0], 2);
    EXPECT_EQ(b.s.RxFrame[1], 0x42);
    // The window is left all zero after the read, whatever its length was.
    EXPECT_TRUE(std::all_of(b.s.LanRxBuffer.begin(), b.s.LanRxBuffer.end(),
                            [](uint8_t x) { return x == 0; }));
}

TEST(Dispatcher, LanLogNeverReadsPastTheWindow) {
    Bench b;
    b.s.DataViewOpen = 1;
    b.s.HexView = 0;
    // A candidate announcing LEN 0xFF: LEN + 5 would be 260 bytes.
    Bytes bytes(255, 'a');
    bytes[0] = 2;
    bytes[1] = 0x41;
    bytes[2] = 0xFF;
    // The first bytes look like a frame whose length byte asks for more than the window holds. The
    // log must stop at the 255 bytes that are there; in character view each byte gives one
    // character, so the text's length counts them.
    b.engine.OnLanData(bytes.data(), bytes.size());
    ASSERT_EQ(b.ui.traffic.size(), 1u);
    EXPECT_EQ(b.ui.traffic[0].first.size(), 255u);
    EXPECT_EQ(b.ui.traffic[0].second, ColourReceived);
    // With a plain frame the log shows LEN + 5 bytes.
    const Bytes frame = Answer(0x42, B({1, 1}));
    b.engine.OnLanData(frame.data(), frame.size());
    EXPECT_EQ(b.ui.traffic[1].first.size(), 7u);
}

// Joins the parts in the given order, so the cases below can be written as the frames and noise
// they consist of.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

Bytes Repeat(const Bytes& part, int times) {
    Bytes out;
    for (int i = 0; i < times; ++i) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// One LAN read as the log shows it: a line per frame, a line per run of
// bytes between frames, nothing left out; and which frame answered.
struct LanReadCase {
    const char* name;
    Bytes read;
    // Raw bytes of each expected log line; the test formats them itself.
    std::vector<Bytes> lines;
    Bytes accepted; // empty: no answer taken
};

void PrintTo(const LanReadCase& c, std::ostream* os) {
    *os << c.name;
}

class LanReadLog : public ::testing::TestWithParam<LanReadCase> {};

// Expected lines go through the same FormatTraffic as the logged ones, so this checks where the
// read is split and not how a line looks, which TrafficFormat does. The first good frame in the
// window is the one taken as the answer, even when others follow.
TEST_P(LanReadLog, EveryByteOfTheReadIsLoggedFrameByFrame) {
    const auto& c = GetParam();
    Bench b;
    b.s.DataViewOpen = 1;
    b.s.HexView = 1;
    b.engine.OnLanData(c.read.data(), c.read.size());
    std::vector<std::string> expected;
    for (const Bytes& line : c.lines) {
        expected.push_back(FormatTraffic(line.data(), line.size(), true));
    }
    std::vector<std::string> logged;
    for (const auto& [text, colour] : b.ui.traffic) {
        EXPECT_EQ(colour, ColourReceived);
        logged.push_back(text);
    }
    EXPECT_EQ(logged, expected);
    if (c.accepted.empty()) {
        EXPECT_EQ(b.s.AnswerReceived, 0);
    } else {
        EXPECT_EQ(b.s.AnswerReceived, 1);
        // Only as many bytes as the accepted frame has are compared; what RxFrame holds behind
        // them is not tested.
        EXPECT_EQ(Bytes(b.s.RxFrame.begin(), b.s.RxFrame.begin() + c.accepted.size()), c.accepted);
    }
}

const Bytes PowerAck = Answer(0x40, B({1, 1}));
const Bytes StatusAck = Answer(0x87, B({1, 2, 3}));
const Bytes InfoAck = Answer(0x42, B({1, 1}));
// PowerAck with one bit of its checksum, byte 5 of 7, turned over; all else is right, so the
// checksum alone must keep it from being taken. PowerAck has to be defined above, since objects at
// this level are built in the order they stand in the file.
const Bytes BadSum =
    Cat({Bytes(PowerAck.begin(), PowerAck.end() - 2), B({uint8_t(PowerAck[5] ^ 1), 3})});

// Logging and answering have different limits. Forty frames are 280 bytes, more than the 255 of
// the window, yet each gets its line. In the last case the frame is found and logged but not
// taken. A broken or cut off frame is still shown, as a line of its own.
INSTANTIATE_TEST_SUITE_P(
    Dispatcher, LanReadLog,
    ::testing::Values(LanReadCase{"OneFrame", PowerAck, {PowerAck}, PowerAck},
                      LanReadCase{"ThreeFrames",
                                  Cat({PowerAck, StatusAck, InfoAck}),
                                  {PowerAck, StatusAck, InfoAck},
                                  PowerAck},
                      LanReadCase{"FrameThenOneCutOff",
                                  Cat({InfoAck, Bytes(PowerAck.begin(), PowerAck.begin() + 4)}),
                                  {InfoAck, Bytes(PowerAck.begin(), PowerAck.begin() + 4)},
                                  InfoAck},
                      LanReadCase{"RestOfAFrameThenOne",
                                  Cat({B({1, 0x40, 3}), InfoAck}),
                                  {B({1, 0x40, 3}), InfoAck},
                                  InfoAck},
                      LanReadCase{"NoiseBetweenFrames",
                                  Cat({PowerAck, B({0x55, 0x66}), InfoAck}),
                                  {PowerAck, B({0x55, 0x66}), InfoAck},
                                  PowerAck},
                      LanReadCase{"BadChecksumOnly", BadSum, {BadSum}, {}},
                      LanReadCase{"FramesPastTheWindow", Repeat(PowerAck, 40),
                                  std::vector<Bytes>(40, PowerAck), PowerAck},
                      // Logged whole, yet not taken: it ends past the 255-byte window.
                      LanReadCase{"FrameAcrossTheWindowEnd",
                                  Cat({Bytes(250, 0), PowerAck, Bytes(43, 0)}),
                                  {Bytes(250, 0), PowerAck, Bytes(43, 0)},
                                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The same frame is accepted in the other tests, so Connected alone makes the difference.
TEST(Dispatcher, LanDataIgnoredWhileDisconnected) {
    Bench b;
    b.s.Connected = 0;
    const Bytes frame = Answer(0x42, B({1, 1}));
    b.engine.OnLanData(frame.data(), frame.size());
    EXPECT_EQ(b.s.AnswerReceived, 0);
}

struct FormatCase {
    const char* name;
    Bytes bytes;
    bool hex;
    std::string text;
};

void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

class TrafficFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(TrafficFormat, FormatsLikeTheDataView) {
    const auto& c = GetParam();
    EXPECT_EQ(FormatTraffic(c.bytes.data(), c.bytes.size(), c.hex), c.text);
}

// In hex each byte ends with a blank, and a line break follows the eighth byte after its blank.
// The last blank stays, so the ninth byte alone gives "0x09 ". In character view the byte is
// passed through as it is.
INSTANTIATE_TEST_SUITE_P(
    Dispatcher, TrafficFormat,
    ::testing::Values(FormatCase{"ten_hex", B({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), true,
                                 "0x01 0x02 0x03 0x04 0x05 0x06 0x07 0x08 \r\n0x09 0x0A "},
                      FormatCase{"nine_hex", B({0xFF, 2, 3, 4, 5, 6, 7, 8, 9}), true,
                                 "0xFF 0x02 0x03 0x04 0x05 0x06 0x07 0x08 \r\n0x09 "},
                      FormatCase{"char", B({0x41}), false, "A"},
                      FormatCase{"empty", Bytes{}, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The first send happens with the view closed and must leave no line, not even later: after
// opening, two sends give exactly two lines. Their order in the list tells which colour belongs to
// which kind of send.
TEST(Dispatcher, SendsLogInTheirColoursAndOnlyWhileTheViewIsOpen) {
    Bench b;
    const Bytes f = B({2, 0x42, 2, 1, 1, 3});
    b.engine.SendFrame(f.data(), f.size());
    EXPECT_TRUE(b.ui.traffic.empty());
    b.s.DataViewOpen = 1;
    b.engine.SendFrame(f.data(), f.size());
    b.engine.SendRaw(f.data(), f.size());
    ASSERT_EQ(b.ui.traffic.size(), 2u);
    EXPECT_EQ(b.ui.traffic[0].second, ColourSent);
    EXPECT_EQ(b.ui.traffic[1].second, ColourRawSent);
    EXPECT_EQ(b.s.SequenceActive, 1); // the raw send marks a command in progress
    EXPECT_EQ(b.s.CommandActive, 1);
}

// Both sends use the serial line because LanMode is 0. The list of pauses is the same after the
// raw send as before it, which shows that only SendFrame added the 20.
TEST(Dispatcher, SerialSendPausesRawSendDoesNot) {
    Bench b;
    b.s.LanMode = 0;
    const Bytes f = B({2, 0x42, 2, 1, 1, 3});
    b.engine.SendFrame(f.data(), f.size());
    EXPECT_EQ(b.timers.Pauses(), std::vector<int>{20});
    b.engine.SendRaw(f.data(), f.size());
    EXPECT_EQ(b.timers.Pauses(), std::vector<int>{20});
    EXPECT_EQ(b.serial.sent.size(), 2u);
    EXPECT_TRUE(b.lan.sent.empty());
}

TEST(Dispatcher, SendWhileDisconnectedChangesNothing) {
    Bench b;
    b.s.Connected = 0;
    b.s.DataViewOpen = 1;
    // Set beforehand so that a send which cleared it would be noticed. The data view is open for
    // the same reason: the empty log then comes from the missing connection and not from a closed
    // view.
    b.s.AnswerReceived = 1;
    const Bytes f = B({2, 0x42, 2, 1, 1, 3});
    b.engine.SendFrame(f.data(), f.size());
    b.engine.SendRaw(f.data(), f.size());
    EXPECT_EQ(b.s.AnswerReceived, 1);
    EXPECT_TRUE(b.ui.traffic.empty());
    EXPECT_TRUE(b.lan.sent.empty());
    EXPECT_EQ(b.s.SequenceActive, 0);
}

// Only the low eight bits of the length count: 300 - 256 = 44 bytes leave, in one piece, and the
// rest is not sent. Callers must keep a frame to 255 bytes or fewer.
TEST(Dispatcher, SendFrameTakesTheLengthModulo256) {
    Bench b;
    Bytes f(300, 0x11);
    b.engine.SendFrame(f.data(), 300);
    ASSERT_EQ(b.lan.sent.size(), 1u);
    EXPECT_EQ(b.lan.sent[0].bytes.size(), 44u);
}
