/*
 * Turns the [limits] section of an INI text into a ServiceLimits. A table pairs each known key
 * with its range and a setter that writes straight into the result, and each item of the section
 * is checked against it before the setter runs. A rejected item adds an error and the loop goes
 * on, so one pass reports all mistakes. Accepted values are filled in even when there are errors,
 * so a caller has to look at errors before using limits.
 */
#include "service/daemon/ServiceLimits.h"

#include <cctype>
#include <functional>
#include <map>
#include <set>

#include "formats/IniText.h"

namespace novu::service {

namespace {

std::string Lower(std::string s) {
    for (char& c : s) {
        // tolower on a negative char, as a byte beyond ASCII may be, is undefined; hence the cast.
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

// One key: its range and where a value goes.
struct LimitKey {
    int low;
    int high;
    const char* what;
    std::function<void(int)> set;
};

} // namespace

ServiceLimitsResult ParseServiceLimits(const std::string& iniText, const std::string& fileName) {
    ServiceLimitsResult result;
    ServiceLimits& l = result.limits;
    // The setters hold references into result, so the table must not outlive this call.
    const auto size = [](std::size_t& field) {
        return [&field](int v) { field = std::size_t(v); };
    };
    const auto ms = [](std::chrono::milliseconds& field) {
        return [&field](int v) { field = std::chrono::milliseconds(v); };
    };
    // The lows keep a limit from making the service useless; the highs keep
    // a typo from lifting it out of sight. The API's body limit only goes
    // down: no command needs more.
    const std::map<std::string, LimitKey> keys = {
        {"header_bytes", {1024, 1 << 20, "a size in bytes", size(l.http.headerBytes)}},
        {"body_bytes", {256, int(ApiBodyLimit), "a size in bytes", size(l.http.bodyBytes)}},
        {"request_timeout_ms", {100, 3600000, "a time in ms", ms(l.http.requestTimeout)}},
        {"idle_timeout_ms", {100, 86400000, "a time in ms", ms(l.http.idleTimeout)}},
        {"connections", {4, 1 << 20, "a number of connections", size(l.http.maxConnections)}},
        {"stream_budget_bytes",
         {4096, 1 << 30, "a size in bytes", [&l](int v) { l.streams.budgetBytes = v; }}},
        {"stream_behind_ms",
         {100, 3600000, "a time in ms", [&l](int v) { l.streams.behindMs = v; }}},
        {"streams", {1, 4096, "a number of streams", size(l.streams.most)}},
        {"frame_client_frames", {1, 4096, "a number of frames", size(l.walls.clientFrames)}},
        {"wall_queue", {1, 65536, "a number of commands", size(l.walls.queue)}},
    };
    std::set<std::string> seen;
    for (const IniItem& item : ReadIniItems(iniText)) {
        if (item.kind == IniItem::Kind::Section || Lower(item.section) != "limits") {
            continue;
        }
        const auto fail = [&](const std::string& why) {
            result.errors.push_back(fileName + ":" + std::to_string(item.line) + ": " + why);
        };
        if (item.kind == IniItem::Kind::Malformed) {
            fail("\"" + item.text + "\" is not key=value or [section]");
            continue;
        }
        const std::string key = Lower(item.key);
        const auto it = keys.find(key);
        if (it == keys.end()) {
            fail("unknown key \"" + key + "\" in [limits]");
            continue;
        }
        // A key counts as seen before its value is checked: wall_queue=0 and then wall_queue=5
        // gives a range error and a "given twice" error, and the default stays.
        if (!seen.insert(key).second) {
            fail(key + " is given twice");
            continue;
        }
        const LimitKey& k = it->second;
        const std::optional<int> value = IniInt(item.value);
        // Both ends are allowed: wall_queue takes 1 and 65536 but neither 0 nor 65537. Every low
        // is above 0, so the setters' casts to std::size_t never meet a negative number.
        if (!value || *value < k.low || *value > k.high) {
            fail(key + ": \"" + item.value + "\" is not " + k.what + " (" + std::to_string(k.low) +
                 " to " + std::to_string(k.high) + ")");
            continue;
        }
        k.set(*value);
    }
    return result;
}

} // namespace novu::service
