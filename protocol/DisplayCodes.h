// The display units' command codes, as the console names them. The table
// that says what each one sends and how is engine/DisplayCommands.h.
#pragma once

#include <cstdint>

namespace novu {

// Codes ProtocolFunc takes. Most go on the wire as they are; the fan rows
// and the BIC dialog's patterns send another byte (see the table).
namespace Lcd {
// The lowest command byte that CommandFrameParser and FindAnswerFrameEx accept: a code below 0x40
// would be passed over as garbage.
constexpr uint8_t PowerOn = 0x40;
constexpr uint8_t PowerOff = 0x41;
constexpr uint8_t Information = 0x42;
// 0x4A to 0x4F are also the converter's tracking codes, so the byte alone does not say which kind
// of device is meant.
constexpr uint8_t TrackingAuto = 0x4A;
constexpr uint8_t TrackingRead = 0x4B;
constexpr uint8_t TrackingFrequency = 0x4C;
constexpr uint8_t TrackingPhase = 0x4D;
constexpr uint8_t TrackingLineStart = 0x4E;
constexpr uint8_t TrackingPixelStart = 0x4F;
// The same byte is PictureMode in Dvi. Take a code from the namespace of the device addressed.
constexpr uint8_t Layout = 0x50;
// The fan codes are requests to look up in the table, so do not expect these values on the wire.
constexpr uint8_t FanAuto = 0x54;
constexpr uint8_t FanCheck = 0x55;
constexpr uint8_t FanFull = 0x56;
constexpr uint8_t PatternRed = 0x57;
constexpr uint8_t PatternGreen = 0x58;
constexpr uint8_t PatternBlue = 0x59;
constexpr uint8_t PatternWhite = 0x5A;
constexpr uint8_t PatternScreen = 0x5B;
constexpr uint8_t AutoPowerOn = 0x62;
constexpr uint8_t AutoPowerOff = 0x63;
constexpr uint8_t OverTempDownOn = 0x64;
constexpr uint8_t OverTempDownOff = 0x65;
constexpr uint8_t Bic = 0x6A;
// Off is the lower code here, while AutoPowerOn, OverTempDownOn and OverscanOn lie below their Off
// codes. Do not derive one from the other by a fixed step.
constexpr uint8_t GlobalOffsetOff = 0x73;
constexpr uint8_t GlobalOffsetOn = 0x74;
constexpr uint8_t IpSerialRead = 0x75;
constexpr uint8_t IpSerialWrite = 0x76;
constexpr uint8_t ElapsedTimeReset = 0x7B;
constexpr uint8_t AutoCalibration = 0x80;
constexpr uint8_t FirmwareDefault = 0x81;
constexpr uint8_t FactorySave = 0x82;
constexpr uint8_t FactoryLoad = 0x83;
constexpr uint8_t UserDataLoad = 0x86;
constexpr uint8_t StatusRequest = 0x87;
constexpr uint8_t PictureRequest = 0x88;
constexpr uint8_t Gamma = 0x89;
constexpr uint8_t Brightness = 0x8A;
constexpr uint8_t Contrast = 0x8B;
constexpr uint8_t Sharpness = 0x8C;
constexpr uint8_t WbGainR = 0xAC;
constexpr uint8_t WbGainG = 0xAD;
constexpr uint8_t WbGainB = 0xAE;
// 0xAF is left out, so a white balance offset is its gain code plus 4 (0xAC, 0xB0), while the RGB
// pairs below are 3 apart (0xB5, 0xB8).
constexpr uint8_t WbOffsetR = 0xB0;
constexpr uint8_t WbOffsetG = 0xB1;
constexpr uint8_t WbOffsetB = 0xB2;
constexpr uint8_t ColourTempNormal = 0xB3;
constexpr uint8_t ColourTempStudio = 0xB4;
constexpr uint8_t RgbGainR = 0xB5;
constexpr uint8_t RgbGainG = 0xB6;
constexpr uint8_t RgbGainB = 0xB7;
constexpr uint8_t RgbOffsetR = 0xB8;
constexpr uint8_t RgbOffsetG = 0xB9;
constexpr uint8_t RgbOffsetB = 0xBA;
constexpr uint8_t VideoBrightness = 0xBE;
constexpr uint8_t VideoContrast = 0xBF;
constexpr uint8_t VideoColour = 0xC0;
constexpr uint8_t FanModeWire = 0xD8;
constexpr uint8_t Dimming = 0xDC;
constexpr uint8_t StartupQuery = 0xE3;
constexpr uint8_t OverscanOn = 0xE4;
constexpr uint8_t OverscanOff = 0xE5;
constexpr uint8_t FanCheckWire = 0xE8;
constexpr uint8_t Input = 0xF0;
// These run in the order of PatternRed to PatternScreen, each 0xA3 higher. Having their own values
// lets the table tell the BIC dialog's request from the plain pattern.
constexpr uint8_t BicPatternRed = 0xFA;
constexpr uint8_t BicPatternGreen = 0xFB;
constexpr uint8_t BicPatternBlue = 0xFC;
constexpr uint8_t BicPatternWhite = 0xFD;
constexpr uint8_t BicPatternScreen = 0xFE;
constexpr uint8_t FrameList = 0xFF;
} // namespace Lcd

} // namespace novu
