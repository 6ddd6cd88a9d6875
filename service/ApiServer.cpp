/*
 * Offers the walls over HTTP and pushes their events to WebSocket clients. A request's head is
 * judged first, for access, origin and route; the request handler then matches the route again and
 * runs it. A command gets an ID and a record, goes to its wall and is answered with 202 at once;
 * its callback completes the record later, and clients poll for it or follow the stream. Wall
 * events arrive through subscriptions and fan out to the open streams. Resubscribe has to run
 * after the set of walls changes, while the walls that went still exist.
 */
#include "service/ApiServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>

#include "service/ApiToken.h"
#include "tools/cli/CliCommands.h"

namespace novu::service {

namespace {

HttpResponse Error(int status, const std::string& message) {
    HttpResponse r = JsonError(status, message);
    // HTTP requires a 401 to name the scheme the client should use; the other statuses carry no
    // such field.
    if (status == 401) {
        r.fields.emplace_back("WWW-Authenticate", "Bearer");
    }
    return r;
}

HttpResponse Json(const QJsonObject& body, int status = 200) {
    return HttpResponse{
        status, QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), {}};
}

// Splits a path at its slashes and drops empty pieces, so "/api/v1//walls/" gives api, v1, walls
// and matches the same route as "/api/v1/walls". "/" gives no segments at all.
std::vector<std::string> Segments(const std::string& path) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < path.size()) {
        const std::size_t slash = path.find('/', at);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > at) {
            out.push_back(path.substr(at, end - at));
        }
        at = end + 1;
    }
    return out;
}

QJsonArray Ints(const std::vector<int>& values) {
    QJsonArray a;
    for (const int v : values) {
        a.append(v);
    }
    return a;
}

const char* EventName(WallEvent::Kind kind) {
    // Clients compare these strings, so changing one breaks them. The switch has no default, which
    // lets the compiler warn when a new kind is not handled.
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
    // A value not known is sent as null rather than left out or made false or 0, so a client can
    // tell "off" from "not known yet".
    o["power"] = u.power ? QJsonValue(*u.power) : QJsonValue();
    o["input"] = u.input ? QJsonValue(QString::fromStdString(*u.input)) : QJsonValue();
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
    // An array is valid JSON too, but the handlers look their values up by name.
    if (!doc.isObject()) {
        return Error(400, "the body must be a JSON object");
    }
    into = doc.object();
    return std::nullopt;
}

} // namespace

// Used for the kept record and for the commandEnded event alike, so both show a result in the same
// form. "refusal" appears only for a refused command and "answers" only when there are some.
QJsonObject ResultJson(const CommandResult& r) {
    QJsonObject o{{"accepted", r.accepted},
                  {"answered", Ints(r.answered)},
                  {"silent", Ints(r.silent)},
                  {"notReached", Ints(r.notReached)},
                  {"text", QString::fromStdString(r.text)},
                  {"id", QString::fromStdString(r.tag)}};
    if (!r.accepted) {
        o["refusal"] = QString::fromStdString(r.refusal);
    }
    if (!r.answers.empty()) {
        QJsonArray answers;
        for (const UnitAnswer& a : r.answers) {
            // The unit's values arrive as JSON text. Parsing them nests a real object instead of
            // an escaped string; text that is not an object ends up as {}.
            answers.append(QJsonObject{
                {"unit", a.unit},
                {"values", QJsonDocument::fromJson(QByteArray::fromStdString(a.json)).object()}});
        }
        o["answers"] = answers;
    }
    return o;
}

