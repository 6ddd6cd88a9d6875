#include "formats/IniText.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <set>

namespace novu {

namespace {

constexpr std::size_t None = std::string_view::npos;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool IsBreak(char c) {
    return c == '\n' || c == '\r';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsSpace(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

void AppendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// One entry or header: its text [start, end) without leading blanks, the
// comment and trailing blanks, and the place of its first '=' outside
// quotes (None when there is none). A line that is blank or a comment is
// no IniLine.
struct IniLine {
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t equals = None;
};

// Finds the next entry or header from pos on and leaves pos at the start of
// the physical line after it. A '"' opens a quote that ends at the next '"'
// or with the line; inside it ';' and '=' are plain characters. A backslash
// takes the next character of the same line with it.
bool NextLine(std::string_view text, std::size_t& pos, IniLine& line) {
    while (pos < text.size()) {
        std::size_t lineEnd = pos;
        while (lineEnd < text.size() && !IsBreak(text[lineEnd])) {
            ++lineEnd;
        }
        std::size_t i = pos;
        pos = lineEnd;
        while (pos < text.size() && IsBreak(text[pos])) {
            ++pos; // the break, and any blank lines right after it
        }
        while (i < lineEnd && IsSpace(text[i])) {
            ++i;
        }
        if (i == lineEnd || text[i] == ';' || text[i] == '#') {
            continue;
        }
        line = IniLine{i, lineEnd, None};
        bool quoted = false;
        for (; i < lineEnd; ++i) {
            const char c = text[i];
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                quoted = !quoted;
            } else if (c == '=' && !quoted && line.equals == None) {
                line.equals = i;
            } else if (c == ';' && !quoted) {
                line.end = i;
                break;
            }
        }
        while (line.end > line.start && IsBlank(text[line.end - 1])) {
            --line.end;
        }
        return true;
    }
    return false;
}

// %XX and %UXXXX stand for one character, '\' for '/'.
std::string DecodeName(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size();) {
        const char c = raw[i];
        if (c == '\\') {
            out += '/';
            ++i;
            continue;
        }
        if (c == '%' && i + 1 < raw.size()) {
            const bool wide = raw[i + 1] == 'U';
            const std::size_t first = i + (wide ? 2 : 1);
            const std::size_t digits = wide ? 4 : 2;
            unsigned cp = 0;
            bool ok = first + digits <= raw.size();
            for (std::size_t k = 0; ok && k < digits; ++k) {
                const int v = HexValue(raw[first + k]);
                ok = v >= 0;
                cp = cp * 16 + unsigned(v);
            }
            if (ok) {
                AppendUtf8(out, cp);
                i = first + digits;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

// The header's section: "[General]" is the keys of no section; "%General"
// is how a section of that very name is written.
std::string SectionOf(std::string_view body) {
    body.remove_prefix(1);
    const std::size_t close = body.find(']');
    const std::string_view raw = Trimmed(body.substr(0, close));
    if (EqualsNoCase(raw, "general")) {
        return {};
    }
    if (raw.size() == 8 && raw[0] == '%' && EqualsNoCase(raw.substr(1), "general")) {
        return std::string(raw.substr(1));
    }
    return DecodeName(raw);
}

std::string EncodeSection(std::string_view section) {
    if (section.empty()) {
        return "General";
    }
    if (EqualsNoCase(section, "general")) {
        // Appended rather than "%" + text: GCC 12 warns falsely (-Wrestrict)
        // on the insert at the front that operator+ does.
        std::string marked = "%";
        marked += section;
        return marked;
    }
    return IniEncodeKey(section);
}

constexpr std::pair<char, char> EscapeCodes[] = {
    {'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},  {'r', '\r'},  {'t', '\t'},
    {'v', '\v'}, {'"', '"'},  {'?', '?'},  {'\'', '\''}, {'\\', '\\'},
};

// A value as the file shows it, read into its text.
std::string DecodeValue(std::string_view raw) {
    std::string out;
    std::size_t i = 0;
    // Blanks at the end of an unquoted value are not part of it, except
    // those written as escapes.
    std::size_t keep = 0;
    bool quoted = false;
    bool anyQuote = false;
    const auto skipBlanks = [&] {
        while (i < raw.size() && IsBlank(raw[i])) {
            ++i;
        }
    };
    skipBlanks();
    while (i < raw.size()) {
        const char c = raw[i++];
        if (c == '"') {
            quoted = !quoted;
            anyQuote = true;
            if (!quoted) {
                skipBlanks();
            }
            keep = out.size();
            continue;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (i >= raw.size()) {
            break;
        }
        const char e = raw[i++];
        bool known = false;
        for (const auto& [letter, meaning] : EscapeCodes) {
            if (e == letter) {
                out += meaning;
                known = true;
                break;
            }
        }
        if (!known) {
            // Escaped numbers are 16-bit characters, as they always were.
            unsigned value = 0;
            if (e == 'x' && i < raw.size() && HexValue(raw[i]) >= 0) {
                while (i < raw.size() && HexValue(raw[i]) >= 0) {
                    value = ((value << 4) | unsigned(HexValue(raw[i++]))) & 0xFFFF;
                }
                AppendUtf8(out, value);
            } else if (e >= '0' && e <= '7') {
                value = unsigned(e - '0');
                while (i < raw.size() && raw[i] >= '0' && raw[i] <= '7') {
                    value = ((value << 3) | unsigned(raw[i++] - '0')) & 0xFFFF;
                }
                AppendUtf8(out, value);
            }
            // Any other escaped character stands for nothing.
        }
        keep = out.size();
    }
    if (!anyQuote) {
        while (out.size() > keep && IsBlank(out.back())) {
            out.pop_back();
        }
    }
    // A leading '@' announces a typed value; the texts among them read as
    // their text, "@@" is a plain '@'.
    const std::string_view v(out);
    if (v.starts_with("@@")) {
        return out.substr(1);
    }
    for (const std::string_view typed : {"@ByteArray(", "@String("}) {
        if (v.starts_with(typed) && v.ends_with(')')) {
            return std::string(v.substr(typed.size(), v.size() - typed.size() - 1));
        }
    }
    if (v == "@Invalid()") {
        return {};
    }
    return out;
}

} // namespace

IniValues ParseIni(std::string_view text) {
    IniValues values;
    std::string section;
    std::size_t pos = 0;
    IniLine line;
    while (NextLine(text, pos, line)) {
        const std::string_view body = text.substr(line.start, line.end - line.start);
        if (body.front() == '[') {
            section = SectionOf(body);
            continue;
        }
        if (line.equals == None) {
            continue;
        }
        std::string key = DecodeName(Trimmed(text.substr(line.start, line.equals - line.start)));
        if (key.empty()) {
            continue;
        }
        // A later copy of a key wins.
        values[{section, std::move(key)}] =
            DecodeValue(text.substr(line.equals + 1, line.end - line.equals - 1));
    }
    return values;
}

std::vector<IniItem> ReadIniItems(std::string_view text) {
    std::vector<IniItem> items;
    std::string section;
    std::size_t pos = 0;
    std::size_t counted = 0; // line breaks counted up to here
    int lineNo = 1;
    IniLine line;
    while (NextLine(text, pos, line)) {
        lineNo +=
            int(std::count(text.begin() + long(counted), text.begin() + long(line.start), '\n'));
        counted = line.start;
        IniItem item;
        item.line = lineNo;
        item.text = std::string(text.substr(line.start, line.end - line.start));
        const std::string_view body = text.substr(line.start, line.end - line.start);
        if (body.front() == '[') {
            if (body.back() != ']') {
                item.kind = IniItem::Kind::Malformed;
            } else {
                item.kind = IniItem::Kind::Section;
                section = SectionOf(body);
                item.section = section;
            }
            items.push_back(std::move(item));
            continue;
        }
        item.section = section;
        if (line.equals != None) {
            item.key = DecodeName(Trimmed(text.substr(line.start, line.equals - line.start)));
        }
        if (line.equals == None || item.key.empty()) {
            item.kind = IniItem::Kind::Malformed;
        } else {
            item.value = DecodeValue(text.substr(line.equals + 1, line.end - line.equals - 1));
        }
        items.push_back(std::move(item));
    }
    return items;
}

std::string IniEncodeText(std::string_view text) {
    std::string utf8(text);
    if (utf8.starts_with('@')) {
        utf8.insert(utf8.begin(), '@');
    }
    bool plain = utf8.empty() || (!IsSpace(utf8.front()) && !IsSpace(utf8.back()));
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '"' || c == '\\' || c == ';' || c == ',') {
            plain = false;
        }
    }
    if (plain) {
        return utf8;
    }
    static constexpr char Hex[] = "0123456789abcdef";
    std::string quoted("\"");
    bool afterHexEscape = false;
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        // A hex escape reads on while it sees hex digits, so a digit right
        // after one is escaped as well.
        const bool hexNext = afterHexEscape && HexValue(c) >= 0;
        afterHexEscape = false;
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (c == '\n') {
            quoted += "\\n";
        } else if (c == '\r') {
            quoted += "\\r";
        } else if (c == '\t') {
            quoted += "\\t";
        } else if (u < 0x20 || u == 0x7F || hexNext) {
            quoted += "\\x";
            if (u >= 0x10) {
                quoted += Hex[u >> 4];
            }
            quoted += Hex[u & 0xF];
            afterHexEscape = true;
        } else {
            quoted += c;
        }
    }
    quoted += '"';
    return quoted;
}

std::string IniEncodeKey(std::string_view name) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '_' || c == '-' || c == '.' || u >= 0x80) {
            out += c;
        } else {
            out += '%';
            out += Hex[u >> 4];
            out += Hex[u & 0xF];
        }
    }
    return out;
}

std::optional<int> IniInt(std::string_view text) {
    text = Trimmed(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    long long number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        number < INT_MIN || number > INT_MAX) {
        return std::nullopt;
    }
    return int(number);
}

std::string IniWithEntries(std::string_view original, const std::vector<IniEntry>& entries) {
    using Name = std::pair<std::string, std::string>;
    // Entries by section and key; a later value of the same key wins.
    std::map<Name, std::size_t> wanted;
    std::vector<std::string> sectionOrder;
    std::set<std::string> ourSections;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        wanted[{entries[i].section, entries[i].key}] = i;
        if (ourSections.insert(entries[i].section).second) {
            sectionOrder.push_back(entries[i].section);
        }
    }
    // An entry already written, or overruled by a later one of the same key.
    std::vector<bool> written(entries.size(), false);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        written[i] = wanted.at({entries[i].section, entries[i].key}) != i;
    }

    // First pass: where each section's last block ends, so that new keys go
    // where the reader will find them last. Keys before any header are in
    // section "" from the start.
    struct Line {
        IniLine at;
        std::string section; // the section it lies in
    };
    std::vector<Line> lines;
    std::map<std::string, std::size_t> sectionEnd;
    {
        std::string section;
        std::size_t pos = 0;
        IniLine line;
        while (NextLine(original, pos, line)) {
            if (original[line.start] == '[') {
                section = SectionOf(original.substr(line.start, line.end - line.start));
                sectionEnd[section] = line.end;
            } else if (line.equals != None) {
                sectionEnd[section] = line.end;
            }
            lines.push_back(Line{line, section});
        }
    }

    // New lines follow the file's own line breaks.
    const std::string eol = original.find("\r\n") != None ? "\r\n" : "\n";
    std::string out;
    out.reserve(original.size() + entries.size() * 16);
    const auto entryLine = [&](const IniEntry& e) {
        out += IniEncodeKey(e.key);
        out += '=';
        out += IniEncodeText(e.value);
    };
    // New keys of a section, each on a line of its own: after a line that
    // has not ended yet, or (atLineStart) where a line begins.
    const auto appendMissing = [&](const std::string& section, bool atLineStart) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (!written[i] && entries[i].section == section) {
                written[i] = true;
                if (!atLineStart) {
                    out += eol;
                }
                entryLine(entries[i]);
                if (atLineStart) {
                    out += eol;
                }
            }
        }
    };

    std::size_t copied = 0;
    for (const Line& line : lines) {
        out += original.substr(copied, line.at.start - copied);
        copied = line.at.end;
        const std::string_view body = original.substr(line.at.start, line.at.end - line.at.start);
        bool keep = true;
        if (line.at.equals != None && body.front() != '[') {
            const std::string key =
                DecodeName(Trimmed(original.substr(line.at.start, line.at.equals - line.at.start)));
            const auto it = wanted.find({line.section, key});
            if (it != wanted.end()) {
                keep = false;
                if (!written[it->second]) {
                    written[it->second] = true;
                    entryLine(entries[it->second]);
                } else if (original.substr(copied).starts_with(eol)) {
                    copied += eol.size(); // the dropped copy takes its line with it
                }
            }
        }
        if (keep) {
            out += body;
        }
        const auto end = sectionEnd.find(line.section);
        if (end != sectionEnd.end() && end->second == line.at.end &&
            ourSections.count(line.section) != 0) {
            // After the section's last entry: the rest of that physical
            // line (a comment) stays on it, the new keys follow below.
            std::size_t lineEnd = line.at.end;
            while (lineEnd < original.size() && !IsBreak(original[lineEnd])) {
                ++lineEnd;
            }
            // A dropped last copy took its line break with it.
            const bool atLineStart = copied > lineEnd;
            if (!atLineStart) {
                out += original.substr(copied, lineEnd - copied);
                copied = lineEnd;
            }
            appendMissing(line.section, atLineStart);
        }
    }
    out += original.substr(copied);

    for (const std::string& section : sectionOrder) {
        if (sectionEnd.count(section) != 0) {
            continue;
        }
        if (!out.empty()) {
            if (!IsBreak(out.back())) {
                out += eol;
            }
            out += eol;
        }
        out += '[' + EncodeSection(section) + ']';
        appendMissing(section, false);
        out += eol;
    }
    if (!out.empty() && !IsBreak(out.back())) {
        out += eol;
    }
    return out;
}

} // namespace novu
