/*
 * Translates between MQTT text and the wall library's types. Incoming, the topic's last levels
 * select a Verb and ParseCommand turns the payload into a WallCommand or an error text; the
 * outcome leaves through ResultJson or ErrorJson. Outgoing state is built as JSON from the values
 * passed in, and the discovery entries name fields of that same state document, so the two must
 * change together. RecentCommands is the part with memory: Note records a key, SetResult adds its
 * outcome, and ResultOf serves later copies.
 */
#include "MqttMessages.h"

#include "wall/CommandJson.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>
#include <set>

namespace novu::service::mqtt {

using nlohmann::json;

// The mapping is not reversible: "a/b" and "a+b" both give "a_b", so the wall's name cannot be
// read back from a topic. An empty name gives "_", which avoids an empty topic level.
std::string TopicLevel(const std::string& wallName) {
    std::string level = wallName;
    for (char& c : level) {
        // The cast matters where char is signed: the bytes of UTF-8 letters would be negative
        // there, count as below 0x20 and turn into '_'.
        if (c == '/' || c == '+' || c == '#' || static_cast<unsigned char>(c) < 0x20)
            c = '_';
    }
    return level.empty() ? "_" : level;
}

std::optional<Verb> VerbFromTopic(const std::string& action, const std::string& verb) {
    for (const Verb v : {Verb::Power, Verb::Input, Verb::Design, Verb::Status, Verb::Temperature}) {
        const bool reads = v == Verb::Status || v == Verb::Temperature;
        if (verb == VerbName(v) && action == (reads ? "get" : "set"))
            return v;
    }
    return std::nullopt;
}

const char* VerbName(Verb verb) {
    switch (verb) {
    case Verb::Power:
        return "power";
    case Verb::Input:
        return "input";
    case Verb::Design:
        return "design";
    case Verb::Status:
        return "status";
    case Verb::Temperature:
        return "temperature";
    }
    return "?";
}

namespace {

std::string Trim(const std::string& s) {
    const char* blanks = " \t\r\n";
    const size_t b = s.find_first_not_of(blanks);
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::optional<Input> PlainInput(const std::string& word) {
    for (const wall::InputName& n : wall::InputNames) {
        if (word == n.word)
            return n.input;
    }
    return std::nullopt;
}

} // namespace

// Checks run from cheap to costly: size, empty payload, plain word, JSON. Status and Temperature
// both become Kind::Status, so past this point only the caller's verb tells them apart.
ParsedCommand ParseCommand(Verb verb, const std::string& payload) {
    ParsedCommand out;
    WallCommand& c = out.command;
    c.kind = verb == Verb::Power    ? WallCommand::Kind::Power
             : verb == Verb::Input  ? WallCommand::Kind::Input
             : verb == Verb::Design ? WallCommand::Kind::Design
                                    : WallCommand::Kind::Status;
    c.targets.kind = Targets::Kind::All;
    const bool read = verb == Verb::Status || verb == Verb::Temperature;
    if (payload.size() > MaxCommandPayload) {
        out.error = "payload of " + std::to_string(payload.size()) + " bytes is above " +
                    std::to_string(MaxCommandPayload);
        return out;
    }
    const std::string word = Lower(Trim(payload));
    if (word.empty() && read) {
        out.ok = true; // every unit
        return out;
    }
    if (word.empty()) {
        out.error = "empty payload";
        return out;
    }
    if (word.front() != '{') {
        if (verb == Verb::Power && (word == "on" || word == "off")) {
            c.on = word == "on";
            out.ok = true;
        } else if (verb == Verb::Input && PlainInput(word)) {
            c.input = *PlainInput(word);
            out.ok = true;
        } else {
            // For power this reads: expected "on", "off" or a JSON object; for a read: expected
            // nothing or a JSON object; for design: expected a JSON object, since design has no
            // plain word.
            out.error = std::string(VerbName(verb)) + ": expected " +
                        (verb == Verb::Power   ? std::string("\"on\", \"off\"")
                         : verb == Verb::Input ? wall::InputChoices("\"", ", ", ", ")
                         : read                ? std::string("nothing")
                                               : std::string()) +
                        (verb == Verb::Design ? "a JSON object" : " or a JSON object") + ", got " +
                        wall::QuotedForRefusal(payload);
        }
        return out;
    }
    // The wall's one JSON form of a command, the kind named by the topic.
    wall::ParsedCommand parsed = wall::CommandFromJsonText(payload, c.kind);
    out.ok = parsed.ok;
    out.error = std::move(parsed.error);
    out.command = std::move(parsed.command);
    out.id = std::move(parsed.id);
    // {"units":"broadcast"} can parse well and is still refused for a read. The command is reset
    // so that no broadcast target is left in a refusal, while the id stays for the error message.
    if (out.ok && read && out.command.targets.kind == Targets::Kind::Broadcast) {
        out.ok = false;
        out.error = "units: a read needs answers; broadcast has none";
        out.command = WallCommand{};
    }
    return out;
}

namespace {

json Header(const std::string& wall, const std::string& verb, const std::string& id) {
    json j;
    j["wall"] = wall;
    j["command"] = verb;
    if (!id.empty())
        j["id"] = id;
    return j;
}

// Text from the wall or a payload may hold bytes that are not UTF-8; the
// result is JSON, which must stay valid.
std::string Dump(const json& j) {
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

} // namespace

std::string ResultJson(const std::string& wall, const std::string& verb, const std::string& id,
                       const CommandResult& result, const std::string& warning) {
    json j = Header(wall, verb, id);
    if (!warning.empty())
        j["warning"] = warning;
    // Stricter than accepted: a command the wall took on while unit 3 stayed silent gives accepted
    // true and ok false.
    j["ok"] = result.accepted && result.silent.empty() && result.notReached.empty();
    j["accepted"] = result.accepted;
    if (!result.accepted)
        j["error"] = result.refusal; // the one field every refusal is in
    j["answered"] = result.answered;
    j["silent"] = result.silent;
    j["notReached"] = result.notReached;
    j["text"] = result.text;
    if (!result.answers.empty()) {
        // Each answer is JSON already, as novu-cli prints it.
        json answers = json::object();
        for (const wall::UnitAnswer& a : result.answers) {
            // With exceptions switched off, bad text comes back as a discarded value instead of
            // throwing, and the raw text is then sent as a JSON string.
            json one = json::parse(a.json, nullptr, false);
            answers[std::to_string(a.unit)] = one.is_discarded() ? json(a.json) : one;
        }
        j["answers"] = answers;
    }
    return Dump(j);
}

std::string ErrorJson(const std::string& wall, const std::string& verb, const std::string& id,
                      const std::string& error, const std::string& warning) {
    json j = Header(wall, verb, id);
    if (!warning.empty())
        j["warning"] = warning;
    j["ok"] = false;
    j["accepted"] = false;
    j["error"] = error;
    return Dump(j);
}

std::string WallPowerText(const std::vector<UnitView>& units) {
    int on = 0, off = 0, unknown = 0;
    for (const UnitView& u : units) {
        if (u.power)
            ++(*u.power ? on : off);
        else
            ++unknown;
    }
    // The order decides: on, off and a unit not heard give "mixed"; on, on and one not heard give
    // "unknown". Without the test for an empty list, a wall with no units would fall through to
    // "off".
    if (on > 0 && off > 0)
        return "mixed";
    if (unknown > 0 || units.empty())
        return "unknown";
    return on > 0 ? "on" : "off";
}

namespace {

std::string UtcText(int64_t ms) {
    // 1500 ms becomes second 1 and remainder 500: "1970-01-01T00:00:01.500Z". The split needs a
    // value from zero up, which the caller's test for lastHeardMs > 0 ensures.
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    // Room for any value the fields can hold, so the format is never cut.
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, int(ms % 1000));
    return text;
}

} // namespace

std::string WallStateJson(const WallState& state) {
    json j;
    j["link"] = WallLinkText(state.link);
    j["power"] = WallPowerText(state.units);
    j["busy"] = state.busy;
    j["queue"] = state.queue;
    json units = json::object();
    for (const UnitView& u : state.units) {
        json unit;
        unit["power"] = u.power ? json(*u.power ? "on" : "off") : json(nullptr);
        unit["input"] = u.input ? json(wall::InputWord(*u.input)) : json(nullptr);
        unit["temperature"] = u.temperatureCelsius ? json(*u.temperatureCelsius) : json(nullptr);
        unit["silent"] = u.silent;
        unit["heard"] = u.lastHeardMs > 0 ? json(UtcText(u.lastHeardMs)) : json(nullptr);
        units[std::to_string(u.id)] = unit;
    }
    j["units"] = units;
    return Dump(j);
}

std::string BridgeJson(const std::string& version, const std::string& serviceId,
                       const std::vector<std::pair<std::string, WallLink>>& walls) {
    json j;
    j["version"] = version;
    j["service"] = serviceId;
    json all = json::object();
    for (const auto& [name, link] : walls)
        all[name]["link"] = WallLinkText(link);
    j["walls"] = all;
    return Dump(j);
}

std::vector<DiscoveryMessage> DiscoveryMessages(const std::string& discoveryPrefix,
                                                const std::string& prefix,
                                                const std::string& serviceId,
                                                const std::string& wallName, int unitCount) {
    // Object IDs may hold only [a-zA-Z0-9_-] in the convention.
    auto idPart = [](const std::string& s) {
        std::string out;
        for (unsigned char c : s)
            out += std::isalnum(c) || c == '-' ? static_cast<char>(c) : '_';
        return out;
    };
    // With service ID "s1" and wall "Main Hall", base ends in "/Main Hall" but object is
    // "s1_Main_Hall". Changing how object is made gives new unique_ids, which Home Assistant takes
    // for new entities.
    const std::string level = TopicLevel(wallName);
    const std::string base = prefix + "/" + level;
    const std::string object = idPart(serviceId) + "_" + idPart(wallName);
    json device;
    device["identifiers"] = json::array({object});
    device["name"] = "NOVU wall " + wallName;
    device["manufacturer"] = "NOVU";

    json service;
    service["topic"] = base + "/online";
    service["payload_available"] = "true";
    service["payload_not_available"] = "false";
    // "lost" and "no peer" both make the wall unavailable.
    json link;
    link["topic"] = base + "/link";
    link["value_template"] = "{{ 'connected' if value == 'connected' else 'down' }}";
    link["payload_available"] = "connected";
    link["payload_not_available"] = "down";
    const json both = json::array({service, link});

    auto common = [&](json& e, const std::string& name, const std::string& id) {
        e["name"] = name;
        e["unique_id"] = object + "_" + id;
        e["device"] = device;
        e["qos"] = 1;
    };

    std::vector<DiscoveryMessage> out;
    json sw;
    common(sw, "Power", "power");
    sw["command_topic"] = base + "/set/power";
    sw["state_topic"] = base + "/state";
    // Mixed and unknown are neither of the switch's states: "None" shows
    // unknown, and the attributes say which.
    sw["value_template"] =
        "{{ value_json.power if value_json.power in ['on', 'off'] else 'None' }}";
    sw["payload_on"] = "on";
    sw["payload_off"] = "off";
    sw["state_on"] = "on";
    sw["state_off"] = "off";
    sw["json_attributes_topic"] = base + "/state";
    sw["json_attributes_template"] =
        "{{ {'power': value_json.power, 'busy': value_json.busy, 'queue': value_json.queue} | "
        "tojson }}";
    sw["availability"] = both;
    sw["availability_mode"] = "all";
    out.push_back({discoveryPrefix + "/switch/" + object + "/power/config", Dump(sw)});

    json ls;
    common(ls, "Link", "link");
    ls["state_topic"] = base + "/link";
    ls["payload_on"] = "connected";
    ls["value_template"] = "{{ 'connected' if value == 'connected' else 'down' }}";
    ls["payload_off"] = "down";
    ls["device_class"] = "connectivity";
    // Leaves out the link topic: with it the sensor would become unavailable just when it should
    // show that the link is down.
    ls["availability"] = json::array({service});
    out.push_back({discoveryPrefix + "/binary_sensor/" + object + "/link/config", Dump(ls)});

    // Relies on the unit IDs in the state document running from 1 to unitCount, since the template
    // looks the unit up by that number as a string.
    for (int n = 1; n <= unitCount; ++n) {
        json t;
        const std::string unit = "unit_" + std::to_string(n);
        common(t, "Unit " + std::to_string(n) + " temperature", unit + "_temperature");
        t["state_topic"] = base + "/state";
        // null (not heard since the link came up) renders as None: unknown.
        t["value_template"] = "{{ value_json.units['" + std::to_string(n) + "'].temperature }}";
        t["device_class"] = "temperature";
        t["unit_of_measurement"] = "°C";
        t["state_class"] = "measurement";
        t["availability"] = both;
        t["availability_mode"] = "all";
        out.push_back(
            {discoveryPrefix + "/sensor/" + object + "/" + unit + "_temperature/config", Dump(t)});
    }
    return out;
}

RecentCommands::Seen RecentCommands::Note(const std::string& key, const std::string& topic,
                                          const std::string& payload, int64_t nowMs) {
    Expire(nowMs);
    std::string what = topic;
    // The NUL keeps topic and payload apart: topic "a" with "bc" and topic "ab" with "c" would
    // otherwise look the same. MQTT topics cannot contain NUL.
    what += '\0';
    what += payload;
    const auto it = m_known.find(key);
    // A repeat changes nothing: the time of the first sighting stands, so copies do not stretch
    // the window, and a stored result stays available.
    if (it != m_known.end() && it->second.what == what)
        return Seen::Repeat;
    const Seen seen = it == m_known.end() ? Seen::New : Seen::Reused;
    // Keeps one m_order entry per key. A leftover old entry would, on expiring, erase the newer
    // command's record from m_known.
    if (seen == Seen::Reused)
        std::erase_if(m_order, [&key](const Entry& e) { return e.key == key; });
    // The result starts empty again, so a reused key cannot answer with the earlier command's
    // result.
    m_known[key] = Known{std::move(what), std::nullopt};
    m_order.push_back({key, nowMs});
    while (m_order.size() > m_capacity) {
        m_known.erase(m_order.front().key);
        m_order.pop_front();
    }
    return seen;
}

// A key already forgotten is ignored. Adding it here would leave a record in m_known without an
// entry in m_order, which nothing would expire.
void RecentCommands::SetResult(const std::string& key, const std::string& resultJson) {
    const auto it = m_known.find(key);
    if (it != m_known.end())
        it->second.result = resultJson;
}

std::optional<std::string> RecentCommands::ResultOf(const std::string& key) const {
    const auto it = m_known.find(key);
    return it == m_known.end() ? std::nullopt : it->second.result;
}

void RecentCommands::ForgetMessageIds() {
    std::deque<Entry> kept;
    for (Entry& e : m_order) {
        // rfind from position 0 tests the prefix alone. Keys from ClientKey begin with "client:"
        // and stay, in their old order, which Expire depends on.
        if (e.key.rfind("mid:", 0) == 0)
            m_known.erase(e.key);
        else
            kept.push_back(std::move(e));
    }
    m_order.swap(kept);
}

// Stops at the first entry still young enough, so the times passed to Note must not run backwards.
// The window's edge is included: with 1000 ms, a key noted at 0 lives at 1000 and is gone at 1001.
void RecentCommands::Expire(int64_t nowMs) {
    while (!m_order.empty() && nowMs - m_order.front().atMs > m_windowMs) {
        m_known.erase(m_order.front().key);
        m_order.pop_front();
    }
}

std::string MessageIdKey(int mid) {
    return "mid:" + std::to_string(mid);
}

// Client "a" with value "b:id:c" and client "a:id:b" with value "c" would both give
// "client:a:id:b:id:c" for kind "id"; the lengths 1 and 6 tell them apart.
std::string ClientKey(const std::string& client, const char* kind, const std::string& value) {
    // The client's length first, so that no client name and value can be
    // cut differently into the same key.
    return "client:" + std::to_string(client.size()) + ":" + client + ":" + kind + ":" + value;
}

} // namespace novu::service::mqtt
