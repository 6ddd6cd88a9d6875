/*
 * Builds the register frames for the picture-processing stage, extracts values from its answers
 * and turns them into the numbers and texts a dialog shows. A read-out goes from ReadoutRegister
 * to RegisterReadFrame; the received bytes pass through RegisterReadAnswer, and the 32-bit value
 * then goes to a decoder such as ReadoutText. NextBicReadStep decides at each poll whether to
 * decode, wait or give up. No state is kept between calls; the remaining poll count belongs to the
 * caller.
 */
#include "engine/BicRegisters.h"

#include <cstdio>

namespace novu {

namespace {

constexpr uint8_t StageSelect = 0x04;
constexpr uint8_t OpRead = 0x01;
constexpr uint8_t OpWrite = 0x00;
constexpr uint8_t AddressedFixed = 0x01;
// Data bytes of a read answer: 0 ID, 1 fixed, 2..3 echo, 4 register, 5..8 value.
constexpr int AnswerDataLen = 9;

// Both are values to add, not bit positions. The mode codes stay below 8, so the sums never carry:
// regeneration with both switches gives 4 + 16 + 8 = 28.
constexpr uint32_t WbLocalOffBit = 16;
constexpr uint32_t YGlobalOffBit = 8;

uint32_t Low16(uint32_t value) {
    return value & 0xFFFFu;
}

uint32_t High16(uint32_t value) {
    return value >> 16;
}

std::string Formatted(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

uint32_t BicModeValue(BicStageMode mode, bool wbLocalOff, bool yGlobalOff) {
    uint32_t value = 0;
    switch (mode) {
    case BicStageMode::Bic:
        value = 0;
        break;
    case BicStageMode::Bypass:
        value = 2;
        break;
    case BicStageMode::Regeneration:
        value = 4;
        break;
    case BicStageMode::AntiImageSticking:
        value = 6;
        break;
    }
    if (wbLocalOff) {
        value += WbLocalOffBit;
    }
    if (yGlobalOff) {
        value += YGlobalOffBit;
    }
    return value;
}

std::optional<uint8_t> DeteriorationRegister(BicColour colour) {
    switch (colour) {
    case BicColour::Red:
        return BicRegister::DeteriorationRed;
    case BicColour::Green:
        return BicRegister::DeteriorationGreen;
    case BicColour::Blue:
        return BicRegister::DeteriorationBlue;
    case BicColour::Screen:
        break;
    }
    return std::nullopt;
}

uint8_t DeteriorationPatternCode(BicColour colour) {
    switch (colour) {
    case BicColour::Red:
        return 0xFA;
    case BicColour::Green:
        return 0xFB;
    case BicColour::Blue:
        return 0xFC;
    case BicColour::Screen:
        break;
    }
    return 0xFE;
}

BicFrameBytes RegisterReadFrame(uint8_t id, uint8_t reg) {
    return {Stx, BicCommand, 0x05, id, AddressedFixed, StageSelect, OpRead, reg, Etx};
}

BicFrameBytes RegisterWriteFrame(uint8_t id, uint8_t reg, uint32_t value) {
    return {Stx,
            BicCommand,
            0x09,
            id,
            AddressedFixed,
            StageSelect,
            OpWrite,
            reg,
            uint8_t(value >> 24),
            uint8_t(value >> 16),
            uint8_t(value >> 8),
            uint8_t(value),
            Etx};
}

std::size_t BicFrameLength(const BicFrameBytes& frame) {
    // LEN counts the bytes between itself and Etx; the 4 adds Stx, the command, LEN and Etx. A
    // read frame has LEN 5 and gives 9, which leaves out the array's zero padding.
    return std::size_t(frame[2]) + 4;
}

std::array<uint8_t, ModeBroadcastFrameSize> ModeBroadcastFrame(uint32_t value) {
    return {Stx,
            BicCommand,
            0x08,
            0x00,
            StageSelect,
            OpWrite,
            BicRegister::Mode,
            uint8_t(value >> 24),
            uint8_t(value >> 16),
            uint8_t(value >> 8),
            uint8_t(value),
            Etx};
}

std::optional<uint32_t> RegisterReadAnswer(const std::array<uint8_t, RxFrameSize>& rx) {
    const auto data = [&rx](int k) { return rx[std::size_t(3 + k)]; };
    // The last value byte is data 8, at rx[11]. With a LEN below 9 that place would lie outside
    // the frame's data, so the length is checked before the value is put together.
    if (rx[0] != Stx || rx[1] != BicCommand || rx[2] < AnswerDataLen) {
        return std::nullopt;
    }
    if (data(2) != StageSelect || data(3) != OpRead) {
        return std::nullopt;
    }
    return (uint32_t(data(5)) << 24) | (uint32_t(data(6)) << 16) | (uint32_t(data(7)) << 8) |
           uint32_t(data(8));
}

uint32_t DeteriorationValue(int percent) {
    return uint32_t(percent * 1024 / 100);
}

int DeteriorationPercent(uint32_t value) {
    // The division in DeteriorationValue drops the fraction, so each percentage is tried instead
    // of dividing back: 70 is written as 716, and 716 x 100 / 1024 would give 69. Neighbouring
    // values lie about 10 apart, so at most one matches.
    for (int p = DeteriorationRange.min; p <= DeteriorationRange.max; ++p) {
        if (DeteriorationValue(p) == value) {
            return p;
        }
    }
    return 0;
}

int32_t SoftStartValueOf(int percent) {
    // The added 1 makes the round trip exact: 50 gives 511 + 1 = 512, which SoftStartPercent turns
    // back into 50, while 511 would show as 49.
    return int32_t(percent * 1023 / 100 + 1);
}

int SoftStartPercent(int32_t value) {
    return int(int64_t(value) * 100 / 1023);
}

int32_t SoftStartFromRegister(uint32_t value) {
    return int32_t(Low16(value));
}

uint8_t ReadoutRegister(BicReadout readout) {
    switch (readout) {
    case BicReadout::Temperature:
        return BicRegister::Temperature;
    case BicReadout::RunTime:
        return BicRegister::RunTime;
    case BicReadout::UpTime:
        return BicRegister::UpTime;
    case BicReadout::Generation:
        return BicRegister::Generation;
    case BicReadout::SoftStart:
        return BicRegister::SoftStart;
    case BicReadout::Version:
        return BicRegister::Version;
    }
    return BicRegister::Version;
}

int ReadoutTimer(BicReadout readout) {
    // The enumerator's position is the offset, so Temperature gets 15 and Version 20.
    // ReadoutOfTimer subtracts it again after its range check, so another read-out would need
    // LastRead raised too.
    return BicTimer::FirstRead + int(readout);
}

BicReadStep NextBicReadStep(bool taken, bool answered, int retryLeft, int& pollsLeft) {
    if (!taken) {
        return BicReadStep::GiveUp;
    }
    if (answered) {
        return BicReadStep::Decode;
    }
    // pollsLeft shrinks only when the step is Wait. With 1 left and enough retries this call
    // waits, and the next one gives up unless the answer has come.
    if (retryLeft >= BicTimer::KeepWaitingRetries && pollsLeft > 0) {
        --pollsLeft;
        return BicReadStep::Wait;
    }
    return BicReadStep::GiveUp;
}

std::optional<BicReadout> ReadoutOfTimer(int timerId) {
    if (timerId < BicTimer::FirstRead || timerId > BicTimer::LastRead) {
        return std::nullopt;
    }
    return BicReadout(timerId - BicTimer::FirstRead);
}

std::string TemperatureText(uint32_t value) {
    // The upper half of the value is dropped before scaling: 0x00010035 leaves 53 and shows 26.5.
    return Formatted("%02.1f", double(Low16(value)) * 0.5) + "\u2103";
}

std::string HoursText(uint32_t value) {
    return Formatted("%0.1f", double(value) / 3600.0) + " Hr";
}

std::string GenerationText(uint32_t value) {
    return std::to_string(Low16(value));
}

std::string HardwareVersionText(uint32_t value) {
    return std::to_string(High16(value));
}

std::string SoftwareVersionText(uint32_t value) {
    return std::to_string(Low16(value));
}

std::string ReadoutText(BicReadout readout, uint32_t value) {
    switch (readout) {
    case BicReadout::Temperature:
        return TemperatureText(value);
    case BicReadout::RunTime:
    case BicReadout::UpTime:
        return HoursText(value);
    case BicReadout::Generation:
        return GenerationText(value);
    case BicReadout::SoftStart:
    case BicReadout::Version:
        break; // shown in an edit and in two read-outs
    }
    return {};
}

} // namespace novu
