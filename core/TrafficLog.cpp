#include "core/TrafficLog.h"

#include <cerrno>
#include <cstring>

#include "core/HexDigit.h"

namespace novu {

namespace {

// Hex view items end in a blank and break the line after every eighth; on
// file one entry is one line.
std::string HexLine(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            if (!out.empty() && out.back() != ' ') {
                out.push_back(' ');
            }
            continue;
        }
        out.push_back(text[i]);
    }
    while (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    return out;
}

// Character view: each byte is the Latin-1 character the view shows; in a
// UTF-8 text file control bytes would break lines or vanish.
std::string CharacterLine(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b == '\\') {
            out += "\\\\";
        } else if (b < 0x20 || (b >= 0x7F && b < 0xA0)) {
            out += "\\x";
            AppendHexByte(out, b);
        } else if (b < 0x80) {
            out.push_back(c);
        } else {
            out.push_back(char(0xC0 | (b >> 6)));
            out.push_back(char(0x80 | (b & 0x3F)));
        }
    }
    return out;
}

std::string Why(const std::string& path) {
    return path + ": " + std::strerror(errno);
}

} // namespace

std::string FormatTraffic(const uint8_t* data, std::size_t len, bool hexView) {
    std::string text;
    text.reserve(hexView ? len * 6 : len);
    for (std::size_t i = 0; i < len; ++i) {
        if (hexView) {
            if (i != 0 && i % 8 == 0) {
                text += "\r\n";
            }
            text += HexCode(data[i]);
            text += ' ';
        } else {
            text += char(data[i]);
        }
    }
    return text;
}

std::string FormatStamp(const LogStamp& s) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", s.year, s.month, s.day,
                  s.hour, s.minute, s.second, s.millisecond);
    return text;
}

std::string DirectionOf(Rgb colour) {
    if (colour == ColourSent) {
        return "out";
    }
    if (colour == ColourRawSent) {
        return "out raw";
    }
    if (colour == ColourReceived) {
        return "in";
    }
    if (colour == ColourSettings) {
        return "setting";
    }
    return "note";
}

std::string FormatEntry(const TrafficEntry& entry) {
    // Settings lines are words, whatever the view shows bytes as.
    const bool hexItems = entry.hexView && !(entry.colour == ColourSettings);
    const std::string shown = hexItems ? HexLine(entry.text) : CharacterLine(entry.text);
    std::string line = FormatStamp(entry.stamp) + " " + DirectionOf(entry.colour);
    if (!shown.empty()) {
        line += " " + shown;
    }
    return line;
}

TrafficLog::~TrafficLog() {
    StopCapture();
}

bool TrafficLog::WriteLine(std::FILE* file, const TrafficEntry& entry) const {
    const std::string line = FormatEntry(entry) + "\n";
    return std::fwrite(line.data(), 1, line.size(), file) == line.size();
}

bool TrafficLog::Append(const LogStamp& stamp, Rgb colour, const std::string& text, bool hexView) {
    m_entries.push_back(TrafficEntry{stamp, colour, text, hexView});
    if (m_capture == nullptr) {
        return true;
    }
    // Flushed per line: a capture is for sessions that may end badly.
    if (!WriteLine(m_capture, m_entries.back()) || std::fflush(m_capture) != 0) {
        m_captureError = Why(m_capturePath);
        StopCapture();
        return false;
    }
    return true;
}

bool TrafficLog::SaveTo(const std::string& path, std::string& error) const {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        error = Why(path);
        return false;
    }
    bool ok = true;
    for (const TrafficEntry& entry : m_entries) {
        if (!WriteLine(file, entry)) {
            ok = false;
            break;
        }
    }
    if (!ok) {
        error = Why(path);
    }
    // A full disk may only show when the last buffer goes out.
    if (std::fclose(file) != 0 && ok) {
        error = Why(path);
        ok = false;
    }
    return ok;
}

bool TrafficLog::StartCapture(const std::string& path, std::string& error) {
    StopCapture();
    m_captureError.clear();
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        error = Why(path);
        return false;
    }
    for (const TrafficEntry& entry : m_entries) {
        if (!WriteLine(file, entry)) {
            error = Why(path);
            std::fclose(file);
            return false;
        }
    }
    if (std::fflush(file) != 0) {
        error = Why(path);
        std::fclose(file);
        return false;
    }
    m_capture = file;
    m_capturePath = path;
    return true;
}

void TrafficLog::StopCapture() {
    if (m_capture != nullptr) {
        std::fclose(m_capture);
        m_capture = nullptr;
    }
}

} // namespace novu
