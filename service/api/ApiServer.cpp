/*
 * Serves the walls over HTTP as JSON and over a WebSocket as a stream of events. A request's head
 * is judged first, by token, origin and route, and after that its body goes to the handler that
 * the route table names. Commands are answered at once with an ID; their ends come back through
 * callbacks that fill a record, which clients look up by that ID, and are sent on to the open
 * streams. Wall events reach the streams through subscriptions, which have to be renewed when a
 * reload changes the set of walls. A stream that reads too slowly first loses traffic lines and is
 * then closed, so it cannot hold memory without bound.
 */
#include "service/api/ApiServer.h"

#include <sys/socket.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>

#include "engine/PictureRows.h"
#include "service/api/ApiToken.h"
#include "service/api/HealthMetrics.h"
#include "wall/CommandJson.h"
#include "wall/Frames.h"
#include "wall/Vocabulary.h"

namespace novu::service {

namespace {

// HTTP wants a challenge with a 401, so it is added here by status and the callers cannot forget
// it. Other statuses pass through with just what JsonError gives.
HttpResponse Error(int status, const std::string& message) {
    HttpResponse r = JsonError(status, message);
    if (status == 401) {
        r.fields.emplace_back("WWW-Authenticate", "Bearer");
    }
    return r;
}

HttpResponse Json(const QJsonObject& body, int status = 200) {
    return HttpResponse{
        status, QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), {}};
}

// Splits a path at its slashes and leaves out empty pieces, so "/api//v1/" gives "api" and "v1".
// Doubled and trailing slashes therefore make no difference to which route matches, and "/" alone
// gives an empty list.
std::vector<std::string> Segments(const std::string& path) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < path.size()) {
        const std::size_t slash = path.find('/', at);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > at) {
            out.push_back(path.substr(at, end - at));
        }
        // After the last segment this is one past the path's size, which the loop's condition
        // takes as the end.
        at = end + 1;
    }
    return out;
}

// These words are part of what stream clients read, so changing one breaks them. The switch has no
// default, which lets a compiler warn when a new kind lacks its word; the empty string after it
// serves a value outside the enum.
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
    case WallEvent::Kind::Design:
        return "design";
    case WallEvent::Kind::Schedule:
        return "schedule";
    }
    return "";
}

QJsonArray TimesJson(const std::vector<std::string>& list) {
    QJsonArray a;
    for (const std::string& t : list) {
        a.append(QString::fromStdString(t));
    }
    return a;
}

// The power times as the timer control lists them, and whether they are
// the wall file's and whether the API may change them.
QJsonObject ScheduleJson(const ServiceWall& wall) {
    const PowerTimes& t = wall.Times();
    // "from" is not stored but found by comparing the times in force with the wall file's. Times
    // set over the API that happen to equal the file's are therefore told as "file".
    return {{"powerOn", TimesJson(t.on)},
            {"powerOff", TimesJson(t.off)},
            {"mode", t.daily ? "daily" : "once"},
            {"from", t == FilePowerTimes(wall.Entry()) ? "file" : "api"},
            {"changeable", wall.Entry().timerApi}};
}

// The groups the wall shows, in the form of a design command's groups, and
// the units of each that answered their layout.
QJsonArray DesignJson(const std::vector<ShownGroup>& design) {
    QJsonArray groups;
    for (const ShownGroup& g : design) {
        QJsonArray answered;
        for (const int unit : g.answered) {
            answered.append(unit);
        }
        groups.append(QJsonObject{{"first", g.group.firstUnit},
                                  {"last", g.group.lastUnit},
                                  {"input", wall::InputWord(g.group.input)},
                                  {"answered", answered}});
    }
    return groups;
}

// One snapshot of a wall, used both for the list and for a single wall so the two cannot differ.
// The counts are cast to qint64 because QJsonValue has a constructor for that type, while an
// unsigned 64-bit count would be ambiguous.
QJsonObject WallJson(ServiceWall& wall) {
    return {{"name", QString::fromStdString(wall.Name())},
            {"columns", wall.Columns()},
            {"rows", wall.Rows()},
            {"link", WallLinkText(wall.Link())},
            {"linkText", QString::fromStdString(LinkStatusText(wall.Status()))},
            {"timer", QString::fromStdString(wall.TimerText())},
            {"schedule", ScheduleJson(wall)},
            {"groups", DesignJson(wall.Design())},
            // What waits: commands behind the running one, frame-port frames.
            {"queue", qint64(wall.QueueLength())},
            {"busy", wall.Busy()},
            {"framesWaiting", qint64(wall.Line().Waiting())},
            {"framesDropped", qint64(wall.Line().Stats().dropped)}};
}

QJsonObject UnitJson(const UnitView& u) {
    QJsonObject o{{"id", u.id}, {"silent", u.silent}, {"lastHeardMs", qint64(u.lastHeardMs)}};
    // A value the view does not hold becomes an explicit null, so the key is present either way
    // and a client can tell "not known" from false or 0.
    o["power"] = u.power ? QJsonValue(*u.power) : QJsonValue();
    o["input"] = u.input ? QJsonValue(wall::InputWord(*u.input)) : QJsonValue();
    o["temperature"] = u.temperatureCelsius ? QJsonValue(*u.temperatureCelsius) : QJsonValue();
    return o;
}

// Reads a JSON object body; on a fault the response to send instead. The
// listener has kept the body within the limit already.
std::optional<HttpResponse> ReadBody(const HttpRequest& request, QJsonObject& into) {
    QJsonParseError error{};
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray::fromStdString(request.body), &error);
    if (error.error != QJsonParseError::NoError) {
        return Error(400, "the body is not JSON: " + error.errorString().toStdString() +
                              " at offset " + std::to_string(error.offset));
    }
    // A bare array is valid JSON too and gets past the parser, but the handlers look up fields by
    // name, so an object is insisted on here.
    if (!doc.isObject()) {
        return Error(400, "the body must be a JSON object");
    }
    // The caller's object is written only on success; after a fault it is as it was.
    into = doc.object();
    return std::nullopt;
}

} // namespace

