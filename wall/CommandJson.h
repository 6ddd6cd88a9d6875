// The one JSON form of the wall's commands and results, for every front end
// that speaks JSON (the HTTP API, the MQTT bridge). A command is an object:
//   {"command":"power","on":true,"units":[1,3]|"all"|"broadcast","id":"..."}
//   {"command":"input","input":"pc"}      {"command":"status"}
//   {"command":"picture","set":{"name":"brightness","value":40}}
//   {"command":"design","input":"pc","groups":[{"first":1,"last":4,"input":"dvi"}]}
// "power" may also be given as "power":"on"|"off". Unknown fields and a key
// given twice are refused, so that a misspelt "unit" does not switch the
// whole wall. A refusal names the field first: "units: 0 is not a unit ID".
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "wall/WallControl.h"

namespace novu::wall {

struct ParsedCommand {
    bool ok = false;
    std::string error; // names the problem when !ok
    WallCommand command;
    std::string id; // the document's "id" field, when it had one
};

// kind is the command when the front end knows it from elsewhere (an MQTT
// topic); then the document has no "command" field.
ParsedCommand CommandFromJson(const nlohmann::json& doc,
                              std::optional<WallCommand::Kind> kind = std::nullopt);
// The same from text; text that is no JSON is refused ("not JSON: ...").
ParsedCommand CommandFromJsonText(const std::string& text,
                                  std::optional<WallCommand::Kind> kind = std::nullopt);

// "power", "input", ...: the command word of a kind, and back. Tracking has
// no JSON form yet ("?"): no front end offers it.
const char* CommandWord(WallCommand::Kind kind);
std::optional<WallCommand::Kind> CommandKindOf(const std::string& word);

// {"accepted","refusal" (when refused),"answered","silent","notReached",
// "text","answers" (when any: [{"unit","values"}])}.
nlohmann::ordered_json ResultToJson(const CommandResult& result);

// What a document said, shortened to 40 characters, made printable and
// quoted, for a refusal.
std::string QuotedForRefusal(const std::string& text);

// JSON text that stays valid whatever bytes its strings hold (they become U+FFFD).
std::string JsonText(const nlohmann::ordered_json& json);
std::string JsonText(const nlohmann::json& json);

} // namespace novu::wall
