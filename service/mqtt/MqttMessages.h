// What the MQTT bridge reads and writes, without the broker: the topics of a
// wall, the commands a payload asks for, the result and discovery payloads,
// and the window that keeps a redelivered command from running twice.
#pragma once

#include "wall/CommandJson.h"
#include "wall/WallControl.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>

namespace novu::service {

// The wall library's vocabulary, as the bridge and its tests use it.
using wall::CommandResult;
using wall::DesignGroup;
using wall::Input;
using wall::IWallControl;
using wall::IWallDirectory;
using wall::Targets;
using wall::UnitView;
using wall::WallCommand;
using wall::WallEvent;
using wall::WallLink;
using wall::WallLinkText;

} // namespace novu::service

namespace novu::service::mqtt {

// Larger payloads are refused unread. The largest command of ours, a
// design of a hundred one-unit groups, takes about 4.2 KB.
constexpr size_t MaxCommandPayload = 16384;

// A wall name as one topic level: '/', '+', '#' and control characters
// would split or widen the topic, so they become '_'.
std::string TopicLevel(const std::string& wallName);

// The command verbs, from the last two levels of PREFIX/WALL/set/VERB
// (power, input, design) and PREFIX/WALL/get/VERB (status, temperature: a
// read of the units, whose answers update the state topics).
enum class Verb { Power, Input, Design, Status, Temperature };
std::optional<Verb> VerbFromTopic(const std::string& action, const std::string& verb);
const char* VerbName(Verb verb);

// A payload read into a command, or the refusal that names the field at fault.
using ParsedCommand = wall::ParsedCommand;

// Plain "on"/"off" (power) or "dvi"/"pc"/"video" (input), or the wall's
// JSON form of a command (wall/CommandJson.h) without its "command" field:
//   power:  {"power":"on","units":[1,3]|"all"|"broadcast","id":"..."}
//   input:  {"input":"pc","units":...,"id":"..."}
//   design: {"groups":[{"first":1,"last":4,"input":"dvi"}],"input":"pc","id":"..."}
//   status, temperature: empty (every unit) or {"units":[1,3]|"all","id":"..."}
ParsedCommand ParseCommand(Verb verb, const std::string& payload);

// The result message: {"wall","command","id","ok","accepted","error",
// "answered","silent","notReached","text"}; id only when known, error only
// when refused (the one field that says why, here and in ErrorJson).
// warning, when not empty, says what the bridge noticed about the request
// ("the id \"r1\" came before with another payload; this is a new command").
std::string ResultJson(const std::string& wall, const std::string& verb, const std::string& id,
                       const CommandResult& result, const std::string& warning = {});
// A refusal of the bridge's own (malformed payload, unknown verb).
std::string ErrorJson(const std::string& wall, const std::string& verb, const std::string& id,
                      const std::string& error, const std::string& warning = {});

// "mixed" when some unit said on and another off; else "unknown" while any
// unit has said nothing since the link came up; else "on" or "off", as
// every unit said.
std::string WallPowerText(const std::vector<UnitView>& units);

// One wall's state as one JSON document, retained at PREFIX/WALL/state:
// {"link","power","busy","queue","units":{"1":{"power","input",
// "temperature","silent","heard"}}}; what no unit said is null, heard is
// the UTC time of its last answer.
struct WallState {
    WallLink link = WallLink::NoPeer;
    bool busy = false;
    int queue = 0;
    std::vector<UnitView> units;
};
std::string WallStateJson(const WallState& state);

// The service on the broker, retained at PREFIX/bridge:
// {"version","service","walls":{"lobby":{"link":"connected"}}}.
std::string BridgeJson(const std::string& version, const std::string& serviceId,
                       const std::vector<std::pair<std::string, WallLink>>& walls);

// The home-automation discovery convention: one config topic and payload.
struct DiscoveryMessage {
    std::string topic;
    std::string payload;
};
// The wall's power switch, its link as a connectivity sensor and one
// temperature sensor per unit, all read from the state document. Entities
// are available while both the service (PREFIX/WALL/online) and the wall's
// link are; the link sensor only needs the service. The switch is on or
// off, or unknown when the wall is mixed or unknown, which its attributes
// tell. serviceId (stable, from the service's state folder) and the wall's
// name make every unique_id.
std::vector<DiscoveryMessage> DiscoveryMessages(const std::string& discoveryPrefix,
                                                const std::string& prefix,
                                                const std::string& serviceId,
                                                const std::string& wallName, int unitCount);

// Remembers the commands seen lately by key, so that a copy of one is
// known for what it is. A key names one sender's message: the packet's
// message ID on the bridge's own session (which the broker reuses when it
// redelivers), or a client's id or correlation data together with that
// client's name. A key seen again with the same topic and payload is a
// repeat; with another topic or payload it is a new command that happens to
// reuse the key. Keys older than the window, or beyond the capacity, are
// forgotten.
class RecentCommands {
  public:
    enum class Seen {
        New,    // first time within the window
        Repeat, // the same key, topic and payload
        Reused, // the same key for another topic or payload: a new command
    };
    RecentCommands(int64_t windowMs, size_t capacity)
        : m_windowMs(windowMs), m_capacity(capacity) {}
    // Records key as standing for topic and payload now, unless a repeat.
    Seen Note(const std::string& key, const std::string& topic, const std::string& payload,
              int64_t nowMs);
    // The result sent for key, for a repeat that comes after the end.
    void SetResult(const std::string& key, const std::string& resultJson);
    std::optional<std::string> ResultOf(const std::string& key) const;
    // A session the broker did not keep cannot redeliver anything, and its
    // message IDs start over: forget the keys made of them.
    void ForgetMessageIds();

  private:
    void Expire(int64_t nowMs);
    struct Entry {
        std::string key;
        int64_t atMs;
    };
    struct Known {
        std::string what; // topic and payload
        std::optional<std::string> result;
    };
    int64_t m_windowMs;
    size_t m_capacity;
    std::deque<Entry> m_order;
    std::unordered_map<std::string, Known> m_known;
};

// The key of a QoS 1 delivery on the bridge's session: "mid:" first, which
// ForgetMessageIds looks for.
std::string MessageIdKey(int mid);
// The key of a client's own name for its command (kind "id" for the
// payload's id field, "cd" for MQTT 5 correlation data). The client's name
// is part of it, so that two clients never share a key.
std::string ClientKey(const std::string& client, const char* kind, const std::string& value);

} // namespace novu::service::mqtt
