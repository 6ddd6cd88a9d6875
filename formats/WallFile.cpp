/*
 * Turns the text of a wall file into a list of checked wall entries, or into one error message and
 * no walls. ParseWallFile walks the items that ReadIniItems yields; a section item opens a new
 * entry, and a key item is handed to Reader::Value, which checks it and writes it into the entry
 * opened last. Reader::Finish closes an entry by checking that its required keys came, so it has
 * to run before the next section is opened and once more at the end. Reader carries the state
 * between these steps, and its Fail ends the parse: callers return as soon as it reports false.
 */
#include "formats/WallFile.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "engine/EngineTimers.h"
#include "engine/PowerSchedule.h"
#include "engine/SessionState.h"
#include "formats/IniText.h"

namespace novu {

namespace {

// Strips blanks, tabs and carriage returns from both ends. The result is a view into the
// argument's characters, so it lives no longer than they do.
std::string_view Trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

// Takes the text only if all of it is one decimal int: from_chars skips no blanks and takes no
// leading '+', and the end check refuses a tail, so "12", but not "12 " or "12ms", is a number. A
// minus sign is accepted, which is why callers check the lower bound too.
std::optional<int> Whole(std::string_view s) {
    int v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) {
        return std::nullopt;
    }
    return v;
}

// 127.0.0.0/8 in dotted form: the frame port speaks the wall protocol
// without a password, so it never leaves the machine.
bool IsLoopbackAddress(std::string_view host) {
    int fields = 0;
    std::size_t at = 0;
    std::optional<int> first;
    while (at <= host.size()) {
        // Without a further dot, find gives npos and min turns it into the end of the text. The
        // next start is then one past the end, which stops the loop; a trailing dot instead leaves
        // an empty last field, which Whole refuses.
        const std::size_t dot = std::min(host.find('.', at), host.size());
        const auto v = Whole(host.substr(at, dot - at));
        // The length check refuses padded fields such as "0127", which the value check alone would
        // pass.
        if (!v || *v < 0 || *v > 255 || dot - at > 3) {
            return false;
        }
        if (fields == 0) {
            first = v;
        }
        ++fields;
        at = dot + 1;
    }
    // Short forms are refused as well: "127.1" has two fields, not four.
    return fields == 4 && first == 127;
}

// The state of one parse. Value, Finish and Fail return true to go on and false when the file is
// refused; by then the error is already in out.
struct Reader {
    WallFile out;
    std::string fileName;
    // Set by ParseWallFile before each item is handled, since Fail puts it into the message.
    int lineNo = 0;
    std::vector<std::string> keys; // of the section being read

    // Clearing the walls destroys the entry a caller may hold by reference, so nothing may touch
    // that entry after this call. The message is a finished string by then, so it may be built
    // from the entry's name.
    bool Fail(const std::string& why) {
        out.walls.clear();
        out.error = fileName + ":" + std::to_string(lineNo) + ": " + why;
        return false;
    }

