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
#include <set>
#include <thread>
#include <unistd.h>

namespace novu::service::mqtt {

namespace {

// A redelivery follows its reconnect within seconds; a correlation ID or id
// reused after ten minutes is taken for a new command.
constexpr int64_t RecentWindowMs = 10 * 60 * 1000;
constexpr size_t RecentCapacity = 4096;

// Steady rather than wall-clock time, so setting the system clock neither shortens nor stretches
// the window for repeated commands.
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

// The user property a client names itself with.
constexpr char ClientIdProperty[] = "client_id";

} // namespace

struct MqttBridge::Incoming {
    std::string topic;
    std::string payload;
    int mid = 0;
    int qos = 0;
    bool retain = false; // as published: the subscription keeps the flag
    std::string client;  // the sender's own name for itself, when it gave one
    std::string correlation;
    bool hasCorrelation = false;
    std::string responseTopic;
};

struct MqttBridge::WallClient {
    MqttBridge* bridge = nullptr;
    // Null once the wall left the file: the client stays only to publish
    // the results the wall ends its commands with.
    IWallControl* wall = nullptr;
    std::string name;  // the wall's, kept for when it is gone
    std::string level; // the wall's topic level
    int subscription = 0;
    mosquitto* client = nullptr;
    // Calls posted for this client die with it (a reload drops clients).
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    std::thread thread;
    std::mutex stopMutex;
    std::condition_variable stopWake;
    std::atomic<bool> stopping{false};
    // The client thread's view of the attempt under way: set by the connect
    // callback, read by Run once the connection has ended.
    std::atomic<bool> accepted{false};
    std::atomic<int> refusedRc{0};
    // Messages whose acknowledgement someone waits for (a leaving wall's
    // last words and its last results), by message ID; the client thread
    // takes them off.
    std::mutex ackMutex;
    std::condition_variable ackWake;
    std::set<int> unacked;
    // The loop thread's view.
    bool connected = false;  // the broker accepted us
    bool subscribed = false; // and acknowledged the command topic
    int subscribeMid = -1;
    std::map<std::string, std::string> published;                   // topic -> retained payload
    std::vector<std::pair<std::string, std::string>> unsentResults; // topic, payload

    // Runs the call on the thread that created context, in posting order. As no call outlives
    // context, the lambdas may capture a plain WallClient pointer.
    void Post(std::function<void()> call) {
        QMetaObject::invokeMethod(context.get(), std::move(call), Qt::QueuedConnection);
    }
};

MqttBridge::MqttBridge(IWallDirectory& walls, MqttSettings settings, Log log)
    : m_directory(walls), m_settings(std::move(settings)), m_log(std::move(log)),
      m_recent(RecentWindowMs, RecentCapacity), m_self(std::make_shared<MqttBridge*>(this)),
      m_context(std::make_unique<QObject>()) {
    if (!m_log)
        m_log = [](const std::string&) {};
    if (m_settings.clientId.empty())
        m_settings.clientId = DefaultClientId();
}

MqttBridge::~MqttBridge() {
    Stop();
    *m_self = nullptr;
}

// True only when every attached wall is both connected and subscribed. With no clients it is
// false, so an empty set does not look online.
bool MqttBridge::Connected() const {
    if (m_clients.empty())
        return false;
    for (const auto& c : m_clients) {
        if (!c->connected || !c->subscribed)
            return false;
    }
    return true;
}

// Runs f and reports the overall state if it flipped. With three walls, the first two
// subscriptions report nothing and the third calls m_onConnection(true); the first connection lost
// afterwards calls it with false.
void MqttBridge::Tracked(const std::function<void()>& f) {
    const bool before = Connected();
    f();
    if (Connected() != before && m_onConnection)
        m_onConnection(!before);
}

// All or nothing: if one client cannot be set up, those already started are stopped too. An
// unreachable broker is no failure here, because the connect happens later on the client's thread.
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
    while (!m_leaving.empty())
        Retire(m_leaving.front().get());
    Tracked([this] { ForgetWalls(); });
}

