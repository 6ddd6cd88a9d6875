// The control page's sign-in and file serving, without a network: the
// cookie a session is known by, the Origin rule, the session's life, and
// the paths that must never reach a file outside the page's folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "service/api/StaticFiles.h"
#include "service/api/WebSession.h"

namespace novu::service {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;
using std::chrono::steady_clock;

// Only the method and the fields differ between the tests; the path is fixed, so no result here
// may depend on it.
HttpHead Head(std::string method, std::vector<std::pair<std::string, std::string>> fields) {
    HttpHead h;
    h.method = std::move(method);
    h.path = "/api/v1/walls/lobby/commands";
    h.fields = std::move(fields);
    return h;
}

TEST(WebSession, CookieValueFindsTheNamedCookieOnly) {
    struct Case {
        const char* field;
        std::optional<std::string> value;
    };
    // The name must match as a whole, and nullopt (no such cookie) is kept apart from an empty
    // value (cookie sent with nothing in it). Blanks around name and value are dropped:
    // "novu_session = abc " gives "abc".
    const Case cases[] = {
        {"novu_session=abc", "abc"},
        {"a=1; novu_session=abc; b=2", "abc"},
        {"a=1;novu_session = abc ", "abc"},
        {"xnovu_session=abc", std::nullopt},
        {"novu_sessionx=abc", std::nullopt},
        {"a=novu_session=abc", std::nullopt},
        {"", std::nullopt},
        {"novu_session=", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CookieValue(c.field, SessionCookieName), c.value) << c.field;
    }
}

TEST(WebSession, OriginIsRequiredForChangesByCookieAndJudgedWheneverSent) {
    struct Case {
        const char* method;
        const char* origin; // nullptr: no Origin field
        bool byCookie;
        bool refused;
    };
    const Case cases[] = {
        {"POST", "http://127.0.0.1:9780", true, false},
        {"POST", "http://127.0.0.1:9780", false, false},
        {"POST", "http://evil.example", true, true},
        {"POST", "http://evil.example", false, true},
        {"POST", nullptr, true, true},   // a cookie alone does not prove the page sent it
        {"POST", nullptr, false, false}, // a script with the token
        {"DELETE", "http://localhost:9780", true, true},
        {"POST", "http://127.0.0.1:9781", true, true},
        {"POST", "https://127.0.0.1:9780", true, true},
        {"POST", "null", true, true},
        {"GET", "http://evil.example", true, false}, // reads change nothing
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, std::string>> fields{{"Host", "127.0.0.1:9780"}};
        if (c.origin != nullptr) {
            fields.emplace_back("Origin", c.origin);
        }
        // A value returned is a refusal, and nullopt lets the request pass. The last argument says
        // the connection is not TLS, which is why the https Origin above is refused.
        EXPECT_EQ(OriginRefusal(Head(c.method, fields), c.byCookie, false).has_value(), c.refused)
            << c.method << " " << (c.origin ? c.origin : "(none)") << " cookie " << c.byCookie;
    }
    // Host names compare without regard to case, while the scheme must fit the TLS flag.
    EXPECT_TRUE(SameOrigin("https://Wall.Example", "wall.example", true));
    EXPECT_FALSE(SameOrigin("http://wall.example", "wall.example", true));
}

TEST(WebSession, ASessionLastsItsLifetimeAndEndsWhenSignedOut) {
    steady_clock::time_point now{};
    // The clock is a lambda that reads the local variable by reference, so adding to it ages the
    // sessions without any sleeping. The variable must outlive the sessions object.
    WebSessions sessions({seconds(60), false}, [&] { return now; });
    const std::string set = sessions.Create();
    EXPECT_NE(set.find("HttpOnly"), std::string::npos);
    EXPECT_NE(set.find("SameSite=Strict"), std::string::npos);
    EXPECT_EQ(set.find("Secure"), std::string::npos);
    // The text up to the first semicolon is the name=value pair, which is what a browser sends
    // back; the attributes after it never return.
    const std::string cookie = set.substr(0, set.find(';'));
    EXPECT_TRUE(sessions.ValidCookieField(cookie));
    EXPECT_FALSE(sessions.ValidCookieField(cookie + "0"));
    EXPECT_FALSE(sessions.ValidCookieField(std::string(SessionCookieName) + "="));
    // The lifetime's end is exclusive: valid at 59 s, gone at 60 s. The successful check at 59 s
    // also shows that use does not renew a session, or it would still hold a second later.
    now += seconds(59);
    EXPECT_TRUE(sessions.ValidCookieField(cookie));
    now += seconds(1);
    EXPECT_FALSE(sessions.ValidCookieField(cookie));
    EXPECT_EQ(sessions.Count(), 0u);

    const std::string again = sessions.Create();
    const std::string second = again.substr(0, again.find(';'));
    HttpHead h = Head("DELETE", {{"Cookie", second}});
    // Signing out has two halves: Max-Age=0 makes the browser drop its cookie, and the server
    // forgets the session, so a kept copy of the cookie fails too.
    const std::string cleared = sessions.End(h);
    EXPECT_NE(cleared.find("Max-Age=0"), std::string::npos);
    EXPECT_FALSE(sessions.ValidCookieField(second));
}

TEST(WebSession, ManySignInsPushOutTheOldestAndTlsMarksTheCookieSecure) {
    steady_clock::time_point now{};
    WebSessions sessions({seconds(600), true}, [&] { return now; });
    const std::string first = sessions.Create();
    EXPECT_NE(first.find("; Secure"), std::string::npos);
    // With the first one this makes WebSessionCap + 1 sign-ins, a second apart so that the oldest
    // is clear. The cap must stay below the 600 s lifetime, or the first session would have run
    // out by age instead of being pushed out.
    for (std::size_t i = 0; i < WebSessionCap; ++i) {
        now += seconds(1);
        sessions.Create();
    }
    EXPECT_EQ(sessions.Count(), WebSessionCap);
    EXPECT_FALSE(sessions.ValidCookieField(first.substr(0, first.find(';'))));
}

TEST(StaticFiles, OnlyPlainPathsOfKnownKindsInsideTheFolderAreServed) {
    // The process id keeps parallel runs apart. Clearing the folder first matters because a failed
    // ASSERT returns before the cleanup at the end.
    const fs::path root = fs::temp_directory_path() / ("novu-page-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "page" / "sub");
    std::ofstream(root / "page" / "index.html") << "<!doctype html>";
    std::ofstream(root / "page" / "app.js") << "export {};";
    std::ofstream(root / "page" / "sub" / "a.css") << "p{}";
    // This file and the two after it really exist, so their refusals below come from the path
    // rules and not from a missing file.
    std::ofstream(root / "page" / "notes.txt") << "private";
    std::ofstream(root / "page" / ".hidden.js") << "x";
    std::ofstream(root / "secret.js") << "secret";
    fs::create_symlink(root / "secret.js", root / "page" / "out.js");

    const StaticFiles files((root / "page").string());
    struct Case {
        const char* path;
        const char* type; // nullptr: not found
    };
    // "/sub/../app.js" would end at a served file inside the folder, yet it is refused for its
    // dot-dot step alone.
    const Case cases[] = {
        {"/", "text/html; charset=utf-8"},
        {"/index.html", "text/html; charset=utf-8"},
        {"/app.js", "text/javascript; charset=utf-8"},
        {"/sub/a.css", "text/css; charset=utf-8"},
        {"/notes.txt", nullptr},
        {"/.hidden.js", nullptr},
        {"/../secret.js", nullptr},
        {"/sub/../app.js", nullptr},
        {"/out.js", nullptr}, // a link that leads out of the folder
        {"//app.js", nullptr},
        {"/sub/", nullptr},
        {"/app.js\\..", nullptr},
        {"/missing.js", nullptr},
    };
    for (const Case& c : cases) {
        const auto r = files.Serve(c.path);
        // This must be an ASSERT: going on with a served file where the type is nullptr would
        // build a std::string from a null pointer.
        ASSERT_EQ(r.has_value(), c.type != nullptr) << c.path;
        if (r) {
            EXPECT_EQ(r->fields.front(),
                      (std::pair<std::string, std::string>{"Content-Type", c.type}))
                << c.path;
        }
    }
    EXPECT_EQ(files.Serve("/app.js")->body, "export {};");
    EXPECT_FALSE(StaticFiles("").Serve("/").has_value());

    // The folder given wins; without one, the installed one beside the
    // program; else the source tree's.
    fs::create_directories(root / "prefix" / "bin");
    fs::create_directories(root / "prefix" / "share" / "novu" / "web");
    std::ofstream(root / "prefix" / "share" / "novu" / "web" / "index.html") << "x";
    const std::string bin = (root / "prefix" / "bin").string();
    const std::string src = (root / "page").string();
    EXPECT_EQ(FindPageFolder(src, bin, ""), src);
    // The expected path is made canonical because the temporary folder may itself lie behind a
    // link.
    EXPECT_EQ(FindPageFolder("", bin, src),
              fs::canonical(root / "prefix" / "share" / "novu" / "web").string());
    EXPECT_EQ(FindPageFolder("", (root / "nowhere").string(), src), src);
    // The prefix folder exists but has no index.html directly in it. A folder given explicitly is
    // not replaced by a fallback, so the answer is empty although both other places hold a page.
    EXPECT_EQ(FindPageFolder((root / "prefix").string(), bin, src), "");
    fs::remove_all(root);
}

} // namespace
} // namespace novu::service
