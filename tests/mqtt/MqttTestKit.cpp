/*
 * Runs a real mosquitto as a child process and talks to it as an MQTT 5 client. MosquittoBroker
 * writes a configuration into the caller's folder, forks, and polls the port until it accepts.
 * MqttProbe lets libmosquitto's thread run the callbacks, which append to m_acked and m_messages
 * under m_mutex and wake m_wake; the constructor, Subscribe and Publish block until their entry
 * turns up in m_acked. Those waits do not turn the Qt loop, so anything that needs the loop to
 * progress is awaited with SpinUntil instead.
 */
#include "MqttTestKit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace novu::service::testing {

std::string MosquittoPath() {
    return NOVU_MOSQUITTO_PATH;
}

std::string MakeTempDir(const std::string& tag) {
    std::string pattern = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                          std::string("/novu-mqtt-") + tag + "-XXXXXX";
    // mkdtemp writes the chosen name over the X's in place, so pattern is the finished path. An
    // empty string means the folder could not be made.
    if (!mkdtemp(pattern.data()))
        return {};
    return pattern;
}

int FreeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose, and getsockname reads the choice back. The result is 0 when
    // either call fails.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    close(fd);
    return port;
}

namespace {

// Makes a real connection and drops it, so the broker logs one for each success; tests that count
// connections allow for it.
bool Accepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

} // namespace

MosquittoBroker::MosquittoBroker(std::string dir, std::string extraConfig)
    : m_dir(std::move(dir)), m_extra(std::move(extraConfig)) {}

MosquittoBroker::~MosquittoBroker() {
    Stop(SIGKILL);
}

bool MosquittoBroker::Start(int port) {
    m_port = port != 0 ? port : FreeLoopbackPort();
    const std::string conf = m_dir + "/mosquitto.conf";
    {
        // The inner block closes the stream, so the whole configuration is on disk before the
        // child reads it.
        std::ofstream out(conf);
        out << "listener " << m_port << " 127.0.0.1\n"
            << "persistence true\n"
            << "persistence_location " << m_dir << "/\n"
            << "log_dest file " << m_dir << "/mosquitto.log\n"
            << "log_type all\n";
        // Started as root, mosquitto would become the "mosquitto" user and
        // lose the test's private folder; it stays who started it.
        if (const passwd* me = getpwuid(geteuid()))
            out << "user " << me->pw_name << "\n";
        // With a password file, the extra text decides about anonymous clients itself.
        if (m_extra.find("password_file") == std::string::npos)
            out << "allow_anonymous true\n";
        // Last, because listener options apply to the listener named before them: extra text that
        // opens with cafile sets up TLS on m_port, and may then add a listener of its own.
        out << m_extra;
    }
    m_pid = fork();
    if (m_pid == 0) {
        execl(MosquittoPath().c_str(), "mosquitto", "-c", conf.c_str(),
              static_cast<char*>(nullptr));
        // _exit and not exit, so the child does not run the parent's exit handlers or flush its
        // copied buffers. The loop below then sees the child gone.
        _exit(127);
    }
    // Up when it accepts; gone when it exited (a port taken since we asked).
    for (int i = 0; i < 3000; ++i) {
        // With 10 ms between tries this goes on for at least 30 s. When it runs out, m_pid is
        // kept, so Stop can still end the process.
        if (Accepts(m_port))
            return true;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            // Already reaped, so the number may pass to another process; Stop must not signal it.
            m_pid = -1;
            return false;
        }
        QThread::msleep(10);
    }
    return false;
}

void MosquittoBroker::Stop(int signal) {
    // Also keeps -1 from reaching kill, where it would mean every process this user may signal.
    if (m_pid <= 0)
        return;
    kill(m_pid, signal);
    int status = 0;
    // Waits for the exit, so the port and the persistence file are free when Start is called again
    // on the same folder.
    waitpid(m_pid, &status, 0);
    m_pid = -1;
}

