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

// Larger payloads are refused unread: no command of ours comes near it.
constexpr size_t MaxCommandPayload = 4096;

// A wall name as one topic level: '/', '+', '#' and control characters
// would split or widen the topic, so they become '_'.
std::string TopicLevel(const std::string& wallName);

// The three command verbs, from the last level of PREFIX/WALL/set/VERB.
enum class Verb { Power, Input, Design };
std::optional<Verb> VerbFromTopic(const std::string& verb);
const char* VerbName(Verb verb);

// A payload read into a command, or the refusal that names the field at fault.
using ParsedCommand = wall::ParsedCommand;

// Plain "on"/"off" (power) or "dvi"/"pc"/"video" (input), or the wall's
// JSON form of a command (wall/CommandJson.h) without its "command" field:
//   power:  {"power":"on","units":[1,3]|"all"|"broadcast","id":"..."}
//   input:  {"input":"pc","units":...,"id":"..."}
//   design: {"groups":[{"first":1,"last":4,"input":"dvi"}],"input":"pc","id":"..."}
ParsedCommand ParseCommand(Verb verb, const std::string& payload);

// The result message: {"wall","command","id","ok","accepted","refusal",
// "answered","silent","notReached","text"}; id only when known.
std::string ResultJson(const std::string& wall, const std::string& verb, const std::string& id,
                       const CommandResult& result);
// A refusal of the bridge's own (malformed payload, unknown verb).
std::string ErrorJson(const std::string& wall, const std::string& verb, const std::string& id,
                      const std::string& error);

// "on" when every unit whose power is known is on, "off" when every one is
// off, "mixed" otherwise; "unknown" when none is known.
std::string WallPowerText(const std::vector<UnitView>& units);

// The home-automation discovery convention: one config topic and payload.
struct DiscoveryMessage {
    std::string topic;
    std::string payload;
};
// The wall's power switch and one temperature sensor per unit.
std::vector<DiscoveryMessage> DiscoveryMessages(const std::string& discoveryPrefix,
                                                const std::string& prefix,
                                                const std::string& nodeId,
                                                const std::string& wallName, int unitCount);

// Remembers the commands seen lately by key (correlation data, an id, or
// the packet's message ID with its topic and payload), so that the copy a
// broker redelivers after a lost acknowledgement is recognised. Keys older
// than the window, or beyond the capacity, are forgotten.
class RecentCommands {
  public:
    RecentCommands(int64_t windowMs, size_t capacity)
        : m_windowMs(windowMs), m_capacity(capacity) {}
    // True the first time a key is seen within the window; records it.
    bool FirstTime(const std::string& key, int64_t nowMs);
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
    int64_t m_windowMs;
    size_t m_capacity;
    std::deque<Entry> m_order;
    std::unordered_map<std::string, std::optional<std::string>> m_results;
};

// The key of a message ID: "mid:" first, which ForgetMessageIds looks for.
std::string MessageIdKey(int mid, const std::string& topic, const std::string& payload);

} // namespace novu::service::mqtt