    bool Value(WallEntry& w, const std::string& key, std::string_view value) {
        // Keys are recorded by name because the fields can't show whether a key was given: a port
        // written as 9761 looks the same as the default.
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) {
            return Fail("'" + key + "' is given twice in [" + w.name + "]");
        }
        keys.push_back(key);
        if (key == "lan" || key == "serial") {
            // The current key is already in the list, so the search is for the other one.
            // Whichever of the two comes second is refused.
            if (std::find(keys.begin(), keys.end(), key == "lan" ? "serial" : "lan") !=
                keys.end()) {
                return Fail("[" + w.name + "] gives both lan and serial; a wall has one link");
            }
            if (value.empty()) {
                return Fail("'" + key + "' needs a value");
            }
        }
        if (key == "lan") {
            w.link = WallEntry::Link::Lan;
            std::string_view host = value;
            if (const auto colon = value.rfind(':'); colon != std::string_view::npos) {
                host = value.substr(0, colon);
                const auto port = Whole(value.substr(colon + 1));
                if (!port || *port < 1 || *port > 65535) {
                    return Fail("the port of 'lan' must be 1..65535, not '" +
                                std::string(value.substr(colon + 1)) + "'");
                }
                w.port = uint16_t(*port);
            }
            if (host.empty()) {
                return Fail("'lan' needs a host");
            }
            // A host name has no blanks; a '#' comment after a value is none
            // in this format, and must not pass for part of the name.
            if (host.find_first_of(" \t") != std::string_view::npos) {
                return Fail("'lan' takes HOST[:PORT] without blanks, not '" + std::string(value) +
                            "' (comments start with ';')");
            }
            w.host = std::string(host);
            return true;
        }
        if (key == "serial") {
            w.link = WallEntry::Link::Serial;
            w.device = std::string(value);
            return true;
        }
        if (key == "size") {
            // "4x3" splits into 4 and 3. A second x or a blank, as in "4x3x2" or "4 x 3", leaves a
            // part that Whole refuses.
            const auto x = value.find_first_of("xX");
            const auto c = x == std::string_view::npos ? std::nullopt : Whole(value.substr(0, x));
            const auto r = x == std::string_view::npos ? std::nullopt : Whole(value.substr(x + 1));
            // Both sides can be in range and the wall still too large: 10x10 is 100 units and
            // passes, 15x7 is 105 and doesn't.
            if (!c || !r || *c < 1 || *c > 15 || *r < 1 || *r > 15 || *c * *r > WallFileMaxUnits) {
                return Fail("'size' takes CxR, C and R 1..15 and at most " +
                            std::to_string(WallFileMaxUnits) +
                            " units (unit IDs 101..109 address the converter), not '" +
                            std::string(value) + "'");
            }
            w.columns = *c;
            w.rows = *r;
            return true;
        }
        if (key == "retries" || key == "delay") {
            const bool retries = key == "retries";
            const int low = retries ? RetryFieldMin : DelayFieldMin;
            const int high = retries ? RetryFieldMax : DelayFieldMax;
            const auto v = Whole(value);
            if (!v || *v < low || *v > high) {
                return Fail("'" + key + "' takes " + std::to_string(low) + ".." +
                            std::to_string(high) + ", not '" + std::string(value) + "'");
            }
            (retries ? w.retries : w.delay) = *v;
            return true;
        }
        if (key == "gap") {
            const auto v = Whole(value);
            if (!v || *v < MinReadGapMs || *v > MaxReadGapMs) {
                return Fail("'gap' takes " + std::to_string(MinReadGapMs) + ".." +
                            std::to_string(MaxReadGapMs) + " ms, not '" + std::string(value) + "'");
            }
            w.gap = *v;
            return true;
        }
        if (key == "timing") {
            if (value != "nominal" && value != "on-answer") {
                return Fail("'timing' takes nominal or on-answer, not '" + std::string(value) +
                            "'");
            }
            w.nominalTiming = value == "nominal";
            return true;
        }
        if (key == "power-on" || key == "power-off") {
            std::vector<std::string>& into = key == "power-on" ? w.powerOn : w.powerOff;
            std::string_view rest = value;
            // Splits at commas, so "07:30, 12:00" gives two trimmed items. The loop ends once
            // nothing is left, so a trailing comma adds no item and an empty value gives an empty
            // list, which passes.
            while (!rest.empty()) {
                const auto comma = rest.find(',');
                into.emplace_back(Trim(rest.substr(0, comma)));
                rest =
                    comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
            }
            // Checked only after the whole list is split, because the limit and the ban on repeats
            // concern the list, not one item.
            if (const std::string fault = PowerTimesFault(into); !fault.empty()) {
                return Fail("'" + key + "' " + fault);
            }
            return true;
        }
        if (key == "timer-mode") {
            if (value != "once" && value != "daily") {
                return Fail("'timer-mode' takes once or daily, not '" + std::string(value) + "'");
            }
            w.timerDaily = value == "daily";
            return true;
        }
        if (key == "timer-changes") {
            if (value != "file" && value != "api") {
                return Fail("'timer-changes' takes file or api, not '" + std::string(value) + "'");
            }
            w.timerApi = value == "api";
            return true;
        }
        if (key == "frame-port") {
            const auto colon = value.rfind(':');
            // A bare number is a port alone and leaves the host empty, which stands for the
            // default address. With a colon the host must be written out: ":9761" is refused.
            const auto port =
                colon == std::string_view::npos ? Whole(value) : Whole(value.substr(colon + 1));
            const std::string_view host =
                colon == std::string_view::npos ? std::string_view{} : value.substr(0, colon);
            // Port 0 lets the system choose (the service logs it), for tests.
            if (!port || *port < 0 || *port > 65535 ||
                (colon != std::string_view::npos && !IsLoopbackAddress(host))) {
                return Fail("'frame-port' takes [127.x.y.z:]PORT, a loopback address and a port "
                            "1..65535, not '" +
                            std::string(value) + "'");
            }
            w.frameHost = std::string(host);
            w.framePort = uint16_t(*port);
            return true;
        }
        if (key == "frame-socket") {
            if (value.empty() || value.front() != '/') {
                return Fail("'frame-socket' takes an absolute path, not '" + std::string(value) +
                            "'");
            }
            w.frameSocket = std::string(value);
            return true;
        }
        if (key == "poll") {
            if (value == "off") {
                w.pollSeconds = 0;
                return true;
            }
            const char unit = value.empty() ? '\0' : value.back();
            // Scale 0 marks a missing or unknown unit. It leaves n empty below, so the range test
            // stops at its first condition and never divides by zero.
            const int scale = unit == 's' ? 1 : unit == 'm' ? 60 : unit == 'h' ? 3600 : 0;
            const auto n = scale == 0 ? std::nullopt : Whole(value.substr(0, value.size() - 1));
            // Below ten seconds the read-back would be most of the line's time.
            if (!n || *n < 1 || *n > 86400 / scale || *n * scale < 10) {
                return Fail("'poll' takes off or a period Ns, Nm or Nh from 10s to 24h, not '" +
                            std::string(value) + "'");
            }
            w.pollSeconds = *n * scale;
            return true;
        }
        if (key == "frame-group") {
            // An empty name is tested for separately, since all_of is true for an empty range. The
            // cast keeps bytes above 127 from reaching isalnum as negative values, which it does
            // not allow.
            const bool name = !value.empty() && std::all_of(value.begin(), value.end(), [](char c) {
                return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ||
                       c == '.';
            });
            if (!name) {
                return Fail("'frame-group' takes a group name, not '" + std::string(value) + "'");
            }
            w.frameGroup = std::string(value);
            return true;
        }
        if (key == "frame-users") {
            if (value != "service-and-group" && value != "everyone") {
                return Fail("'frame-users' takes service-and-group or everyone, not '" +
                            std::string(value) + "'");
            }
            w.frameEveryone = value == "everyone";
            return true;
        }
        return Fail(
            "unknown key '" + key +
            "'; the keys are lan, serial, size, retries, delay, gap, timing, power-on, power-off, "
            "timer-mode, timer-changes, frame-port, frame-socket, frame-group, frame-users, poll");
    }

