// Register access to the picture-processing stage of a unit (command 0x6A):
// the frames the BIC control dialog builds, the stage's register table, how
// each register's value is shown, and the dialog's timers. No widget here;
// the dialog only moves these values in and out of its controls.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/SessionState.h"
#include "engine/ValueRow.h"

namespace novu {

constexpr uint8_t BicCommand = 0x6A;
constexpr uint8_t BicFrameListCommand = 0xFF;

namespace BicRegister {
constexpr uint8_t Mode = 0x00; // write only
constexpr uint8_t DeteriorationRed = 0x10;
constexpr uint8_t DeteriorationGreen = 0x14;
constexpr uint8_t DeteriorationBlue = 0x18;
constexpr uint8_t Version = 0x1C;
constexpr uint8_t SoftStart = 0x34;
constexpr uint8_t Temperature = 0x38;
constexpr uint8_t RunTime = 0x3C;
constexpr uint8_t UpTime = 0x40;
constexpr uint8_t Generation = 0xC0;
constexpr uint8_t PhosphorFirst = 0x50; // ten coefficients, 0x50, 0x54, ..., 0x74
} // namespace BicRegister

// The dialog's own timer IDs and delays.
namespace BicTimer {
constexpr int DeteriorationRead = 1;
constexpr int DeteriorationWrite = 6;
constexpr int PatternShown = 8;
constexpr int PhosphorSend = 10;
constexpr int FirstRead = 15; // 15..20, one per read-out
constexpr int LastRead = 20;

constexpr int PatternShownMs = 1000;
constexpr int DeteriorationPollMs = 100;
constexpr int TrackBarWriteMs = 1000;
constexpr int EnterWriteMs = 200;
// The file is closed, the console waits 100 ms, then the frames follow 50 ms later.
constexpr int PhosphorSendMs = 100 + 50;
constexpr int ReadFirstMs = 200;
constexpr int ReadPollMs = 100;
// A read keeps waiting for its answer while at least this many transmissions are left.
constexpr int KeepWaitingRetries = 2;
} // namespace BicTimer

// The radios of the "Mode" group, in their order.
enum class BicStageMode { Bic, Bypass, Regeneration, AntiImageSticking };

// Mode code 0, 2, 4 or 6, plus 16 with "WB Local Off", plus 8 with "Y Global Off".
uint32_t BicModeValue(BicStageMode mode, bool wbLocalOff, bool yGlobalOff);

// The radios of the "Deterioration" group, in their order.
enum class BicColour { Screen, Red, Green, Blue };

// The colour's deterioration register. The screen has none: register 0x00 is
// the mode register, and a percentage must never land there.
std::optional<uint8_t> DeteriorationRegister(BicColour colour);
// The test-pattern command that shows the colour: 0xFE (screen), 0xFA, 0xFB, 0xFC.
uint8_t DeteriorationPatternCode(BicColour colour);

using BicFrameBytes = std::array<uint8_t, BicFrameSize>;

// 02 6A 05 ID 01 04 01 r 03 (9 bytes; the rest of the 16 stays zero).
BicFrameBytes RegisterReadFrame(uint8_t id, uint8_t reg);
// 02 6A 09 ID 01 04 00 r v3 v2 v1 v0 03 (13 bytes), the value big-endian.
BicFrameBytes RegisterWriteFrame(uint8_t id, uint8_t reg, uint32_t value);
// Number of bytes of a frame built above: LEN + 4.
std::size_t BicFrameLength(const BicFrameBytes& frame);

// The mode register written to every unit at once:
// 02 6A 08 00 04 00 00 v3 v2 v1 v0 03.
constexpr std::size_t ModeBroadcastFrameSize = 12;
std::array<uint8_t, ModeBroadcastFrameSize> ModeBroadcastFrame(uint32_t value);

// The register value carried by rx when it holds the answer to a register
// read: command 0x6A, data bytes 2 and 3 echoing 04 01, and data bytes 5..8
// (the value, big-endian) inside the frame. Anything else gives nothing.
std::optional<uint32_t> RegisterReadAnswer(const std::array<uint8_t, RxFrameSize>& rx);

// Deterioration: percentage p (70..130) is written as floor(p x 1024 / 100);
// a read value that is none of those 61 shows as 0.
constexpr ValueRange DeteriorationRange{70, 130};
uint32_t DeteriorationValue(int percent);
int DeteriorationPercent(uint32_t value);

// Soft start reduction: percentage p (50..100) is stored and written as
// floor(p x 1023 / 100) + 1; a stored or read value v shows as floor(v x 100 / 1023).
constexpr ValueRange SoftStartRange{50, 100};
int32_t SoftStartValueOf(int percent);
int SoftStartPercent(int32_t value);
// The soft start value a read answer carries: data bytes 7..8.
int32_t SoftStartFromRegister(uint32_t value);

// The six read-outs with a "Get" button, in the order of their timers.
enum class BicReadout { Temperature, RunTime, UpTime, Generation, SoftStart, Version };
constexpr int BicReadoutCount = 6;
uint8_t ReadoutRegister(BicReadout readout);
int ReadoutTimer(BicReadout readout);

// One poll of a register read. A read the engine took waits for its answer
// while the engine still resends it, and at most pollsLeft more polls (the
// bound the other dialogs have: a command running beside it can keep
// RetryLeft up for good); a read the engine refused has nothing to wait for.
enum class BicReadStep { Decode, Wait, GiveUp };
BicReadStep NextBicReadStep(bool taken, bool answered, int retryLeft, int& pollsLeft);
// The read-out whose timer this is, or nothing.
std::optional<BicReadout> ReadoutOfTimer(int timerId);

// Texts of the read-outs.
std::string TemperatureText(uint32_t value);     // bytes 7..8 x 0.5, "%02.1f" then "℃"
std::string HoursText(uint32_t value);           // seconds in hours, "%0.1f" then " Hr"
std::string GenerationText(uint32_t value);      // bytes 7..8, "%d"
std::string HardwareVersionText(uint32_t value); // bytes 5..6, "%d"
std::string SoftwareVersionText(uint32_t value); // bytes 7..8, "%d"
// The one-line read-outs (temperature, run time, up time, generation);
// empty for the soft start and the version.
std::string ReadoutText(BicReadout readout, uint32_t value);

constexpr const char* BicNotReadText = "------";
constexpr const char* BicWaitingText = "RcvData";
constexpr const char* BicUnknownText = "Unknown";
// Shown when a deterioration read is due while no colour is selected.
constexpr const char* BicNoColourText = "BICRcvDeteriorationGetFunc";

} // namespace novu