QJsonObject EventJson(const std::string& wall, const WallEvent& e) {
    // Every event names its wall and its kind; the other keys depend on the kind. The "id" of a
    // started or ended command is the one its 202 answer gave.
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

// Checks the form of a command body, without looking at any wall. It stops at the first fault and
// leaves the command half filled, so the caller must test error before using command.
ParsedCommand ParseCommandBody(const QJsonObject& body) {
    ParsedCommand out;
    WallCommand& c = out.command;
    const QString kind = body.value("command").toString();
    if (kind == "power") {
        c.kind = WallCommand::Kind::Power;
        // toBool gives false for anything that is not a boolean, so without this test a missing or
        // misspelt 'on' would switch the units off.
        if (!body.value("on").isBool()) {
            out.error = "'on' must be true or false";
            return out;
        }
        c.on = body.value("on").toBool();
    } else if (kind == "input") {
        c.kind = WallCommand::Kind::Input;
        c.input = body.value("input").toString().toStdString();
        if (c.input != "dvi" && c.input != "pc" && c.input != "video") {
            out.error = "'input' must be \"dvi\", \"pc\" or \"video\"";
            return out;
        }
    } else if (kind == "status") {
        c.kind = WallCommand::Kind::Status;
    } else if (kind == "picture") {
        c.kind = WallCommand::Kind::Picture;
        const QJsonValue set = body.value("set");
        // Without 'set' the setting and value keep their defaults. A 'set' that is not an object
        // becomes an empty one and fails the name test below.
        if (!set.isUndefined()) {
            const QJsonObject o = set.toObject();
            // toInt gives 0 for a number that is not whole or does not fit an int, so the
            // comparison catches both: 2.5 against 0 is refused, 7 against 7 passes.
            if (!o.value("name").isString() || !o.value("value").isDouble() ||
                o.value("value").toDouble() != double(o.value("value").toInt())) {
                out.error = "'set' must be {\"name\": NAME, \"value\": WHOLE NUMBER}";
                return out;
            }
            c.setting = o.value("name").toString().toStdString();
            c.value = o.value("value").toInt();
            // isString lets "" through, so an empty name needs its own test.
            if (c.setting.empty()) {
                out.error = "'set' must be {\"name\": NAME, \"value\": WHOLE NUMBER}";
                return out;
            }
        }
    } else if (kind == "design") {
        c.kind = WallCommand::Kind::Design;
        // "dvi" is taken when 'input' is missing or not a string.
        c.input = body.value("input").toString("dvi").toStdString();
        if (!body.value("groups").isArray()) {
            out.error = "'groups' must be an array of {first, last, input}";
            return out;
        }
        for (const QJsonValue& g : body.value("groups").toArray()) {
            const QJsonObject o = g.toObject();
            if (!o.value("first").isDouble() || !o.value("last").isDouble() ||
                !o.value("input").isString()) {
                out.error = "'groups' must be an array of {first, last, input}";
                return out;
            }
            c.groups.push_back({o.value("first").toInt(), o.value("last").toInt(),
                                o.value("input").toString().toStdString()});
        }
    } else {
        out.error = "'command' must be \"power\", \"input\", \"status\", \"picture\" or \"design\"";
        return out;
    }
    const QJsonValue units = body.value("units");
    // A body without 'units' addresses the whole wall. toString gives an empty string for a value
    // that is no string, so a list passes both text tests and reaches the array branch.
    if (units.isUndefined() || units.toString() == "all") {
        c.targets.kind = Targets::Kind::All;
    } else if (units.toString() == "broadcast") {
        c.targets.kind = Targets::Kind::Broadcast;
    } else if (units.isArray() && !units.toArray().isEmpty()) {
        // An empty list does not get here: it falls to the error below instead of being taken as
        // "all".
        c.targets.kind = Targets::Kind::Units;
        for (const QJsonValue& u : units.toArray()) {
            // One bad entry refuses the whole command, so it never runs on a part of the list. 0,
            // 2.5 and "3" all fail; the whole-number test works as for 'set'.
            if (!u.isDouble() || u.toDouble() != double(u.toInt()) || u.toInt() < 1 ||
                u.toInt() > WallFileMaxUnits) {
                out.error = "'units' must be \"all\", \"broadcast\" or a list of unit IDs 1.." +
                            std::to_string(WallFileMaxUnits);
                return out;
            }
            c.targets.units.push_back(u.toInt());
        }
    } else {
        out.error = "'units' must be \"all\", \"broadcast\" or a list of unit IDs 1.." +
                    std::to_string(WallFileMaxUnits);
        return out;
    }
    return out;
}

// m_page and m_sessions are built from m_settings, not from the moved-from parameter. Members are
// initialised in the order the class declares them, so m_settings must stay declared before both.
ApiServer::ApiServer(WallService& walls, ApiSettings settings, Say say, QObject* parent)
    : QObject(parent), m_walls(walls), m_settings(std::move(settings)), m_say(std::move(say)),
      m_page(m_settings.pageFolder), m_sessions(m_settings.sessions),
      m_upgrades(QStringLiteral("novud"), QWebSocketServer::NonSecureMode) {
    Routes();
    // The configuration can lower the body limit but not raise it above ApiBodyLimit.
    m_settings.limits.bodyBytes = std::min(m_settings.limits.bodyBytes, ApiBodyLimit);
    HttpListener::Handlers handlers;
    // Every answer tells a browser the page's rules, a refusal too.
    handlers.head = [this](const HttpHead& head) {
        // PageHead has the first word. Only a request that is not the page's goes on to OnHead and
        // its token check; an empty result lets the request continue to the handler below.
        std::optional<HttpResponse> r = PageHead(head);
        if (!r && !IsPageRequest(head)) {
            r = OnHead(head);
        }
        if (r) {
            AddPageHeaders(*r);
        }
        return r;
    };
    handlers.request = [this](const HttpRequest& request) {
        // Access is not tested again here: OnRequest counts on the head handler having let the
        // request through.
        HttpResponse r = IsPageRequest(request.head) ? PageRequest(request) : OnRequest(request);
        AddPageHeaders(r);
        return r;
    };
    handlers.wantsUpgrade = [](const HttpHead& head) {
        // The Upgrade field may list several protocols in any case, hence a search rather than a
        // comparison. The token plays no part here; AcceptStream checks it after the handshake.
        return head.method == "GET" && head.path == "/api/v1/events" &&
               QString::fromStdString(head.Field("Upgrade"))
                   .contains(QStringLiteral("websocket"), Qt::CaseInsensitive);
    };
    handlers.upgrade = [this](QTcpSocket* socket) {
        // Until the handshake is done the socket is the upgrader's.
        socket->setParent(&m_upgrades);
        // Runs the handshake; when it succeeds, newConnection fires and the socket reaches
        // AcceptStream.
        m_upgrades.handleConnection(socket);
    };
    m_http = std::make_unique<HttpListener>(m_settings.limits, std::move(handlers), this);
    connect(&m_upgrades, &QWebSocketServer::newConnection, this, [this] {
        // Takes everything that is waiting, so no finished connection is left over when several
        // have queued up.
        while (m_upgrades.hasPendingConnections()) {
            AcceptStream(std::unique_ptr<QWebSocket>(m_upgrades.nextPendingConnection()));
        }
    });
    Resubscribe();
}

// The walls must still exist here, because each subscription is undone through its wall pointer.
// Command callbacks are not withdrawn; they hold a weak_ptr to m_alive and return once it has
// expired.
ApiServer::~ApiServer() {
    *m_alive = false;
    for (auto& [generation, subscription] : m_subscriptions) {
        subscription.wall->Unsubscribe(subscription.id);
    }
    for (auto& [socket, stream] : m_streams) {
        // Destroying a socket can emit disconnected, and the handler in AcceptStream would then
        // change m_streams while it is being torn down.
        stream.socket->disconnect(this);
    }
}

// Returns the reason as text when listening is refused. Beyond loopback both tokens must be set:
// with only the operator's or only the admin's the port is not opened. On loopback either may be
// empty.
std::string ApiServer::Listen() {
    // Anything that can be driven without a password stays on this machine.
    if (!m_settings.address.isLoopback() &&
        (m_settings.token.empty() || m_settings.adminToken.empty())) {
        return "the API may listen beyond loopback only with a token";
    }
    return m_http->Listen(m_settings.address, m_settings.port);
}

void ApiServer::Resubscribe() {
    // A wall that a reload kept keeps its listener, a new one gets one.
    std::map<uint64_t, Subscription> kept;
    // Subscriptions are keyed by generation, not by name, so a wall that has the old name but
    // another generation is subscribed afresh. The new set is built in kept while m_subscriptions
    // still tells what was there before.
    for (IWallControl* control : m_walls.Walls()) {
        ServiceWall* wall = m_walls.FindWall(control->Name());
        const uint64_t generation = wall->Generation();
        if (const auto it = m_subscriptions.find(generation); it != m_subscriptions.end()) {
            kept.insert(*it);
            continue;
        }
        // The listener outlives this loop, so it holds its own copy of the name.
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
    // Only now, since the loop above needs the old map to find the walls that went.
    m_subscriptions = std::move(kept);
}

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

// IDs count up from one counter for commands and raw frames together, so no two records of this
// server share one.
QString ApiServer::NewCommandId() {
    return QString::number(m_nextId++);
}

// Bounds the finished records: once more than ApiKeptResults have ended, the one that ended first
// goes, and asking for it then gives 404. Running commands are not in m_ended, so this never drops
// them. Call it once per command, at its end.
void ApiServer::Ended(const QString& id) {
    m_ended.push_back(id);
    while (m_ended.size() > ApiKeptResults) {
        m_records.erase(m_ended.front());
        m_ended.pop_front();
    }
}

// Finds the route whose path and method both fit and fills args from its "*" segments. Otherwise
// it returns null with refusal set: 404 when no path fits, 405 when only the method is wrong. POST
// on /api/v1/commands/7 fits two paths, so the answer is 405 with "Allow: GET, DELETE". The
// pointer leads into m_routes, which must not change while it is held.
const ApiServer::Route* ApiServer::Match(const HttpHead& head, Args& args,
                                         HttpResponse& refusal) const {
    const std::vector<std::string> segments = Segments(head.path);
    std::vector<std::string> allowed;
    for (const Route& route : m_routes) {
        if (route.pattern.size() != segments.size()) {
            continue;
        }
        Args found;
        bool same = true;
        for (std::size_t i = 0; i < segments.size() && same; ++i) {
            // A "*" stands for exactly one segment. Its text goes into the arguments in path
            // order, which is why handlers with one "*" can read args[0] without a test.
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
        allowed.push_back(route.method);
    }
    if (allowed.empty()) {
        refusal = Error(404, "no such resource: " + head.path);
        return nullptr;
    }
    std::string list;
    for (const std::string& m : allowed) {
        list += (list.empty() ? "" : ", ") + m;
    }
    refusal = Error(405, head.method + " is not taken here; " + list + " is");
    refusal.fields.emplace_back("Allow", list);
    return nullptr;
}

// Judges a request by its head alone; an empty result means it may go on. The order decides what a
// caller learns: 401 for no access, then the origin, then 404 or 405, and last 403 for a route
// that needs the admin token.
std::optional<HttpResponse> ApiServer::OnHead(const HttpHead& head) const {
    // The token first: without one, nothing is said of what exists. The
    // page's session cookie stands for the operator's token.
    Access access = AccessOf(head);
    // The cookie counts only when the token gave no access. A browser attaches cookies by itself,
    // even to requests another site caused, so OriginRefusal is told which of the two let the
    // caller in.
    const bool byCookie = access == Access::None && m_sessions.Valid(head);
    if (byCookie) {
        access = Access::Operator;
    }
    if (access == Access::None) {
        return Error(401, "a valid bearer token is needed");
    }
    if (auto refused = OriginRefusal(head, byCookie, m_settings.sessions.secure)) {
        return refused;
    }
    Args args;
    HttpResponse refusal;
    const Route* route = Match(head, args, refusal);
    if (route == nullptr) {
        return refusal;
    }
    // A session cookie never passes here, since it gives operator access at most.
    if (route->admin && access != Access::Admin) {
        return Error(403, "raw frames need the admin token");
    }
    return std::nullopt;
}

HttpResponse ApiServer::OnRequest(const HttpRequest& request) {
    Args args;
    HttpResponse refusal;
    // Matched a second time because OnHead hands on no route or arguments.
    const Route* route = Match(request.head, args, refusal);
    if (route == nullptr) {
        return refusal;
    }
    return route->handler(args, request);
}

// Fills the table Match searches. The order of the entries does not matter as long as no two
// patterns fit the same path and method, which holds for those below.
void ApiServer::Routes() {
    const auto add = [this](std::string method, std::vector<std::string> pattern,
                            std::function<HttpResponse(const Args&, const HttpRequest&)> handler,
                            bool admin = false) {
        m_routes.push_back(Route{std::move(method), std::move(pattern), admin, std::move(handler)});
    };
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
    // Takes a command and answers 202 with its ID before the result is known. Body, wall and
    // command are checked first, so a request refused with 400 or 404 uses up no ID and leaves no
    // record.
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
            const QString id = NewCommandId();
            // The tag carries the ID through the wall, so that events, the result and Cancel all
            // refer to the same command.
            parsed.command.tag = id.toStdString();
            // The record must exist before Submit. If the callback ran inside that call, a record
            // stored afterwards would overwrite its result and show the command as running for
            // good.
            m_records[id] = Record{wall->Name(), false, QJsonObject()};
            std::weak_ptr<bool> alive = m_alive;
            wall->Submit(parsed.command, [this, alive, id](const CommandResult& r) {
                // The wall may call back after this server is gone, so this test comes before any
                // use of a member.
                if (alive.expired()) {
                    return;
                }
                Record& rec = m_records[id];
                rec.ended = true;
                rec.result = ResultJson(r);
                // Only a refusal is sent from here. The stream learns of an accepted command's end
                // through the wall's own events, so sending it here as well could announce it
                // twice.
                if (!r.accepted) {
                    // Refused before it started: the stream hears of it too.
                    WallEvent e;
                    e.kind = WallEvent::Kind::CommandEnded;
                    e.tag = r.tag;
                    e.result = r;
                    OnEvent(rec.wall, e);
                }
                // Last, because Ended may erase records and rec refers into m_records.
                Ended(id);
            });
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
            // Several spaces in a row do no harm. A 'bytes' that is missing or not a string gives
            // no tokens and is refused below.
            for (const QString& t : body.value("bytes").toString().split(' ', Qt::SkipEmptyParts)) {
                tokens.push_back(t.toStdString());
            }
            const auto bytes = tokens.empty() ? std::nullopt : cli::ParseHexBytes(tokens, why);
            // The size is read only when parsing gave a value. When why holds a reason, it is
            // appended to the message.
            if (!bytes || bytes->size() > 64) {
                return Error(400, "'bytes' must be up to 64 hex bytes, as \"02 40 02 01 01 03\"" +
                                      (why.empty() ? std::string() : ": " + why));
            }
            const QString id = NewCommandId();
            // Stored before SubmitRaw for the same reason as with a command.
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
                    // The answer's bytes go into the kept record only. The event below is built
                    // from the CommandResult, so a stream client that wants them has to fetch the
                    // command by its ID.
                    rec.result["answer"] = QString::fromStdString(cli::HexText(answer));
                    WallEvent e;
                    e.kind = WallEvent::Kind::CommandEnded;
                    e.tag = r.tag;
                    e.result = r;
                    // Sent whether the frame was accepted or not, unlike the commands route, which
                    // sends only refusals itself.
                    OnEvent(wallName, e);
                    Ended(id);
                });
            return Json(QJsonObject{{"id", id}, {"wall", name}}, 202);
        },
        true);
    // A WebSocket request never gets here (the listener hands it over).
    add("GET", {"api", "v1", "events"}, [](const Args&, const HttpRequest&) {
        // Having this route gives a plain GET a 400 that says what is wrong, instead of a 404.
        return Error(400, "the event stream is a WebSocket");
    });
    add("GET", {"api", "v1", "commands", "*"}, [this](const Args& args, const HttpRequest&) {
        const QString& id = args[0];
        const auto it = m_records.find(id);
        // Covers an ID that was never given out as well as one whose result Ended has dropped.
        if (it == m_records.end()) {
            return Error(404, "no command " + id.toStdString());
        }
        QJsonObject o{{"id", id},
                      {"wall", QString::fromStdString(it->second.wall)},
                      {"state", it->second.ended ? "ended" : "running"}};
        if (it->second.ended) {
            o["result"] = it->second.result;
        }
        return Json(o);
    });
    // Stops a command: one still queued never starts, one that runs sends
    // no further frame; its end comes as for any other command.
    add("DELETE", {"api", "v1", "commands", "*"}, [this](const Args& args, const HttpRequest&) {
        const QString& id = args[0];
        const auto it = m_records.find(id);
        if (it == m_records.end()) {
            return Error(404, "no command " + id.toStdString());
        }
        if (it->second.ended) {
            return Error(409, "command " + id.toStdString() + " has ended already");
        }
        // The wall is looked up again by name, since a reload may have removed it after the
        // command was submitted. That case and a Cancel that fails both give 409.
        ServiceWall* wall = m_walls.FindWall(it->second.wall);
        if (wall == nullptr || !wall->Cancel(id.toStdString())) {
            return Error(409, "command " + id.toStdString() + " cannot be stopped");
        }
        // The record is not touched here. It turns to ended when the command's callback runs, so a
        // GET can still say "running" after this answer.
        return Json(QJsonObject{{"id", id}, {"cancelled", true}}, 202);
    });
}

