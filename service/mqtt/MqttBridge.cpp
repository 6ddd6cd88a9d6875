#include "MqttBridge.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <mutex>
#include <thread>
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

struct MqttBridge::WallClient {
    MqttBridge* bridge = nullptr;
    IWallControl* wall = nullptr;
    std::string level; // the wall's topic level
    int subscription = 0;
    mosquitto* client = nullptr;
    // Calls posted for this client die with it (a reload drops clients).
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    std::thread thread;
    std::mutex stopMutex;
    std::condition_variable stopWake;
    std::atomic<bool> stopping{false};
    // The loop thread's view.
    bool connected = false;  // the broker accepted us
    bool subscribed = false; // and acknowledged the command topic
    int subscribeMid = -1;
    std::map<std::string, std::string> published;                   // topic -> retained payload
    std::vector<std::pair<std::string, std::string>> unsentResults; // topic, payload
    std::string lastProblem;                                        // logged once until it changes

    void Post(std::function<void()> call) {
        QMetaObject::invokeMethod(context.get(), std::move(call), Qt::QueuedConnection);
    }
};

MqttBridge::MqttBridge(IWallDirectory& walls, MqttSettings settings, Log log)
    : m_directory(walls), m_settings(std::move(settings)), m_log(std::move(log)),
      m_recent(RecentWindowMs, RecentCapacity), m_self(std::make_shared<MqttBridge*>(this)) {
    if (!m_log)
        m_log = [](const std::string&) {};
    if (m_settings.clientId.empty())
        m_settings.clientId = DefaultClientId();
}

MqttBridge::~MqttBridge() {
    Stop();
    *m_self = nullptr;
}

bool MqttBridge::Connected() const {
    if (m_clients.empty())
        return false;
    for (const auto& c : m_clients) {
        if (!c->connected || !c->subscribed)
            return false;
    }
    return true;
}

void MqttBridge::Tracked(const std::function<void()>& f) {
    const bool before = Connected();
    f();
    if (Connected() != before && m_onConnection)
        m_onConnection(!before);
}

bool MqttBridge::Start() {
    if (m_started)
        return true;
    std::call_once(g_libraryInit, [] { mosquitto_lib_init(); });
    if (!AttachWalls()) {
        ForgetWalls();
        return false;
    }
    m_started = true;
    return true;
}

void MqttBridge::Stop() {
    if (!m_started)
        return;
    m_started = false;
    Tracked([this] { ForgetWalls(); });
}

void MqttBridge::ReloadWalls() {
    if (!m_started)
        return;
    Tracked([this] {
        ForgetWalls();
        if (!AttachWalls())
            ForgetWalls();
    });
}

bool MqttBridge::AttachWalls() {
    std::string password;
    std::string error;
    if (!LoadMqttPassword(m_settings, password, error)) {
        m_log("mqtt: " + error);
        return false;
    }
    if (!m_settings.passwordFile.empty() && PasswordFileIsOpen(m_settings.passwordFile))
        m_log("mqtt: the password file " + m_settings.passwordFile +
              " can be read by others than its owner");
    bool ok = true;
    for (IWallControl* wall : m_directory.Walls()) {
        auto c = std::make_unique<WallClient>();
        c->bridge = this;
        c->wall = wall;
        c->level = TopicLevel(wall->Name());
        bool clash = false;
        for (const auto& other : m_clients)
            clash = clash || other->level == c->level;
        if (clash) {
            m_log("mqtt: wall \"" + wall->Name() + "\" has the topic level of another wall; " +
                  "it is left off the broker");
            continue;
        }
        WallClient* raw = c.get();
        c->subscription =
            wall->Subscribe([this, raw](const WallEvent& e) { HandleEvent(*raw, e); });
        m_clients.push_back(std::move(c));
        if (!StartClient(*raw, password)) {
            ok = false;
            break;
        }
    }
    std::fill(password.begin(), password.end(), '\0');
    return ok;
}

void MqttBridge::ForgetWalls() {
    for (auto& c : m_clients) {
        StopClient(*c);
        c->wall->Unsubscribe(c->subscription);
        if (c->client)
            mosquitto_destroy(c->client);
    }
    m_clients.clear();
}