void MqttBridge::ReloadWalls() {
    if (!m_started)
        return;
    // A wall that left the file leaves Home Assistant too, through its own
    // connection while it still has one.
    std::set<std::string> levels;
    for (IWallControl* wall : m_directory.Walls())
        levels.insert(TopicLevel(wall->Name()));
    std::vector<std::unique_ptr<WallClient>> leaving;
    for (auto& c : m_clients) {
        if (levels.count(c->level) != 0)
            continue;
        RemoveDiscovery(*c, c->level);
        // The wall ends what it runs and what waits once this returns; its
        // client stays on the broker until those results are out.
        c->wall->Unsubscribe(c->subscription);
        c->wall = nullptr;
        leaving.push_back(std::move(c));
    }
    std::erase(m_clients, nullptr);
    Tracked([this] {
        ForgetWalls();
        if (!AttachWalls())
            ForgetWalls();
    });
    for (auto& c : leaving) {
        WallClient* raw = c.get();
        m_leaving.push_back(std::move(c));
        QMetaObject::invokeMethod(
            m_context.get(),
            [this, raw] {
                for (const auto& l : m_leaving) {
                    if (l.get() == raw) {
                        Retire(raw);
                        return;
                    }
                }
            },
            Qt::QueuedConnection);
    }
}

void MqttBridge::Retire(WallClient* c) {
    {
        // Briefly, as for the discovery removals: a broker that does not
        // answer loses them.
        std::unique_lock<std::mutex> lock(c->ackMutex);
        c->ackWake.wait_for(lock, std::chrono::seconds(2), [c] { return c->unacked.empty(); });
        c->unacked.clear();
    }
    if (!c->unsentResults.empty())
        m_log("mqtt: " + c->name + ": " + std::to_string(c->unsentResults.size()) +
              " results of the removed wall were not published: the broker was away");
    StopClient(*c);
    if (c->client)
        mosquitto_destroy(c->client);
    std::erase_if(m_leaving, [c](const std::unique_ptr<WallClient>& l) { return l.get() == c; });
}

