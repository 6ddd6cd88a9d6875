#include "MqttBridge.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstring>
#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <mutex>
#include <unistd.h>

namespace novu::service::mqtt {

namespace {

// A redelivery follows its reconnect within seconds; a correlation ID or id
// reused after ten minutes is taken for a new command.
constexpr int64_t RecentWindowMs = 10 * 60 * 1000;
constexpr size_t RecentCapacity = 4096;

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string DefaultClientId() {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0 || host[0] == 0)
        std::strcpy(host, "localhost");
    return std::string("novud-") + host;
}

// An encrypted client key would make OpenSSL ask on the terminal, which a
// service does not have: refuse it instead.
int NoKeyPassphrase(char*, int, int, void*) {
    return 0;
}

std::string ProblemText(int rc) {
    if (rc == MOSQ_ERR_ERRNO)
        return std::strerror(errno);
    return mosquitto_strerror(rc);
}

std::once_flag g_libraryInit;

} // namespace

struct MqttBridge::Incoming {
    std::string topic;
    std::string payload;
    int mid = 0;
    std::string correlation;
    bool hasCorrelation = false;
    std::string responseTopic;
};

MqttBridge::MqttBridge(IWallDirectory& walls, MqttSettings settings, Log log)
    : m_directory(walls), m_settings(std::move(settings)), m_log(std::move(log)),
      m_context(std::make_unique<QObject>()), m_recent(RecentWindowMs, RecentCapacity),
      m_self(std::make_shared<MqttBridge*>(this)) {
    if (!m_log)
        m_log = [](const std::string&) {};
    if (m_settings.clientId.empty())
        m_settings.clientId = DefaultClientId();
}

MqttBridge::~MqttBridge() {
    Stop();
    ForgetWalls();
    *m_self = nullptr;
    if (m_client)
        mosquitto_destroy(m_client);
}

void MqttBridge::Post(std::function<void()> call) {
    QMetaObject::invokeMethod(m_context.get(), std::move(call), Qt::QueuedConnection);
}

