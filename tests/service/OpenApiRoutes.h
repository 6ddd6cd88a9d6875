// The operations of novud's OpenAPI file, read by its layout (paths at two
// spaces, methods at four, statuses at eight) rather than by a YAML reader:
// the file is ours, and a line that breaks the layout fails the tests.
#pragma once

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

namespace novu::test {

struct OpenApiOperation {
    QString method; // "GET"
    QString path;   // "/api/v1/walls/{wall}"
    QSet<int> statuses;
};

inline QList<OpenApiOperation> OpenApiOperations(const QString& file) {
    QFile f(file);
    QList<OpenApiOperation> out;
    if (!f.open(QIODevice::ReadOnly)) {
        return out;
    }
    static const QRegularExpression path(QStringLiteral("^  (/[^:]+):$"));
    static const QRegularExpression method(QStringLiteral("^    (get|post|put|patch|delete):$"));
    static const QRegularExpression status(QStringLiteral("^        \"(\\d{3})\":"));
    QString current;
    bool inPaths = false;
    for (const QString& line : QString::fromUtf8(f.readAll()).split('\n')) {
        if (!line.startsWith(' ')) {
            inPaths = line == QStringLiteral("paths:");
            continue;
        }
        if (!inPaths) {
            continue;
        }
        if (const auto m = path.match(line); m.hasMatch()) {
            current = m.captured(1);
        } else if (const auto m = method.match(line); m.hasMatch()) {
            out.append({m.captured(1).toUpper(), current, {}});
        } else if (const auto m = status.match(line); m.hasMatch() && !out.isEmpty()) {
            out.last().statuses.insert(m.captured(1).toInt());
        }
    }
    return out;
}

} // namespace novu::test
