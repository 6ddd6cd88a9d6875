#include "MqttMessages.h"

#include "wall/CommandJson.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace novu::service::mqtt {

using nlohmann::json;

std::string TopicLevel(const std::string& wallName) {
    std::string level = wallName;
    for (char& c : level) {
        if (c == '/' || c == '+' || c == '#' || static_cast<unsigned char>(c) < 0x20)
            c = '_';
    }
    return level.empty() ? "_" : level;
}

std::optional<Verb> VerbFromTopic(const std::string& verb) {
    if (verb == "power")
        return Verb::Power;
    if (verb == "input")
        return Verb::Input;
    if (verb == "design")
        return Verb::Design;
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

ParsedCommand ParseCommand(Verb verb, const std::string& payload) {
    ParsedCommand out;
    WallCommand& c = out.command;
    c.kind = verb == Verb::Power   ? WallCommand::Kind::Power
             : verb == Verb::Input ? WallCommand::Kind::Input
                                   : WallCommand::Kind::Design;
    c.targets.kind = Targets::Kind::All;
    if (payload.size() > MaxCommandPayload) {
        out.error = "payload of " + std::to_string(payload.size()) + " bytes is above " +
                    std::to_string(MaxCommandPayload);
        return out;
    }
    const std::string word = Lower(Trim(payload));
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
            out.error = std::string(VerbName(verb)) + ": expected " +
                        (verb == Verb::Power   ? std::string("\"on\", \"off\"")
                         : verb == Verb::Input ? wall::InputChoices("\"", ", ", ", ")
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
                       const CommandResult& result) {
    json j = Header(wall, verb, id);
    j["ok"] = result.accepted && result.silent.empty() && result.notReached.empty();
    j["accepted"] = result.accepted;
    if (!result.accepted)
        j["refusal"] = result.refusal;
    j["answered"] = result.answered;
    j["silent"] = result.silent;
    j["notReached"] = result.notReached;
    j["text"] = result.text;
    return Dump(j);
}

std::string ErrorJson(const std::string& wall, const std::string& verb, const std::string& id,
                      const std::string& error) {
    json j = Header(wall, verb, id);
    j["ok"] = false;
    j["accepted"] = false;
    j["error"] = error;
    return Dump(j);
}

std::string WallPowerText(const std::vector<UnitView>& units) {
    int on = 0, off = 0;
    for (const UnitView& u : units) {
        if (u.power)
            ++(*u.power ? on : off);
    }
    if (on == 0 && off == 0)
        return "unknown";
    if (off == 0)
        return "on";
    if (on == 0)
        return "off";
    return "mixed";
}

std::vector<DiscoveryMessage> DiscoveryMessages(const std::string& discoveryPrefix,
                                                const std::string& prefix,
                                                const std::string& nodeId,
                                                const std::string& wallName, int unitCount) {
    // Object IDs may hold only [a-zA-Z0-9_-] in the convention.
    auto idPart = [](const std::string& s) {
        std::string out;
        for (unsigned char c : s)
            out += std::isalnum(c) || c == '-' ? static_cast<char>(c) : '_';
        return out;
    };
    const std::string level = TopicLevel(wallName);
    const std::string base = prefix + "/" + level;
    const std::string object = idPart(nodeId) + "_" + idPart(wallName);
    json device;
    device["identifiers"] = json::array({object});
    device["name"] = "NOVU wall " + wallName;
    device["manufacturer"] = "NOVU";

    std::vector<DiscoveryMessage> out;
    json sw;
    sw["name"] = "Power";
    sw["unique_id"] = object + "_power";
    sw["command_topic"] = base + "/set/power";
    sw["state_topic"] = base + "/power";
    sw["payload_on"] = "on";
    sw["payload_off"] = "off";
    sw["state_on"] = "on";
    sw["state_off"] = "off";
    sw["qos"] = 1;
    sw["availability_topic"] = base + "/online";
    sw["payload_available"] = "true";
    sw["payload_not_available"] = "false";
    sw["device"] = device;
    out.push_back({discoveryPrefix + "/switch/" + object + "/power/config", Dump(sw)});
    for (int n = 1; n <= unitCount; ++n) {
        json s;
        const std::string unit = "unit_" + std::to_string(n);
        s["name"] = "Unit " + std::to_string(n) + " temperature";
        s["unique_id"] = object + "_" + unit + "_temperature";
        s["state_topic"] = base + "/unit/" + std::to_string(n) + "/temperature";
        s["device_class"] = "temperature";
        s["unit_of_measurement"] = "°C";
        s["state_class"] = "measurement";
        s["availability_topic"] = base + "/online";
        s["payload_available"] = "true";
        s["payload_not_available"] = "false";
        s["device"] = device;
        out.push_back(
            {discoveryPrefix + "/sensor/" + object + "/" + unit + "_temperature/config", Dump(s)});
    }
    return out;
}

bool RecentCommands::FirstTime(const std::string& key, int64_t nowMs) {
    Expire(nowMs);
    if (m_results.count(key))
        return false;
    m_results.emplace(key, std::nullopt);
    m_order.push_back({key, nowMs});
    while (m_order.size() > m_capacity) {
        m_results.erase(m_order.front().key);
        m_order.pop_front();
    }
    return true;
}

void RecentCommands::SetResult(const std::string& key, const std::string& resultJson) {
    const auto it = m_results.find(key);
    if (it != m_results.end())
        it->second = resultJson;
}

std::optional<std::string> RecentCommands::ResultOf(const std::string& key) const {
    const auto it = m_results.find(key);
    return it == m_results.end() ? std::nullopt : it->second;
}

void RecentCommands::ForgetMessageIds() {
    std::deque<Entry> kept;
    for (Entry& e : m_order) {
        if (e.key.rfind("mid:", 0) == 0)
            m_results.erase(e.key);
        else
            kept.push_back(std::move(e));
    }
    m_order.swap(kept);
}

void RecentCommands::Expire(int64_t nowMs) {
    while (!m_order.empty() && nowMs - m_order.front().atMs > m_windowMs) {
        m_results.erase(m_order.front().key);
        m_order.pop_front();
    }
}

std::string MessageIdKey(int mid, const std::string& topic, const std::string& payload) {
    return "mid:" + std::to_string(mid) + ":" + topic + ":" + payload;
}

} // namespace novu::service::mqtt
