/*
 * Picks a .cfg file from a list of folders, extracts one entry's record and turns coefficients
 * into register write frames. LoadPhosphor runs the first half: FindPhosphorFile chooses the path,
 * ReadRegularFile fetches the bytes and ScanPhosphor feeds them to a Scanner, which yields a
 * status and raw characters. The load carries those characters undecoded, so they must pass
 * through DecodePhosphorGroups before PhosphorFrames can use them. Failures travel as status
 * values, and PhosphorLoadErrorText words those that concern the file itself.
 */
#include "formats/PhosphorFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/BicRegisters.h"
#include "formats/FileRead.h"
#include "protocol/HexDigit.h"

namespace novu {

namespace {

// 1 + 8 = 9 characters a group, so a whole record is 99 characters after the marker and its used
// part 90.
constexpr int GroupWidth = 1 + PhosphorGroupDigits; // separator and digits
constexpr int RecordWidth = PhosphorRecordGroups * GroupWidth;
constexpr int UsedWidth = PhosphorUsedGroups * GroupWidth;
constexpr char Extension[] = ".cfg";
// sizeof counts the terminating zero, hence the minus one: the length is 4.
constexpr std::size_t ExtensionLength = sizeof Extension - 1;

// Takes the file one character at a time, so that a file is read only as far
// as its record (or the search limit) and never held whole.
class Scanner {
  public:
    // Entry 2 looks for "02-2". An entry outside 0..3 starts in Done, so Feed takes nothing and
    // Finish answers NoRecord.
    explicit Scanner(int entry)
        : m_marker{'0', '2', '-', char('0' + entry)}, m_valid(entry >= 0 && entry < 4) {
        if (!m_valid) {
            m_phase = Phase::Done;
        }
    }

    // False once the outcome is known; later characters change nothing.
    bool Feed(char c) {
        if (m_phase == Phase::Searching) {
            Search(c);
        } else if (m_phase == Phase::Record) {
            Take(c);
        }
        return m_phase != Phase::Done;
    }

    PhosphorScan Finish() {
        PhosphorScan scan;
        scan.chars = m_chars;
        // The order of the tests matters: a record cut short still holds zero characters, which
        // the digit test would report as BadDigit. Between 90 and 98 characters taken, only the
        // unused group is incomplete and the record still counts as Found.
        if (!m_valid || !m_found) {
            scan.status = PhosphorScanStatus::NoRecord;
        } else if (m_taken < UsedWidth) {
            scan.status = PhosphorScanStatus::Truncated;
        } else if (!DecodePhosphorGroups(m_chars)) {
            scan.status = PhosphorScanStatus::BadDigit;
        } else {
            scan.status = PhosphorScanStatus::Found;
        }
        return scan;
    }

  private:
    enum class Phase { Searching, Record, Done };

    // A "0" costs nothing; the 801st other character ends the search before it is compared. The
    // marker "02-1" itself uses three of the 800, "02-0" only two.
    void Search(char c) {
        // The marker's own characters count against the limit too: it must be
        // complete within the first 800 characters other than "0".
        if (c != '0' && ++m_others > PhosphorSearchLimit) {
            m_phase = Phase::Done;
            return;
        }
        if (c == m_marker[std::size_t(m_matched)]) {
            if (++m_matched == int(m_marker.size())) {
                m_found = true;
                m_phase = Phase::Record;
            }
        } else {
            // Only "0" starts the marker, and no later marker character is a "0"
            // before the entry digit, so a mismatch restarts from this character.
            m_matched = c == '0' ? 1 : 0;
        }
    }

    void Take(char c) {
        const int inGroup = m_taken % GroupWidth;
        // Place 0 of a group is the separator, skipped whatever it is. With m_taken at 10 the
        // character is the first of group 1 and goes to index 1 * 8 + 1 - 1 = 8.
        if (inGroup != 0) {
            m_chars[std::size_t((m_taken / GroupWidth) * PhosphorGroupDigits + inGroup - 1)] = c;
        }
        if (++m_taken == RecordWidth) {
            m_phase = Phase::Done;
        }
    }