// Stops at the first fault and tells it in the error field, whose emptiness means success. The
// times may be half filled when an error is set, so a caller has to look at the error before it
// uses them.
ParsedTimes ParseTimesBody(const QJsonObject& body) {
    ParsedTimes out;
    // Unknown fields are looked for first, so a misspelt "poweron" is named as such and not
    // reported as a missing "powerOn".
    for (auto it = body.begin(); it != body.end(); ++it) {
        if (it.key() != "powerOn" && it.key() != "powerOff" && it.key() != "mode") {
            out.error = "unknown field '" + it.key().toStdString() +
                        "'; a schedule has powerOn, powerOff and mode";
            return out;
        }
    }
    // The same checks run for both lists, each writing straight into its own member of the result.
    // Both fields are required: an absent one reads as an undefined value, which is not an array
    // and so is refused.
    for (const auto& [field, into] :
         {std::pair{"powerOn", &out.times.on}, std::pair{"powerOff", &out.times.off}}) {
        const QJsonValue list = body.value(field);
        if (!list.isArray()) {
            out.error = std::string(field) + ": expected a list of times \"HH:MM\"";
            return out;
        }
        for (const QJsonValue& t : list.toArray()) {
            if (!t.isString()) {
                out.error = std::string(field) + ": expected a list of times \"HH:MM\"";
                return out;
            }
            into->push_back(t.toString().toStdString());
        }
        // Here the JSON types are known to be right; the times themselves are judged as a whole
        // list by PowerTimesFault, and its words are passed on behind the field's name.
        if (const std::string fault = PowerTimesFault(*into); !fault.empty()) {
            out.error = std::string(field) + ": " + fault;
            return out;
        }
    }
    // A missing mode, or one that is not a string, reads as an empty string and fails the same
    // test as a wrong word.
    const QString mode = body.value("mode").toString();
    if (mode != "once" && mode != "daily") {
        out.error = "mode: \"once\" or \"daily\"";
        return out;
    }
    out.times.daily = mode == "daily";
    return out;
}

// Judges a command against the wall's size and the picture ranges, which the JSON parser cannot do
// since it is given no wall. An empty result means nothing speaks against it. Each text starts
// with the name of the JSON field at fault.
std::string DoorRefusal(const WallCommand& c, int columns, int rows) {
    const int n = columns * rows;
    const std::string wall = std::to_string(columns) + "x" + std::to_string(rows);
    if (c.targets.kind == Targets::Kind::Units) {
        for (const int u : c.targets.units) {
            if (u < 1 || u > n) {
                return "units: unit " + std::to_string(u) + " is not on this wall of " + wall +
                       " (units 1.." + std::to_string(n) + ")";
            }
        }
    }
    // A picture or tracking command with neither a setting nor the automatic flag changes nothing,
    // so it counts as a question and needs units that can answer.
    const bool read =
        c.kind == WallCommand::Kind::Status ||
        ((c.kind == WallCommand::Kind::Picture || c.kind == WallCommand::Kind::Tracking) &&
         c.setting.empty() && !c.automatic);
    if (read && c.targets.kind == Targets::Kind::Broadcast) {
        return "units: nothing answers a broadcast, so a read needs \"all\" or a list of units";
    }
    if (c.kind == WallCommand::Kind::Picture && !c.setting.empty()) {
        const auto row = wall::FindName(c.setting, wall::PictureSettingNames);
        // The row found in the name table is used as the index into PictureRows below, so the two
        // tables must keep the same order. Otherwise a value would be checked against another
        // setting's range.
        if (!row) {
            return "set: no picture value is named '" + c.setting + "'; the names are " +
                   wall::NameChoices(wall::PictureSettingNames);
        }
        const ValueRange& range = PictureRows[*row].range;
        if (!range.Contains(c.value)) {
            return "set: " + c.setting + " takes " + std::to_string(range.min) + ".." +
                   std::to_string(range.max) + ", not " + std::to_string(c.value);
        }
    }
    if (c.kind == WallCommand::Kind::Design) {
        if (c.targets.kind == Targets::Kind::Units) {
            return "units: a design is for the whole wall (\"all\" or \"broadcast\")";
        }
        for (const DesignGroup& g : c.groups) {
            // Units are numbered from 1 along the rows, so a number less one splits into column
            // and row. On a wall of 4x3, group 2..7 runs from column 1, row 0 to column 2, row 1
            // and is the rectangle of units 2, 3, 6 and 7. Group 4..5 runs from column 3 to column
            // 0 and is refused.
            const int left = (g.firstUnit - 1) % columns, top = (g.firstUnit - 1) / columns;
            const int right = (g.lastUnit - 1) % columns, bottom = (g.lastUnit - 1) / columns;
            // The range tests belong in this condition: a first unit of 0 or a last one beyond the
            // wall can still give corners that look like a rectangle.
            if (g.firstUnit < 1 || g.lastUnit > n || right < left || bottom < top) {
                return "groups: " + std::to_string(g.firstUnit) + ".." +
                       std::to_string(g.lastUnit) + " is not a rectangle of this wall of " + wall +
                       " from its top left unit to its bottom right one";
            }
        }
    }
    return {};
}

// Goes by way of text, because the wall's JSON type is not Qt's. The tag that the command carried
// through the queue comes back as the ID the client was given.
QJsonObject ResultJson(const CommandResult& r) {
    // The wall's one JSON form of a result; the API adds the command's ID.
    QJsonObject o =
        QJsonDocument::fromJson(QByteArray::fromStdString(wall::JsonText(wall::ResultToJson(r))))
            .object();
    o["id"] = QString::fromStdString(r.tag);
    return o;
}

