/*
 * Keeps browser sessions in memory and judges the cookies and origins of requests that rely on
 * them. Create issues a random id and the cookie that carries it, ValidCookieField checks that
 * cookie later, and End forgets the id. m_sessions maps an id to its expiry time, and expired
 * entries are removed when a session is created or checked, not by a timer. The free functions
 * take cookie fields apart and refuse changes that come from a foreign origin.
 */
#include "service/api/WebSession.h"

#include <sys/random.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <stdexcept>

#include "service/api/ApiToken.h"

namespace novu::service {

namespace {

std::string RandomId() {
    // 32 bytes from the kernel: as hard to guess as the token it stands for.
    uint8_t bytes[32];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        // getrandom may return fewer bytes than asked for, so the loop goes on until all 32 are
        // filled; a failure throws instead of yielding a weaker id. In hex they make 64
        // characters.
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            throw std::runtime_error("getrandom failed");
        }
        got += std::size_t(n);
    }
    static const char Hex[] = "0123456789abcdef";
    std::string id;
    for (const uint8_t b : bytes) {
        id += Hex[b >> 4];
        id += Hex[b & 0x0F];
    }
    return id;
}

std::string Trimmed(const std::string& s) {
    std::size_t a = 0;
    std::size_t b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) {
        ++a;
    }
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) {
        --b;
    }
    return s.substr(a, b - a);
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

} // namespace

WebSessions::WebSessions(WebSessionSettings settings, Clock clock)
    : m_settings(settings), m_clock(std::move(clock)) {}

std::chrono::steady_clock::time_point WebSessions::Now() const {
    return m_clock ? m_clock() : std::chrono::steady_clock::now();
}

void WebSessions::DropExpired() {
    const auto now = Now();
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        it = it->second <= now ? m_sessions.erase(it) : std::next(it);
    }
}

std::string WebSessions::Create() {
    DropExpired();
    // Runs after the expired ones are gone, so a live session is pushed out only when live ones
    // fill the cap. Lifetimes are equal, so the earliest expiry is the oldest session.
    while (m_sessions.size() >= WebSessionCap) {
        const auto oldest =
            std::min_element(m_sessions.begin(), m_sessions.end(),
                             [](const auto& a, const auto& b) { return a.second < b.second; });
        m_sessions.erase(oldest);
    }
    const std::string id = RandomId();
    m_sessions[id] = Now() + m_settings.lifetime;
    return std::string(SessionCookieName) + "=" + id +
           "; Path=/; HttpOnly; SameSite=Strict; Max-Age=" +
           std::to_string(m_settings.lifetime.count()) + (m_settings.secure ? "; Secure" : "");
}

bool WebSessions::ValidCookieField(const std::string& cookieField) {
    const std::optional<std::string> id = CookieValue(cookieField, SessionCookieName);
    if (!id || id->empty()) {
        return false;
    }
    // Looked up by a comparison that takes the same time for every id of
    // the right length, so that the time of a refusal tells nothing.
    const auto now = Now();
    bool found = false;
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        if (it->second <= now) {
            it = m_sessions.erase(it);
            continue;
        }
        // SameToken stands first because || would skip it once found is true, and the time taken
        // would then depend on where the match lies.
        found = SameToken(*id, it->first) || found;
        ++it;
    }
    return found;
}

bool WebSessions::Valid(const HttpHead& head) {
    return ValidCookieField(head.Field("Cookie"));
}

std::string WebSessions::End(const HttpHead& head) {
    if (const auto id = CookieValue(head.Field("Cookie"), SessionCookieName)) {
        m_sessions.erase(*id);
    }
    // Max-Age=0 makes the browser delete the cookie; name and Path must equal those in Create for
    // it to hit the same one.
    return std::string(SessionCookieName) + "=; Path=/; HttpOnly; SameSite=Strict; Max-Age=0" +
           (m_settings.secure ? "; Secure" : "");
}

std::optional<std::string> CookieValue(const std::string& cookieField, const std::string& name) {
    std::size_t at = 0;
    while (at <= cookieField.size()) {
        const std::size_t semi = cookieField.find(';', at);
        const std::string pair =
            cookieField.substr(at, semi == std::string::npos ? std::string::npos : semi - at);
        // Cut at the first '=', so a value may contain more: in "a=1; id=x=y" the name id gives
        // x=y.
        const std::size_t eq = pair.find('=');
        if (eq != std::string::npos && Trimmed(pair.substr(0, eq)) == name) {
            return Trimmed(pair.substr(eq + 1));
        }
        if (semi == std::string::npos) {
            break;
        }
        at = semi + 1;
    }
    return std::nullopt;
}

bool IsPageRequest(const HttpHead& head) {
    // /api without the final slash counts as a page request, and SessionPath does so whatever its
    // prefix.
    return head.path == SessionPath || head.path.rfind("/api/", 0) != 0;
}

bool StateChanging(const std::string& method) {
    // Methods are compared exactly, and unknown ones count as changing.
    return method != "GET" && method != "HEAD" && method != "OPTIONS";
}

bool SameOrigin(const std::string& origin, const std::string& host, bool secure) {
    if (origin.empty() || host.empty()) {
        return false;
    }
    // Host names are case-insensitive; the scheme is the one we serve.
    return Lower(origin) == std::string(secure ? "https://" : "http://") + Lower(host);
}

std::optional<HttpResponse> OriginRefusal(const HttpHead& head, bool byCookie, bool secure) {
    if (!StateChanging(head.method)) {
        return std::nullopt;
    }
    const std::string origin = head.Field("Origin");
    // A browser attaches the cookie on its own, so a change made by cookie must name its Origin.
    // An Origin that is sent gets checked even when no cookie is used.
    if (origin.empty() && !byCookie) {
        return std::nullopt; // a script with the token, not a browser
    }
    if (SameOrigin(origin, head.Field("Host"), secure)) {
        return std::nullopt;
    }
    return JsonError(403, origin.empty()
                              ? "a change from the page needs its Origin"
                              : "changes are taken from this page's origin only, not " + origin);
}

} // namespace novu::service
