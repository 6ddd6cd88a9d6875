#include "config/IniText.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace novu {

namespace {

bool IsIniSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// One logical line as the INI reader sees it: a section header or an entry,
// [start, end) in the text, with the position of its '=' (-1 when none).
// Blank lines, comments and the line breaks lie between logical lines.
struct LogicalLine {
    qsizetype start = 0;
    qsizetype end = 0;
    qsizetype equals = -1;
};

// The reader's rules: a ';' at the start of a line makes the line a comment;
// inside double quotes a line break or ';' is part of the value; a backslash
// takes the next character with it (a backslash before a line break carries
// the entry on to the next line); otherwise a line break or a ';' ends it.
bool NextLogicalLine(QByteArrayView text, qsizetype& pos, LogicalLine& line) {
    const qsizetype size = text.size();
    for (;;) {
        while (pos < size && IsIniSpace(text[pos])) {
            ++pos;
        }
        if (pos < size && text[pos] == ';') {
            while (pos < size && text[pos] != '\n' && text[pos] != '\r') {
                ++pos;
            }
            continue;
        }
        break;
    }
    line = LogicalLine{pos, pos, -1};
    bool quoted = false;
    qsizetype i = pos;
    while (i < size) {
        const char c = text[i];
        if (c == '\\') {
            i += 2;
            if (i < size && ((text[i - 1] == '\n' && text[i] == '\r') ||
                             (text[i - 1] == '\r' && text[i] == '\n'))) {
                ++i;
            }
            continue;
        }
        if (c == '"') {
            quoted = !quoted;
        } else if (c == '=') {
            if (!quoted && line.equals < 0) {
                line.equals = i;
            }
        } else if ((c == '\n' || c == '\r' || c == ';') && !quoted) {
            break;
        }
        ++i;
    }
    pos = std::min(i, size);
    // Blanks before a comment or the line break stay where they are.
    line.end = pos;
    while (line.end > line.start && (text[line.end - 1] == ' ' || text[line.end - 1] == '\t')) {
        --line.end;
    }
    return line.end > line.start;
}

} // namespace

QByteArray IniEncodeText(const QString& text) {
    QByteArray utf8 = text.toUtf8();
    // A leading '@' would announce a typed value; doubled it stands for itself.
    if (utf8.startsWith('@')) {
        utf8.prepend('@');
    }
    bool plain = utf8.isEmpty() || (!IsIniSpace(utf8.front()) && !IsIniSpace(utf8.back()));
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '"' || c == '\\' || c == ';' || c == ',') {
            plain = false;
        }
    }
    if (plain) {
        return utf8;
    }
    QByteArray quoted("\"");
    bool afterHexEscape = false;
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        // A hex escape reads on while it sees hex digits, so a digit right
        // after one is escaped as well.
        const bool hexNext = afterHexEscape && IsHexDigit(c);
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
            quoted += "\\x" + QByteArray::number(u, 16);
            afterHexEscape = true;
        } else {
            quoted += c;
        }
    }
    quoted += '"';
    return quoted;
}

QByteArray IniWithEntries(QByteArrayView original, const std::vector<IniEntry>& entries) {
    // Entries by section and key; a later value of the same key wins.
    const auto nameOf = [](QByteArrayView section, QByteArrayView key) {
        return section.toByteArray() + '\0' + key.toByteArray();
    };
    QHash<QByteArray, std::size_t> wanted;
    wanted.reserve(qsizetype(entries.size()));
    std::vector<QByteArray> names(entries.size());
    std::vector<QByteArray> sectionOrder;
    QSet<QByteArray> ourSections;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        names[i] = nameOf(entries[i].section, entries[i].key);
        wanted.insert(names[i], i);
        if (!ourSections.contains(entries[i].section)) {
            ourSections.insert(entries[i].section);
            sectionOrder.push_back(entries[i].section);
        }
    }
    // An entry already written, or overruled by a later one of the same key.
    std::vector<bool> written(entries.size(), false);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        written[i] = wanted.value(names[i]) != i;
    }

    // First pass: where each section's last block ends, so that new keys go
    // where the reader will find them last.
    struct Line {
        LogicalLine at;
        QByteArray section; // the section it lies in
    };
    std::vector<Line> lines;
    QHash<QByteArray, qsizetype> sectionEnd;
    {
        QByteArray section;
        qsizetype pos = 0;
        LogicalLine line;
        while (NextLogicalLine(original, pos, line)) {
            const QByteArrayView body = original.sliced(line.start, line.end - line.start);
            if (body.startsWith('[')) {
                qsizetype close = body.indexOf(']');
                if (close < 0) {
                    close = body.size();
                }
                section = body.sliced(1, close - 1).trimmed().toByteArray();
                sectionEnd.insert(section, line.end);
            } else if (line.equals >= 0) {
                sectionEnd.insert(section, line.end);
            }
            lines.push_back(Line{line, section});
        }
    }

    // New lines follow the file's own line breaks.
    const QByteArray eol = original.indexOf("\r\n") >= 0 ? QByteArray("\r\n") : QByteArray("\n");
    QByteArray out;
    out.reserve(original.size() + qsizetype(entries.size()) * 16);
    const auto appendMissing = [&](const QByteArray& section) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (!written[i] && entries[i].section == section) {
                written[i] = true;
                out += eol;
                out += entries[i].key;
                out += '=';
                out += entries[i].value;
            }
        }
    };

    qsizetype copied = 0;
    for (const Line& line : lines) {
        out += original.sliced(copied, line.at.start - copied);
        copied = line.at.end;
        const QByteArrayView body = original.sliced(line.at.start, line.at.end - line.at.start);
        bool keep = true;
        if (line.at.equals >= 0 && !body.startsWith('[')) {
            const QByteArrayView key =
                original.sliced(line.at.start, line.at.equals - line.at.start).trimmed();
            const auto it = wanted.constFind(nameOf(line.section, key));
            if (it != wanted.constEnd()) {
                keep = false;
                if (!written[*it]) {
                    written[*it] = true;
                    out += entries[*it].key;
                    out += '=';
                    out += entries[*it].value;
                } else if (original.sliced(copied).startsWith(eol)) {
                    copied += eol.size(); // the dropped copy takes its line with it
                }
            }
        }
        if (keep) {
            out += body;
        }
        const auto end = sectionEnd.constFind(line.section);
        if (end != sectionEnd.constEnd() && *end == line.at.end &&
            ourSections.contains(line.section)) {
            appendMissing(line.section);
        }
    }
    out += original.sliced(copied);

    for (const QByteArray& section : sectionOrder) {
        if (sectionEnd.contains(section)) {
            continue;
        }
        if (!out.isEmpty()) {
            if (!out.endsWith('\n')) {
                out += eol;
            }
            out += eol;
        }
        out += '[' + section + ']';
        appendMissing(section);
        out += eol;
    }
    if (!out.isEmpty() && !out.endsWith('\n')) {
        out += eol;
    }
    return out;
}

} // namespace novu
