// The main window's timer IDs and the pauses of the command engine, each
// named after what it waits for. The display command table and the engine
// both use them; a pause that changes here changes the rhythm on the wire.
#pragma once

namespace novu {

// Main-window timer IDs.
namespace TimerId {
constexpr int Grid = 1;
constexpr int ConverterStatus = 5;
constexpr int StepColourTemp = 10;
constexpr int DeferredSheet = 18;
constexpr int DeferredPicture = 19;
constexpr int Request = 60;
constexpr int Layout = 61;
constexpr int Single = 62;
constexpr int Stepped = 63;
constexpr int Input = 64;
constexpr int Power = 65;
constexpr int Pattern = 68;
constexpr int FrameListSeq = 70;
constexpr int SlideLayout = 76;
constexpr int ConverterCh1 = 80;
constexpr int ConverterCh0 = 81;
constexpr int ConverterBoth = 82;
constexpr int Cascade = 85;
constexpr int DeferredTracking = 87;
constexpr int EndOfCommand = 95;
constexpr int UnlockTools = 96;
} // namespace TimerId

// The timers whose ticks send TxFrame (or the frames a sequence prepared).
constexpr int SequenceTimers[] = {
    TimerId::StepColourTemp, TimerId::Request,     TimerId::Layout,       TimerId::Single,
    TimerId::Stepped,        TimerId::Input,       TimerId::Power,        TimerId::Pattern,
    TimerId::FrameListSeq,   TimerId::SlideLayout, TimerId::ConverterCh1, TimerId::ConverterCh0,
    TimerId::ConverterBoth,
};

// Every command's first transmission leaves on the first tick of its
// sequence, this long after the call.
constexpr int FirstTickMs = 10;
// A serial write is followed by this pause so that the unit has the line to
// itself before the next frame.
constexpr int SerialSendPauseMs = 20;
// The power sequence paces its frames this far apart whatever DelayTime is:
// a unit switching its backlight answers slowly.
constexpr int PowerPeriodMs = 350;
// The request sequence looks for the status or picture answer this often.
constexpr int RequestPeriodMs = 400;
// After an answered frame-list entry the next entry goes out this soon.
constexpr int FrameListAnsweredPeriodMs = 200;
// End step after the last unit of a stepped or single sequence.
constexpr int UnitEndMs = 100;
// End step after a direct broadcast, and after the request, layout, input,
// pattern, frame-list, slide and converter sequences.
constexpr int SequenceEndMs = 500;
// A raw send has no sequence; its end comes as a direct send's does.
constexpr int RawEndMs = 500;
// The request sequence's pause before the next refresh or the end.
constexpr int ChainStepMs = 500;
// After a new input or layout the units redraw before the cascade reads them.
constexpr int CascadeSettleMs = 3000;
// The sheet reads a tracking or IP S/N change back this long after its answer.
constexpr int SheetRefreshMs = 700;
// After an answer that changed the picture values the picture control reads
// them back this long after; an auto calibration takes longer to settle.
constexpr int PictureRefreshMs = 500;
constexpr int CalibrationRefreshMs = 2200;
// The cascade asks for the tracking refresh this long after the last refresh.
constexpr int TrackingRefreshMs = 500;
// How often a refresh or the cascade looks again while a command is in
// progress: the deferred picture refresh's own period.
constexpr int BusyLookAgainMs = 200;

// Reads paced by their answers (see ReadPacing): the quiet time the line
// gets after an answer before the next frame, by default and at the least.
// A serial bus needs a few milliseconds to turn around; below that floor the
// next frame could cut into the tail of an answer still on the wire.
constexpr int DefaultReadGapMs = 20;
constexpr int MinReadGapMs = 5;
constexpr int MaxReadGapMs = 1000;

// How the engine paces the reads (status, picture and tracking requests, the
// IP S/N read, the converter's gets). The console keeps its own schedule: a
// read waits out its full period whatever the answer's time, and its closing
// pause is the command's usual one. Paced by answers, a read moves on as
// soon as its answer frame is complete: its first frame goes at once, and
// after the answer the line stays quiet for gapMs before the next frame, or
// as the command's closing pause. A unit that does not answer keeps its
// retries and resend period; every command that is not a read (power steps
// above all, whose spacing is each unit's supply time) keeps its schedule.
struct ReadPacing {
    bool onAnswer = false;
    int gapMs = DefaultReadGapMs; // at least MinReadGapMs
    bool operator==(const ReadPacing&) const = default;
};

} // namespace novu