bool MqttBridge::Start() {
    if (m_started)
        return true;
    std::call_once(g_libraryInit, [] { mosquitto_lib_init(); });

    std::string password;
    std::string error;
    if (!LoadMqttPassword(m_settings, password, error)) {
        m_log("mqtt: " + error);
        return false;
    }
    if (!m_settings.passwordFile.empty() && PasswordFileIsOpen(m_settings.passwordFile))
        m_log("mqtt: the password file " + m_settings.passwordFile +
              " can be read by others than its owner");

    // clean_session false with a fixed ID: the broker keeps the
    // subscriptions and queues QoS 1 commands while the service is away.
    m_client = mosquitto_new(m_settings.clientId.c_str(), false, this);
    if (!m_client) {
        m_log("mqtt: cannot make a client: " + std::string(std::strerror(errno)));
        return false;
    }
    mosquitto_int_option(m_client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    mosquitto_threaded_set(m_client, true);
    // Acknowledgements and results are small packets that must not wait for
    // the peer's delayed ACK (40 ms a command on Linux otherwise).
    mosquitto_int_option(m_client, MOSQ_OPT_TCP_NODELAY, 1);
    if (!m_settings.user.empty()) {
        const int rc = mosquitto_username_pw_set(m_client, m_settings.user.c_str(),
                                                 password.empty() ? nullptr : password.c_str());
        std::fill(password.begin(), password.end(), '\0');
        if (rc != MOSQ_ERR_SUCCESS) {
            m_log("mqtt: user: " + ProblemText(rc));
            return false;
        }
    }
    if (m_settings.UsesTls()) {
        auto orNull = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
        const int rc = mosquitto_tls_set(m_client, orNull(m_settings.caFile),
                                         orNull(m_settings.caPath), orNull(m_settings.certFile),
                                         orNull(m_settings.keyFile), NoKeyPassphrase);
        if (rc != MOSQ_ERR_SUCCESS) {
            m_log("mqtt: TLS files: " + ProblemText(rc));
            return false;
        }
    }

    // The last will marks every wall of this service offline at once: the
    // broker sends it when the connection dies without a goodbye. One will
    // per client, so the first wall's topic carries it; walls of the same
    // service share the fate of its process anyway.
    AttachWalls();
    if (!m_walls.empty()) {
        const std::string topic = Topic(m_walls.front(), "online");
        mosquitto_will_set_v5(m_client, topic.c_str(), 5, "false", 1, true, nullptr);
    }

    mosquitto_connect_v5_callback_set(m_client, [](mosquitto*, void* self, int rc, int flags,
                                                   const mosquitto_property*) {
        auto* bridge = static_cast<MqttBridge*>(self);
        const bool sessionPresent = (flags & 1) != 0;
        bridge->Post([bridge, rc, sessionPresent] { bridge->HandleConnected(rc, sessionPresent); });
    });
    mosquitto_disconnect_v5_callback_set(
        m_client, [](mosquitto*, void* self, int rc, const mosquitto_property*) {
            auto* bridge = static_cast<MqttBridge*>(self);
            bridge->Post([bridge, rc] { bridge->HandleDisconnected(rc); });
        });
    mosquitto_subscribe_v5_callback_set(
        m_client, [](mosquitto*, void* self, int mid, int, const int*, const mosquitto_property*) {
            auto* bridge = static_cast<MqttBridge*>(self);
            bridge->Post([bridge, mid] { bridge->HandleSubscribed(mid); });
        });
    mosquitto_message_v5_callback_set(
        m_client,
        [](mosquitto*, void* self, const mosquitto_message* msg, const mosquitto_property* props) {
            auto* bridge = static_cast<MqttBridge*>(self);
            Incoming in;
            in.topic = msg->topic;
            if (msg->payloadlen > 0)
                in.payload.assign(static_cast<const char*>(msg->payload),
                                  static_cast<size_t>(msg->payloadlen));
            in.mid = msg->mid;
            void* data = nullptr;
            uint16_t length = 0;
            if (mosquitto_property_read_binary(props, MQTT_PROP_CORRELATION_DATA, &data, &length,
                                               false)) {
                in.hasCorrelation = true;
                in.correlation.assign(static_cast<const char*>(data), length);
                free(data);
            }
            char* response = nullptr;
            if (mosquitto_property_read_string(props, MQTT_PROP_RESPONSE_TOPIC, &response, false)) {
                in.responseTopic = response;
                free(response);
            }
            bridge->Post([bridge, in = std::move(in)] { bridge->HandleMessage(in); });
        });
    mosquitto_reconnect_delay_set(m_client, static_cast<unsigned>(m_settings.reconnectMinSeconds),
                                  static_cast<unsigned>(m_settings.reconnectMaxSeconds), true);

    m_started = true;
    m_stopping = false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

// The first connect blocks (a name lookup, a TCP handshake), so it is made
// here; once connected, the library's loop reconnects with its own backoff.
void MqttBridge::Run() {
    mosquitto_property* props = nullptr;
    // Without a session expiry an MQTT 5 broker drops the session, and the
    // commands queued in it, the moment the connection ends.
    mosquitto_property_add_int32(&props, MQTT_PROP_SESSION_EXPIRY_INTERVAL,
                                 static_cast<uint32_t>(m_settings.sessionExpirySeconds));
    int delay = m_settings.reconnectMinSeconds;
    while (!m_stopping) {
        int rc = mosquitto_connect_bind_v5(m_client, m_settings.host.c_str(), m_settings.port,
                                           m_settings.keepaliveSeconds, nullptr, props);
        if (rc == MOSQ_ERR_SUCCESS) {
            // Stop may have come while the connect was under way and been
            // overwritten by it; checked after, so that loop_forever is
            // never entered for a bridge that stops.
            if (m_stopping) {
                mosquitto_disconnect_v5(m_client, MQTT_RC_DISCONNECT_WITH_WILL_MSG, nullptr);
                break;
            }
            delay = m_settings.reconnectMinSeconds;
            rc = mosquitto_loop_forever(m_client, 1000, 1);
            if (m_stopping)
                break;
        }
        const std::string why = ProblemText(rc);
        Post([this, why] {
            if (why != m_lastProblem)
                m_log("mqtt: broker " + m_settings.host + ":" + std::to_string(m_settings.port) +
                      ": " + why + "; trying again");
            m_lastProblem = why;
        });
        std::unique_lock<std::mutex> lock(m_stopMutex);
        m_stopWake.wait_for(lock, std::chrono::seconds(delay),
                            [this] { return m_stopping.load(); });
        delay = std::min(delay * 2, m_settings.reconnectMaxSeconds);
    }
    mosquitto_property_free_all(&props);
}

void MqttBridge::Stop() {
    if (!m_started)
        return;
    m_started = false;
    {
        std::lock_guard<std::mutex> lock(m_stopMutex);
        m_stopping = true;
    }
    m_stopWake.notify_all();
    // Leaving with the will: the broker itself marks the walls offline.
    mosquitto_disconnect_v5(m_client, MQTT_RC_DISCONNECT_WITH_WILL_MSG, nullptr);
    if (m_thread.joinable())
        m_thread.join();
    m_connected = false;
}

void MqttBridge::AttachWalls() {
    ForgetWalls();
    for (IWallControl* wall : m_directory.Walls()) {
        WallEntry entry;
        entry.wall = wall;
        entry.level = TopicLevel(wall->Name());
        bool clash = false;
        for (const WallEntry& other : m_walls)
            clash = clash || other.level == entry.level;
        if (clash) {
            m_log("mqtt: wall \"" + wall->Name() + "\" has the topic level of another wall; " +
                  "it is left off the broker");
            continue;
        }
        m_walls.push_back(entry);
    }
    for (size_t i = 0; i < m_walls.size(); ++i) {
        IWallControl* wall = m_walls[i].wall;
        m_walls[i].subscription = wall->Subscribe([this, wall](const WallEvent& event) {
            for (WallEntry& entry : m_walls) {
                if (entry.wall == wall)
                    HandleEvent(entry, event);
            }
        });
    }
}

void MqttBridge::ForgetWalls() {
    for (WallEntry& entry : m_walls)
        entry.wall->Unsubscribe(entry.subscription);
    m_walls.clear();
}

void MqttBridge::ReloadWalls() {
    AttachWalls();
    if (m_connected)
        HandleConnected(0, true);
}

std::string MqttBridge::Topic(const WallEntry& entry, const std::string& rest) const {
    return m_settings.prefix + "/" + entry.level + "/" + rest;
}

bool MqttBridge::Publish(const std::string& topic, const std::string& payload, bool retain,
                         const std::string* correlation) {
    if (!m_client)
        return false;
    mosquitto_property* props = nullptr;
    if (correlation)
        mosquitto_property_add_binary(&props, MQTT_PROP_CORRELATION_DATA, correlation->data(),
                                      static_cast<uint16_t>(correlation->size()));
    const int rc =
        mosquitto_publish_v5(m_client, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                             payload.data(), 1, retain, props);
    mosquitto_property_free_all(&props);
    return rc == MOSQ_ERR_SUCCESS;
}

void MqttBridge::PublishState(const std::string& topic, const std::string& payload) {
    auto it = m_published.find(topic);
    if (it != m_published.end() && it->second == payload)
        return;
    if (!Connected() || !Publish(topic, payload, true))
        return; // the next connect publishes every state afresh
    m_published[topic] = payload;
}

void MqttBridge::HandleConnected(int rc, bool sessionPresent) {
    if (rc != 0) {
        const std::string why = mosquitto_reason_string(rc);
        if (why != m_lastProblem)
            m_log("mqtt: the broker refused the connection: " + why);
        m_lastProblem = why;
        return;
    }
    m_connected = true;
    m_subscribed = false;
    m_lastProblem.clear();
    m_log("mqtt: connected to " + m_settings.host + ":" + std::to_string(m_settings.port) +
          (sessionPresent ? " (session kept)" : " (new session)"));
    if (!sessionPresent)
        m_recent.ForgetMessageIds();
    // The subscriptions live in the broker's session; renewing them costs
    // nothing and covers a session the broker lost. The walls are announced
    // online only once they are acknowledged, so that online means heard.
    std::vector<std::string> filters;
    for (const WallEntry& entry : m_walls)
        filters.push_back(Topic(entry, "set/+"));
    std::vector<char*> pointers;
    for (std::string& f : filters)
        pointers.push_back(f.data());
    if (pointers.empty()) {
        HandleSubscribed(-1);
        return;
    }
    const int rc2 =
        mosquitto_subscribe_multiple(m_client, &m_subscribeMid, static_cast<int>(pointers.size()),
                                     pointers.data(), 1, 0, nullptr);
    if (rc2 != MOSQ_ERR_SUCCESS)
        m_log("mqtt: cannot subscribe: " + ProblemText(rc2));
}

void MqttBridge::HandleSubscribed(int mid) {
    if (!m_connected || m_subscribed || mid != m_subscribeMid)
        return;
    m_subscribed = true;
    m_published.clear();
    for (const WallEntry& entry : m_walls) {
        PublishState(Topic(entry, "online"), "true");
        PublishWallState(entry);
        if (m_settings.discovery) {
            for (const DiscoveryMessage& d : DiscoveryMessages(
                     m_settings.discoveryPrefix, m_settings.prefix, m_settings.clientId,
                     entry.wall->Name(), entry.wall->Columns() * entry.wall->Rows()))
                PublishState(d.topic, d.payload);
        }
    }
    auto unsent = std::move(m_unsentResults);
    m_unsentResults.clear();
    for (const auto& [topic, payload] : unsent) {
        if (!Publish(topic, payload, false))
            m_unsentResults.emplace_back(topic, payload);
    }
    if (m_onConnection)
        m_onConnection(true);
}

void MqttBridge::HandleDisconnected(int rc) {
    if (!m_connected)
        return;
    const bool wasReady = Connected();
    m_connected = false;
    m_subscribed = false;
    if (!m_stopping)
        m_log("mqtt: lost the broker (" + ProblemText(rc) + "); reconnecting");
    if (wasReady && m_onConnection)
        m_onConnection(false);
}

void MqttBridge::PublishWallState(const WallEntry& entry) {
    PublishState(Topic(entry, "link"), WallLinkText(entry.wall->Link()));
    const std::vector<UnitView> units = entry.wall->Units();
    for (const UnitView& unit : units)
        PublishUnit(entry, unit);
    PublishState(Topic(entry, "power"), WallPowerText(units));
}

void MqttBridge::PublishUnit(const WallEntry& entry, const UnitView& unit) {
    const std::string base = "unit/" + std::to_string(unit.id) + "/";
    if (unit.power)
        PublishState(Topic(entry, base + "power"), *unit.power ? "on" : "off");
    if (unit.input)
        PublishState(Topic(entry, base + "input"), *unit.input);
    if (unit.temperatureCelsius)
        PublishState(Topic(entry, base + "temperature"), std::to_string(*unit.temperatureCelsius));
    PublishState(Topic(entry, base + "silent"), unit.silent ? "true" : "false");
}

void MqttBridge::HandleEvent(WallEntry& entry, const WallEvent& event) {
    switch (event.kind) {
    case WallEvent::Kind::Link:
        PublishState(Topic(entry, "link"), WallLinkText(event.link));
        break;
    case WallEvent::Kind::UnitAnswered:
    case WallEvent::Kind::UnitSilent:
    case WallEvent::Kind::CommandEnded: {
        const std::vector<UnitView> units = entry.wall->Units();
        for (const UnitView& unit : units) {
            if (event.kind == WallEvent::Kind::CommandEnded || unit.id == event.unit)
                PublishUnit(entry, unit);
        }
        PublishState(Topic(entry, "power"), WallPowerText(units));
        break;
    }
    case WallEvent::Kind::CommandStarted:
    case WallEvent::Kind::Traffic:
        break;
    }
}

void MqttBridge::PublishResult(const WallEntry& entry, const Incoming& in,
                               const std::string& json) {
    const std::string* correlation = in.hasCorrelation ? &in.correlation : nullptr;
    const std::string resultTopic = Topic(entry, "result");
    if (!Connected() || !Publish(resultTopic, json, false, correlation)) {
        // Correlation data is lost with it; the id field, when any, is in json.
        m_unsentResults.emplace_back(resultTopic, json);
        return;
    }
    if (!in.responseTopic.empty() && in.responseTopic != resultTopic)
        Publish(in.responseTopic, json, false, correlation);
}

void MqttBridge::HandleMessage(const Incoming& in) {
    // PREFIX/LEVEL/set/VERB
    const std::string head = m_settings.prefix + "/";
    if (in.topic.rfind(head, 0) != 0)
        return;
    const std::string rest = in.topic.substr(head.size());
    const size_t slash = rest.find('/');
    if (slash == std::string::npos || rest.compare(slash, 5, "/set/") != 0)
        return;
    const std::string level = rest.substr(0, slash);
    const std::string verbText = rest.substr(slash + 5);
    WallEntry* entry = nullptr;
    for (WallEntry& e : m_walls) {
        if (e.level == level)
            entry = &e;
    }
    if (!entry)
        return; // a wall that left with a reload; nobody to answer for it

    const std::optional<Verb> verb = VerbFromTopic(verbText);
    ParsedCommand parsed;
    if (verb)
        parsed = ParseCommand(*verb, in.payload);
    else
        parsed.error = "unknown command \"" + verbText + "\" (power, input or design)";

    std::string key;
    if (in.hasCorrelation)
        key = "cd:" + in.topic + ":" + in.correlation;
    else if (!parsed.id.empty())
        key = "id:" + in.topic + ":" + parsed.id;
    else
        key = MessageIdKey(in.mid, in.topic, in.payload);
    if (!m_recent.FirstTime(key, NowMs())) {
        // Seen already: a redelivery, or a client asking again. The wall
        // does not run it twice; a finished one gets its result again.
        if (const auto earlier = m_recent.ResultOf(key))
            PublishResult(*entry, in, *earlier);
        return;
    }

    if (!parsed.ok) {
        const std::string json = ErrorJson(entry->wall->Name(), verbText, parsed.id, parsed.error);
        m_recent.SetResult(key, json);
        m_log("mqtt: " + in.topic + ": refused: " + parsed.error);
        PublishResult(*entry, in, json);
        return;
    }

    WallCommand command = parsed.command;
    command.tag = in.hasCorrelation ? in.correlation : parsed.id;
    const std::weak_ptr<MqttBridge*> self = m_self;
    IWallControl* wall = entry->wall;
    const std::string verbName = VerbName(*verb);
    const std::string id = parsed.id;
    wall->Submit(command, [self, wall, in, key, verbName, id](const CommandResult& result) {
        const auto alive = self.lock();
        if (!alive || !*alive)
            return;
        MqttBridge& bridge = **alive;
        const std::string json = ResultJson(wall->Name(), verbName, id, result);
        bridge.m_recent.SetResult(key, json);
        for (WallEntry& e : bridge.m_walls) {
            if (e.wall == wall)
                bridge.PublishResult(e, in, json);
        }
    });
}

} // namespace novu::service::mqtt
