/*
 * Feeds ini text to ParseMqttSettings and checks the two halves of its result: the settings it
 * read and the errors it found. The bridge's on or off state comes out of both, since a host turns
 * it on and an error keeps it off. Two of the tests read files under NOVU_SOURCE_DIR, so a change
 * to the guide or to the packaged ini can fail them too. LoadMqttPassword is tested apart from the
 * parser, on a temporary file that one test takes through several contents and modes.
 */
#include "service/mqtt/MqttSettings.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using novu::service::mqtt::LoadMqttPassword;
using novu::service::mqtt::MqttSettings;
using novu::service::mqtt::ParseMqttSettings;

namespace {

// The neighbouring sections reuse the keys host and port, so a reader that ignored section headers
// would see them twice. Port, prefix and discovery differ from their defaults (1884 against 1883,
// for one), so a key that was dropped would show.
TEST(MqttSettings, AWholeSectionAmongOthers) {
    const auto r = ParseMqttSettings("[walls]\nhost=elsewhere\n"
                                     "[mqtt]\n; the site broker\nhost = broker.local\n"
                                     "port=1884\nclient_id=novud-hall\nuser=wall\n"
                                     "password_file=/etc/novu/mqtt-password\nprefix=site/novu\n"
                                     "discovery=yes\n[api]\nport=9\n");
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    ASSERT_TRUE(r.errors.empty()) << r.errors.front();
    const MqttSettings& s = r.settings;
    EXPECT_TRUE(s.enabled);
    EXPECT_EQ(s.host, "broker.local");
    EXPECT_EQ(s.port, 1884);
    EXPECT_EQ(s.clientId, "novud-hall");
    EXPECT_EQ(s.user, "wall");
    EXPECT_EQ(s.passwordFile, "/etc/novu/mqtt-password");
    EXPECT_EQ(s.prefix, "site/novu");
    EXPECT_TRUE(s.discovery);
}

// No enabled key is needed: naming a host turns the bridge on, and enabled=false overrides that.
TEST(MqttSettings, OffUnlessABrokerIsNamed) {
    EXPECT_FALSE(ParseMqttSettings("").settings.enabled);
    EXPECT_FALSE(ParseMqttSettings("[mqtt]\nprefix=x\n").settings.enabled);
    EXPECT_FALSE(ParseMqttSettings("host=127.0.0.1\nenabled=false\n").settings.enabled);
    // The section's body alone, as the service may hand it over.
    const auto r = ParseMqttSettings("host=127.0.0.1\n");
    EXPECT_TRUE(r.settings.enabled);
    EXPECT_EQ(r.settings.prefix, "novu");
    EXPECT_EQ(r.settings.port, 1883);
    EXPECT_FALSE(r.settings.discovery);
}

TEST(MqttSettings, TlsTakesItsOwnPortUnlessOneIsGiven) {
    EXPECT_EQ(ParseMqttSettings("host=h\nca_file=/ca.pem\n").settings.port, 8883);
    // 1883 is also the default without TLS, so the parser has to tell a port that was given from
    // one left at its default.
    EXPECT_EQ(ParseMqttSettings("host=h\nca_file=/ca.pem\nport=1883\n").settings.port, 1883);
    const auto r = ParseMqttSettings("host=h\nca_file=/ca.pem\ncert_file=/c.pem\nkey_file=/k\n");
    EXPECT_TRUE(r.errors.empty());
    EXPECT_TRUE(r.settings.UsesTls());
    EXPECT_EQ(r.settings.keyFile, "/k");
}

TEST(MqttSettings, MistakesAreNamedAndKeepTheBridgeOff) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"host=h\nport=70000\n", "novud.ini:2: port: \"70000\" is not a port (1 to 65535)"},
        {"host=h\nport=18x3\n", "novud.ini:2: port: \"18x3\" is not a port (1 to 65535)"},
        {"host=h\npasword_file=/p\n", "novud.ini:2: unknown key \"pasword_file\""},
        {"host=h\nprefix=novu/#\n", "novud.ini:2: prefix: \"novu/#\" is not a topic prefix"},
        {"host=h\nprefix=/novu\n", "novud.ini:2: prefix: \"/novu\" is not a topic prefix"},
        {"host=h\ndiscovery=maybe\n", "novud.ini:2: discovery: \"maybe\" is not true or false"},
        {"host=h\nhost=g\n", "novud.ini:2: host is given twice"},
        {"host=h\njust words\n", "novud.ini:2: \"just words\" is not key=value"},
        {"host=h\ncert_file=/c\n", "cert_file and key_file go together"},
        {"host=h\nuser=u\npassword=p\npassword_file=/f\n", "give one of them"},
        {"host=h\npassword=p\n", "a password needs a user"},
        {"enabled=true\n", "enabled without a host"},
        {"host=h\nreconnect_min=90\nreconnect_max=30\n", "reconnect_min is above reconnect_max"},
    };
    for (const Case& c : cases) {
        const auto r = ParseMqttSettings(c.text);
        // Stops the test on a wrong count, since errors[0] is read next.
        ASSERT_EQ(r.errors.size(), 1u) << c.text;
        EXPECT_NE(r.errors[0].find(c.error), std::string::npos) << r.errors[0];
        // All cases but enabled=true name a host, which alone would turn the bridge on, so here it
        // is the error that holds it off.
        EXPECT_FALSE(r.settings.enabled) << c.text;
    }
}