    // Checks the entry opened last, using the keys gathered for it. Before the first section there
    // is no entry, and that passes.
    bool Finish() {
        if (out.walls.empty()) {
            return true;
        }
        const WallEntry& w = out.walls.back();
        const bool hasLink = std::find(keys.begin(), keys.end(), "lan") != keys.end() ||
                             std::find(keys.begin(), keys.end(), "serial") != keys.end();
        if (!hasLink) {
            return Fail("[" + w.name + "] needs lan = HOST[:PORT] or serial = DEVICE");
        }
        // Zero columns means no size was given, as Value stores nothing below 1.
        if (w.columns == 0) {
            return Fail("[" + w.name + "] needs size = CxR");
        }
        return true;
    }
};

} // namespace

WallFile ParseWallFile(std::string_view text, const std::string& name) {
    Reader r;
    r.fileName = name;
    for (const IniItem& item : ReadIniItems(text)) {
        r.lineNo = item.line;
        if (item.kind == IniItem::Kind::Malformed) {
            r.Fail(item.text.front() == '[' ? "a section is [NAME]"
                                            : "a line is KEY = VALUE, [NAME], or a comment");
            return r.out;
        }
        if (item.kind == IniItem::Kind::Section) {
            // "[General]" reads as no section in this format: no wall's name.
            if (item.section.empty()) {
                r.Fail("a section is [NAME], and not [General]");
                return r.out;
            }
            // Must come before the new entry is added and the keys are cleared, as both belong to
            // the wall just ended. A fault found here carries the line of the new section's
            // header.
            if (!r.Finish()) {
                return r.out;
            }
            if (item.section == "all") {
                r.Fail("'all' names every wall; no wall may be called so");
                return r.out;
            }
            if (FindWall(r.out, item.section) != nullptr) {
                r.Fail("the wall [" + item.section + "] is given twice");
                return r.out;
            }
            r.out.walls.push_back({});
            r.out.walls.back().name = item.section;
            r.keys.clear();
            continue;
        }
        if (r.out.walls.empty()) {
            r.Fail("a key before the first [NAME]");
            return r.out;
        }
        if (!r.Value(r.out.walls.back(), item.key, item.value)) {
            return r.out;
        }
    }
    // Finish reports at the end of the text, so the line is the number of line breaks plus one.
    // Its result can be ignored: on a fault, out already holds the error and no walls.
    r.lineNo = int(std::count(text.begin(), text.end(), '\n')) + 1;
    r.Finish();
    return r.out;
}

PowerTimes FilePowerTimes(const WallEntry& entry) {
    // Both lists have the same type, so the compiler would not notice them swapped; the order must
    // follow PowerTimes: on, off, daily.
    return {entry.powerOn, entry.powerOff, entry.timerDaily};
}

// The returned text has no subject, so that Value can put the key's name in front of it.
std::string PowerTimesFault(const std::vector<std::string>& times) {
    // The timer control's own "Add", one time after another.
    PowerSchedule schedule;
    for (const std::string& item : times) {
        const std::optional<PowerEntry> time = ParseStoredTime(item);
        if (!time) {
            return "takes times of day HH:MM separated by commas, not '" + item + "'";
        }
        if (!schedule.Add(time->hour, time->minute).added) {
            // Add has refused the time, and the count tells why: a full schedule is reported as
            // too many times, even if the item also repeats an earlier one.
            return schedule.Count() >= MaxPowerEntries
                       ? "takes at most " + std::to_string(MaxPowerEntries) + " times"
                       : "gives " + item + " twice";
        }
    }
    return {};
}

// Names must match exactly, case included. The pointer leads into file.walls, so it is void once
// that vector changes or goes away.
const WallEntry* FindWall(const WallFile& file, std::string_view name) {
    for (const WallEntry& w : file.walls) {
        if (w.name == name) {
            return &w;
        }
    }
    return nullptr;
}

} // namespace novu
