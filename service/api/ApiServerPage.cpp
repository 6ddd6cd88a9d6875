// The API server's part for the control page: its files and its sign-in.
#include <QJsonDocument>
#include <QJsonObject>

#include "service/api/ApiServer.h"

namespace novu::service {

namespace {

HttpResponse SignedIn(bool yes, int status = 200) {
    return HttpResponse{status, yes ? "{\"signedIn\":true}" : "{\"signedIn\":false}", {}};
}

} // namespace

std::optional<HttpResponse> ApiServer::PageHead(const HttpHead& head) const {
    if (!IsPageRequest(head)) {
        return std::nullopt;
    }
    if (head.path == SessionPath) {
        if (head.method == "GET") {
            return std::nullopt;
        }
        if (head.method != "POST" && head.method != "DELETE") {
            HttpResponse r =
                JsonError(405, head.method + " is not taken here; GET, POST, DELETE is");
            r.fields.emplace_back("Allow", "GET, POST, DELETE");
            return r;
        }
        // The token in the body is judged first, then the Origin: as for
        // every other request, who asks comes before where from.
        return std::nullopt;
    }
    if (head.method != "GET") {
        HttpResponse r = JsonError(405, head.method + " is not taken here; GET is");
        r.fields.emplace_back("Allow", "GET");
        return r;
    }
    return std::nullopt;
}

HttpResponse ApiServer::PageRequest(const HttpRequest& request) {
    const HttpHead& head = request.head;
    if (head.path != SessionPath) {
        if (std::optional<HttpResponse> file = m_page.Serve(head.path)) {
            return std::move(*file);
        }
        return JsonError(404, m_page.Folder().empty() ? "novud serves no page (no page folder)"
                                                      : "no such file: " + head.path);
    }
    if (head.method == "GET") {
        return m_sessions.Valid(head) ? SignedIn(true) : JsonError(401, "not signed in");
    }
    // Signing in and out is the page's alone: a page of another site must
    // neither sign a browser in with a token of its choosing nor out.
    const auto foreign = [&] { return OriginRefusal(head, true, m_settings.sessions.secure); };
    if (head.method == "DELETE") {
        if (!m_sessions.Valid(head)) {
            HttpResponse r = JsonError(401, "not signed in");
            r.fields.emplace_back("Set-Cookie", m_sessions.End(head));
            return r;
        }
        if (auto refused = foreign()) {
            return std::move(*refused);
        }
        HttpResponse r = SignedIn(false);
        r.fields.emplace_back("Set-Cookie", m_sessions.End(head));
        return r;
    }
    const QJsonObject body =
        QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
    const std::string token =
        body.value(QStringLiteral("token")).toString().trimmed().toStdString();
    // The operator's token signs in; so does the admin's, with no more than
    // an operator's rights through the page.
    if (token.empty() || TokenAccess("Bearer " + token, m_settings) == 0) {
        return JsonError(401, "that is not the service's API token");
    }
    if (auto refused = foreign()) {
        return std::move(*refused);
    }
    HttpResponse r = SignedIn(true);
    r.fields.emplace_back("Set-Cookie", m_sessions.Create());
    return r;
}

} // namespace novu::service
