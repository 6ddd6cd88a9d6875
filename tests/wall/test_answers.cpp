// The wall's decoded answers: what a status answer tells about its unit
// (power, input, temperature), the JSON every front end shows, and the
// result line people read.
#include <gtest/gtest.h>

#include "WallBench.h"
#include "engine/DisplayCommands.h"
#include "wall/Answers.h"
#include "wall/Results.h"

using namespace novu;
using namespace novu::wall;
using namespace novu::wall::test;

namespace {

// Feeds hand-built answer frames to the decoding functions and compares the unit view, the JSON
// text and the result line that come out, with no clock, link or runner involved. Noted is the way
// in for most unit view checks: it starts from a silent unit and passes the frame, with the job
// that caused it if there is one, to NoteAnswer. An optional field still empty afterwards means
// the answer told nothing about it. The later tests call the JSON, reading and result functions
// directly, and no state is shared between tests.
UnitView Noted(const Bytes& frame, const Job* job = nullptr) {
    UnitView view;
    view.silent = true;
    NoteAnswer(view, job, frame);
    return view;
}

// An empty celsius stands for a byte that carries no reading.
struct TemperatureCase {
    uint8_t byte;
    std::optional<int> celsius;
};

// Bytes up to 0x7F are the temperature itself; from 0x80 to 0xFE it is the byte less 255, so 0x80
// gives 128 - 255 = -127 and 0xFE gives -1. This is not two's complement, which would make 0x80
// -128. 0xFF would come to a second zero and counts as no reading.
TEST(StatusAnswers, TemperatureBelowZeroCountsDownFromFF) {
    const TemperatureCase cases[] = {{0x00, 0},    {0x28, 40}, {0x7F, 127},
                                     {0x80, -127}, {0xFE, -1}, {0xFF, std::nullopt}};
    for (const TemperatureCase& c : cases) {
        const UnitView view = Noted(StatusAnswer(2, 11, c.byte));
        EXPECT_EQ(view.temperatureCelsius, c.celsius) << int(c.byte);
        // The same byte now goes in as the second temperature, with the first held at 40, so both
        // the view and the JSON are held to one conversion. A missing reading is written as null,
        // and the key stays.
        const std::string json = AnswerJsonText(Reading::Status, StatusAnswer(2, 11, 0x28, c.byte));
        const std::string expected =
            "\"temperature2Celsius\":" + (c.celsius ? std::to_string(*c.celsius) : "null");
        EXPECT_NE(json.find(expected), std::string::npos) << int(c.byte) << ": " << json;
    }
}

// Bytes 1 and 13 lie just beside known codes and give no input, yet the rest of the answer still
// counts: power is noted and the unit is no longer silent.
TEST(StatusAnswers, TheInputByteNamesTheInput) {
    const std::pair<uint8_t, std::optional<Input>> cases[] = {{11, Input::Dvi},
                                                              {12, Input::Pc},
                                                              {2, Input::Video},
                                                              {1, std::nullopt},
                                                              {13, std::nullopt}};
    for (const auto& [byte, input] : cases) {
        const UnitView view = Noted(StatusAnswer(2, byte));
        EXPECT_EQ(view.input, input) << int(byte);
        EXPECT_EQ(view.power, true);
        EXPECT_FALSE(view.silent);
    }
}

TEST(StatusAnswers, WhatTheJobSaysWhenTheAnswerIsNoStatus) {
    Job power;
    power.code = Lcd::PowerOff;
    // An acknowledgement carries no power state, so the view takes it from the code of the job
    // that was answered.
    EXPECT_EQ(Noted(Answer(0x41, {2, 1}), &power).power, false);
    Job play;
    play.entry = Job::Entry::Play;
    play.input = Input::Pc;
    // A play job tells the input and nothing about power, which has to stay empty and not be
    // guessed as on.
    const UnitView view = Noted(Answer(0xF0, {2, 1}), &play);
    EXPECT_EQ(view.input, Input::Pc);
    EXPECT_EQ(view.power, std::nullopt);
    // A design's layout: each unit shows the input of the group it is in,
    // on a wall three units wide; one outside every group keeps what it had.
    Job layout;
    layout.entry = Job::Entry::Layout;
    // First and last are opposite corners of a rectangle, not a range of IDs. With three units to
    // a row, 1 to 5 covers 1, 2, 4 and 5, and 3 to 6 covers 3 and 6. Unit 3 therefore shows video
    // although it lies between 1 and 5.
    layout.groups = {{1, 5, Input::Pc}, {3, 6, Input::Video}};
    const std::pair<int, std::optional<Input>> units[] = {
        {1, Input::Pc}, {5, Input::Pc}, {3, Input::Video}, {6, Input::Video}, {7, Input::Dvi}};
    for (const auto& [id, input] : units) {
        UnitView unit;
        unit.id = id;
        // Starts on DVI, which neither group uses, so unit 7 keeping its input can be told from a
        // unit that was changed.
        unit.input = Input::Dvi;
        NoteAnswer(unit, &layout, Answer(0xDD, {uint8_t(id), 1}), 3);
        EXPECT_EQ(unit.input, input) << "unit " << id;
    }
    // A status answer that is not whole tells nothing.
    Bytes broken = StatusAnswer(2, 12);
    // Byte 2 stands between the answer code and the unit ID. Once it is altered the frame is no
    // whole status answer, and its input byte 12, otherwise PC, must not be taken.
    broken[2] = 30;
    EXPECT_EQ(Noted(broken).input, std::nullopt);
}

// The document the CLI prints under "status" and the API under "values".
TEST(StatusAnswers, TheJsonOfAStatusAnswer) {
    // The whole text is compared, so renaming, adding or reordering a field fails here. The digits
    // are joined on the way: elapsed 0,0,0,0,1,2 becomes 12, and the seven firmware digits become
    // 100703.2.
    EXPECT_EQ(AnswerJsonText(Reading::Status, StatusAnswer(4, 12, 40, 0x80)),
              "{\"complete\":true,\"quvaId\":4,\"power\":\"ON\",\"input\":\"PC\","
              "\"resolution\":\"1280x1024x60\",\"globalOffset\":\"OFF\",\"colorTemp\":\"NORMAL\","
              "\"autoPower\":\"OFF\",\"fanStatus\":\"AUTO\",\"temperature1\":\"+40\xE2\x84\x83\","
              "\"temperature1Celsius\":40,\"temperature2\":\"-127\xE2\x84\x83\","
              "\"temperature2Celsius\":-127,\"fan\":\"GOOD\",\"firmware\":\"100703.2\","
              "\"novuVersion\":\"110929\",\"ipSerial\":\"12345678\",\"elapsedHours\":12}");
    // A plain acknowledgement has no values to show and gives empty text, while a frame of the
    // wrong kind gives a document that says so.
    EXPECT_EQ(AnswerJsonText(Reading::Ack, StatusAnswer(4)), "");
    const std::string partial = AnswerJsonText(Reading::Picture, StatusAnswer(4));
    EXPECT_EQ(partial, "{\"complete\":false,\"note\":\"the answer is no picture answer\"}");
}

TEST(Answers, AConverterReadOfTheWrongKindSaysSo) {
    const DecodedAnswer d = DecodeAnswer(Reading::ConverterTracking, Answer(0x87, {101, 1}));
    EXPECT_FALSE(d.complete);
    EXPECT_EQ(d.note, "the answer is no converter tracking answer");
    EXPECT_TRUE(d.fields.empty());
}

// The code alone does not settle the reading: 0x4B from address 3 is a tracking answer, from 103 a
// converter tracking answer.
TEST(Answers, TheReadingOfAFrameByItsCodeAndAddress) {
    EXPECT_EQ(ReadingOfAnswer(StatusAnswer(3)), Reading::Status);
    EXPECT_EQ(ReadingOfAnswer(Answer(0x67, {3, 1, 2})), Reading::Status);
    EXPECT_EQ(ReadingOfAnswer(Answer(0x88, {3, 1, 2})), Reading::Picture);
    EXPECT_EQ(ReadingOfAnswer(Answer(0x4B, {3, 1, 2})), Reading::Tracking);
    EXPECT_EQ(ReadingOfAnswer(Answer(0x4B, {103, 1, 2})), Reading::ConverterTracking);
    EXPECT_EQ(ReadingOfAnswer(Answer(0x5F, {101, 1, 2})), Reading::ConverterPip);
    EXPECT_EQ(ReadingOfAnswer(Answer(0x40, {3, 1, 2})), Reading::Ack);
}

TEST(Results, TheLineSaysWhoAnsweredWhoWasSilentWhoWasNotReached) {
    WallCommand status;
    status.kind = WallCommand::Kind::Status;
    status.tag = "r9";
    Plan plan;
    plan.reading = Reading::Status;
    RunOutcome out;
    // One target answers, two stay silent and one is never reached, so each list and the count "1
    // of 4" can be told apart. The command is still accepted, and the box text ends the line.
    out.targets = {{{1, -1}, TargetOutcome::State::Answered, StatusAnswer(1)},
                   {{2, -1}, TargetOutcome::State::Silent, {}},
                   {{3, -1}, TargetOutcome::State::NotReached, {}},
                   {{5, -1}, TargetOutcome::State::Silent, {}}};
    out.boxes = {"the engine refused the command"};
    const wall::CommandResult r = ResultOf(status, plan, out);
    EXPECT_TRUE(r.accepted);
    EXPECT_EQ(r.tag, "r9");
    EXPECT_EQ(r.answered, (std::vector<int>{1}));
    EXPECT_EQ(r.silent, (std::vector<int>{2, 5}));
    EXPECT_EQ(r.notReached, (std::vector<int>{3}));
    EXPECT_EQ(r.text, "STATUS: 1 of 4 answered; 2,5 silent; 3 not reached; the engine refused the "
                      "command");
    // Only the unit that answered gets an entry; the size is asserted because the next lines index
    // it.
    ASSERT_EQ(r.answers.size(), 1u);
    EXPECT_EQ(r.answers[0].unit, 1);
    EXPECT_EQ(r.answers[0].json, AnswerJsonText(Reading::Status, StatusAnswer(1)));

    WallCommand power;
    power.kind = WallCommand::Kind::Power;
    power.on = true;
    Plan broadcast;
    // Nobody answers a broadcast, so the line says it was sent and gives no count.
    broadcast.broadcast = true;
    EXPECT_EQ(ResultOf(power, broadcast, {}).text, "ON: broadcast sent");
    WallCommand input;
    input.kind = WallCommand::Kind::Input;
    input.input = Input::Video;
    EXPECT_EQ(ResultOf(input, Plan{}, {}).text, "INPUT video: 0 of 0 answered");
}

} // namespace
