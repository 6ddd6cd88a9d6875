// A real mosquitto on a loopback port of its own, and a small client that
// publishes and records what it hears, for the bridge's tests and its
// measurement. Waiting is for events: the Qt loop turns until what is
// awaited has happened (or a generous limit says it never will).
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

struct mosquitto;

namespace novu::service::testing {

class MosquittoBroker {
  public:
    // dir holds the config, the log and the persistence file.
    MosquittoBroker(std::string dir, std::string extraConfig = {});
    ~MosquittoBroker();
    // port 0: a free one. False when mosquitto did not come up.
    bool Start(int port = 0);
    // Ends the broker (SIGTERM saves its sessions first) and waits for it.
    void Stop(int signal);
    int Port() const { return m_port; }
    std::string Log() const;

  private:
    std::string m_dir;
    std::string m_extra;
    int m_port = 0;
    pid_t m_pid = -1;
};

struct ProbeMessage {
    std::string topic;
    std::string payload;
    bool retain = false;
    std::optional<std::string> correlation;
};

// What a publish carries besides its topic and payload.
struct PublishOptions {
    std::optional<std::string> correlation;
    std::string responseTopic;
    std::string clientId; // as the user property client_id, when not empty
    bool retain = false;
    bool wait = true; // for the broker's acknowledgement
};

// An MQTT 5 client on its own thread (libmosquitto's loop).
class MqttProbe {
  public:
    MqttProbe(int port, std::string clientId, std::string user = {}, std::string password = {});
    ~MqttProbe();
    bool Connected() const { return m_ready; }
    // Subscribes and waits for the broker's acknowledgement, so that what is
    // published afterwards is heard.
    bool Subscribe(const std::string& filter);
    // QoS 1; waits for the broker's acknowledgement unless told not to.
    bool Publish(const std::string& topic, const std::string& payload,
                 const std::optional<std::string>& correlation = std::nullopt,
                 const std::string& responseTopic = {}, bool wait = true);
    bool Publish(const std::string& topic, const std::string& payload,
                 const PublishOptions& options);
    std::vector<ProbeMessage> Messages() const;
    std::vector<ProbeMessage> On(const std::string& topic) const;
    // The last payload heard on topic, if any.
    std::optional<std::string> Last(const std::string& topic) const;

  private:
    mosquitto* m_client = nullptr;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<ProbeMessage> m_messages;
    std::vector<int> m_acked;
    bool m_ready = false;
};

// Turns the Qt loop until done() holds; false when it did not within the
// limit, which only a broken build reaches.
bool SpinUntil(const std::function<bool()>& done, int limitMs = 60000);

// Runs a program to its end with an argument list (no shell); its exit code.
int RunProgram(const std::string& program, const std::vector<std::string>& args);

// A free TCP port on 127.0.0.1 at the time of asking.
int FreeLoopbackPort();

std::string MosquittoPath(); // the broker, from the build's configuration
std::string MakeTempDir(const std::string& tag);

} // namespace novu::service::testing
