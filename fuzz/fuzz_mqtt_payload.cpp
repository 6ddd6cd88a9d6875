// Fuzzes the MQTT bridge's command payloads: the first byte picks the verb,
// the rest is the payload. A payload is a command or a refusal that says
// why, never both, and a command addresses only what the protocol's address
// byte can name (1..255; the wall refuses a unit it does not have).
#include <cstddef>
#include <cstdint>
#include <string>

#include "service/mqtt/MqttMessages.h"

using namespace novu::service;
using namespace novu::service::mqtt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const Verb verb = data[0] % 3 == 0   ? Verb::Power
                      : data[0] % 3 == 1 ? Verb::Input
                                         : Verb::Design;
    const std::string payload(reinterpret_cast<const char*>(data + 1), size - 1);
    const ParsedCommand parsed = ParseCommand(verb, payload);
    if (parsed.ok == !parsed.error.empty()) {
        __builtin_trap();
    }
    if (parsed.ok) {
        for (const int unit : parsed.command.targets.units) {
            if (unit < 1 || unit > 255) {
                __builtin_trap();
            }
        }
        // What goes back to the broker is JSON of ours whatever the id was.
        const std::string error = ErrorJson("lobby", VerbName(verb), parsed.id, "x");
        if (error.empty() || error.front() != '{') {
            __builtin_trap();
        }
    }
    return 0;
}