    std::array<char, 4> m_marker;
    bool m_valid;
    Phase m_phase = Phase::Searching;
    int m_matched = 0;
    int m_others = 0;
    bool m_found = false;
    int m_taken = 0;
    PhosphorRecordChars m_chars{};
};

bool HasCfgExtension(const std::string& name) {
    // A file named just ".cfg" does not count, and the subtraction below cannot wrap around.
    if (name.size() <= ExtensionLength) {
        return false;
    }
    for (std::size_t k = 0; k < ExtensionLength; ++k) {
        const char c = name[name.size() - ExtensionLength + k];
        const char lower = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
        if (lower != Extension[k]) {
            return false;
        }
    }
    return true;
}

} // namespace

PhosphorScan ScanPhosphor(std::string_view text, int entry) {
    Scanner scanner(entry);
    for (char c : text) {
        if (!scanner.Feed(c)) {
            break;
        }
    }
    return scanner.Finish();
}

std::optional<PhosphorCoefficients> DecodePhosphorGroups(const PhosphorRecordChars& chars) {
    PhosphorCoefficients coefficients{};
    for (int g = 0; g < PhosphorUsedGroups; ++g) {
        for (int b = 0; b < 4; ++b) {
            // Two characters make a byte: group 3, byte 2 reads indexes 28 and 29, and "3F" there
            // becomes 3 * 16 + 15 = 63.
            const std::size_t at = std::size_t(g * PhosphorGroupDigits + 2 * b);
            const auto high = HexDigitValue(chars[at]);
            const auto low = HexDigitValue(chars[at + 1]);
            if (!high || !low) {
                return std::nullopt;
            }
            coefficients[std::size_t(g)][std::size_t(b)] = uint8_t(*high * 16 + *low);
        }
    }
    return coefficients;
}

std::optional<std::string> FindPhosphorFile(const std::vector<std::string>& folders) {
    namespace fs = std::filesystem;
    for (const std::string& folder : folders) {
        // With an error code the iterator reports a folder it cannot open instead of throwing, so
        // the search can go on.
        std::error_code error;
        fs::directory_iterator it(folder, error);
        if (error) {
            continue; // missing or not listable: the next folder
        }
        std::vector<std::string> names;
        for (const fs::directory_iterator end; it != end; it.increment(error)) {
            // A listing that fails part way is not discarded; the names gathered so far still
            // compete.
            if (error) {
                break;
            }
            const std::string name = it->path().filename().string();
            // Kept apart from the listing's own error: an entry whose kind cannot be determined is
            // just skipped.
            std::error_code kindError;
            if (HasCfgExtension(name) && fs::is_regular_file(it->path(), kindError)) {
                names.push_back(name);
            }
        }
        if (!names.empty()) {
            // Capitals sort before small letters, so "a.cfg" wins over "Z.cfg". max_element may be
            // dereferenced only because names is not empty here.
            return (fs::path(folder) / *std::max_element(names.begin(), names.end())).string();
        }
    }
    return std::nullopt;
}

PhosphorLoad LoadPhosphor(const std::vector<std::string>& folders, int entry) {
    PhosphorLoad load;
    const auto path = FindPhosphorFile(folders);
    if (!path) {
        load.status = PhosphorLoadStatus::NoFile;
        return load;
    }
    load.path = *path;
    const FileRead read = ReadRegularFile(*path, MaxPhosphorFileBytes);
    if (!read.Ok()) {
        load.status = PhosphorLoadStatus::Unreadable;
        load.reason = read.reason;
        return load;
    }
    const PhosphorScan scan = ScanPhosphor(read.bytes, entry);
    load.scan = scan.status;
    // Copied for a bad record as well, so the caller has whatever characters the scan collected.
    load.chars = scan.chars;
    load.status = scan.status == PhosphorScanStatus::Found ? PhosphorLoadStatus::Loaded
                                                           : PhosphorLoadStatus::BadRecord;
    return load;
}

std::string PhosphorLoadErrorText(const PhosphorLoad& load,
                                  const std::vector<std::string>& folders) {
    switch (load.status) {
    case PhosphorLoadStatus::NoFile: {
        std::string text = "No phosphor file (*.cfg) found in:";
        for (const std::string& folder : folders) {
            text += "\n" + folder;
        }
        return text;
    }
    case PhosphorLoadStatus::Unreadable:
        return "The phosphor file " + load.path + " " + load.reason + ".";
    case PhosphorLoadStatus::Loaded:
    case PhosphorLoadStatus::BadRecord:
        break;
    }
    return {};
}

PhosphorFrameList PhosphorFrames(uint8_t id, const PhosphorCoefficients& coefficients) {
    PhosphorFrameList frames{};
    for (std::size_t k = 0; k < frames.size(); ++k) {
        const auto& b = coefficients[k];
        // The first byte becomes the highest: 12 34 56 78 gives 0x12345678. The casts come before
        // the shifts because a byte would otherwise be shifted as a signed int.
        const uint32_t value =
            (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
        // Each coefficient fills four register addresses, so number 3 is written 12 above
        // PhosphorFirst.
        const BicFrameBytes frame =
            RegisterWriteFrame(id, uint8_t(BicRegister::PhosphorFirst + 4 * k), value);
        // The smaller size bounds the copy on both sides; a frame shorter than its list entry
        // leaves the rest zero.
        std::copy_n(frame.begin(), std::min(frame.size(), frames[k].size()), frames[k].begin());
    }
    return frames;
}

} // namespace novu
