// The JSON API for show control and dashboards: HTTP with JSON bodies on
// Qt's HTTP server, and a WebSocket stream of the walls' events. Commands
// are taken at once (202 with an ID) and run in the wall's queue; their
// end comes on the stream and stays readable under /commands/ID, so no
// request holds a connection open while a wall of units answers in turn.
#pragma once

#include <QHostAddress>
#include <QHttpServer>
#include <QJsonObject>
#include <QObject>
#include <QWebSocket>

#include <deque>
#include <map>
#include <memory>
#include <string>

#include "service/WallService.h"

namespace novu::service {

// Bodies above this are refused (413): every command fits in far less.
constexpr qsizetype ApiBodyLimit = 16 * 1024;
// Ended commands kept for GET /commands/ID.
constexpr std::size_t ApiKeptResults = 256;

struct ApiSettings {
    QHostAddress address = QHostAddress::LocalHost;
    uint16_t port = 9780;
    std::string token;      // every request
    std::string adminToken; // raw frames too
};

class ApiServer final : public QObject {
    Q_OBJECT
  public:
    ApiServer(WallService& walls, ApiSettings settings, Say say, QObject* parent = nullptr);
    ~ApiServer() override;

    // Empty when listening; else why not.
    std::string Listen();
    uint16_t Port() const { return m_port; }

    // The walls changed (a reload): the stream follows the new ones.
    void Resubscribe();

  private:
    enum class Access { None, Operator, Admin };
    struct Stream {
        std::unique_ptr<QWebSocket> socket;
        bool traffic = false;
    };
    struct Record {
        std::string wall;
        bool ended = false;
        QJsonObject result;
    };

    Access AccessOf(const QHttpServerRequest& request) const;
    void Routes();
    void OnEvent(const std::string& wall, const WallEvent& event);
    void AcceptStream(std::unique_ptr<QWebSocket> socket);
    QString NewCommandId();
    // Keeps the ended command's record, dropping the oldest beyond ApiKeptResults.
    void Ended(const QString& id);

    WallService& m_walls;
    ApiSettings m_settings;
    Say m_say;
    QHttpServer m_http;
    uint16_t m_port = 0;
    std::map<QWebSocket*, Stream> m_streams;
    struct Subscription {
        IWallControl* wall = nullptr;
        int id = 0;
    };
    std::map<uint64_t, Subscription> m_subscriptions; // by the wall's generation
    std::map<QString, Record> m_records;
    std::deque<QString> m_ended;
    quint64 m_nextId = 1;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// What the stream sends for an event; the API and its tests share it.
QJsonObject EventJson(const std::string& wall, const WallEvent& event);
QJsonObject ResultJson(const CommandResult& result);

// A command body read into a command, or the message that names the field
// at fault.
struct ParsedCommand {
    WallCommand command;
    std::string error;
};
ParsedCommand ParseCommandBody(const QJsonObject& body);

} // namespace novu::service
