// The DVI converter's command codes. The table that says which of them carry
// a value, and where it comes from, is engine/ConverterCommands.h.
#pragma once

#include <cstdint>

namespace novu {

// Converter command codes.
namespace Dvi {
constexpr uint8_t Information = 0x42;
constexpr uint8_t VersionView = 0x43;
constexpr uint8_t TrackingAuto = 0x4A;
// Equal to AnswerTracking. PipDataGet, PatternGet, CurrentStateGet and TotalDataGet match their
// answer codes in the same way, so keep each pair equal.
constexpr uint8_t TrackingManualGet = 0x4B;
// The four values follow the order of bytes 5 to 8 in the tracking answer and travel with the same
// offset: +3 goes out as 130.
constexpr uint8_t TrackingManualFrequency = 0x4C;
constexpr uint8_t TrackingManualPhase = 0x4D;
constexpr uint8_t TrackingManualLineStart = 0x4E;
constexpr uint8_t TrackingManualPixelStart = 0x4F;
constexpr uint8_t PictureMode = 0x50;
constexpr uint8_t KeyLockMode = 0x5C;
constexpr uint8_t PipHPosition = 0x5D;
constexpr uint8_t PipVPosition = 0x5E;
constexpr uint8_t PipDataGet = 0x5F;
constexpr uint8_t PatternGet = 0x60;
constexpr uint8_t FreeRunMode = 0x6B;
constexpr uint8_t LockMode = 0x6C;
constexpr uint8_t OsdMenuUp = 0x6E;
constexpr uint8_t OsdMenuDown = 0x6F;
constexpr uint8_t OsdMenuLeft = 0x70;
constexpr uint8_t OsdMenuRight = 0x71;
constexpr uint8_t OsdMenuSet = 0x72;
constexpr uint8_t AutoCalibration = 0x80;
constexpr uint8_t CurrentStateGet = 0x87;
constexpr uint8_t TotalDataGet = 0x88;
// Brightness to Tint run in the order of bytes 5 to 9 of the total picture answer.
constexpr uint8_t Brightness = 0x8F;
constexpr uint8_t Contrast = 0x90;
constexpr uint8_t Sharpness = 0x91;
constexpr uint8_t Color = 0x92;
constexpr uint8_t Tint = 0x93;
constexpr uint8_t ColorTempMode = 0x94;
constexpr uint8_t AspectRatio = 0x95;
constexpr uint8_t TestPatternMode = 0x96;
constexpr uint8_t FirmwareDefault = 0x97;
constexpr uint8_t PipMode = 0x98;
constexpr uint8_t PipSwapMode = 0x99;
constexpr uint8_t PipPosition = 0x9A;
constexpr uint8_t PipInputSelect = 0xA0;
// Takes a code of 1 to 18 unchanged, where AspectRatio sends its list index plus one.
constexpr uint8_t OutputResolutionSelect = 0xA2;
// Input codes 1 to 5 match 0xA4 to 0xA8, but 6, S-VIDEO, is 0xAA because 0xA9 lies between. A
// plain offset would pick the wrong command.
constexpr uint8_t InputSelectDvi = 0xA4;
constexpr uint8_t InputSelectHdmi = 0xA5;
constexpr uint8_t InputSelectHdsdi = 0xA6;
constexpr uint8_t InputSelectPc = 0xA7;
constexpr uint8_t InputSelectDtv = 0xA8;
constexpr uint8_t InputSelectDvd = 0xA9; // known, never transmitted
constexpr uint8_t InputSelectSvideo = 0xAA;
constexpr uint8_t InputSelectVideo = 0xAB;
} // namespace Dvi

} // namespace novu