// Which fields an event has depends on its kind, and a client reads "event" first to know them. A
// schedule event gets just its timer text here, since no wall is at hand to ask; OnEvent adds the
// full schedule.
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
    // Both kinds differ in their name alone, so they share the unit field.
    case WallEvent::Kind::UnitSilent:
        o["unit"] = e.unit;
        break;
    case WallEvent::Kind::Traffic:
        o["text"] = QString::fromStdString(e.text);
        break;
    case WallEvent::Kind::Design:
        o["groups"] = DesignJson(e.design);
        break;
    case WallEvent::Kind::Schedule:
        o["timer"] = QString::fromStdString(e.text);
        break;
    }
    return o;
}

ParsedCommand ParseCommandBody(const QJsonObject& body) {
    // The wall's one JSON form of a command: the API passes the body on.
    const wall::ParsedCommand parsed =
        wall::CommandFromJsonText(QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString());
    // Callers go by the error text alone, so it is emptied when the parse went well, whatever the
    // parser left in it.
    return {parsed.command, parsed.ok ? std::string() : parsed.error};
}

// The order in the body matters: the routes and the limits must stand before the listener is made,
// and the walls are subscribed to once the parts that pass events on exist.
ApiServer::ApiServer(WallService& walls, ApiSettings settings, Say say, QObject* parent)
    : QObject(parent), m_walls(walls), m_settings(std::move(settings)), m_say(std::move(say)),
      m_page(m_settings.pageFolder), m_sessions(m_settings.sessions),
      m_upgrades(QStringLiteral("novud"), QWebSocketServer::NonSecureMode),
      m_idPrefix(QString::number(QDateTime::currentMSecsSinceEpoch(), 36) + "-") {
    Routes();
    // The settings can lower the body limit but not raise it above ApiBodyLimit. The listener is
    // given these limits further down, so a later change here would not reach it.
    m_settings.limits.bodyBytes = std::min(m_settings.limits.bodyBytes, ApiBodyLimit);
    HttpListener::Handlers handlers;
    // Every answer tells a browser the page's rules, a refusal too.
    handlers.head = [this](const HttpHead& head) {
        // Monitoring paths are kept out of the page's hands even where IsPageRequest would claim
        // them, so they go through OnHead's rules.
        const bool page = IsPageRequest(head) && !IsMonitoringPath(head.path);
        std::optional<HttpResponse> r = page ? PageHead(head) : std::nullopt;
        // When the page is asked and has no objection, that is the final word: OnHead is not asked
        // as well, since it would find no route for a page path.
        if (!r && !page) {
            r = OnHead(head);
        }
        // No response means the request may go on. Its headers are then added by the request
        // handler to the answer itself.
        if (r) {
            AddPageHeaders(*r);
        }
        return r;
    };
    handlers.request = [this](const HttpRequest& request) {
        // This choice must be the same as in the head handler. If the two differed, a request
        // could be let in under one side's rules and answered by the other.
        HttpResponse r = IsPageRequest(request.head) && !IsMonitoringPath(request.head.path)
                             ? PageRequest(request)
                             : OnRequest(request);
        AddPageHeaders(r);
        return r;
    };
    handlers.wantsUpgrade = [](const HttpHead& head) {
        // The method, the exact path and the Upgrade field must all fit. Browsers differ in how
        // they write "websocket", so case is ignored.
        return head.method == "GET" && head.path == "/api/v1/events" &&
               QString::fromStdString(head.Field("Upgrade"))
                   .contains(QStringLiteral("websocket"), Qt::CaseInsensitive);
    };
    handlers.upgrade = [this](QTcpSocket* socket) {
        // Until the handshake is done the socket is the upgrader's.
        socket->setParent(&m_upgrades);
        // The descriptor is noted before the handshake, since QWebSocket does not give it out
        // afterwards. AcceptStream finds it again by the peer's port.
        m_upgraded[socket->peerPort()] = int(socket->socketDescriptor());
        // The port is read now and kept by value: when destroyed is emitted the object is no more
        // than a QObject, and its port can no longer be asked. This clears the entry of a
        // handshake that came to nothing.
        connect(socket, &QObject::destroyed, this,
                [this, port = socket->peerPort()] { m_upgraded.erase(port); });
        m_upgrades.handleConnection(socket);
    };
    m_http = std::make_unique<HttpListener>(m_settings.limits, std::move(handlers), this);
    connect(&m_upgrades, &QWebSocketServer::newConnection, this, [this] {
        // Takes whatever waits, not just one connection, so none is left over until the next
        // signal.
        while (m_upgrades.hasPendingConnections()) {
            AcceptStream(std::unique_ptr<QWebSocket>(m_upgrades.nextPendingConnection()));
        }
    });
    Resubscribe();
}

ApiServer::~ApiServer() {
    *m_alive = false;
    // The subscriptions' listeners hold a pointer to this server, so they must go before it does.
    // The wall pointers are plain ones, which is why Resubscribe has to follow a reload.
    for (auto& [generation, subscription] : m_subscriptions) {
        subscription.wall->Unsubscribe(subscription.id);
    }
    for (auto& [socket, stream] : m_streams) {
        // Destroying the sockets along with the members can emit disconnected. Without this the
        // handler would reach into m_streams while it is itself being destroyed.
        stream.socket->disconnect(this);
    }
}

std::string ApiServer::Listen() {
    // Anything that can be driven without a password stays on this machine.
    if (!m_settings.address.isLoopback() &&
        (m_settings.token.empty() || m_settings.adminToken.empty())) {
        // Both tokens must be set; having one of the two is not enough for an address beyond
        // loopback.
        return "the API may listen beyond loopback only with a token";
    }
    return m_http->Listen(m_settings.address, m_settings.port);
}