// Takes over a socket whose handshake is done, which is why a refusal is a WebSocket close and not
// an HTTP 401. A client with access is registered and first gets the link state of each wall.
void ApiServer::AcceptStream(std::unique_ptr<QWebSocket> socket) {
    const QNetworkRequest request = socket->request();
    int access = TokenAccess(request.rawHeader("Authorization").toStdString(), m_settings);
    // A browser cannot set Authorization on a WebSocket: the page's stream
    // comes with its cookie, and from its own origin.
    if (access == 0 && m_sessions.ValidCookieField(request.rawHeader("Cookie").toStdString()) &&
        SameOrigin(socket->origin().toStdString(), request.rawHeader("Host").toStdString(),
                   m_settings.sessions.secure)) {
        access = 1;
    }
    // The server made the socket its QObject child. The Stream's unique_ptr is to be the one
    // owner, or the socket could be deleted twice.
    socket->setParent(nullptr);
    if (access == 0) {
        // 4401: the close code WebSocket APIs use for a missing or bad token.
        // A client that ignores the close is not waited for: its socket goes
        // after a moment whatever it does.
        QWebSocket* raw = socket.release();
        // With the unique_ptr released, the server object owns the socket, so it also goes if the
        // server ends before the client disconnects.
        raw->setParent(this);
        raw->close(QWebSocketProtocol::CloseCode(4401), QStringLiteral("unauthorized"));
        connect(raw, &QWebSocket::disconnected, raw, &QObject::deleteLater);
        // The socket is the timer's context: if it has been deleted by then, the call is dropped
        // and raw is never used after its end.
        QTimer::singleShot(StreamCloseGraceMs, raw, [raw] {
            raw->abort();
            raw->deleteLater();
        });
        return;
    }
    QWebSocket* raw = socket.get();
    // Nothing is asked of a client on the stream; what it sends is bounded.
    raw->setMaxAllowedIncomingFrameSize(4096);
    raw->setMaxAllowedIncomingMessageSize(4096);
    Stream stream;
    // Traffic events are sent only to a client that asked with "?traffic=1"; any other value
    // leaves them out.
    stream.traffic = QUrlQuery(request.url()).queryItemValue("traffic") == "1";
    stream.socket = std::move(socket);
    // The raw pointer is the key in m_streams, and it stays valid when the owning pointer moves
    // into the map.
    connect(raw, &QWebSocket::disconnected, this, [this, raw] {
        auto it = m_streams.find(raw);
        if (it != m_streams.end()) {
            // The socket is still emitting this signal, so erasing the entry must not delete it at
            // once: ownership is released first and the deletion left to the event loop.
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
        // Sent to this socket directly; OnEvent would repeat it to every open stream.
        raw->sendTextMessage(QString::fromUtf8(
            QJsonDocument(EventJson(w->Name(), e)).toJson(QJsonDocument::Compact)));
    }
}

// Sends one event to the open streams. It leaves early when there are none, so frequent traffic
// events cost no JSON, and builds the text once for all of them.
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

// Rates an Authorization field: 2 for the admin token, 1 for the operator's, 0 for neither.
// AccessOf and AcceptStream both depend on these numbers.
int TokenAccess(const std::string& authorization, const ApiSettings& settings) {
    // The scheme's name is case-insensitive; the token after it is not.
    constexpr std::string_view Scheme = "bearer ";
    // The length is tested first because std::equal reads seven characters of the field whatever
    // its size; "Bearer" alone has six and is refused. Scheme is in lower case, so only the
    // field's characters are converted.
    if (authorization.size() < Scheme.size() ||
        !std::equal(Scheme.begin(), Scheme.end(), authorization.begin(), [](char a, char b) {
            return a == std::tolower(static_cast<unsigned char>(b));
        })) {
        return 0;
    }
    // Blanks around the token are dropped, so "Bearer   abc " gives "abc"; blanks inside it stay
    // and make the comparison fail.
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
    // When both tokens are the same text, the admin's rights win.
    return admin ? 2 : op ? 1 : 0;
}

} // namespace novu::service