std::string MosquittoBroker::Log() const {
    std::ifstream in(m_dir + "/mosquitto.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

MqttProbe::MqttProbe(int port, std::string clientId, std::string user, std::string password) {
    mosquitto_lib_init();
    // true asks for a clean session, so the broker keeps nothing for a probe that left. this comes
    // back to the callbacks as self.
    m_client = mosquitto_new(clientId.c_str(), true, this);
    mosquitto_int_option(m_client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    mosquitto_int_option(m_client, MOSQ_OPT_TCP_NODELAY, 1);
    if (!user.empty())
        mosquitto_username_pw_set(m_client, user.c_str(), password.c_str());
    mosquitto_connect_v5_callback_set(
        m_client, [](mosquitto*, void* self, int rc, int, const mosquitto_property*) {
            auto* p = static_cast<MqttProbe*>(self);
            std::lock_guard<std::mutex> lock(p->m_mutex);
            p->m_ready = rc == 0;
            // Pushed for a refused login as well, so the constructor's wait ends either way and
            // m_ready tells which. Message ids are positive, so -1 matches none.
            p->m_acked.push_back(-1);
            p->m_wake.notify_all();
        });
    auto ack = [](mosquitto*, void* self, int mid) {
        auto* p = static_cast<MqttProbe*>(self);
        std::lock_guard<std::mutex> lock(p->m_mutex);
        p->m_acked.push_back(mid);
        p->m_wake.notify_all();
    };
    // At QoS 1 this fires when the broker has acknowledged the message, not when it is sent.
    mosquitto_publish_callback_set(m_client, ack);
    mosquitto_subscribe_callback_set(m_client,
                                     [](mosquitto* m, void* self, int mid, int, const int*) {
                                         auto* p = static_cast<MqttProbe*>(self);
                                         std::lock_guard<std::mutex> lock(p->m_mutex);
                                         p->m_acked.push_back(mid);
                                         p->m_wake.notify_all();
                                         (void)m;
                                     });
    mosquitto_message_v5_callback_set(m_client, [](mosquitto*, void* self,
                                                   const mosquitto_message* msg,
                                                   const mosquitto_property* props) {
        auto* p = static_cast<MqttProbe*>(self);
        ProbeMessage m;
        m.topic = msg->topic;
        // Copied by length, as a payload may hold zero bytes and the library frees the message
        // after the callback.
        m.payload.assign(static_cast<const char*>(msg->payload),
                         static_cast<size_t>(msg->payloadlen));
        m.retain = msg->retain;
        void* data = nullptr;
        uint16_t len = 0;
        // The library allocates the data it returns, hence the free. Without the property
        // correlation stays empty as an optional, which differs from a correlation of no bytes.
        if (mosquitto_property_read_binary(props, MQTT_PROP_CORRELATION_DATA, &data, &len, false)) {
            m.correlation = std::string(static_cast<const char*>(data), len);
            free(data);
        }
        std::lock_guard<std::mutex> lock(p->m_mutex);
        p->m_messages.push_back(std::move(m));
        p->m_wake.notify_all();
    });
    // The callbacks are set before this, so the broker's answer cannot be missed. On failure no
    // thread is started and Connected stays false.
    if (mosquitto_connect_bind_v5(m_client, "127.0.0.1", port, 30, nullptr, nullptr) !=
        MOSQ_ERR_SUCCESS)
        return;
    mosquitto_loop_start(m_client);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait_for(lock, std::chrono::seconds(30), [this] { return !m_acked.empty(); });
}

MqttProbe::~MqttProbe() {
    mosquitto_disconnect(m_client);
    // The thread must have ended before the client and this object go, since its callbacks use
    // both.
    mosquitto_loop_stop(m_client, true);
    mosquitto_destroy(m_client);
}

bool MqttProbe::Subscribe(const std::string& filter) {
    int mid = 0;
    if (mosquitto_subscribe_v5(m_client, &mid, filter.c_str(), 1, 0, nullptr) != MOSQ_ERR_SUCCESS)
        return false;
    std::unique_lock<std::mutex> lock(m_mutex);
    // The acknowledgement may come before the lock is taken; m_acked keeps the id, so the first
    // check finds it.
    return m_wake.wait_for(lock, std::chrono::seconds(30), [&] {
        return std::find(m_acked.begin(), m_acked.end(), mid) != m_acked.end();
    });
}

bool MqttProbe::Publish(const std::string& topic, const std::string& payload,
                        const std::optional<std::string>& correlation,
                        const std::string& responseTopic, bool wait) {
    PublishOptions o;
    o.correlation = correlation;
    o.responseTopic = responseTopic;
    o.wait = wait;
    return Publish(topic, payload, o);
}

bool MqttProbe::Publish(const std::string& topic, const std::string& payload,
                        const PublishOptions& o) {
    mosquitto_property* props = nullptr;
    // The length travels in 16 bits, so correlation data can be at most 65535 bytes.
    if (o.correlation)
        mosquitto_property_add_binary(&props, MQTT_PROP_CORRELATION_DATA, o.correlation->data(),
                                      static_cast<uint16_t>(o.correlation->size()));
    if (!o.responseTopic.empty())
        mosquitto_property_add_string(&props, MQTT_PROP_RESPONSE_TOPIC, o.responseTopic.c_str());
    if (!o.clientId.empty())
        mosquitto_property_add_string_pair(&props, MQTT_PROP_USER_PROPERTY, "client_id",
                                           o.clientId.c_str());
    int mid = 0;
    const int rc =
        mosquitto_publish_v5(m_client, &mid, topic.c_str(), static_cast<int>(payload.size()),
                             payload.data(), 1, o.retain, props);
    // The publish call does not take the properties over, so they are freed here whether it worked
    // or not.
    mosquitto_property_free_all(&props);
    if (rc != MOSQ_ERR_SUCCESS)
        return false;
    // Without waiting, true says only that the library took the message.
    if (!o.wait)
        return true;
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_wake.wait_for(lock, std::chrono::seconds(30), [&] {
        return std::find(m_acked.begin(), m_acked.end(), mid) != m_acked.end();
    });
}

std::vector<ProbeMessage> MqttProbe::Messages() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages;
}

std::vector<ProbeMessage> MqttProbe::On(const std::string& topic) const {
    std::vector<ProbeMessage> out;
    // Messages returns a copy in order of arrival, so the filter runs without the lock and Last
    // can take the back.
    for (const ProbeMessage& m : Messages()) {
        if (m.topic == topic)
            out.push_back(m);
    }
    return out;
}

std::optional<std::string> MqttProbe::Last(const std::string& topic) const {
    const auto all = On(topic);
    // No value means nothing was heard; an empty string is an empty payload that was, such as a
    // cleared retained topic.
    if (all.empty())
        return std::nullopt;
    return all.back().payload;
}

bool SpinUntil(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    // done is asked first, so a condition that already holds returns without turning the loop, and
    // one met in the last turn still counts.
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents returns at once when nothing is pending; the sleep keeps the wait from
        // taking a whole core.
        QThread::msleep(2);
    }
    return true;
}

int RunProgram(const std::string& program, const std::vector<std::string>& args) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // Looks the program up in PATH, so plain names such as "rm" work. The list starts with the
        // program's own name and ends with a null pointer, as exec requires.
        execvp(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // 127 is also what a program that could not be started gives; -1 means a signal ended it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace novu::service::testing