void ApiServer::Resubscribe() {
    // A wall that a reload kept keeps its listener, a new one gets one.
    std::map<uint64_t, Subscription> kept;
    for (IWallControl* control : m_walls.Walls()) {
        ServiceWall* wall = m_walls.FindWall(control->Name());
        // The generation and not the name decides whether a wall is the same one. A wall that a
        // reload built anew under an old name has to be subscribed to again, since the old
        // listener belongs to the old object.
        const uint64_t generation = wall->Generation();
        if (const auto it = m_subscriptions.find(generation); it != m_subscriptions.end()) {
            kept.insert(*it);
            continue;
        }
        // The listener keeps its own copy of the name, so it does not depend on the wall when an
        // event arrives.
        const std::string name = wall->Name();
        kept[generation] = {
            wall, wall->Subscribe([this, name](const WallEvent& e) { OnEvent(name, e); })};
    }
    // The walls that went keep their listener for the little while they are
    // still alive: what they end as they go is heard on the stream. They
    // drop it themselves when they go, right after the reload.
    m_subscriptions = std::move(kept);
}

// Lists what is served as method and path, with "{}" for a wildcard: the pattern api, v1, walls, *
// with GET becomes "GET /api/v1/walls/{}".
std::vector<std::string> ApiServer::RouteList() const {
    std::vector<std::string> out;
    for (const Route& r : m_routes) {
        std::string path;
        for (const std::string& segment : r.pattern) {
            path += "/" + (segment == "*" ? std::string("{}") : segment);
        }
        out.push_back(r.method + " " + path);
    }
    // The session path is not in the route table, so its methods are added by hand. A method added
    // to it must be added here too.
    for (const char* method : {"GET", "POST", "DELETE"}) {
        out.push_back(std::string(method) + " " + SessionPath);
    }
    return out;
}

void ApiServer::SetTokens(std::string token, std::string adminToken) {
    // A page's session stands for the token it was signed in with.
    if (token != m_settings.token || adminToken != m_settings.adminToken) {
        // Must come before the loop below: ending the sessions is what makes the streams that came
        // in by cookie fail their check there.
        m_sessions.EndAll();
    }
    m_settings.token = std::move(token);
    m_settings.adminToken = std::move(adminToken);
    for (auto it = m_streams.begin(); it != m_streams.end();) {
        // A stream is checked again by the means it came in with, and an empty cookie marks one
        // that came with a token. A stream whose token still matches either of the new ones stays
        // open.
        if (it->second.cookie.empty() ? TokenAccess(it->second.authorization, m_settings) != 0
                                      : m_sessions.ValidCookieField(it->second.cookie)) {
            ++it;
            continue;
        }
        // The socket is taken out before the entry is erased. Otherwise erasing would delete it
        // and the client would not get the close code.
        QWebSocket* socket = it->second.socket.release();
        it = m_streams.erase(it);
        CloseStream(socket, 4401, QStringLiteral("the token was replaced"));
    }
}

// Looks at the Authorization field alone. The page's cookie is weighed in OnHead, where it must be
// known that a cookie was the means.
ApiServer::Access ApiServer::AccessOf(const HttpHead& head) const {
    switch (TokenAccess(head.Field("Authorization"), m_settings)) {
    case 2:
        return Access::Admin;
    case 1:
        return Access::Operator;
    default:
        return Access::None;
    }
}

QString ApiServer::NewCommandId() {
    // The start's time in the ID keeps IDs apart across restarts: a client
    // that kept one from before cannot be shown another command's end.
    return m_idPrefix + QString::number(m_nextId++);
}

// The end is kept in the record, but whether a command still queues is asked of the wall at this
// moment, so the record needs no update when the command starts.
QJsonObject ApiServer::RecordJson(const QString& id, const Record& record) const {
    QString state = QStringLiteral("running");
    if (record.ended) {
        state = record.cancelled ? QStringLiteral("cancelled") : QStringLiteral("ended");
    } else if (const ServiceWall* wall = m_walls.FindWall(record.wall);
               wall != nullptr &&
               wall->StateOf(id.toStdString()) == ServiceWall::JobState::Queued) {
        state = QStringLiteral("queued");
    }
    QJsonObject o{{"id", id}, {"wall", QString::fromStdString(record.wall)}, {"state", state}};
    if (record.ended) {
        o["result"] = record.result;
    }
    return o;
}

// Keeps the newest ApiKeptResults ends and drops the oldest first. Just ended commands are in this
// line, so a running one keeps its record however many others finish. It erases records, so
// references and iterators into m_records may be dead after the call.
void ApiServer::Ended(const QString& id) {
    m_ended.push_back(id);
    while (m_ended.size() > ApiKeptResults) {
        m_records.erase(m_ended.front());
        m_ended.pop_front();
    }
}

