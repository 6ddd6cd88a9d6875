// Phosphor coefficient files (".cfg"): finding the file, reading the record
// of one list entry, and the ten register writes that load it into a unit.
//
// A record starts with the marker "02-" and the entry's digit ("0" for
// " DATA 1" .. "3" for " DATA 4"); eleven groups follow, each one separator
// character (any) and eight characters. The first ten groups are four bytes
// each, written as eight hexadecimal digits, high digit first; the eleventh
// is read and not used. Anything else in the file is ignored. The marker is
// looked for among the first 800 characters other than "0".
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/SessionState.h"

namespace novu {

constexpr int PhosphorEntryCount = 4;
constexpr int PhosphorSearchLimit = 800;
constexpr int PhosphorGroupDigits = 8;
constexpr int PhosphorRecordGroups = 11;
constexpr int PhosphorUsedGroups = 10;
constexpr int PhosphorCharCount = PhosphorRecordGroups * PhosphorGroupDigits; // 88
// A phosphor file is a few hundred bytes; one past this is not read.
constexpr std::size_t MaxPhosphorFileBytes = 1u << 20;

using PhosphorRecordChars = std::array<char, PhosphorCharCount>;
using PhosphorCoefficients = std::array<std::array<uint8_t, 4>, PhosphorUsedGroups>;

enum class PhosphorScanStatus {
    Found,
    NoRecord,  // no marker of the entry within the search limit
    Truncated, // the file ends before the ten used groups are complete
    BadDigit,  // a used group holds a character that is no hexadecimal digit
};

struct PhosphorScan {
    PhosphorScanStatus status = PhosphorScanStatus::NoRecord;
    // The characters of the eleven groups, separators left out; zero where
    // the file ended inside the eleventh group.
    PhosphorRecordChars chars{};
};

// entry 0..3 is the list entry " DATA 1" .. " DATA 4".
PhosphorScan ScanPhosphor(std::string_view text, int entry);

// The ten coefficients of the first ten groups. Digits are 0-9 and A-F;
// a-f count as A-F. Nothing when a used character is no hexadecimal digit.
std::optional<PhosphorCoefficients> DecodePhosphorGroups(const PhosphorRecordChars& chars);

// The phosphor file among the folders: in the first folder (in their order)
// that holds any file named *.cfg (the extension in any case; folders and
// missing folders are skipped), the one whose name sorts last byte by byte.
// Nothing when no folder holds one.
std::optional<std::string> FindPhosphorFile(const std::vector<std::string>& folders);

enum class PhosphorLoadStatus { Loaded, NoFile, Unreadable, BadRecord };

struct PhosphorLoad {
    PhosphorLoadStatus status = PhosphorLoadStatus::NoFile;
    PhosphorScanStatus scan = PhosphorScanStatus::NoRecord;
    std::string path;   // the file chosen (empty with NoFile)
    std::string reason; // why it could not be read (Unreadable)
    PhosphorRecordChars chars{};
};

// Finds the file, reads it and looks for the entry's record.
PhosphorLoad LoadPhosphor(const std::vector<std::string>& folders, int entry);

// What the operator is told when there is no file to read or it cannot be
// read; empty for the other outcomes (they have their catalog message).
std::string PhosphorLoadErrorText(const PhosphorLoad& load,
                                  const std::vector<std::string>& folders);

// The ten frames that write the coefficients to unit id, one per FrameList
// entry: 02 6A 09 ID 01 04 00 (0x50 + 4k) b0 b1 b2 b3 03.
using PhosphorFrameList = std::array<std::array<uint8_t, FrameListEntrySize>, PhosphorUsedGroups>;
PhosphorFrameList PhosphorFrames(uint8_t id, const PhosphorCoefficients& coefficients);

} // namespace novu
