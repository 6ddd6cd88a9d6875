// The text of the console's INI file: reading its values, writing a value so
// that it reads back as itself, and editing the text in place so that the
// values the console owns are replaced or added while everything else
// (sections and keys of other programs or of a newer console, comments,
// blank lines) stays byte for byte.
//
// The format is the one the console's store has always been written in:
// "[Section]" headers, "key=value" lines, ';' comments (from a ';' outside
// quotes to the end of its line; a line that starts with '#' is a comment
// too), %-encoded key and
// section names, values plain or in double quotes with backslash escapes
// (\n, \t, \", \\, \xHH, octal), a leading '@' doubled. One rule is ours and
// stricter than that format's usual reader: an entry never runs past its
// line. An unbalanced '"' in someone else's line closes with the line, so it
// cannot hide the lines after it, and reader and editor agree on where every
// line begins and ends.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace novu {

// Values by (section, key), with plain (decoded) names and texts. Keys before
// any header, or under "[General]", are in section "".
using IniValues = std::map<std::pair<std::string, std::string>, std::string>;

IniValues ParseIni(std::string_view text);

// Every header and entry of a text in the file's order, with its line, for
// the files that are read strictly (the wall file, the service's settings):
// they name the line of each fault, a key given twice, an unknown key. The
// comment, quoting and escape rules are ParseIni's.
struct IniItem {
    enum class Kind {
        Section,   // section: the header's name
        Entry,     // section: where it lies; key and value decoded
        Malformed, // neither: a header without its ']', a line without '=', an empty key
    };
    Kind kind = Kind::Entry;
    int line = 0; // from 1
    std::string section;
    std::string key;
    std::string value;
    std::string text; // the line as written, its comment cut
};
std::vector<IniItem> ReadIniItems(std::string_view text);

// One value to put into a file: plain section and key names and the plain
// text of the value; the editor encodes them.
struct IniEntry {
    std::string section;
    std::string key;
    std::string value;
};

// How a text is written so that it reads back as the same text: plainly
// where nothing in it means something to a reader, else quoted with escapes.
std::string IniEncodeText(std::string_view text);

// How a section or key name is written: letters, digits, '_', '-', '.' and
// bytes above 0x7F as they are, anything else as %XX. A '\' in a name that
// is read stands for '/', but '/' is not written so: a '\' takes the
// character after it along, and a name ending in '/' would take the '='.
std::string IniEncodeKey(std::string_view name);

// original with every entry put in: an entry whose key is already in its
// section takes that key's place (a second copy of the key in the section is
// dropped, so the file says one thing), a new key goes after the last entry
// of its section, and a new section goes at the end.
std::string IniWithEntries(std::string_view original, const std::vector<IniEntry>& entries);

// A stored value as an integer: a whole number, blanks around it allowed,
// inside the 32-bit range; anything else is no integer.
std::optional<int> IniInt(std::string_view text);

} // namespace novu
