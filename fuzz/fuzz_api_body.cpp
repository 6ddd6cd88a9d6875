// Fuzzes the API's command body: the input is a POST body. It is JSON and a
// command, or refused with a message of printable text (it goes back to the
// client and into the log, whatever the body held); a command
// taken names only units a wall can have, and the door's check of it
// against a wall of 4 x 3 either takes it or names the field too.
#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "service/api/ApiServer.h"

using namespace novu;
using namespace novu::service;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size > ApiBodyLimit) {
        return 0; // the listener refuses it unread
    }
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!doc.isObject()) {
        return 0;
    }
    const ParsedCommand parsed = ParseCommandBody(doc.object());
    if (!parsed.error.empty()) {
        for (const char ch : parsed.error) {
            if (static_cast<unsigned char>(ch) < 0x20) {
                __builtin_trap();
            }
        }
        return 0;
    }
    for (const int unit : parsed.command.targets.units) {
        if (unit < 1 || unit > WallFileMaxUnits) {
            __builtin_trap();
        }
    }
    const std::string refusal = DoorRefusal(parsed.command, 4, 3);
    if (!refusal.empty() && refusal.find(": ") == std::string::npos) {
        __builtin_trap();
    }
    if (refusal.empty()) {
        for (const int unit : parsed.command.targets.units) {
            if (unit > 12) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