// Returns the first route that fits path and method, with one argument for each wildcard, or null
// with the refusal filled in. The arguments are written only on a match.
const ApiServer::Route* ApiServer::Match(const HttpHead& head, Args& args,
                                         HttpResponse& refusal) const {
    const std::vector<std::string> segments = Segments(head.path);
    std::vector<std::string> allowed;
    for (const Route& route : m_routes) {
        if (route.pattern.size() != segments.size()) {
            continue;
        }
        // Collected apart from the caller's arguments, because a route can match a wildcard and
        // still fail on a later segment.
        Args found;
        bool same = true;
        for (std::size_t i = 0; i < segments.size() && same; ++i) {
            if (route.pattern[i] == "*") {
                found.push_back(QString::fromStdString(segments[i]));
            } else {
                same = route.pattern[i] == segments[i];
            }
        }
        if (!same) {
            continue;
        }
        if (route.method == head.method) {
            args = std::move(found);
            return &route;
        }
        // The path fits but the method does not, so the search goes on: another route may take the
        // same path with the right method. What is gathered here tells a 405 from a 404.
        allowed.push_back(route.method);
    }
    if (allowed.empty()) {
        refusal = Error(404, "no such resource: " + head.path);
        return nullptr;
    }
    // A PUT to /api/v1/commands/x fits two patterns and gives "GET, DELETE", in the table's order.
    // HTTP asks for this list in the Allow field of a 405.
    std::string list;
    for (const std::string& m : allowed) {
        list += (list.empty() ? "" : ", ") + m;
    }
    refusal = Error(405, head.method + " is not taken here; " + list + " is");
    refusal.fields.emplace_back("Allow", list);
    return nullptr;
}

// Decides from the head alone, so a refused request need not have its body read. No value means go
// on. The order is access, origin, route, admin right, and each step gives away a little more of
// what exists.
std::optional<HttpResponse> ApiServer::OnHead(const HttpHead& head) const {
    // A probe knows no token, and the health answer tells it nothing more
    // than that novud and the links are up.
    if (head.method == "GET" && head.path == HealthPath) {
        return std::nullopt;
    }
    // The token first: without one, nothing is said of what exists. The
    // page's session cookie stands for the operator's token.
    Access access = AccessOf(head);
    // The cookie counts only when the header gave no access. An admin token is therefore not
    // lowered to operator by a cookie sent along with it.
    const bool byCookie = access == Access::None && m_sessions.Valid(head);
    if (byCookie) {
        access = Access::Operator;
    }
    if (access == Access::None) {
        return Error(401, "a valid bearer token is needed");
    }
    // A browser sends cookies by itself, also for requests that another site started, so the
    // origin check has to know whether the cookie was what let the request in.
    if (auto refused = OriginRefusal(head, byCookie, m_settings.sessions.secure)) {
        return refused;
    }
    Args args;
    HttpResponse refusal;
    const Route* route = Match(head, args, refusal);
    if (route == nullptr) {
        return refusal;
    }
    // This turns away a valid operator token or session, hence 403 and not 401: signing in again
    // with the same one would not help.
    if (route->admin && access != Access::Admin) {
        return Error(403, "raw frames need the admin token");
    }
    return std::nullopt;
}

// Matches again, since the head's check keeps neither the route nor its arguments. It looks at no
// token and no admin flag, and so depends on OnHead having let the request through.
HttpResponse ApiServer::OnRequest(const HttpRequest& request) {
    Args args;
    HttpResponse refusal;
    const Route* route = Match(request.head, args, refusal);
    if (route == nullptr) {
        return refusal;
    }
    return route->handler(args, request);
}

