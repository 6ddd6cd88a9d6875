// Sign-in for the control page. A browser gives the API token once and gets
// a session cookie for it (HttpOnly, so no script of the page ever holds a
// secret; SameSite=Strict, so another site's page cannot ride on it); from
// then on its requests and its event stream carry the cookie instead of the
// token. A request authenticated by the cookie that changes something must
// also come from the page's own origin.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "service/api/HttpListener.h"

namespace novu::service {

constexpr const char* SessionCookieName = "novu_session";
// Sessions kept at once; a new one beyond this ends the oldest.
constexpr std::size_t WebSessionCap = 256;

struct WebSessionSettings {
    std::chrono::seconds lifetime{12 * 3600};
    // The page is reached through TLS (a proxy in front of novud): the
    // cookie is then never sent in the clear.
    bool secure = false;
};

class WebSessions {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    explicit WebSessions(WebSessionSettings settings, Clock clock = nullptr);

    // A new session: its Set-Cookie value.
    std::string Create();
    // Whether the request's Cookie field names a live session.
    bool Valid(const HttpHead& head);
    bool ValidCookieField(const std::string& cookieField);
    // Ends the request's session; the Set-Cookie value that clears it.
    std::string End(const HttpHead& head);
    // Every browser signed out (the token it stood for was replaced).
    void EndAll() { m_sessions.clear(); }
    std::size_t Count() const { return m_sessions.size(); }

  private:
    std::chrono::steady_clock::time_point Now() const;
    void DropExpired();

    WebSessionSettings m_settings;
    Clock m_clock;
    std::map<std::string, std::chrono::steady_clock::time_point> m_sessions; // id -> expiry
};

// Where the page signs in and out.
constexpr const char* SessionPath = "/api/v1/session";

// Whether a request is the page's own (its files or its sign-in), which
// needs no token: everything outside /api/, and the session.
bool IsPageRequest(const HttpHead& head);

// The value of one cookie in a Cookie field, or nothing.
std::optional<std::string> CookieValue(const std::string& cookieField, const std::string& name);

// Whether the method changes something (anything but GET, HEAD, OPTIONS).
bool StateChanging(const std::string& method);

// Whether the Origin field names the host the request was sent to, as
// "http://" + Host (or https when secure). A missing Origin is not the same.
bool SameOrigin(const std::string& origin, const std::string& host, bool secure);

// The refusal for a request that changes something from another origin, or
// nothing when it may go on. Origin is judged whenever a browser sends one;
// it is required when the request is authenticated by the cookie.
std::optional<HttpResponse> OriginRefusal(const HttpHead& head, bool byCookie, bool secure);

} // namespace novu::service
