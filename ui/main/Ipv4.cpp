/*
 * Checks dotted IPv4 text field by field, strictly for a finished address and leniently while one
 * is being typed.
 */
#include "ui/main/Ipv4.h"

#include <QStringList>

namespace novu {

namespace {

// A field of up to three digits, value 0..255; empty only while typing.
bool FieldOk(const QString& field, bool allowEmpty) {
    if (field.isEmpty()) {
        return allowEmpty;
    }
    // Three characters at most keep toInt far from overflow.
    if (field.size() > 3) {
        return false;
    }
    // Checked by hand because toInt would also take a sign or surrounding spaces.
    for (QChar c : field) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }
    return field.toInt() <= 255;
}

} // namespace

bool IsDottedIpv4(const QString& text) {
    // split keeps empty parts, so "1.2.3.4." has five fields and is refused.
    const QStringList fields = text.split(QLatin1Char('.'));
    if (fields.size() != 4) {
        return false;
    }
    for (const QString& field : fields) {
        if (!FieldOk(field, false)) {
            return false;
        }
    }
    return true;
}

QValidator::State Ipv4Validator::validate(QString& input, int&) const {
    if (IsDottedIpv4(input)) {
        return Acceptable;
    }
    const QStringList fields = input.split(QLatin1Char('.'));
    if (fields.size() > 4) {
        return Invalid;
    }
    for (const QString& field : fields) {
        if (!FieldOk(field, true)) {
            return Invalid;
        }
    }
    // "192.168." ends in an empty field and may go on; "192.168.300" was refused above.
    return Intermediate;
}

} // namespace novu
