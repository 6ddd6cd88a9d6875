// The wall service on a message broker: each wall's state as retained
// topics, its commands from PREFIX/WALL/set/..., its results on
// PREFIX/WALL/result, and the broker's last will for availability.
//
// The broker's client runs on a thread of its own (libmosquitto's blocking
// connect and its reconnect loop must not stall the walls); everything it
// hears is posted to the event loop of the thread that made the bridge, and
// only there does the bridge touch a wall.
#pragma once

#include "service/WallControl.h"
#include "service/mqtt/MqttMessages.h"
#include "service/mqtt/MqttSettings.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QObject;
struct mosquitto;

namespace novu::service::mqtt {

class MqttBridge {
  public:
    // One line for the service's log; never holds the password.
    using Log = std::function<void(const std::string& line)>;

    MqttBridge(IWallDirectory& walls, MqttSettings settings, Log log);
    ~MqttBridge();
    MqttBridge(const MqttBridge&) = delete;
    MqttBridge& operator=(const MqttBridge&) = delete;

    // Starts connecting (and reconnecting, with backoff, for as long as the
    // bridge runs). False, with the reason logged, when the settings cannot
    // work (no password file, a broken TLS file, no client ID).
    bool Start();
    // Says goodbye through the last will (online = false) and stops.
    void Stop();

    // Connected and subscribed: commands published now are heard. The loop
    // thread's view, for the service's status and the tests.
    bool Connected() const { return m_connected && m_subscribed; }
    // Runs on the loop thread whenever Connected() changes.
    void OnConnectionChanged(std::function<void(bool connected)> handler) {
        m_onConnection = std::move(handler);
    }

    // The directory's walls changed (the wall file was reloaded): call while
    // the old walls are still alive, after the new ones are in the directory.
    void ReloadWalls();

  private:
    struct WallEntry {
        IWallControl* wall = nullptr;
        std::string level; // the wall's topic level
        int subscription = 0;
    };
    struct Incoming; // one received command, copied off the client thread

    void AttachWalls();
    void ForgetWalls();
    void Run(); // the client thread
    void Post(std::function<void()> call);

    void HandleConnected(int rc, bool sessionPresent);
    void HandleSubscribed(int mid);
    void HandleDisconnected(int rc);
    void HandleMessage(const Incoming& in);
    void HandleEvent(WallEntry& entry, const WallEvent& event);
    void PublishWallState(const WallEntry& entry);
    void PublishUnit(const WallEntry& entry, const UnitView& unit);
    void PublishResult(const WallEntry& entry, const Incoming& in, const std::string& json);
    // Retained state goes out only when it changed since the last connect.
    void PublishState(const std::string& topic, const std::string& payload);
    bool Publish(const std::string& topic, const std::string& payload, bool retain,
                 const std::string* correlation = nullptr);
    std::string Topic(const WallEntry& entry, const std::string& rest) const;

    IWallDirectory& m_directory;
    MqttSettings m_settings;
    Log m_log;
    std::function<void(bool)> m_onConnection;
    mosquitto* m_client = nullptr;
    std::unique_ptr<QObject> m_context; // posted calls die with it
    std::vector<WallEntry> m_walls;
    std::map<std::string, std::string> m_published; // topic -> retained payload
    RecentCommands m_recent;
    std::vector<std::pair<std::string, std::string>> m_unsentResults; // topic, payload
    bool m_connected = false;  // the broker accepted us
    bool m_subscribed = false; // and acknowledged the command topics
    int m_subscribeMid = -1;
    bool m_started = false;
    std::string m_lastProblem; // logged once until it changes

    std::thread m_thread;
    std::mutex m_stopMutex;
    std::condition_variable m_stopWake;
    std::atomic<bool> m_stopping{false};
    // Keeps a command's completion from reaching a bridge that is gone.
    std::shared_ptr<MqttBridge*> m_self;
};

} // namespace novu::service::mqtt
