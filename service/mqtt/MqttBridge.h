// The wall service on a message broker: each wall's state as retained
// topics, its commands from PREFIX/WALL/set/..., its results on
// PREFIX/WALL/result, and the broker's last will for availability.
//
// The broker's clients run on threads of their own (libmosquitto's blocking
// connect and its reconnect loop must not stall the walls); everything they
// hear is posted to the event loop of the thread that made the bridge, and
// only there does the bridge touch a wall.
#pragma once

#include "service/mqtt/MqttMessages.h"
#include "service/mqtt/MqttSettings.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QObject;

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
    bool Connected() const;
    // Runs on the loop thread whenever Connected() changes.
    void OnConnectionChanged(std::function<void(bool connected)> handler) {
        m_onConnection = std::move(handler);
    }

    // The directory's walls changed (the wall file was reloaded): call while
    // the old walls are still alive, after the new ones are in the directory.
    // The results a removed wall ends its commands with before the loop
    // turns again still reach its topics.
    void ReloadWalls();

  private:
    // One wall on the broker. Each wall has a connection of its own, since
    // a connection carries one last will and every wall's online topic must
    // turn false when the service dies.
    struct WallClient;
    struct Incoming; // one received command, copied off the client thread

    bool AttachWalls();
    void ForgetWalls();
    bool StartClient(WallClient& c, const std::string& password);
    void Run(WallClient& c); // the client's thread
    void StopClient(WallClient& c);

    void HandleConnected(WallClient& c, int rc, bool sessionPresent);
    void HandleSubscribed(WallClient& c, int mid);
    void HandleDisconnected(WallClient& c, int rc);
    void HandleMessage(WallClient& c, const Incoming& in);
    void HandleEvent(WallClient& c, const WallEvent& event);
    void PublishWallState(WallClient& c);
    // The state document and the bridge topic, from what the wall says now.
    void PublishDocuments(WallClient& c);
    // The discovery entries of the wall; force sends them even when the
    // broker has them (Home Assistant came back and asks again). Entries
    // announced earlier for the wall's topic level and not now are removed.
    void PublishDiscovery(WallClient& c, bool force);
    // Empty retained payloads for every entry announced for level.
    void RemoveDiscovery(WallClient& c, const std::string& level);
    void PublishUnit(WallClient& c, const UnitView& unit);
    void PublishResult(WallClient& c, const Incoming& in, const std::string& json);
    // False when it waits for the next connection instead.
    bool PublishResultTo(WallClient& c, const std::string& topic, const std::string& json,
                         const std::string* correlation);
    // A removed wall's client: its results acknowledged (or a short wait
    // over), it leaves the broker.
    void Retire(WallClient* c);
    // Retained state goes out only when it changed since the last connect.
    void PublishState(WallClient& c, const std::string& topic, const std::string& payload);
    bool Publish(WallClient& c, const std::string& topic, const std::string& payload, bool retain,
                 const std::string* correlation = nullptr, int* mid = nullptr);
    std::string Topic(const WallClient& c, const std::string& rest) const;
    std::string ServiceId() const;
    // Calls the connection handler when Connected() changed across f.
    void Tracked(const std::function<void()>& f);

    IWallDirectory& m_directory;
    MqttSettings m_settings;
    Log m_log;
    std::function<void(bool)> m_onConnection;
    std::vector<std::unique_ptr<WallClient>> m_clients;
    // The clients of walls a reload removed, until their last results are out.
    std::vector<std::unique_ptr<WallClient>> m_leaving;
    RecentCommands m_recent;
    // Discovery config topics announced per wall topic level, kept across
    // reloads so that what a wall no longer has can be removed.
    std::map<std::string, std::set<std::string>> m_announced;
    bool m_started = false;
    // Keeps a command's completion from reaching a bridge that is gone.
    std::shared_ptr<MqttBridge*> m_self;
    // Calls posted to the bridge's own loop die with it.
    std::unique_ptr<QObject> m_context;
};

} // namespace novu::service::mqtt
