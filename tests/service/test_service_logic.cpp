// The service's pieces that need no wall: the API's tokens, how a command
// body is read, and which client an answer belongs to.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocol/FrameCodec.h"
#include "service/ApiServer.h"
#include "service/ApiToken.h"
#include "service/ServiceMain.h"
#include "service/ServiceWall.h"
#include "wall/Frames.h"

using namespace novu::service;

namespace {

struct TokenCase {
    const char* given;
    bool same;
};

TEST(ApiToken, SameOnlyWhenEveryByteAndTheLengthAgree) {
    const std::string expected = "0123456789abcdef0123";
    for (const TokenCase& c : {TokenCase{"0123456789abcdef0123", true},
                               TokenCase{"0123456789abcdef012", false},   // a prefix
                               TokenCase{"0123456789abcdef01234", false}, // one more
                               TokenCase{"1123456789abcdef0123", false},  // first byte
                               TokenCase{"0123456789abcdef0124", false},  // last byte
                               TokenCase{"", false}}) {
        EXPECT_EQ(SameToken(c.given, expected), c.same) << c.given;
    }
}

TEST(ApiToken, MadeOnceWithModeSixHundredAndReadAfterwards) {
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/novu/api.token";
    const TokenFile made = LoadOrCreateToken(path);
    ASSERT_EQ(made.error, "");
    EXPECT_TRUE(made.created);
    EXPECT_EQ(made.token.size(), 64u);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const TokenFile again = LoadOrCreateToken(path);
    EXPECT_FALSE(again.created);
    EXPECT_EQ(again.token, made.token);
    // Another start never makes a second, different token.
    EXPECT_NE(LoadOrCreateToken(dir.path().toStdString() + "/other.token").token, made.token);
}

TEST(ApiToken, AFileOthersMayReadIsRefused) {
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/api.token";
    std::ofstream(path) << "0123456789abcdef0123456789abcdef\n";
    chmod(path.c_str(), 0644);
    const TokenFile t = LoadOrCreateToken(path);
    EXPECT_EQ(t.token, "");
    EXPECT_NE(t.error.find("chmod 600"), std::string::npos) << t.error;
    chmod(path.c_str(), 0600);
    EXPECT_EQ(LoadOrCreateToken(path).token, "0123456789abcdef0123456789abcdef");
}

struct BodyCase {
    const char* name;
    const char* json;
    const char* error; // "" when taken
};

void PrintTo(const BodyCase& c, std::ostream* os) {
    *os << c.name;
}

class CommandBody : public ::testing::TestWithParam<BodyCase> {};

TEST_P(CommandBody, RefusalNamesTheField) {
    const QJsonObject body = QJsonDocument::fromJson(GetParam().json).object();
    const ParsedCommand parsed = ParseCommandBody(body);
    if (std::string(GetParam().error).empty()) {
        EXPECT_EQ(parsed.error, "");
    } else {
        EXPECT_NE(parsed.error.find(GetParam().error), std::string::npos) << parsed.error;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Service, CommandBody,
    ::testing::Values(
        BodyCase{"PowerAll", R"({"command":"power","on":true})", ""},
        BodyCase{"PowerUnits", R"({"command":"power","on":false,"units":[1,3]})", ""},
        BodyCase{"InputBroadcast", R"({"command":"input","input":"pc","units":"broadcast"})", ""},
        BodyCase{"Design",
                 R"({"command":"design","groups":[{"first":1,"last":4,"input":"video"}]})", ""},
        BodyCase{"NoCommand", R"({"on":true})", "command:"},
        BodyCase{"OnNotBool", R"({"command":"power","on":1})", "on:"},
        BodyCase{"BadInput", R"({"command":"input","input":"hdmi"})", "input:"},
        BodyCase{"UnitZero", R"({"command":"status","units":[0]})", "units:"},
        BodyCase{"UnitFraction", R"({"command":"status","units":[1.5]})", "units:"},
        BodyCase{"UnitsEmpty", R"({"command":"status","units":[]})", "units:"},
        BodyCase{"UnitsWord", R"({"command":"status","units":"some"})", "units:"},
        BodyCase{"PictureRead", R"({"command":"picture","units":[1]})", ""},
        BodyCase{"PictureSet", R"({"command":"picture","set":{"name":"gamma","value":2}})", ""},
        BodyCase{"PictureSetNoValue", R"({"command":"picture","set":{"name":"gamma"}})", "set:"},
        BodyCase{"PictureSetFraction",
                 R"({"command":"picture","set":{"name":"gamma","value":2.5}})", "set:"},
        BodyCase{"GroupsMissing", R"({"command":"design"})", "groups:"},
        BodyCase{"GroupWithoutInput", R"({"command":"design","groups":[{"first":1,"last":2}]})",
                 "groups:"}),
    [](const auto& info) { return info.param.name; });

struct MatchCase {
    const char* name;
    std::vector<uint8_t> frame, answer;
    bool matches;
};

TEST(AnswerRouting, ByCommandAndUnit) {
    const std::vector<uint8_t> power3{0x02, 0x40, 0x02, 0x03, 0x01, 0x03};
    const std::vector<uint8_t> status3{0x02, 0x87, 0x02, 0x03, 0x01, 0x03};
    for (const MatchCase& c : {
             MatchCase{"SameCodeSameUnit", power3, {0x02, 0x40, 0x01, 0x03, 0xBB, 0x03}, true},
             MatchCase{"OtherUnit", power3, {0x02, 0x40, 0x01, 0x04, 0xBA, 0x03}, false},
             MatchCase{"OtherCode", power3, {0x02, 0x41, 0x01, 0x03, 0xBA, 0x03}, false},
             MatchCase{"StatusAnsweredBy67", status3, {0x02, 0x67, 0x01, 0x03, 0x00, 0x03}, true},
             MatchCase{"TooShort", power3, {0x02, 0x40, 0x03}, false},
         }) {
        EXPECT_EQ(AnswerMatches(c.frame, c.answer), c.matches) << c.name;
    }
}

} // namespace

namespace {

// The environment of one test, put back as it was afterwards.
class Env {
  public:
    void Set(const char* name, const char* value) {
        if (m_saved.count(name) == 0) {
            const char* old = std::getenv(name);
            m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~Env() {
        for (const auto& [name, value] : m_saved) {
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
        }
    }

  private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

TEST(TokenDir, StateFolderThenConfigHomeThenHome) {
    Env env;
    env.Set("HOME", "/home/op");
    env.Set("STATE_DIRECTORY", "/var/lib/novud:/var/lib/other");
    env.Set("XDG_CONFIG_HOME", "/cfg");
    EXPECT_EQ(DefaultTokenDir(), "/var/lib/novud");
    env.Set("STATE_DIRECTORY", nullptr);
    EXPECT_EQ(DefaultTokenDir(), "/cfg/novu");
    env.Set("XDG_CONFIG_HOME", "");
    EXPECT_EQ(DefaultTokenDir(), "/home/op/.config/novu");
}

} // namespace

namespace {

// One wall of the service (a 1-row wall of columns units) on a loopback port
// this test opened, and the loop that runs it.
struct LoopbackWall {
    explicit LoopbackWall(int columns, std::optional<int> retries = std::nullopt,
                          novu::ILog* log = nullptr) {
        listening = server.listen(QHostAddress::LocalHost, 0);
        entry.name = "lobby";
        entry.host = "127.0.0.1";
        entry.port = server.serverPort();
        entry.columns = columns;
        entry.rows = 1;
        entry.retries = retries;
        wall = std::make_unique<ServiceWall>(
            entry, 0, [](const std::string&) {}, log);
    }

    // Runs the loop until done() holds; bounded only against a fault, each
    // wait ends as soon as its event came. What the wall was sent is kept.
    bool Spin(const std::function<bool()>& done) {
        QDeadlineTimer guard(20000);
        while (!done() && !guard.hasExpired()) {
            app.processEvents(QEventLoop::WaitForMoreEvents, 20);
            if (peer == nullptr && server.hasPendingConnections()) {
                peer = server.nextPendingConnection();
            }
            if (peer != nullptr) {
                heard += peer->readAll();
            }
        }
        return done();
    }

    int argc = 1;
    char name[19] = "novu_service_tests";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    QTcpServer server;
    bool listening = false;
    novu::WallEntry entry;
    std::unique_ptr<ServiceWall> wall;
    QTcpSocket* peer = nullptr; // the wall's side of the link, once it connected
    QByteArray heard;           // what the wall was sent, in order
};

// The event that says the link is up carries the link's own text.
TEST(ServiceWallLink, TheLinkEventCarriesTheLinksText) {
    LoopbackWall w(2);
    ASSERT_TRUE(w.listening);
    std::vector<WallEvent> links;
    w.wall->Subscribe([&](const WallEvent& e) {
        if (e.kind == WallEvent::Kind::Link) {
            links.push_back(e);
        }
    });
    w.wall->Start();
    ASSERT_TRUE(w.Spin([&] { return !links.empty(); }));
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].link, WallLink::Connected);
    EXPECT_EQ(links[0].text, novu::LinkStatusText(w.wall->Status()));
    EXPECT_EQ(links[0].text, "connected");
}

// A frame-port client's frame that nothing answers holds the line for its
// answer window only; then the command queued behind it goes out.
TEST(ServiceWallLine, AnUnansweredClientFrameGivesTheLineBack) {
    LoopbackWall w(1, 1);
    ASSERT_TRUE(w.listening);
    bool up = false;
    w.wall->Subscribe([&](const WallEvent& e) {
        up = up || (e.kind == WallEvent::Kind::Link && e.link == WallLink::Connected);
    });
    w.wall->Start();
    ASSERT_TRUE(w.Spin([&] { return up && w.peer != nullptr; }));
    const std::vector<uint8_t> info{0x02, 0x42, 0x02, 0x01, 0x01, 0x03};
    const int client = w.wall->AddClient([](const uint8_t*, std::size_t) {});
    w.wall->ClientFrame(client, info);
    std::optional<CommandResult> result;
    WallCommand power;
    power.kind = WallCommand::Kind::Power;
    power.on = true;
    w.wall->Submit(power, [&](const CommandResult& r) { result = r; });
    ASSERT_TRUE(w.Spin([&] { return result.has_value(); }));
    EXPECT_TRUE(result->accepted);
    EXPECT_EQ(result->silent, std::vector<int>{1});
    // The client's frame, then the power command's own.
    ASSERT_GE(w.heard.size(), 12);
    EXPECT_EQ(w.heard.left(6), QByteArray(reinterpret_cast<const char*>(info.data()), 6));
    EXPECT_EQ(uint8_t(w.heard[7]), 0x40);
}

// What happened, in the order it happened: the engine's command lines and
// the wall's events side by side.
struct Sequence : novu::ILog {
    bool Enabled(novu::LogTopic topic) const override { return topic == novu::LogTopic::Engine; }
    void Write(novu::LogTopic, const std::string& line) override { lines.push_back(line); }
    std::size_t Find(const std::string& part, std::size_t from = 0) const {
        for (std::size_t i = from; i < lines.size(); ++i) {
            if (lines[i].find(part) != std::string::npos) {
                return i;
            }
        }
        return lines.size();
    }
    std::vector<std::string> lines;
};

// A status ends for its sender with its answer; the engine's closing pause
// comes after that and still holds the line: the client frame queued behind
// the command goes out only once the engine has ended it.
TEST(ServiceWallLine, AReadEndsWithItsAnswerAndTheClosingPauseHoldsTheLine) {
    Sequence seq;
    LoopbackWall w(1, 1, &seq);
    ASSERT_TRUE(w.listening);
    bool up = false;
    w.wall->Subscribe([&](const WallEvent& e) {
        up = up || (e.kind == WallEvent::Kind::Link && e.link == WallLink::Connected);
        if (e.kind == WallEvent::Kind::CommandEnded) {
            seq.lines.push_back("result");
        } else if (e.kind == WallEvent::Kind::Traffic) {
            seq.lines.push_back(e.text);
        }
    });
    w.wall->Start();
    ASSERT_TRUE(w.Spin([&] { return up && w.peer != nullptr; }));
    WallCommand status;
    status.kind = WallCommand::Kind::Status;
    std::optional<CommandResult> result;
    w.wall->Submit(status, [&](const CommandResult& r) { result = r; });
    const std::vector<uint8_t> info{0x02, 0x42, 0x02, 0x01, 0x01, 0x03};
    const int client = w.wall->AddClient([](const uint8_t*, std::size_t) {});
    w.wall->ClientFrame(client, info);
    ASSERT_TRUE(w.Spin([&] { return w.heard.size() >= 6; }));
    uint8_t answer[7];
    const uint8_t data[2] = {0x01, 0x01};
    novu::BuildAnswerFrame(0x87, data, 2, answer);
    w.peer->write(reinterpret_cast<const char*>(answer), sizeof answer);
    ASSERT_TRUE(w.Spin([&] { return result.has_value() && w.heard.size() >= 12; }));
    EXPECT_TRUE(result->accepted);
    EXPECT_TRUE(result->silent.empty());
    const std::size_t resultAt = seq.Find("result");
    const std::size_t endedAt = seq.Find("status request (0x87) ended");
    const std::size_t clientAt = seq.Find("out " + novu::wall::HexText(info));
    ASSERT_LT(clientAt, seq.lines.size());
    EXPECT_LT(resultAt, endedAt);
    EXPECT_LT(endedAt, clientAt);
}

} // namespace