bool MqttBridge::AttachWalls() {
    std::string password;
    std::string error;
    if (!LoadMqttPassword(m_settings, password, error)) {
        m_log("mqtt: " + error);
        return false;
    }
    bool ok = true;
    for (IWallControl* wall : m_directory.Walls()) {
        auto c = std::make_unique<WallClient>();
        c->bridge = this;
        c->wall = wall;
        c->name = wall->Name();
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

// The walls must still be alive here. Joining the thread first means that no callback runs while
// its client is destroyed, and unsubscribing before the clear keeps a wall from calling a listener
// whose WallClient is gone.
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
        m, [](mosquitto* m, void* self, int rc, int flags, const mosquitto_property*) {
            auto* c = static_cast<WallClient*>(self);
            const bool sessionPresent = (flags & 1) != 0;
            if (rc == 0) {
                c->accepted = true;
            } else {
                // Refused: this attempt is over, and Run waits before the next.
                c->refusedRc = rc;
                mosquitto_disconnect(m);
            }
            c->Post([c, rc, sessionPresent] {
                c->bridge->Tracked([&] { c->bridge->HandleConnected(*c, rc, sessionPresent); });
            });
        });
    mosquitto_publish_v5_callback_set(
        m, [](mosquitto*, void* self, int mid, int, const mosquitto_property*) {
            auto* c = static_cast<WallClient*>(self);
            std::lock_guard<std::mutex> lock(c->ackMutex);
            if (c->unacked.erase(mid) != 0)
                c->ackWake.notify_all();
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
        in.qos = msg->qos;
        in.retain = msg->retain;
        // MQTT does not tell a subscriber who published; a client that wants
        // its resends known for what they are names itself.
        bool first = true;
        for (const mosquitto_property* p = props; p != nullptr; first = false) {
            char* name = nullptr;
            char* value = nullptr;
            p = mosquitto_property_read_string_pair(p, MQTT_PROP_USER_PROPERTY, &name, &value,
                                                    !first);
            if (p && name && std::strcmp(name, ClientIdProperty) == 0 && value)
                in.client = value;
            free(name);
            free(value);
        }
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
    c.thread = std::thread([this, &c] { Run(c); });
    return true;
}

// Every attempt is made here, the library's own reconnecting left unused:
// its loop tries again about once a second after a refused login, and
// never says why a connection ended. Each failed attempt is logged once,
// with the wait before the next; a connection that was accepted starts the
// backoff afresh, a refused one doubles it up to reconnect_max.
void MqttBridge::Run(WallClient& c) {
    mosquitto_property* props = nullptr;
    // Without a session expiry an MQTT 5 broker drops the session, and the
    // commands queued in it, the moment the connection ends.
    mosquitto_property_add_int32(&props, MQTT_PROP_SESSION_EXPIRY_INTERVAL,
                                 static_cast<uint32_t>(m_settings.sessionExpirySeconds));
    int delay = m_settings.reconnectMinSeconds;
    while (!c.stopping) {
        c.accepted = false;
        c.refusedRc = 0;
        // The first connect blocks (a name lookup, a TCP handshake).
        int rc = mosquitto_connect_bind_v5(c.client, m_settings.host.c_str(), m_settings.port,
                                           m_settings.keepaliveSeconds, nullptr, props);
        if (rc == MOSQ_ERR_SUCCESS) {
            // Stop may have come while the connect was under way and been
            // overwritten by it; checked after, so that the loop is never
            // entered for a client that stops.
            if (c.stopping) {
                mosquitto_disconnect_v5(c.client, MQTT_RC_DISCONNECT_WITH_WILL_MSG, nullptr);
                break;
            }
            do {
                rc = mosquitto_loop(c.client, 1000, 1);
            } while (rc == MOSQ_ERR_SUCCESS && !c.stopping);
            if (c.stopping)
                break;
        }
        if (c.accepted)
            delay = m_settings.reconnectMinSeconds;
        std::string why;
        if (c.refusedRc != 0) {
            why = std::string("the broker refused the connection: ") +
                  mosquitto_reason_string(c.refusedRc);
        } else {
            why = ProblemText(rc);
            if (!why.empty() && why.back() == '.')
                why.pop_back();
            // Closed before the broker's answer, or a failed handshake: most
            // often TLS on one side only.
            if (!c.accepted && rc == MOSQ_ERR_CONN_LOST && !m_settings.UsesTls())
                why += " before the broker answered (a TLS port? ca_file turns TLS on)";
            else if (!c.accepted && rc == MOSQ_ERR_TLS)
                why += " (a port without TLS, or certificates the broker does not take)";
        }
        const std::string line = "mqtt: broker " + m_settings.host + ":" +
                                 std::to_string(m_settings.port) + ": " + why +
                                 "; trying again in " + std::to_string(delay) + " s";
        WallClient* cp = &c;
        c.Post([cp, line] { cp->bridge->m_log(line); });
        std::unique_lock<std::mutex> lock(c.stopMutex);
        c.stopWake.wait_for(lock, std::chrono::seconds(delay), [&c] { return c.stopping.load(); });
        delay = std::min(delay * 2, m_settings.reconnectMaxSeconds);
    }
    mosquitto_property_free_all(&props);
}

// A client whose StartClient failed has no thread and is done here; ForgetWalls still destroys it.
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
                         bool retain, const std::string* correlation, int* mid) {
    mosquitto_property* props = nullptr;
    if (correlation)
        mosquitto_property_add_binary(&props, MQTT_PROP_CORRELATION_DATA, correlation->data(),
                                      static_cast<uint16_t>(correlation->size()));
    const int rc =
        mosquitto_publish_v5(c.client, mid, topic.c_str(), static_cast<int>(payload.size()),
                             payload.data(), 1, retain, props);
    mosquitto_property_free_all(&props);
    return rc == MOSQ_ERR_SUCCESS;
}

// Sends a retained state only if it differs from the last one sent: a temperature of 41 read twice
// goes out once, and a 42 after it goes out again. A failed send is not recorded, so the same
// value is not taken for published.
void MqttBridge::PublishState(WallClient& c, const std::string& topic, const std::string& payload) {
    auto it = c.published.find(topic);
    if (it != c.published.end() && it->second == payload)
        return;
    if (!c.connected || !c.subscribed || !Publish(c, topic, payload, true))
        return; // the next connect publishes every state afresh
    c.published[topic] = payload;
}

void MqttBridge::HandleConnected(WallClient& c, int rc, bool sessionPresent) {
    if (rc != 0)
        return; // Run says why, once the attempt has ended
    c.connected = true;
    c.subscribed = false;
    m_log("mqtt: " + c.name + ": connected to " + m_settings.host + ":" +
          std::to_string(m_settings.port) +
          (sessionPresent ? " (session kept)" : " (new session)"));
    if (!sessionPresent)
        m_recent.ForgetMessageIds();
    // The subscription lives in the broker's session; renewing it costs
    // nothing and covers a session the broker lost. The wall is announced
    // online only once it is acknowledged, so that online means heard.
    // Retain as published: a retained command must be told from a live one
    // to be refused, and a live delivery otherwise loses the flag.
    const std::string set = Topic(c, "set/+");
    const std::string get = Topic(c, "get/+");
    // Home Assistant says "online" here when it starts: discovery again.
    const std::string status = m_settings.discoveryPrefix + "/status";
    char* filters[] = {const_cast<char*>(set.c_str()), const_cast<char*>(get.c_str()),
                       const_cast<char*>(status.c_str())};
    const int rc2 =
        mosquitto_subscribe_multiple(c.client, &c.subscribeMid, m_settings.discovery ? 3 : 2,
                                     filters, 1, MQTT_SUB_OPT_RETAIN_AS_PUBLISHED, nullptr);
    if (rc2 != MOSQ_ERR_SUCCESS)
        m_log("mqtt: cannot subscribe: " + ProblemText(rc2));
}

void MqttBridge::HandleSubscribed(WallClient& c, int mid) {
    if (!c.connected || c.subscribed || mid != c.subscribeMid)
        return;
    c.subscribed = true;
    c.published.clear();
    if (c.wall) {
        PublishState(c, Topic(c, "online"), "true");
        PublishWallState(c);
        if (m_settings.discovery)
            PublishDiscovery(c, false);
    }
    auto unsent = std::move(c.unsentResults);
    c.unsentResults.clear();
    for (const auto& [topic, payload] : unsent)
        PublishResultTo(c, topic, payload, nullptr);
}

void MqttBridge::HandleDisconnected(WallClient& c, int rc) {
    if (!c.connected)
        return;
    c.connected = false;
    c.subscribed = false;
    if (!c.stopping)
        m_log("mqtt: " + c.name + ": lost the broker (" + ProblemText(rc) + "); reconnecting");
}

void MqttBridge::PublishWallState(WallClient& c) {
    PublishState(c, Topic(c, "link"), WallLinkText(c.wall->Link()));
    const std::vector<UnitView> units = c.wall->Units();
    for (const UnitView& unit : units)
        PublishUnit(c, unit);
    PublishState(c, Topic(c, "power"), WallPowerText(units));
    PublishDocuments(c);
}

void MqttBridge::PublishDocuments(WallClient& c) {
    WallState state;
    state.link = c.wall->Link();
    state.busy = c.wall->Busy();
    state.queue = c.wall->Waiting();
    state.units = c.wall->Units();
    PublishState(c, Topic(c, "state"), WallStateJson(state));
    std::vector<std::pair<std::string, WallLink>> walls;
    for (const auto& other : m_clients)
        walls.emplace_back(other->wall->Name(), other->wall->Link());
    PublishState(c, m_settings.prefix + "/bridge",
                 BridgeJson(m_settings.serviceVersion, ServiceId(), walls));
}

std::string MqttBridge::ServiceId() const {
    return m_settings.serviceId.empty() ? "novud" : m_settings.serviceId;
}

void MqttBridge::PublishDiscovery(WallClient& c, bool force) {
    std::set<std::string> now;
    for (const DiscoveryMessage& d :
         DiscoveryMessages(m_settings.discoveryPrefix, m_settings.prefix, ServiceId(),
                           c.wall->Name(), c.wall->Columns() * c.wall->Rows())) {
        if (force)
            c.published.erase(d.topic);
        PublishState(c, d.topic, d.payload);
        now.insert(d.topic);
    }
    // A wall made smaller keeps no sensors for the units it lost.
    for (const std::string& topic : m_announced[c.level]) {
        if (now.count(topic) == 0)
            PublishState(c, topic, "");
    }
    m_announced[c.level] = now;
}

void MqttBridge::RemoveDiscovery(WallClient& c, const std::string& level) {
    const auto it = m_announced.find(level);
    if (it == m_announced.end())
        return;
    // The connection ends right after: the removals must have reached the
    // broker by then, so their acknowledgements are waited for (briefly:
    // a broker that does not answer gets the goodbye all the same).
    std::unique_lock<std::mutex> lock(c.ackMutex);
    for (const std::string& topic : it->second) {
        int mid = 0;
        if (c.connected && c.subscribed && Publish(c, topic, "", true, nullptr, &mid))
            c.unacked.insert(mid);
    }
    c.ackWake.wait_for(lock, std::chrono::seconds(2), [&c] { return c.unacked.empty(); });
    c.unacked.clear();
    m_announced.erase(it);
}

void MqttBridge::PublishUnit(WallClient& c, const UnitView& unit) {
    // What is not known now is said so, so that a value retained from an
    // earlier link or an earlier run of the service does not pass for fresh.
    const std::string base = "unit/" + std::to_string(unit.id) + "/";
    PublishState(c, Topic(c, base + "power"),
                 unit.power ? (*unit.power ? "on" : "off") : "unknown");
    PublishState(c, Topic(c, base + "input"),
                 unit.input ? wall::InputWord(*unit.input) : "unknown");
    // An empty retained message removes the broker's copy: a number or nothing.
    PublishState(c, Topic(c, base + "temperature"),
                 unit.temperatureCelsius ? std::to_string(*unit.temperatureCelsius) : "");
    PublishState(c, Topic(c, base + "silent"), unit.silent ? "true" : "false");
}

void MqttBridge::HandleEvent(WallClient& c, const WallEvent& event) {
    switch (event.kind) {
    case WallEvent::Kind::Link:
        // A link that went or came takes what the units said with it.
        PublishWallState(c);
        break;
    case WallEvent::Kind::UnitAnswered:
    case WallEvent::Kind::UnitSilent:
    case WallEvent::Kind::Design: // a layout from the frame port changes inputs too
    case WallEvent::Kind::CommandEnded: {
        const std::vector<UnitView> units = c.wall->Units();
        for (const UnitView& unit : units) {
            if (event.kind == WallEvent::Kind::CommandEnded ||
                event.kind == WallEvent::Kind::Design || unit.id == event.unit)
                PublishUnit(c, unit);
        }
        PublishState(c, Topic(c, "power"), WallPowerText(units));
        PublishDocuments(c);
        break;
    }
    case WallEvent::Kind::CommandStarted:
        PublishDocuments(c); // busy now
        break;
    case WallEvent::Kind::Traffic:
    case WallEvent::Kind::Schedule: // the bridge publishes no power times
        break;
    }
}

void MqttBridge::PublishResult(WallClient& c, const Incoming& in, const std::string& json) {
    const std::string* correlation = in.hasCorrelation ? &in.correlation : nullptr;
    const std::string resultTopic = Topic(c, "result");
    if (!PublishResultTo(c, resultTopic, json, correlation))
        return;
    if (!in.responseTopic.empty() && in.responseTopic != resultTopic)
        PublishResultTo(c, in.responseTopic, json, correlation);
}

bool MqttBridge::PublishResultTo(WallClient& c, const std::string& topic, const std::string& json,
                                 const std::string* correlation) {
    // A removed wall's client ends once its results are acknowledged: the
    // message IDs are noted before the client thread can hear of them.
    std::unique_lock<std::mutex> lock(c.ackMutex, std::defer_lock);
    if (!c.wall)
        lock.lock();
    int mid = 0;
    if (!c.connected || !c.subscribed || !Publish(c, topic, json, false, correlation, &mid)) {
        // Correlation data is lost with it; the id field, when any, is in json.
        c.unsentResults.emplace_back(topic, json);
        return false;
    }
    if (!c.wall)
        c.unacked.insert(mid);
    return true;
}

void MqttBridge::HandleMessage(WallClient& c, const Incoming& in) {
    if (!c.wall)
        return; // its wall left the file; the client only says its last results
    if (m_settings.discovery && in.topic == m_settings.discoveryPrefix + "/status") {
        if (in.payload == "online")
            PublishDiscovery(c, true);
        return;
    }
    // PREFIX/LEVEL/set/VERB
    const std::string head = m_settings.prefix + "/";
    if (in.topic.rfind(head, 0) != 0)
        return;
    const std::string rest = in.topic.substr(head.size());
    const size_t slash = rest.find('/');
    if (slash == std::string::npos ||
        (rest.compare(slash, 5, "/set/") != 0 && rest.compare(slash, 5, "/get/") != 0))
        return;
    if (rest.substr(0, slash) != c.level)
        return; // not this wall's; its own client hears it
    const std::string action = rest.substr(slash + 1, 3);
    const std::string verbText = rest.substr(slash + 5);

    const std::optional<Verb> verb = VerbFromTopic(action, verbText);
    ParsedCommand parsed;
    if (verb)
        parsed = ParseCommand(*verb, in.payload);
    else
        parsed.error = "unknown command \"" + action + "/" + verbText +
                       "\" (set/power, set/input, set/design, get/status or get/temperature)";

    if (in.retain) {
        // An empty retained message clears the broker's copy; nothing to say.
        if (in.payload.empty())
            return;
        // A retained command would run again for each new subscription,
        // so at every restart of the service: it is never run.
        const std::string why = "a retained command is not run (it would run again at every "
                                "reconnect); publish commands without the retain flag";
        m_log("mqtt: " + in.topic + ": refused: retained");
        PublishResult(c, in, ErrorJson(c.wall->Name(), verbText, parsed.id, why));
        return;
    }

    // A redelivery on our own session comes with its message ID again; a
    // client's resend comes with its id or correlation data, which count
    // only for a client that names itself (nothing else tells two clients
    // apart). A key that comes again for another topic or payload is a new
    // command, run as such.
    const int64_t now = NowMs();
    std::vector<std::string> keys;
    std::string warning;
    if (in.qos > 0) {
        const std::string key = MessageIdKey(in.mid);
        if (m_recent.Note(key, in.topic, in.payload, now) == RecentCommands::Seen::Repeat) {
            if (const auto earlier = m_recent.ResultOf(key))
                PublishResult(c, in, *earlier);
            return;
        }
        keys.push_back(key);
    }
    if (!in.client.empty() && (in.hasCorrelation || !parsed.id.empty())) {
        const std::string key = in.hasCorrelation ? ClientKey(in.client, "cd", in.correlation)
                                                  : ClientKey(in.client, "id", parsed.id);
        const RecentCommands::Seen seen = m_recent.Note(key, in.topic, in.payload, now);
        if (seen == RecentCommands::Seen::Repeat) {
            // The wall does not run it twice; a finished one is answered again.
            if (const auto earlier = m_recent.ResultOf(key))
                PublishResult(c, in, *earlier);
            return;
        }
        if (seen == RecentCommands::Seen::Reused)
            warning = std::string(in.hasCorrelation ? "the correlation data"
                                                    : "the id \"" + parsed.id + "\"") +
                      " came before with another command; this one is run as new";
        keys.push_back(key);
    }

    if (!parsed.ok) {
        const std::string json =
            ErrorJson(c.wall->Name(), verbText, parsed.id, parsed.error, warning);
        for (const std::string& key : keys)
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
    wall->Submit(
        command, [self, wall, in, keys, verbName, id, warning](const CommandResult& result) {
            const auto alive = self.lock();
            if (!alive || !*alive)
                return;
            MqttBridge& bridge = **alive;
            const std::string json = ResultJson(wall->Name(), verbName, id, result, warning);
            for (const std::string& key : keys)
                bridge.m_recent.SetResult(key, json);
            // The client that heard the command may have gone with a reload:
            // the wall's new client, on the same topics, takes the result, or
            // else the client of a wall that left the file, until it goes.
            for (const auto* clients : {&bridge.m_clients, &bridge.m_leaving}) {
                bool published = false;
                for (const auto& client : *clients) {
                    if (client->name == wall->Name()) {
                        bridge.PublishResult(*client, in, json);
                        published = true;
                    }
                }
                if (published)
                    break;
            }
        });
}

} // namespace novu::service::mqtt