// Fills the table that Match, OnRequest and RouteList read. A "*" stands for exactly one segment,
// and a route without the last argument is open to the operator.
void ApiServer::Routes() {
    const auto add = [this](std::string method, std::vector<std::string> pattern,
                            std::function<HttpResponse(const Args&, const HttpRequest&)> handler,
                            bool admin = false) {
        m_routes.push_back(Route{std::move(method), std::move(pattern), admin, std::move(handler)});
    };
    // Copied into the handlers and run anew for each request, so they see the walls as they are
    // after a reload and hold no pointer from before it.
    const auto walls = [this] {
        std::vector<const ServiceWall*> out;
        for (IWallControl* w : m_walls.Walls()) {
            out.push_back(m_walls.FindWall(w->Name()));
        }
        return out;
    };
    add("GET", {"healthz"},
        [walls](const Args&, const HttpRequest&) { return HealthResponse(walls()); });
    add("GET", {"metrics"},
        [walls](const Args&, const HttpRequest&) { return MetricsResponse(walls()); });
    add("GET", {"api", "v1", "walls"}, [this](const Args&, const HttpRequest&) {
        QJsonArray walls;
        for (IWallControl* w : m_walls.Walls()) {
            walls.append(WallJson(*m_walls.FindWall(w->Name())));
        }
        return Json(QJsonObject{{"walls", walls}});
    });
    add("GET", {"api", "v1", "walls", "*"}, [this](const Args& args, const HttpRequest&) {
        ServiceWall* wall = m_walls.FindWall(args[0].toStdString());
        if (wall == nullptr) {
            return Error(404, "no wall " + args[0].toStdString());
        }
        return Json(WallJson(*wall));
    });
    add("GET", {"api", "v1", "walls", "*", "units"}, [this](const Args& args, const HttpRequest&) {
        ServiceWall* wall = m_walls.FindWall(args[0].toStdString());
        if (wall == nullptr) {
            return Error(404, "no wall " + args[0].toStdString());
        }
        QJsonArray units;
        for (const UnitView& u : wall->Units()) {
            units.append(UnitJson(u));
        }
        return Json(QJsonObject{{"units", units}});
    });
    add("PUT", {"api", "v1", "walls", "*", "schedule"},
        [this](const Args& args, const HttpRequest& request) {
            const std::string name = args[0].toStdString();
            QJsonObject body;
            if (auto refused = ReadBody(request, body)) {
                return std::move(*refused);
            }
            if (m_walls.FindWall(name) == nullptr) {
                return Error(404, "no wall " + name);
            }
            // The times are checked in full before ChangeTimes is called, so a faulty list leaves
            // the wall's times as they were.
            const ParsedTimes parsed = ParseTimesBody(body);
            if (!parsed.error.empty()) {
                return Error(400, parsed.error);
            }
            std::string why;
            // The outcomes keep their own statuses so a client can tell them apart: no such wall
            // is 404, a wall that may not be changed is 403, and times that could not be kept are
            // 500.
            switch (m_walls.ChangeTimes(name, parsed.times, why)) {
            case WallService::TimesChange::Done:
                break;
            case WallService::TimesChange::NoWall:
                return Error(404, why);
            case WallService::TimesChange::NotAllowed:
                return Error(403, why);
            case WallService::TimesChange::NotKept:
                return Error(500, why);
            }
            // Asked for after the change, so the answer shows the times and the timer text now in
            // force.
            const ServiceWall* wall = m_walls.FindWall(name);
            return Json(QJsonObject{{"schedule", ScheduleJson(*wall)},
                                    {"timer", QString::fromStdString(wall->TimerText())}});
        });
    add("POST", {"api", "v1", "walls", "*", "commands"},
        [this](const Args& args, const HttpRequest& request) {
            const QString& name = args[0];
            QJsonObject body;
            if (auto refused = ReadBody(request, body)) {
                return std::move(*refused);
            }
            ServiceWall* wall = m_walls.FindWall(name.toStdString());
            if (wall == nullptr) {
                return Error(404, "no wall " + name.toStdString());
            }
            ParsedCommand parsed = ParseCommandBody(body);
            if (!parsed.error.empty()) {
                return Error(400, parsed.error);
            }
            // What can be judged now is judged now, not after the queue.
            if (const std::string refusal =
                    DoorRefusal(parsed.command, wall->Columns(), wall->Rows());
                !refusal.empty()) {
                return Error(400, refusal);
            }
            // Checked before an ID is made, so a refused command leaves no record behind.
            // Retry-After carries the wall's own estimate in seconds.
            if (wall->QueueFull()) {
                HttpResponse busy =
                    Error(429, "the wall is busy: " + std::to_string(wall->QueueLength()) +
                                   " commands wait");
                busy.fields.emplace_back("Retry-After", std::to_string(wall->RetryAfterSeconds()));
                return busy;
            }
            const QString id = NewCommandId();
            parsed.command.tag = id.toStdString();
            // The record must be there before Submit, because the callback can come while Submit
            // is still running, as for a command refused before it starts.
            m_records[id] = Record{wall->Name(), false, false, QJsonObject()};
            // A wall may outlive this server and call back later. The weak pointer expires with
            // the server, and the callback tests it before it touches any member.
            std::weak_ptr<bool> alive = m_alive;
            wall->Submit(parsed.command, [this, alive, id](const CommandResult& r) {
                if (alive.expired()) {
                    return;
                }
                Record& rec = m_records[id];
                rec.ended = true;
                rec.result = ResultJson(r);
                // An accepted command's end reaches the streams through the wall's subscription.
                // Raising the event here for those as well would send it twice.
                if (!r.accepted) {
                    // Refused before it started: the stream hears of it too.
                    WallEvent e;
                    e.kind = WallEvent::Kind::CommandEnded;
                    e.tag = r.tag;
                    e.result = r;
                    OnEvent(rec.wall, e);
                }
                // Comes last, since it may erase records and rec is a reference into m_records.
                Ended(id);
            });
            // 202 says the command was taken, not that it was done. The client learns the end from
            // the stream or by asking for the ID.
            return Json(QJsonObject{{"id", id}, {"wall", name}}, 202);
        });
    add(
        "POST", {"api", "v1", "walls", "*", "raw"},
        [this](const Args& args, const HttpRequest& request) {
            const QString& name = args[0];
            QJsonObject body;
            if (auto refused = ReadBody(request, body)) {
                return std::move(*refused);
            }
            ServiceWall* wall = m_walls.FindWall(name.toStdString());
            if (wall == nullptr) {
                return Error(404, "no wall " + name.toStdString());
            }
            std::string why;
            std::vector<std::string> tokens;
            // If "bytes" is missing or not a string, this gives no pieces at all, and the empty
            // list is refused below. Repeated spaces between bytes do no harm.
            for (const QString& t : body.value("bytes").toString().split(' ', Qt::SkipEmptyParts)) {
                tokens.push_back(t.toStdString());
            }
            const auto bytes = tokens.empty() ? std::nullopt : wall::ParseHexBytes(tokens, why);
            // The reason is added only when the hex parser gave one; for an empty list or one of
            // more than 64 bytes the sentence itself says enough.
            if (!bytes || bytes->size() > 64) {
                return Error(400, "'bytes' must be up to 64 hex bytes, as \"02 40 02 01 01 03\"" +
                                      (why.empty() ? std::string() : ": " + why));
            }
            const QString id = NewCommandId();
            m_records[id] = Record{wall->Name(), false, false, QJsonObject()};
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
                    // The answer is added to the record alone. The event below carries the plain
                    // result, so a client that wants the bytes asks for the command by its ID.
                    rec.result["answer"] = QString::fromStdString(wall::HexText(answer));
                    WallEvent e;
                    e.kind = WallEvent::Kind::CommandEnded;
                    e.tag = r.tag;
                    e.result = r;
                    // Unlike for ordinary commands, the event is raised here whether or not the
                    // frame was accepted.
                    OnEvent(wallName, e);
                    Ended(id);
                });
            return Json(QJsonObject{{"id", id}, {"wall", name}}, 202);
        },
        true);
    // A WebSocket request never gets here (the listener hands it over).
    add("GET", {"api", "v1", "events"}, [](const Args&, const HttpRequest&) {
        return Error(400, "the event stream is a WebSocket");
    });
    add("GET", {"api", "v1", "commands", "*"}, [this](const Args& args, const HttpRequest&) {
        const QString& id = args[0];
        const auto it = m_records.find(id);
        if (it == m_records.end()) {
            return Error(404, "no command " + id.toStdString());
        }
        return Json(RecordJson(id, it->second));
    });
    add("DELETE", {"api", "v1", "commands", "*"}, [this](const Args& args, const HttpRequest&) {
        const QString& id = args[0];
        const auto it = m_records.find(id);
        if (it == m_records.end()) {
            return Error(404, "no command " + id.toStdString());
        }
        if (it->second.ended) {
            return Error(409, "the command " + id.toStdString() + " has ended already");
        }
        ServiceWall* wall = m_walls.FindWall(it->second.wall);
        // Set before Cancel, because the callback runs within it and may push the record out of
        // the kept results. Setting it afterwards could write through a dead iterator.
        it->second.cancelled = true;
        // The command's end comes back through its callback, within Cancel.
        if (wall == nullptr || !wall->Cancel(id.toStdString())) {
            // The command was not cancelled and will end in the ordinary way, so the mark is taken
            // back or its end would read as "cancelled".
            it->second.cancelled = false;
            return Error(409, "the command " + id.toStdString() +
                                  " cannot be cancelled now; it ends within a moment");
        }
        // Looked up again for the same reason: if the record has been dropped meanwhile, the
        // answer is put together from what is known.
        const auto ended = m_records.find(id);
        return Json(ended == m_records.end() ? QJsonObject{{"id", id}, {"state", "cancelled"}}
                                             : RecordJson(id, ended->second));
    });
}

