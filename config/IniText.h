// Editing the text of an INI file in place: the values the console owns are
// replaced or added, everything else (sections and keys of other programs or
// of a newer console, comments, blank lines) stays byte for byte. The result
// is read back by QSettings in its INI format.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

namespace novu {

// One value as it goes into the file: plain section and key names (letters,
// digits, '_', '-', '.') and the value's text as the file shows it.
struct IniEntry {
    QByteArray section;
    QByteArray key;
    QByteArray value;
};

// How a text is written so that the INI reader gives back the same text:
// plainly where nothing in it means something to the reader, else quoted with
// escapes.
QByteArray IniEncodeText(const QString& text);

// original with every entry put in: an entry whose key is already in its
// section takes that key's place (a second copy of the key in the section is
// dropped, so the file says one thing), a new key goes after the last entry
// of its section, and a new section goes at the end.
QByteArray IniWithEntries(QByteArrayView original, const std::vector<IniEntry>& entries);

} // namespace novu
