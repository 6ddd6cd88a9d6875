#include "service/ApiServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QTcpServer>
#include <QUrlQuery>

#include "service/ApiToken.h"
#include "wall/CommandJson.h"
#include "wall/Frames.h"

namespace novu::service {

namespace {

using Status = QHttpServerResponse::StatusCode;

QHttpServerResponse Error(Status status, const std::string& message) {
    QHttpServerResponse r(QJsonObject{{"error", QString::fromStdString(message)}}, status);
    if (status == Status::Unauthorized) {
        r.setHeader("WWW-Authenticate", "Bearer");
    }
    return r;
}

const char* EventName(WallEvent::Kind kind) {
    switch (kind) {
    case WallEvent::Kind::Link:
        return "link";
    case WallEvent::Kind::CommandStarted:
        return "commandStarted";
    case WallEvent::Kind::CommandEnded:
        return "commandEnded";
    case WallEvent::Kind::UnitAnswered:
        return "unitAnswered";
    case WallEvent::Kind::UnitSilent:
        return "unitSilent";
    case WallEvent::Kind::Traffic:
        return "traffic";
    }
    return "";
}

QJsonObject WallJson(ServiceWall& wall) {
    return {{"name", QString::fromStdString(wall.Name())},
            {"columns", wall.Columns()},
            {"rows", wall.Rows()},
            {"link", WallLinkText(wall.Link())},
            {"linkText", QString::fromStdString(LinkStatusText(wall.Status()))},
            {"timer", QString::fromStdString(wall.TimerText())}};
}

QJsonObject UnitJson(const UnitView& u) {
    QJsonObject o{{"id", u.id}, {"silent", u.silent}, {"lastHeardMs", qint64(u.lastHeardMs)}};
    o["power"] = u.power ? QJsonValue(*u.power) : QJsonValue();
    o["input"] = u.input ? QJsonValue(wall::InputWord(*u.input)) : QJsonValue();
    o["temperature"] = u.temperatureCelsius ? QJsonValue(*u.temperatureCelsius) : QJsonValue();
    return o;
}

// Reads a JSON object body; on a fault the response to send instead.
std::optional<QHttpServerResponse> ReadBody(const QHttpServerRequest& request, QJsonObject& into) {
    const QByteArray body = request.body();
    if (body.size() > ApiBodyLimit) {
        return Error(Status::PayloadTooLarge, "the body has " + std::to_string(body.size()) +
                                                  " bytes; at most " +
                                                  std::to_string(ApiBodyLimit) + " are taken");
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        return Error(Status::BadRequest,
                     "the body is not JSON: " + error.errorString().toStdString() + " at offset " +
                         std::to_string(error.offset));
    }
    if (!doc.isObject()) {
        return Error(Status::BadRequest, "the body must be a JSON object");
    }
    into = doc.object();
    return std::nullopt;
}

} // namespace

QJsonObject ResultJson(const CommandResult& r) {
    // The wall's one JSON form of a result; the API adds the command's ID.
    QJsonObject o =
        QJsonDocument::fromJson(QByteArray::fromStdString(wall::JsonText(wall::ResultToJson(r))))
            .object();
    o["id"] = QString::fromStdString(r.tag);
    return o;
}

QJsonObject EventJson(const std::string& wall, const WallEvent& e) {
    QJsonObject o{{"wall", QString::fromStdString(wall)}, {"event", EventName(e.kind)}};
    switch (e.kind) {
    case WallEvent::Kind::Link:
        o["link"] = WallLinkText(e.link);
        o["text"] = QString::fromStdString(e.text);
        break;
    case WallEvent::Kind::CommandStarted:
        o["id"] = QString::fromStdString(e.tag);
        o["text"] = QString::fromStdString(e.text);
        break;
    case WallEvent::Kind::CommandEnded:
        o["id"] = QString::fromStdString(e.tag);
        o["result"] = ResultJson(e.result);
        break;
    case WallEvent::Kind::UnitAnswered:
    case WallEvent::Kind::UnitSilent:
        o["unit"] = e.unit;
        break;
    case WallEvent::Kind::Traffic:
        o["text"] = QString::fromStdString(e.text);
        break;
    }
    return o;
}

ParsedCommand ParseCommandBody(const QJsonObject& body) {
    // The wall's one JSON form of a command: the API passes the body on.
    const wall::ParsedCommand parsed =
        wall::CommandFromJsonText(QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString());
    return {parsed.command, parsed.ok ? std::string() : parsed.error};
}

ApiServer::ApiServer(WallService& walls, ApiSettings settings, Say say, QObject* parent)
    : QObject(parent), m_walls(walls), m_settings(std::move(settings)), m_say(std::move(say)) {
    Routes();
    connect(&m_http, &QAbstractHttpServer::newWebSocketConnection, this, [this] {
        while (m_http.hasPendingWebSocketConnections()) {
            AcceptStream(m_http.nextPendingWebSocketConnection());
        }
    });
    Resubscribe();
}

ApiServer::~ApiServer() {
    *m_alive = false;
    for (auto& [generation, subscription] : m_subscriptions) {
        subscription.wall->Unsubscribe(subscription.id);
    }
    for (auto& [socket, stream] : m_streams) {
        stream.socket->disconnect(this);
    }
}

std::string ApiServer::Listen() {
    // Anything that can be driven without a password stays on this machine.
    if (!m_settings.address.isLoopback() &&
        (m_settings.token.empty() || m_settings.adminToken.empty())) {
        return "the API may listen beyond loopback only with a token";
    }
    m_port = m_http.listen(m_settings.address, m_settings.port);
    if (m_port == 0) {
        return "cannot listen on " + m_settings.address.toString().toStdString() + ":" +
               std::to_string(m_settings.port);
    }
    return {};
}

void ApiServer::Resubscribe() {
    // A wall that a reload kept keeps its listener, a new one gets one.
    std::map<uint64_t, Subscription> kept;
    for (IWallControl* control : m_walls.Walls()) {
        ServiceWall* wall = m_walls.FindWall(control->Name());
        const uint64_t generation = wall->Generation();
        if (const auto it = m_subscriptions.find(generation); it != m_subscriptions.end()) {
            kept.insert(*it);
            continue;
        }
        const std::string name = wall->Name();
        kept[generation] = {
            wall, wall->Subscribe([this, name](const WallEvent& e) { OnEvent(name, e); })};
    }
    // The walls that went are still alive here: let go of them properly.
    for (auto& [generation, subscription] : m_subscriptions) {
        if (kept.count(generation) == 0) {
            subscription.wall->Unsubscribe(subscription.id);
        }
    }
    m_subscriptions = std::move(kept);
}

ApiServer::Access ApiServer::AccessOf(const QHttpServerRequest& request) const {
    const QByteArray header = request.value("Authorization");
    if (!header.startsWith("Bearer ")) {
        return Access::None;
    }
    const std::string given = header.mid(7).trimmed().toStdString();
    // Both are compared, always, so the time says nothing about which matched.
    const bool admin = SameToken(given, m_settings.adminToken);
    const bool op = SameToken(given, m_settings.token);
    return admin ? Access::Admin : op ? Access::Operator : Access::None;
}

QString ApiServer::NewCommandId() {
    return QString::number(m_nextId++);
}

void ApiServer::Ended(const QString& id) {
    m_ended.push_back(id);
    while (m_ended.size() > ApiKeptResults) {
        m_records.erase(m_ended.front());
        m_ended.pop_front();
    }
}

void ApiServer::Routes() {
    const auto guarded = [this](auto handler) {
        return [this, handler](const QHttpServerRequest& request) {
            if (AccessOf(request) == Access::None) {
                return Error(Status::Unauthorized, "a valid bearer token is needed");
            }
            return handler(request);
        };
    };
    m_http.route("/api/v1/walls", QHttpServerRequest::Method::Get,
                 guarded([this](const QHttpServerRequest&) {
                     QJsonArray walls;
                     for (IWallControl* w : m_walls.Walls()) {
                         walls.append(WallJson(*m_walls.FindWall(w->Name())));
                     }
                     return QHttpServerResponse(QJsonObject{{"walls", walls}});
                 }));
    m_http.route("/api/v1/walls/<arg>", QHttpServerRequest::Method::Get,
                 [this](const QString& name, const QHttpServerRequest& request) {
                     if (AccessOf(request) == Access::None) {
                         return Error(Status::Unauthorized, "a valid bearer token is needed");
                     }
                     ServiceWall* wall = m_walls.FindWall(name.toStdString());
                     if (wall == nullptr) {
                         return Error(Status::NotFound, "no wall " + name.toStdString());
                     }
                     return QHttpServerResponse(WallJson(*wall));
                 });
    m_http.route("/api/v1/walls/<arg>/units", QHttpServerRequest::Method::Get,
                 [this](const QString& name, const QHttpServerRequest& request) {
                     if (AccessOf(request) == Access::None) {
                         return Error(Status::Unauthorized, "a valid bearer token is needed");
                     }
                     ServiceWall* wall = m_walls.FindWall(name.toStdString());
                     if (wall == nullptr) {
                         return Error(Status::NotFound, "no wall " + name.toStdString());
                     }
                     QJsonArray units;
                     for (const UnitView& u : wall->Units()) {
                         units.append(UnitJson(u));
                     }
                     return QHttpServerResponse(QJsonObject{{"units", units}});
                 });
    m_http.route(
        "/api/v1/walls/<arg>/commands", QHttpServerRequest::Method::Post,
        [this](const QString& name, const QHttpServerRequest& request) {
            if (AccessOf(request) == Access::None) {
                return Error(Status::Unauthorized, "a valid bearer token is needed");
            }
            QJsonObject body;
            if (auto refused = ReadBody(request, body)) {
                return std::move(*refused);
            }
            ServiceWall* wall = m_walls.FindWall(name.toStdString());
            if (wall == nullptr) {
                return Error(Status::NotFound, "no wall " + name.toStdString());
            }
            ParsedCommand parsed = ParseCommandBody(body);
            if (!parsed.error.empty()) {
                return Error(Status::BadRequest, parsed.error);
            }
            const QString id = NewCommandId();
            parsed.command.tag = id.toStdString();
            m_records[id] = Record{wall->Name(), false, QJsonObject()};
            std::weak_ptr<bool> alive = m_alive;
            wall->Submit(parsed.command, [this, alive, id](const CommandResult& r) {
                if (alive.expired()) {
                    return;
                }
                Record& rec = m_records[id];
                rec.ended = true;
                rec.result = ResultJson(r);
                if (!r.accepted) {
                    // Refused before it started: the stream hears of it too.
                    WallEvent e;
                    e.kind = WallEvent::Kind::CommandEnded;
                    e.tag = r.tag;
                    e.result = r;
                    OnEvent(rec.wall, e);
                }
                Ended(id);
            });
            return QHttpServerResponse(QJsonObject{{"id", id}, {"wall", name}}, Status::Accepted);
        });
    m_http.route(
        "/api/v1/walls/<arg>/raw", QHttpServerRequest::Method::Post,
        [this](const QString& name, const QHttpServerRequest& request) {
            const Access access = AccessOf(request);
            if (access == Access::None) {
                return Error(Status::Unauthorized, "a valid bearer token is needed");
            }
            if (access != Access::Admin) {
                return Error(Status::Forbidden, "raw frames need the admin token");
            }
            QJsonObject body;
            if (auto refused = ReadBody(request, body)) {
                return std::move(*refused);
            }
            ServiceWall* wall = m_walls.FindWall(name.toStdString());
            if (wall == nullptr) {
                return Error(Status::NotFound, "no wall " + name.toStdString());
            }
            std::string why;
            std::vector<std::string> tokens;
            for (const QString& t : body.value("bytes").toString().split(' ', Qt::SkipEmptyParts)) {
                tokens.push_back(t.toStdString());
            }
            const auto bytes = tokens.empty() ? std::nullopt : wall::ParseHexBytes(tokens, why);
            if (!bytes || bytes->size() > 64) {
                return Error(Status::BadRequest,
                             "'bytes' must be up to 64 hex bytes, as \"02 40 02 01 01 03\"" +
                                 (why.empty() ? std::string() : ": " + why));
            }
            const QString id = NewCommandId();
            m_records[id] = Record{wall->Name(), false, QJsonObject()};
            std::weak_ptr<bool> alive = m_alive;
            const std::string wallName = wall->Name();
            wall->SubmitRaw(
                *bytes, id.toStdString(),
                [this, alive, id, wallName](const CommandResult& r, std::vector<uint8_t> answer) {
                    if (alive.expired()) {
                        return;
                    }
                    Record& rec = m_records[id];
                    rec.ended = true;
                    rec.result = ResultJson(r);
                    rec.result["answer"] = QString::fromStdString(wall::HexText(answer));
                    WallEvent e;
                    e.kind = WallEvent::Kind::CommandEnded;
                    e.tag = r.tag;
                    e.result = r;
                    OnEvent(wallName, e);
                    Ended(id);
                });
            return QHttpServerResponse(QJsonObject{{"id", id}, {"wall", name}}, Status::Accepted);
        });
    // Qt's server upgrades only a request that a route took without
    // answering it; the stream's token is checked once it is a WebSocket.
    m_http.route("/api/v1/events",
                 [](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
                     if (request.value("Upgrade").compare("websocket", Qt::CaseInsensitive) == 0) {
                         return;
                     }
                     responder.write(QJsonDocument(QJsonObject{{"error", "the event stream is a "
                                                                         "WebSocket"}}),
                                     QHttpServerResponder::StatusCode::BadRequest);
                 });
    m_http.route("/api/v1/commands/<arg>", QHttpServerRequest::Method::Get,
                 [this](const QString& id, const QHttpServerRequest& request) {
                     if (AccessOf(request) == Access::None) {
                         return Error(Status::Unauthorized, "a valid bearer token is needed");
                     }
                     const auto it = m_records.find(id);
                     if (it == m_records.end()) {
                         return Error(Status::NotFound, "no command " + id.toStdString());
                     }
                     QJsonObject o{{"id", id},
                                   {"wall", QString::fromStdString(it->second.wall)},
                                   {"state", it->second.ended ? "ended" : "running"}};
                     if (it->second.ended) {
                         o["result"] = it->second.result;
                     }
                     return QHttpServerResponse(o);
                 });
}

void ApiServer::AcceptStream(std::unique_ptr<QWebSocket> socket) {
    const QNetworkRequest request = socket->request();
    const QByteArray header = request.rawHeader("Authorization");
    const std::string given =
        header.startsWith("Bearer ") ? header.mid(7).trimmed().toStdString() : std::string();
    const bool ok = SameToken(given, m_settings.adminToken) | SameToken(given, m_settings.token);
    if (!ok || request.url().path() != QStringLiteral("/api/v1/events")) {
        // 4401: the close code WebSocket APIs use for a missing or bad token.
        socket->close(QWebSocketProtocol::CloseCode(ok ? 4404 : 4401),
                      ok ? QStringLiteral("no such stream") : QStringLiteral("unauthorized"));
        QWebSocket* raw = socket.release();
        connect(raw, &QWebSocket::disconnected, raw, &QObject::deleteLater);
        return;
    }
    QWebSocket* raw = socket.get();
    Stream stream;
    stream.traffic = QUrlQuery(request.url()).queryItemValue("traffic") == "1";
    stream.socket = std::move(socket);
    connect(raw, &QWebSocket::disconnected, this, [this, raw] {
        auto it = m_streams.find(raw);
        if (it != m_streams.end()) {
            it->second.socket.release()->deleteLater();
            m_streams.erase(it);
        }
    });
    m_streams[raw] = std::move(stream);
    // The walls as they are now, so a dashboard needs no second request.
    for (IWallControl* w : m_walls.Walls()) {
        WallEvent e;
        e.kind = WallEvent::Kind::Link;
        e.link = w->Link();
        e.text = LinkStatusText(m_walls.FindWall(w->Name())->Status());
        raw->sendTextMessage(QString::fromUtf8(
            QJsonDocument(EventJson(w->Name(), e)).toJson(QJsonDocument::Compact)));
    }
}

void ApiServer::OnEvent(const std::string& wall, const WallEvent& e) {
    if (m_streams.empty()) {
        return;
    }
    const QString text =
        QString::fromUtf8(QJsonDocument(EventJson(wall, e)).toJson(QJsonDocument::Compact));
    for (auto& [socket, stream] : m_streams) {
        if (e.kind == WallEvent::Kind::Traffic && !stream.traffic) {
            continue;
        }
        socket->sendTextMessage(text);
    }
}

} // namespace novu::service