// Takes over a socket that its caller has released from m_streams. It belongs to the server from
// here on, so it is deleted with it if the server goes first.
void ApiServer::CloseStream(QWebSocket* socket, int code, const QString& reason, int reset) {
    socket->setParent(this);
    // Drops the stream handlers before the close, so disconnected does not start a search for an
    // entry that the caller has removed.
    socket->disconnect(this);
    if (reset >= 0) {
        // The socket's end is a reset, not a close: the kernel would
        // otherwise go on holding what is queued for a client that reads
        // nothing. The descriptor is still the stream's here.
        const linger now{1, 0};
        setsockopt(reset, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    }
    socket->close(QWebSocketProtocol::CloseCode(code), reason);
    connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    // A client that ignores the close is not waited for: its socket goes
    // after a moment whatever it does.
    QTimer::singleShot(StreamCloseGraceMs, socket, [socket] {
        // The socket is the timer's context object, so this does not run if the socket has been
        // deleted by then.
        socket->abort();
        socket->deleteLater();
    });
}

// Runs when the handshake is done, so a refusal is told by a close code and not by an HTTP status.
// Access is checked before the number of streams, which means a client without access does not
// learn whether the server is full.
void ApiServer::AcceptStream(std::unique_ptr<QWebSocket> socket) {
    const QNetworkRequest request = socket->request();
    // Only streams that came through the listener are in m_upgraded; the
    // descriptor is wanted to reset a stream that fell behind.
    const auto upgraded = m_upgraded.find(socket->peerPort());
    const int fd = upgraded == m_upgraded.end() ? -1 : upgraded->second;
    if (upgraded != m_upgraded.end()) {
        m_upgraded.erase(upgraded);
    }
    int access = TokenAccess(request.rawHeader("Authorization").toStdString(), m_settings);
    // A browser cannot set Authorization on a WebSocket: the page's stream
    // comes with its cookie, and from its own origin.
    if (access == 0 && m_sessions.ValidCookieField(request.rawHeader("Cookie").toStdString()) &&
        SameOrigin(socket->origin().toStdString(), request.rawHeader("Host").toStdString(),
                   m_settings.sessions.secure)) {
        // The cookie stands for the operator's token here as it does in OnHead.
        access = 1;
    }
    if (access == 0) {
        // 4401: the close code WebSocket APIs use for a missing or bad token.
        CloseStream(socket.release(), 4401, QStringLiteral("unauthorized"));
        return;
    }
    if (m_streams.size() >= m_settings.streams.most) {
        CloseStream(socket.release(), 1013, QStringLiteral("too many streams; try again later"));
        return;
    }
    // The upgrader is the parent of the sockets it hands out. With the unique pointer as owner
    // too, the socket could be deleted twice.
    socket->setParent(nullptr);
    QWebSocket* raw = socket.get();
    // Nothing is asked of a client on the stream; what it sends is bounded.
    raw->setMaxAllowedIncomingFrameSize(4096);
    raw->setMaxAllowedIncomingMessageSize(4096);
    Stream stream;
    // Traffic lines are sent only to a client that asked for them with "traffic=1" in the address.
    stream.traffic = QUrlQuery(request.url()).queryItemValue("traffic") == "1";
    stream.authorization = request.rawHeader("Authorization").toStdString();
    // The cookie is kept only if the token gave no access. SetTokens relies on this: it reads an
    // empty cookie as a stream that came in by its token.
    if (TokenAccess(stream.authorization, m_settings) == 0) {
        stream.cookie = request.rawHeader("Cookie").toStdString();
    }
    stream.socket = std::move(socket);
    stream.fd = fd;
    // The kernel's share of what waits unsent is bounded by the budget too:
    // left to itself it grows a send buffer of megabytes for a client that
    // does not read, which is memory the budget does not see.
    if (fd >= 0) {
        // The budget is a 64-bit number and the socket option an int, so it is capped at 2^30 to
        // fit.
        const int bytes = int(std::min<qint64>(m_settings.streams.budgetBytes, 1 << 30));
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
    }
    connect(raw, &QWebSocket::disconnected, this, [this, raw] {
        auto it = m_streams.find(raw);
        if (it != m_streams.end()) {
            // This runs inside the socket's own signal, where deleting it at once would pull it
            // from under its caller. It is released and deleted later, and then the entry can go.
            it->second.socket.release()->deleteLater();
            m_streams.erase(it);
        }
    });
    // Once the queue has drained, the client hears what it missed.
    connect(raw, &QWebSocket::bytesWritten, this, [this, raw] {
        auto it = m_streams.find(raw);
        // A client that gets no further events would otherwise not learn of its gap, since Send
        // tells it only when there is something to send.
        if (it != m_streams.end() && it->second.dropped > 0 &&
            raw->bytesToWrite() < m_settings.streams.budgetBytes) {
            SendDropped(it->second);
        }
    });
    Stream& kept = m_streams[raw] = std::move(stream);
    // The walls as they are now, so a dashboard needs no second request.
    for (IWallControl* w : m_walls.Walls()) {
        WallEvent e;
        e.kind = WallEvent::Kind::Link;
        e.link = w->Link();
        e.text = LinkStatusText(m_walls.FindWall(w->Name())->Status());
        Send(kept,
             QString::fromUtf8(
                 QJsonDocument(EventJson(w->Name(), e)).toJson(QJsonDocument::Compact)),
             false);
    }
}

// Tells the client how many traffic lines it missed, as {"dropped":12}, and starts the count again
// so that the same gap is not told twice.
void ApiServer::SendDropped(Stream& stream) {
    stream.socket->sendTextMessage(
        QString::fromUtf8(QJsonDocument(QJsonObject{{"dropped", qint64(stream.dropped)}})
                              .toJson(QJsonDocument::Compact)));
    stream.dropped = 0;
}

// Sends, drops or closes by how many bytes still wait. With a budget of 1000, a queue of 900
// sends, one of 1500 drops traffic but still queues other events, and one of 4001 closes at once.
// False means the stream was closed and erased, so the reference passed in is dead.
bool ApiServer::Send(Stream& stream, const QString& text, bool traffic) {
    const auto now = std::chrono::steady_clock::now();
    const qint64 queued = stream.socket->bytesToWrite();
    if (queued > m_settings.streams.budgetBytes) {
        // Set just once for each spell over the budget, so the time below counts from when the
        // client fell behind and not from the last event.
        if (!stream.behindSince) {
            stream.behindSince = now;
        }
        // Two limits are needed: the time catches a client that stays a little behind, and the
        // size one that falls behind faster than the time allows for.
        if (now - *stream.behindSince > std::chrono::milliseconds(m_settings.streams.behindMs) ||
            queued > 4 * m_settings.streams.budgetBytes) {
            m_say("event stream from port " + std::to_string(stream.socket->peerPort()) +
                  " closed: too far behind");
            // Released first, so that erasing the entry does not delete the socket. The descriptor
            // is copied because stream is gone after the erase.
            QWebSocket* socket = stream.socket.release();
            const int fd = stream.fd;
            m_streams.erase(socket);
            CloseStream(socket, StreamBehindCode, QStringLiteral("too far behind"), fd);
            return false;
        }
        if (traffic) {
            // Logged for the first line of a gap alone, or a slow client would fill the log with a
            // line for each one dropped.
            if (stream.dropped++ == 0) {
                m_say("event stream from port " + std::to_string(stream.socket->peerPort()) +
                      " falls behind: traffic lines dropped");
            }
            // True although nothing was sent: the stream itself lives on.
            return true;
        }
    } else {
        stream.behindSince.reset();
        if (stream.dropped > 0) {
            // The count goes out ahead of the new text, so the client reads of the gap at the
            // place where it lies.
            SendDropped(stream);
        }
    }
    stream.socket->sendTextMessage(text);
    return true;
}

// Makes the text once and sends the same to each stream that wants it. With no stream open the
// work is skipped.
void ApiServer::OnEvent(const std::string& wall, const WallEvent& e) {
    if (m_streams.empty()) {
        return;
    }
    QJsonObject json = EventJson(wall, e);
    if (e.kind == WallEvent::Kind::Schedule) {
        // Reads the wall as it is now. If it cannot be found, the event still goes out with its
        // timer text.
        if (const ServiceWall* w = m_walls.FindWall(wall)) {
            json["schedule"] = ScheduleJson(*w);
        }
    }
    const QString text = QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
    const bool traffic = e.kind == WallEvent::Kind::Traffic;
    for (auto it = m_streams.begin(); it != m_streams.end();) {
        Stream& stream = (it++)->second; // Send may erase the stream
        if (traffic && !stream.traffic) {
            continue;
        }
        Send(stream, text, traffic);
    }
}

// Returns 2 for the admin token, 1 for the operator's and 0 for neither, so callers can test for
// access with a comparison to 0.
int TokenAccess(const std::string& authorization, const ApiSettings& settings) {
    // The scheme's name is case-insensitive; the token after it is not.
    constexpr std::string_view Scheme = "bearer ";
    // The length is tested first, as the comparison reads seven characters of the field and would
    // run past the end of a shorter one.
    if (authorization.size() < Scheme.size() ||
        !std::equal(Scheme.begin(), Scheme.end(), authorization.begin(), [](char a, char b) {
            // Scheme is in lower case already, so one side alone is converted. The cast is needed
            // because tolower is undefined for negative char values.
            return a == std::tolower(static_cast<unsigned char>(b));
        })) {
        return 0;
    }
    // Blanks around the token are taken off, so "BEARER  abc " gives "abc". Blanks within it stay
    // and count in the comparison.
    std::string given = authorization.substr(Scheme.size());
    while (!given.empty() && (given.front() == ' ' || given.front() == '\t')) {
        given.erase(given.begin());
    }
    while (!given.empty() && (given.back() == ' ' || given.back() == '\t')) {
        given.pop_back();
    }
    // Both are compared, always, so the time says nothing about which matched.
    const bool admin = SameToken(given, settings.adminToken);
    const bool op = SameToken(given, settings.token);
    // Should both tokens be the same, the higher right is given.
    return admin ? 2 : op ? 1 : 0;
}

} // namespace novu::service