// The service guide's example as it stands, comments and all.
const char GuideExample[] = R"([mqtt]
; the broker; the port is 8883 by default when ca_file or ca_path is set
host = 127.0.0.1
port = 1883
; fixed, so that the broker keeps queued commands; default novud-HOSTNAME
client_id = novud-hall
user = wall
; its first line is the password (or password =); keep it mode 0600
password_file = /etc/novu/mqtt-password
; TLS, with cert_file and key_file for a client certificate
;ca_file = /etc/novu/broker-ca.pem
; topics are PREFIX/WALL/...
prefix = novu
; true: home-automation discovery under homeassistant/
discovery = false
;keepalive = 30
;session_expiry = 86400
)";

// The example as the README had it, a comment after each value: the one
// reader takes it as walls.ini always did.
const char InlineExample[] = R"([mqtt]
host=127.0.0.1                   ; the broker
port=1883                        ; 8883 by default when ca_file or ca_path is set
client_id=novud-hall             ; fixed, so the broker keeps queued commands; default novud-HOSTNAME
user=wall
password_file=/etc/novu/mqtt-password   ; first line; keep it mode 0600 (or password=)
;ca_file=/etc/novu/broker-ca.pem  ; TLS; with cert_file= and key_file= for a client certificate
prefix=novu                      ; topics are PREFIX/WALL/...
discovery=false                  ; true: home-automation discovery under homeassistant/
;keepalive=30  session_expiry=86400  reconnect_min=1  reconnect_max=60
)";

// A file that cannot be opened gives an empty string, not a failure; callers have to notice that
// themselves.
std::string FileText(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(MqttSettings, TheDocumentedExamplesReadAsTheySay) {
    for (const char* example : {GuideExample, InlineExample}) {
        const auto r = ParseMqttSettings(example, "novud.ini");
        ASSERT_TRUE(r.errors.empty()) << r.errors.front();
        const MqttSettings& s = r.settings;
        EXPECT_TRUE(s.enabled);
        EXPECT_EQ(s.host, "127.0.0.1");
        EXPECT_EQ(s.port, 1883);
        EXPECT_EQ(s.clientId, "novud-hall");
        EXPECT_EQ(s.user, "wall");
        EXPECT_EQ(s.passwordFile, "/etc/novu/mqtt-password");
        EXPECT_FALSE(s.UsesTls());
        EXPECT_EQ(s.prefix, "novu");
        EXPECT_FALSE(s.discovery);
        // Both examples have keepalive commented out, so this 30 is the default.
        EXPECT_EQ(s.keepaliveSeconds, 30);
    }
    // And the guide's example is still the guide's.
    EXPECT_NE(FileText(NOVU_SOURCE_DIR "/docs/service.md")
                  .find(std::string("```ini\n") + GuideExample + "```"),
              std::string::npos)
        << "the [mqtt] example of docs/service.md changed: paste it here again";
}

TEST(MqttSettings, ThePackagedFileReadsAndJoinsNoBroker) {
    const std::string text = FileText(NOVU_SOURCE_DIR "/packaging/etc/novud.ini");
    // Empty text leaves the bridge off as well, so without this check an unreadable file could
    // pass for a good one.
    ASSERT_FALSE(text.empty());
    const auto r = ParseMqttSettings(text, "novud.ini");
    EXPECT_TRUE(r.errors.empty()) << r.errors.front();
    EXPECT_FALSE(r.settings.enabled);
}

// The second password line provokes the duplicate key error. Other errors quote the offending
// value, as the one for port=70000 does, and this one must not.
TEST(MqttSettings, APasswordNeverReachesAnErrorMessage) {
    const auto r = ParseMqttSettings("host=h\nuser=u\npassword=s3cret\npassword=s3cret\n");
    ASSERT_FALSE(r.errors.empty());
    for (const std::string& e : r.errors)
        EXPECT_EQ(e.find("s3cret"), std::string::npos) << e;
}

TEST(MqttSettings, PasswordFromItsFile) {
    char path[] = "/tmp/novu-mqtt-pw-XXXXXX";
    // mkstemp fills in the X's of path and creates the file with mode 0600, so the empty file
    // below is refused for its content and not for its mode.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    MqttSettings s;
    s.passwordFile = path;
    std::string password, error;

    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is loaded.
    std::ofstream(path) << "";
    EXPECT_FALSE(LoadMqttPassword(s, password, error));
    EXPECT_NE(error.find("is empty"), std::string::npos);

    // Only the first line counts, and its carriage return goes too, while the space inside the
    // password stays.
    std::ofstream(path) << "open sesame\r\nsecond line\n";
    chmod(path, 0600);
    ASSERT_TRUE(LoadMqttPassword(s, password, error)) << error;
    EXPECT_EQ(password, "open sesame");
    // 0640 opens the file to the group alone and 0604 to others alone, so either bit is enough for
    // a refusal. The owner can still read it in each mode.
    for (const mode_t open : {0644, 0640, 0604}) {
        chmod(path, open);
        // Clears what the successful load left, so the check for an empty password shows that the
        // refused call stored nothing.
        password.clear();
        EXPECT_FALSE(LoadMqttPassword(s, password, error)) << std::oct << open;
        EXPECT_NE(error.find("can be read by others"), std::string::npos) << error;
        EXPECT_EQ(error.find("open sesame"), std::string::npos);
        EXPECT_EQ(password, "");
    }

    std::remove(path);
    EXPECT_FALSE(LoadMqttPassword(s, password, error));
    // The error left from the loop has other words, so this text must come from the call on the
    // removed file.
    EXPECT_NE(error.find("cannot read"), std::string::npos);
    EXPECT_EQ(error.find("open sesame"), std::string::npos);
}

} // namespace
