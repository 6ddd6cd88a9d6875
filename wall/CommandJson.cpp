/*
 * Turns a JSON document into a wall command, and a command's result back into JSON. Text first
 * goes through a parse that watches for repeated keys, then to CommandFromJson, which front ends
 * holding a parsed document can call directly. The readers in the unnamed namespace throw a
 * std::string with the refusal's wording, and CommandFromJson catches it and puts it in the error
 * field. A caller therefore gets either a filled command with ok set, or a default command with an
 * error.
 */
#include "wall/CommandJson.h"

#include <algorithm>
#include <set>
#include <vector>

#include "formats/WallFile.h"

namespace novu::wall {

using nlohmann::json;

namespace {

struct KindWord {
    WallCommand::Kind kind;
    const char* word;
};
// Both CommandWord and CommandKindOf search this table, so a kind without a row cannot be named by
// a document. The refusals in Read spell the words out by hand and have to be kept in step with
// it.
constexpr KindWord KindWords[] = {
    {WallCommand::Kind::Power, "power"},   {WallCommand::Kind::Input, "input"},
    {WallCommand::Kind::Status, "status"}, {WallCommand::Kind::Picture, "picture"},
    {WallCommand::Kind::Design, "design"},
};

// A string is shortened and made printable; any other value is shown as its whole JSON text.
std::string Shown(const json& v) {
    return v.is_string() ? QuotedForRefusal(v.get<std::string>()) : JsonText(v);
}

// Only integers pass: 1.0 is a float to the parser and "1" is a string, so both are refused. A
// number too big for int64_t turns negative in get and fails the lower bound.
bool IsUnitId(const json& v) {
    return v.is_number_integer() && v.get<int64_t>() >= 1 && v.get<int64_t>() <= WallFileMaxUnits;
}

// Each reader throws std::string naming the problem.
Targets ReadTargets(const json& v) {
    Targets t;
    if (v.is_string()) {
        const std::string word = v.get<std::string>();
        if (word == "all")
            t.kind = Targets::Kind::All;
        else if (word == "broadcast")
            t.kind = Targets::Kind::Broadcast;
        else
            throw "units: expected a list of unit IDs, \"all\" or \"broadcast\", got " +
                QuotedForRefusal(word);
        return t;
    }
    if (!v.is_array())
        throw std::string("units: expected a list of unit IDs, \"all\" or \"broadcast\"");
    // Refused here, since it would otherwise become a Units target that names no unit.
    if (v.empty())
        throw std::string("units: the list is empty");
    t.kind = Targets::Kind::Units;
    for (const json& u : v) {
        if (!IsUnitId(u))
            throw "units: " + JsonText(u) + " is not a unit ID (1.." +
                std::to_string(WallFileMaxUnits) + ")";
        const int id = u.get<int>();
        // The IDs stay in the order given, so [3,1] is kept as 3, 1, while [3,1,3] is refused at
        // its last entry.
        if (std::find(t.units.begin(), t.units.end(), id) != t.units.end())
            throw "units: " + JsonText(u) + " is listed twice";
        t.units.push_back(id);
    }
    return t;
}

// Inputs are written as the vocabulary spells them, in lower case.
Input ReadInput(const json& v, const char* field) {
    // The match is exact, so a word in capitals is refused. The field argument only starts the
    // refusal, which tells a group's input from the command's own.
    if (v.is_string()) {
        for (const InputName& n : InputNames) {
            if (v.get<std::string>() == n.word)
                return n.input;
        }
    }
    throw std::string(field) + ": expected " + InputChoices("\"") + ", got " + Shown(v);
}

// "on" is true or false; "power" is the word "on" or "off".
bool ReadOn(const json& v, const std::string& field) {
    // The two spellings do not mix: {"on":"on"} and {"power":true} are both refused.
    if (field == "on" && v.is_boolean())
        return v.get<bool>();
    if (field == "power" && v.is_string() && (v == "on" || v == "off"))
        return v == "on";
    throw field + ": expected " + (field == "power" ? "\"on\" or \"off\"" : "true or false") +
        ", got " + Shown(v);
}

void ReadSetting(const json& v, WallCommand& c) {
    const char* shape = "set: expected {\"name\": NAME, \"value\": WHOLE NUMBER}";
    if (!v.is_object())
        throw std::string(shape);
    bool name = false, value = false;
    for (const auto& [k, x] : v.items()) {
        // Every field that fails its test, be it an unknown key, an empty name or a fraction, ends
        // in the same refusal showing the expected shape. The limit on the value is a coarse one;
        // the setting's name and own range are checked in SettingCommand.
        if (k == "name" && x.is_string() && !x.get<std::string>().empty()) {
            c.setting = x.get<std::string>();
            name = true;
        } else if (k == "value" && x.is_number_integer() && x.get<int64_t>() >= -100000 &&
                   x.get<int64_t>() <= 100000) {
            c.value = x.get<int>();
            value = true;
        } else {
            throw std::string(shape);
        }
    }
    if (!name || !value)
        throw std::string(shape);
}

// Each field is checked by itself. Nothing here compares first with last, or one group with
// another.
DesignGroup ReadGroup(const json& g) {
    if (!g.is_object())
        throw std::string("groups: each group is an object");
    DesignGroup group;
    // Flags record which fields were given, because the values in the group cannot tell a given
    // field from a default.
    bool first = false, last = false, input = false;
    for (const auto& [gk, gv] : g.items()) {
        if (gk == "first" || gk == "last") {
            if (!IsUnitId(gv))
                throw "groups: " + gk + ": " + JsonText(gv) + " is not a unit ID";
            (gk == "first" ? group.firstUnit : group.lastUnit) = gv.get<int>();
            (gk == "first" ? first : last) = true;
        } else if (gk == "input") {
            group.input = ReadInput(gv, "groups: input");
            input = true;
        } else {
            throw "groups: unknown field " + QuotedForRefusal(gk);
        }
    }
    if (!first || !last || !input)
        throw std::string("groups: each group needs first, last and input");
    return group;
}

// Fills out while it reads, so a throw can leave it half filled; CommandFromJson clears it then.
void Read(const json& doc, std::optional<WallCommand::Kind> given, ParsedCommand& out) {
    if (!doc.is_object())
        throw std::string("expected a JSON object");
    WallCommand& c = out.command;
    // Named by the document itself, or by the front end (then it has no "command").
    const bool named = !given;
    // This block fills in given, so named has to be settled before it. When the front end supplied
    // the kind, a "command" field falls through to the unknown field refusal below.
    if (!given) {
        const auto it = doc.find("command");
        if (it == doc.end())
            throw std::string("command: missing; one of \"power\", \"input\", \"status\", "
                              "\"picture\", \"design\"");
        // A value that is no string and a word that is not in the table both become nullopt and
        // share one refusal.
        given = it->is_string() ? CommandKindOf(it->get<std::string>()) : std::nullopt;
        if (!given)
            throw "command: expected \"power\", \"input\", \"status\", \"picture\" or "
                  "\"design\", got " +
                Shown(*it);
    }
    const WallCommand::Kind kind = *given;
    c.kind = kind;
    bool haveValue = false;
    bool haveInput = false;
    // A field counts only for the kinds that use it: "on" in an input command is refused as
    // unknown. The keys come in sorted order, so of two bad fields the alphabetically first one is
    // named.
    for (const auto& [key, value] : doc.items()) {
        if (key == "command" && named) {
            continue;
        }
        if (key == "id") {
            if (!value.is_string() || value.get<std::string>().empty())
                throw std::string("id: expected a non-empty text");
            out.id = value.get<std::string>();
        } else if (key == "units") {
            c.targets = ReadTargets(value);
        } else if ((key == "on" || key == "power") && kind == WallCommand::Kind::Power) {
            c.on = ReadOn(value, key);
            haveValue = true;
        } else if (key == "input" &&
                   (kind == WallCommand::Kind::Input || kind == WallCommand::Kind::Design)) {
            c.input = ReadInput(value, "input");
            haveInput = true;
        } else if (key == "set" && kind == WallCommand::Kind::Picture) {
            ReadSetting(value, c);
        } else if (key == "groups" && kind == WallCommand::Kind::Design) {
            if (!value.is_array())
                throw std::string("groups: expected a list of {first, last, input}");
            for (const json& g : value) {
                c.groups.push_back(ReadGroup(g));
            }
            // Set even for an empty list: {"groups":[]} passes with no groups, and only a missing
            // field is refused.
            haveValue = true;
        } else {
            throw "unknown field " + QuotedForRefusal(key);
        }
    }
    // Only these fields are required. A picture command without "set" leaves the setting empty,
    // which CommandFor takes as a read, and a design may leave out its "input".
    if (kind == WallCommand::Kind::Power && !haveValue)
        throw std::string("power: missing (\"on\": true or false)");
    if (kind == WallCommand::Kind::Input && !haveInput)
        throw std::string("input: missing");
    if (kind == WallCommand::Kind::Design && !haveValue)
        throw std::string("groups: missing");
}

} // namespace

std::string QuotedForRefusal(const std::string& s) {
    std::string out;
    for (unsigned char c : s.substr(0, 40))
        out += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '?';
    if (s.size() > 40)
        out += "...";
    return "\"" + out + "\"";
}

std::string JsonText(const nlohmann::ordered_json& j) {
    // By default dump throws on bytes that are not UTF-8; the replace handler lets a refusal quote
    // them. An indent of -1 keeps the text on one line.
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string JsonText(const json& j) {
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

const char* CommandWord(WallCommand::Kind kind) {
    for (const KindWord& k : KindWords) {
        if (k.kind == kind)
            return k.word;
    }
    return "?";
}

std::optional<WallCommand::Kind> CommandKindOf(const std::string& word) {
    for (const KindWord& k : KindWords) {
        if (word == k.word)
            return k.kind;
    }
    return std::nullopt;
}

ParsedCommand CommandFromJson(const json& doc, std::optional<WallCommand::Kind> kind) {
    ParsedCommand out;
    try {
        Read(doc, kind, out);
        out.ok = true;
    } catch (const std::string& why) {
        out.error = why;
    } catch (const json::exception& e) {
        out.error = std::string("not a command: ") + e.what();
    }
    // Takes back what was read before the failure. With {"command":"power","on":true,"x":1} the
    // kind and the state are already set when "x" is refused.
    if (!out.ok) {
        out.command = WallCommand{};
        out.id.clear();
    }
    return out;
}

ParsedCommand CommandFromJsonText(const std::string& text, std::optional<WallCommand::Kind> kind) {
    // The parser keeps the last of a repeated key; a document that says two
    // things is refused instead.
    std::vector<std::set<std::string>> open;
    std::string repeated;
    // Each open object has its own set of keys, the innermost last. Two groups may therefore each
    // have a "first", while a second "first" inside one group finds its key already in the set.
    // The first repeat found is the one reported.
    const json::parser_callback_t watch = [&](int, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::object_start) {
            open.emplace_back();
        } else if (event == json::parse_event_t::object_end && !open.empty()) {
            open.pop_back();
        } else if (event == json::parse_event_t::key && !open.empty() &&
                   !open.back().insert(parsed.get<std::string>()).second && repeated.empty()) {
            repeated = parsed.get<std::string>();
        }
        // Returning false would make the parser drop the value from the document.
        return true;
    };
    ParsedCommand out;
    json doc;
    try {
        doc = json::parse(text, watch);
    } catch (const json::exception& e) {
        out.error = std::string("not JSON: ") + e.what();
        return out;
    }
    // Checked after the parse, so text that breaks off later is refused as "not JSON" even when a
    // key was repeated before that.
    if (!repeated.empty()) {
        out.error = "\"" + QuotedForRefusal(repeated).substr(1) + " is given twice";
        return out;
    }
    return CommandFromJson(doc, kind);
}

nlohmann::ordered_json ResultToJson(const CommandResult& r) {
    nlohmann::ordered_json j;
    j["accepted"] = r.accepted;
    if (!r.accepted)
        j["refusal"] = r.refusal;
    j["answered"] = r.answered;
    j["silent"] = r.silent;
    j["notReached"] = r.notReached;
    j["text"] = r.text;
    if (!r.answers.empty()) {
        nlohmann::ordered_json answers = nlohmann::ordered_json::array();
        for (const UnitAnswer& a : r.answers) {
            // The answer is already JSON text; parsing it makes it nest as a value instead of
            // appearing as a quoted string.
            nlohmann::ordered_json values = nlohmann::ordered_json::parse(a.json, nullptr, false);
            answers.push_back({{"unit", a.unit}, {"values", values}});
        }
        j["answers"] = answers;
    }
    return j;
}

} // namespace novu::wall
