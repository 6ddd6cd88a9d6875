// The JSON API for show control and dashboards: HTTP with JSON bodies (the
// connections and their limits are HttpListener's), and a WebSocket stream
// of the walls' events. Commands
// are taken at once (202 with an ID) and run in the wall's queue; their
// end comes on the stream and stays readable under /commands/ID, so no
// request holds a connection open while a wall of units answers in turn.
#pragma once

#include <QHostAddress>
#include <QJsonObject>
#include <QObject>
#include <QWebSocket>
#include <QWebSocketServer>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "service/api/HttpListener.h"
#include "service/api/StaticFiles.h"
#include "service/api/WebSession.h"
#include "service/line/WallService.h"

namespace novu::service {

// Bodies above this are refused (413): every command fits in far less.
constexpr std::size_t ApiBodyLimit = 16 * 1024;
// Ended commands kept for GET /commands/ID.
constexpr std::size_t ApiKeptResults = 256;

// What the event streams may hold of the service.
struct StreamLimits {
    // What may wait unsent for one stream: past it traffic lines are dropped
    // (and counted to the client), and a stream that stays past it for
    // behindMs, or holds four times it, is closed with StreamBehindCode.
    // The stream's kernel send buffer is set to it as well.
    qint64 budgetBytes = 1 << 20;
    int behindMs = 10000;
    // Streams at once; one more is closed with 1013 (try again later).
    std::size_t most = 64;
};

struct ApiSettings {
    QHostAddress address = QHostAddress::LocalHost;
    uint16_t port = 9780;
    std::string token;      // every request
    std::string adminToken; // raw frames too
    HttpLimits limits;
    StreamLimits streams;
    // The control page: its folder (none when empty) and its sign-in.
    std::string pageFolder;
    WebSessionSettings sessions;
};

class ApiServer final : public QObject {
    Q_OBJECT
  public:
    ApiServer(WallService& walls, ApiSettings settings, Say say, QObject* parent = nullptr);
    ~ApiServer() override;

    // Empty when listening; else why not.
    std::string Listen();
    uint16_t Port() const { return m_http->Port(); }

    // The walls changed (a reload): the stream follows the new ones.
    void Resubscribe();

    // The routes as "GET /api/v1/walls/{}" (a {} per argument), for the
    // check of the API's description.
    std::vector<std::string> RouteList() const;

    // New tokens (read again on SIGHUP): requests from now on need them, and
    // streams opened with a token that is no longer good are closed.
    void SetTokens(std::string token, std::string adminToken);

  private:
    enum class Access { None, Operator, Admin };
    struct Stream {
        std::unique_ptr<QWebSocket> socket;
        bool traffic = false;
        int fd = -1;
        std::string authorization; // as the client gave it
        std::string cookie;        // the page's, when it came with no token
        std::uint64_t dropped = 0; // traffic lines not sent since the last notice
        std::optional<std::chrono::steady_clock::time_point> behindSince;
    };
    struct Record {
        std::string wall;
        bool ended = false;
        bool cancelled = false;
        QJsonObject result;
    };

    using Args = std::vector<QString>;
    struct Route {
        std::string method;
        std::vector<std::string> pattern; // "*" takes one segment as an argument
        bool admin = false;
        std::function<HttpResponse(const Args&, const HttpRequest&)> handler;
    };

    Access AccessOf(const HttpHead& head) const;
    // The page's own requests (its files, its sign-in), which need no token.
    std::optional<HttpResponse> PageHead(const HttpHead& head) const;
    HttpResponse PageRequest(const HttpRequest& request);
    void Routes();
    // The route for a request, its arguments, or the refusal (404, 405).
    const Route* Match(const HttpHead& head, Args& args, HttpResponse& refusal) const;
    std::optional<HttpResponse> OnHead(const HttpHead& head) const;
    HttpResponse OnRequest(const HttpRequest& request);
    void OnEvent(const std::string& wall, const WallEvent& event);
    void AcceptStream(std::unique_ptr<QWebSocket> socket);
    // Sends text unless the stream is too far behind; false when it was
    // closed for that.
    bool Send(Stream& stream, const QString& text, bool traffic);
    void SendDropped(Stream& stream);
    // Closes a stream and frees it, whether or not the client answers.
    // reset: the stream's descriptor, to reset the connection rather than
    // leave what is queued to the kernel.
    void CloseStream(QWebSocket* socket, int code, const QString& reason, int reset = -1);
    QString NewCommandId();
    // GET /commands/ID's body: queued, running, ended or cancelled.
    QJsonObject RecordJson(const QString& id, const Record& record) const;
    // Keeps the ended command's record, dropping the oldest beyond ApiKeptResults.
    void Ended(const QString& id);

    WallService& m_walls;
    ApiSettings m_settings;
    Say m_say;
    std::vector<Route> m_routes;
    StaticFiles m_page;
    // Judging a cookie lets expired sessions go.
    mutable WebSessions m_sessions;
    std::unique_ptr<HttpListener> m_http;
    QWebSocketServer m_upgrades;
    std::map<quint16, int> m_upgraded; // handed to m_upgrades: peer port -> descriptor
    std::map<QWebSocket*, Stream> m_streams;
    struct Subscription {
        IWallControl* wall = nullptr;
        int id = 0;
    };
    std::map<uint64_t, Subscription> m_subscriptions; // by the wall's generation
    std::map<QString, Record> m_records;
    std::deque<QString> m_ended;
    QString m_idPrefix;
    quint64 m_nextId = 1;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// How the Authorization field grants access: 0 none, 1 operator, 2 admin.
int TokenAccess(const std::string& authorization, const ApiSettings& settings);

// How long a stream that is being closed may take to answer the close.
constexpr int StreamCloseGraceMs = 1000;
// The close code of a stream that stayed too far behind.
constexpr int StreamBehindCode = 4429;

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

// A schedule body ({"powerOn": [...], "powerOff": [...], "mode"}) read into
// power times by the timer control's rules, or the message naming the field.
struct ParsedTimes {
    PowerTimes times;
    std::string error;
};
ParsedTimes ParseTimesBody(const QJsonObject& body);

// What a wall of columns x rows refuses of a command before it is queued
// (units not on it, a read by broadcast, a picture value's name or range,
// a design's groups), naming the field; empty when nothing.
std::string DoorRefusal(const WallCommand& command, int columns, int rows);

} // namespace novu::service