bool MqttBridge::StartClient(WallClient& c, const std::string& password) {
    // clean_session false with a fixed ID: the broker keeps the
    // subscription and queues QoS 1 commands while the service is away.
    const std::string id = m_settings.clientId + "-" + c.level;
    c.client = mosquitto_new(id.c_str(), false, &c);
    if (!c.client) {
        m_log("mqtt: cannot make a client: " + std::string(std::strerror(errno)));
        return false;
    }
    mosquitto* m = c.client;
    mosquitto_int_option(m, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    mosquitto_threaded_set(m, true);
    // Acknowledgements and results are small packets that must not wait for
    // the peer's delayed ACK (40 ms a command on Linux otherwise).
    mosquitto_int_option(m, MOSQ_OPT_TCP_NODELAY, 1);
    if (!m_settings.user.empty()) {
        const int rc = mosquitto_username_pw_set(m, m_settings.user.c_str(),
                                                 password.empty() ? nullptr : password.c_str());
        if (rc != MOSQ_ERR_SUCCESS) {
            m_log("mqtt: user: " + ProblemText(rc));
            return false;
        }
    }
    if (m_settings.UsesTls()) {
        auto orNull = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
        const int rc = mosquitto_tls_set(m, orNull(m_settings.caFile), orNull(m_settings.caPath),
                                         orNull(m_settings.certFile), orNull(m_settings.keyFile),
                                         NoKeyPassphrase);
        if (rc != MOSQ_ERR_SUCCESS) {
            m_log("mqtt: TLS files: " + ProblemText(rc));
            return false;
        }
    }
    // A connection carries one last will, hence a connection per wall: the
    // broker marks each wall offline when the service dies without a goodbye.
    const std::string will = Topic(c, "online");
    mosquitto_will_set_v5(m, will.c_str(), 5, "false", 1, true, nullptr);

    mosquitto_connect_v5_callback_set(
        m, [](mosquitto*, void* self, int rc, int flags, const mosquitto_property*) {
            auto* c = static_cast<WallClient*>(self);
            const bool sessionPresent = (flags & 1) != 0;
            c->Post([c, rc, sessionPresent] {
                c->bridge->Tracked([&] { c->bridge->HandleConnected(*c, rc, sessionPresent); });
            });
        });
    mosquitto_disconnect_v5_callback_set(m, [](mosquitto*, void* self, int rc,
                                               const mosquitto_property*) {
        auto* c = static_cast<WallClient*>(self);
        c->Post([c, rc] { c->bridge->Tracked([&] { c->bridge->HandleDisconnected(*c, rc); }); });
    });
    mosquitto_subscribe_v5_callback_set(m, [](mosquitto*, void* self, int mid, int, const int*,
                                              const mosquitto_property*) {
        auto* c = static_cast<WallClient*>(self);
        c->Post([c, mid] { c->bridge->Tracked([&] { c->bridge->HandleSubscribed(*c, mid); }); });
    });
    mosquitto_message_v5_callback_set(m, [](mosquitto*, void* self, const mosquitto_message* msg,
                                            const mosquitto_property* props) {
        auto* c = static_cast<WallClient*>(self);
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
        c->Post([c, in = std::move(in)] { c->bridge->HandleMessage(*c, in); });
    });
    mosquitto_reconnect_delay_set(m, static_cast<unsigned>(m_settings.reconnectMinSeconds),
                                  static_cast<unsigned>(m_settings.reconnectMaxSeconds), true);
    c.thread = std::thread([this, &c] { Run(c); });
    return true;
}

// The first connect blocks (a name lookup, a TCP handshake), so it is made
// here; once connected, the library's loop reconnects with its own backoff.
void MqttBridge::Run(WallClient& c) {
    mosquitto_property* props = nullptr;
    // Without a session expiry an MQTT 5 broker drops the session, and the
    // commands queued in it, the moment the connection ends.
    mosquitto_property_add_int32(&props, MQTT_PROP_SESSION_EXPIRY_INTERVAL,
                                 static_cast<uint32_t>(m_settings.sessionExpirySeconds));
    int delay = m_settings.reconnectMinSeconds;
    while (!c.stopping) {
        int rc = mosquitto_connect_bind_v5(c.client, m_settings.host.c_str(), m_settings.port,
                                           m_settings.keepaliveSeconds, nullptr, props);
        if (rc == MOSQ_ERR_SUCCESS) {
            // Stop may have come while the connect was under way and been
            // overwritten by it; checked after, so that loop_forever is
            // never entered for a client that stops.
            if (c.stopping) {
                mosquitto_disconnect_v5(c.client, MQTT_RC_DISCONNECT_WITH_WILL_MSG, nullptr);
                break;
            }
            delay = m_settings.reconnectMinSeconds;
            rc = mosquitto_loop_forever(c.client, 1000, 1);
            if (c.stopping)
                break;
        }
        const std::string why = ProblemText(rc);
        WallClient* cp = &c;
        c.Post([cp, why] {
            if (why != cp->lastProblem)
                cp->bridge->m_log("mqtt: broker " + cp->bridge->m_settings.host + ":" +
                                  std::to_string(cp->bridge->m_settings.port) + ": " + why +
                                  "; trying again");
            cp->lastProblem = why;
        });
        std::unique_lock<std::mutex> lock(c.stopMutex);
        c.stopWake.wait_for(lock, std::chrono::seconds(delay), [&c] { return c.stopping.load(); });
        delay = std::min(delay * 2, m_settings.reconnectMaxSeconds);
    }
    mosquitto_property_free_all(&props);
}

void MqttBridge::StopClient(WallClient& c) {
    if (!c.thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(c.stopMutex);
        c.stopping = true;
    }
    c.stopWake.notify_all();
    // Leaving with the will: the broker itself marks the wall offline.
    mosquitto_disconnect_v5(c.client, MQTT_RC_DISCONNECT_WITH_WILL_MSG, nullptr);
    c.thread.join();
    c.connected = false;
    c.subscribed = false;
}

std::string MqttBridge::Topic(const WallClient& c, const std::string& rest) const {
    return m_settings.prefix + "/" + c.level + "/" + rest;
}

bool MqttBridge::Publish(WallClient& c, const std::string& topic, const std::string& payload,
                         bool retain, const std::string* correlation) {
    mosquitto_property* props = nullptr;
    if (correlation)
        mosquitto_property_add_binary(&props, MQTT_PROP_CORRELATION_DATA, correlation->data(),
                                      static_cast<uint16_t>(correlation->size()));
    const int rc =
        mosquitto_publish_v5(c.client, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                             payload.data(), 1, retain, props);
    mosquitto_property_free_all(&props);
    return rc == MOSQ_ERR_SUCCESS;
}

void MqttBridge::PublishState(WallClient& c, const std::string& topic, const std::string& payload) {
    auto it = c.published.find(topic);
    if (it != c.published.end() && it->second == payload)
        return;
    if (!c.connected || !c.subscribed || !Publish(c, topic, payload, true))
        return; // the next connect publishes every state afresh
    c.published[topic] = payload;
}

void MqttBridge::HandleConnected(WallClient& c, int rc, bool sessionPresent) {
    if (rc != 0) {
        const std::string why = mosquitto_reason_string(rc);
        if (why != c.lastProblem)
            m_log("mqtt: the broker refused the connection: " + why);
        c.lastProblem = why;
        return;
    }
    c.connected = true;
    c.subscribed = false;
    c.lastProblem.clear();
    m_log("mqtt: " + c.wall->Name() + ": connected to " + m_settings.host + ":" +
          std::to_string(m_settings.port) +
          (sessionPresent ? " (session kept)" : " (new session)"));
    if (!sessionPresent)
        m_recent.ForgetMessageIds();
    // The subscription lives in the broker's session; renewing it costs
    // nothing and covers a session the broker lost. The wall is announced
    // online only once it is acknowledged, so that online means heard.
    const std::string filter = Topic(c, "set/+");
    const int rc2 =
        mosquitto_subscribe_v5(c.client, &c.subscribeMid, filter.c_str(), 1, 0, nullptr);
    if (rc2 != MOSQ_ERR_SUCCESS)
        m_log("mqtt: cannot subscribe: " + ProblemText(rc2));
}

void MqttBridge::HandleSubscribed(WallClient& c, int mid) {
    if (!c.connected || c.subscribed || mid != c.subscribeMid)
        return;
    c.subscribed = true;
    c.published.clear();
    PublishState(c, Topic(c, "online"), "true");
    PublishWallState(c);
    if (m_settings.discovery) {
        for (const DiscoveryMessage& d :
             DiscoveryMessages(m_settings.discoveryPrefix, m_settings.prefix, m_settings.clientId,
                               c.wall->Name(), c.wall->Columns() * c.wall->Rows()))
            PublishState(c, d.topic, d.payload);
    }
    auto unsent = std::move(c.unsentResults);
    c.unsentResults.clear();
    for (const auto& [topic, payload] : unsent) {
        if (!Publish(c, topic, payload, false))
            c.unsentResults.emplace_back(topic, payload);
    }
}

void MqttBridge::HandleDisconnected(WallClient& c, int rc) {
    if (!c.connected)
        return;
    c.connected = false;
    c.subscribed = false;
    if (!c.stopping)
        m_log("mqtt: " + c.wall->Name() + ": lost the broker (" + ProblemText(rc) +
              "); reconnecting");
}

void MqttBridge::PublishWallState(WallClient& c) {
    PublishState(c, Topic(c, "link"), WallLinkText(c.wall->Link()));
    const std::vector<UnitView> units = c.wall->Units();
    for (const UnitView& unit : units)
        PublishUnit(c, unit);
    PublishState(c, Topic(c, "power"), WallPowerText(units));
}

void MqttBridge::PublishUnit(WallClient& c, const UnitView& unit) {
    const std::string base = "unit/" + std::to_string(unit.id) + "/";
    if (unit.power)
        PublishState(c, Topic(c, base + "power"), *unit.power ? "on" : "off");
    if (unit.input)
        PublishState(c, Topic(c, base + "input"), wall::InputWord(*unit.input));
    if (unit.temperatureCelsius)
        PublishState(c, Topic(c, base + "temperature"), std::to_string(*unit.temperatureCelsius));
    PublishState(c, Topic(c, base + "silent"), unit.silent ? "true" : "false");
}

void MqttBridge::HandleEvent(WallClient& c, const WallEvent& event) {
    switch (event.kind) {
    case WallEvent::Kind::Link:
        PublishState(c, Topic(c, "link"), WallLinkText(event.link));
        break;
    case WallEvent::Kind::UnitAnswered:
    case WallEvent::Kind::UnitSilent:
    case WallEvent::Kind::CommandEnded: {
        const std::vector<UnitView> units = c.wall->Units();
        for (const UnitView& unit : units) {
            if (event.kind == WallEvent::Kind::CommandEnded || unit.id == event.unit)
                PublishUnit(c, unit);
        }
        PublishState(c, Topic(c, "power"), WallPowerText(units));
        break;
    }
    case WallEvent::Kind::CommandStarted:
    case WallEvent::Kind::Traffic:
        break;
    }
}

void MqttBridge::PublishResult(WallClient& c, const Incoming& in, const std::string& json) {
    const std::string* correlation = in.hasCorrelation ? &in.correlation : nullptr;
    const std::string resultTopic = Topic(c, "result");
    if (!c.connected || !c.subscribed || !Publish(c, resultTopic, json, false, correlation)) {
        // Correlation data is lost with it; the id field, when any, is in json.
        c.unsentResults.emplace_back(resultTopic, json);
        return;
    }
    if (!in.responseTopic.empty() && in.responseTopic != resultTopic)
        Publish(c, in.responseTopic, json, false, correlation);
}

void MqttBridge::HandleMessage(WallClient& c, const Incoming& in) {
    // PREFIX/LEVEL/set/VERB
    const std::string head = m_settings.prefix + "/";
    if (in.topic.rfind(head, 0) != 0)
        return;
    const std::string rest = in.topic.substr(head.size());
    const size_t slash = rest.find('/');
    if (slash == std::string::npos || rest.compare(slash, 5, "/set/") != 0)
        return;
    if (rest.substr(0, slash) != c.level)
        return; // not this wall's; its own client hears it
    const std::string verbText = rest.substr(slash + 5);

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
            PublishResult(c, in, *earlier);
        return;
    }

    if (!parsed.ok) {
        const std::string json = ErrorJson(c.wall->Name(), verbText, parsed.id, parsed.error);
        m_recent.SetResult(key, json);
        m_log("mqtt: " + in.topic + ": refused: " + parsed.error);
        PublishResult(c, in, json);
        return;
    }

    WallCommand command = parsed.command;
    command.tag = in.hasCorrelation ? in.correlation : parsed.id;
    const std::weak_ptr<MqttBridge*> self = m_self;
    IWallControl* wall = c.wall;
    const std::string verbName = VerbName(*verb);
    const std::string id = parsed.id;
    wall->Submit(command, [self, wall, in, key, verbName, id](const CommandResult& result) {
        const auto alive = self.lock();
        if (!alive || !*alive)
            return;
        MqttBridge& bridge = **alive;
        const std::string json = ResultJson(wall->Name(), verbName, id, result);
        bridge.m_recent.SetResult(key, json);
        // The client that heard the command may have gone with a reload.
        for (auto& client : bridge.m_clients) {
            if (client->wall == wall)
                bridge.PublishResult(*client, in, json);
        }
    });
}

} // namespace novu::service::mqtt
