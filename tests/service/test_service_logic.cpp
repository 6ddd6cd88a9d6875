// The service's pieces that need no wall: the API's tokens, how a command
// body is read, and which client an answer belongs to.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "service/api/ApiServer.h"
#include "service/api/ApiToken.h"
#include "service/daemon/ServiceLimits.h"
#include "service/daemon/ServiceMain.h"
#include "service/line/FramePeer.h"
#include "service/line/ServiceWall.h"

using namespace novu::service;

namespace {

// Runs the service's helpers against fixed inputs and checks what comes back: token files, socket
// tables, command-line options, JSON command bodies, answer frames, environment variables and
// limit texts. Most tests walk a table of small case structs whose name or input is streamed into
// the failure message, so a failing row can be told from its neighbours. In many of these tables
// an empty expected text means the input is accepted, and otherwise the text is what the error has
// to contain. Command bodies pass two stages, first parsing and then a check against the size of
// the wall. The token, kernel and environment tests touch real state, namely temporary folders,
// loopback sockets and process variables.
struct TokenCase {
    const char* given;
    bool same;
};

TEST(ApiToken, SameOnlyWhenEveryByteAndTheLengthAgree) {
    // Twenty characters. The wrong tokens below have 19, 21 or no characters, or differ in a
    // single byte at one end, so a comparison that stopped at the shorter length or left out an
    // end byte would fail a row.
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
    // The novu folder does not exist yet, since QTemporaryDir makes only its own folder.
    // LoadOrCreateToken therefore has to create the parent as well as the file.
    const std::string path = dir.path().toStdString() + "/novu/api.token";
    const TokenFile made = LoadOrCreateToken(path);
    ASSERT_EQ(made.error, "");
    EXPECT_TRUE(made.created);
    EXPECT_EQ(made.token.size(), 64u);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries and leaves the nine permission
    // bits for the comparison.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A second call on the same path stands for a restart: it has to return the stored token and
    // report created as false, or clients holding the first token would be locked out.
    const TokenFile again = LoadOrCreateToken(path);
    EXPECT_FALSE(again.created);
    EXPECT_EQ(again.token, made.token);
    // Another start never makes a second, different token.
    EXPECT_NE(LoadOrCreateToken(dir.path().toStdString() + "/other.token").token, made.token);
}

// A token folder and file as a case sets them up; the folder is 0700 and
// the file 0600 with a good token unless the case changes them.
struct RefusedTokenCase {
    const char* name;
    // Changes one thing in a setup that was accepted a moment before. An ASSERT inside such a
    // lambda leaves only the lambda, so the loop still goes on to its own checks for that case.
    std::function<void(const std::string& folder, const std::string& file)> spoil;
    const char* says;       // part of the refusal
    bool needsRoot = false; // to give a file to another user
};

// 32 characters, inside the 16 to 256 that the cases here mark as the accepted length, and without
// a line end so that callers can add the one they want to test.
const char GoodToken[] = "0123456789abcdef0123456789abcdef";

// The temporary stream is destroyed at the end of the statement, so the text is flushed and the
// file closed before the caller goes on. Rewriting an existing file keeps its mode: a case that
// only spoils the content still has 0600 and is refused for the content alone. A new file gets its
// mode from the umask, which is why callers run chmod afterwards.
void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

TEST(ApiToken, WhatOthersCouldKnowOrReplaceAndWhatIsNoTokenIsRefused) {
    // The expected messages spell this number out as "belongs to user 65534", so they have to
    // change along with it. The lambdas capture it by reference, which holds because the case list
    // lives no longer than this function.
    const uid_t other = 65534; // nobody
    // Each row pairs one spoiling step with a piece of the message it must cause. The pieces
    // differ by cause, so a file refused for the wrong reason fails too. The row of 257 bytes is
    // one beyond the longest token and has no line end that could account for the extra byte.
    const std::vector<RefusedTokenCase> cases{
        {"FolderWritableByAll", [](auto& d, auto&) { chmod(d.c_str(), 0777); }, "chmod 700"},
        {"FolderSticky1777", [](auto& d, auto&) { chmod(d.c_str(), 01777); }, "mode 1777"},
        {"FolderWritableByGroup", [](auto& d, auto&) { chmod(d.c_str(), 0770); },
         "written by others"},
        {"FileReadableByAll", [](auto&, auto& f) { chmod(f.c_str(), 0644); }, "chmod 600"},
        {"FileWritableByGroup", [](auto&, auto& f) { chmod(f.c_str(), 0620); }, "mode 0620"},
        {"FileOfAnotherUser", [&](auto&, auto& f) { ASSERT_EQ(chown(f.c_str(), other, -1), 0); },
         "belongs to user 65534", true},
        {"FolderOfAnotherUser", [&](auto& d, auto&) { ASSERT_EQ(chown(d.c_str(), other, -1), 0); },
         "belongs to user 65534", true},
        {"TokenOf300Bytes", [](auto&, auto& f) { Write(f, std::string(300, 'a') + "\n"); },
         "more than a token"},
        {"TokenOf257Bytes", [](auto&, auto& f) { Write(f, std::string(257, 'a')); },
         "more than a token"},
        {"TokenTooShort", [](auto&, auto& f) { Write(f, "0123456789\n"); }, "at least 16"},
        {"Empty", [](auto&, auto& f) { Write(f, ""); }, "at least 16"},
        {"BlankInside", [](auto&, auto& f) { Write(f, "01234567 89abcdef0123\n"); },
         "visible ASCII"},
        {"ControlCharacter", [](auto&, auto& f) { Write(f, "0123456789abcdef\x01\n"); },
         "visible ASCII"},
        {"SymbolicLink",
         [](auto& d, auto& f) {
             // The link's target holds a good token with mode 0600, so nothing but the link itself
             // can be the reason for the refusal.
             Write(d + "/elsewhere", GoodToken);
             chmod((d + "/elsewhere").c_str(), 0600);
             // The name has to be free first, because symlink fails when the path already exists.
             unlink(f.c_str());
             ASSERT_EQ(symlink((d + "/elsewhere").c_str(), f.c_str()), 0);
         },
         "cannot open"},
        {"NoRegularFile",
         [](auto&, auto& f) {
             // The file must go before a folder can take its name. The folder's mode 0700 gives
             // nothing to group or others, so the refusal has to come from the file type.
             unlink(f.c_str());
             mkdir(f.c_str(), 0700);
         },
         "no regular file"},
    };
    for (const RefusedTokenCase& c : cases) {
        // Only root may give a file to another user. Without this skip the chown would fail for a
        // normal user and the case would report an error that says nothing about tokens.
        if (c.needsRoot && geteuid() != 0) {
            std::cout << c.name << ": skipped (giving a file away needs root)\n";
            continue;
        }
        // Each case gets a folder of its own, removed at the end of the iteration, so a changed
        // mode, owner or link cannot leak into the next case.
        QTemporaryDir base;
        // A subfolder is used so that the cases can change the mode and owner of the token's
        // folder and leave the temporary folder above it alone.
        const std::string folder = base.path().toStdString() + "/tokens";
        const std::string file = folder + "/api.token";
        mkdir(folder.c_str(), 0700);
        Write(file, std::string(GoodToken) + "\n");
        chmod(file.c_str(), 0600);
        // The untouched case is taken: it is the spoiling that is refused.
        ASSERT_EQ(LoadOrCreateToken(file).token, GoodToken) << c.name;
        c.spoil(folder, file);
        const TokenFile t = LoadOrCreateToken(file);
        // A refusal must not hand out a token along with the error, or a caller that looked only
        // at the token would go on with a file that was refused.
        EXPECT_EQ(t.token, "") << c.name;
        EXPECT_NE(t.error.find(c.says), std::string::npos) << c.name << ": " << t.error;
        // The message has to say where the trouble is. The file's path begins with the folder's,
        // so naming either one satisfies this.
        EXPECT_NE(t.error.find(folder), std::string::npos) << c.name << ": " << t.error;
        chmod(folder.c_str(), 0700); // so that QTemporaryDir may remove it
    }
}

TEST(ApiToken, ALineEndAndTheLongestTokenAreTaken) {
    // The second text is 257 bytes on disk but a token of 256, so the length limit applies after
    // the line end is taken off. Compare the refused 257 bytes without a line end above.
    for (const std::string& text :
         {std::string(GoodToken) + "\r\n", std::string(256, 'z') + "\n", std::string(GoodToken)}) {
        QTemporaryDir base;
        const std::string file = base.path().toStdString() + "/api.token";
        Write(file, text);
        chmod(file.c_str(), 0600);
        const TokenFile t = LoadOrCreateToken(file);
        EXPECT_EQ(t.error, "");
        // Cuts at the first line end character, so "\r\n" goes as a whole. The third text has
        // none: find_first_of then gives npos and substr returns the full text.
        EXPECT_EQ(t.token, text.substr(0, text.find_first_of("\r\n")));
    }
}

// The kernel's socket table as /proc/net/tcp prints it: the service
// listening on 127.0.0.5:9761 (2621), a client 127.0.0.1:40000 (9C40) of
// user 1000 connected to it, and the service's own end of that connection
// (user 110), which must never be taken for the client's.
const char Tcp4Table[] =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
    "timeout inode\n"
    "   0: 0500007F:2621 00000000:0000 0A 00000000:00000000 00:00000000 00000000   110        "
    "0 100 1 0000000000000000 100 0 0 10 0\n"
    "   1: 0500007F:2621 0100007F:9C40 01 00000000:00000000 00:00000000 00000000   110        "
    "0 101 1 0000000000000000 20 4 30 10 -1\n"
    "   2: 0100007F:9C40 0500007F:2621 01 00000000:00000000 00:00000000 00000000  1000        "
    "0 102 1 0000000000000000 20 4 30 10 -1\n";
// A client of user 1001 on an IPv6 socket, reaching the same port mapped.
const char Tcp6Table[] =
    "  sl  local_address                         remote_address                        st "
    "tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 0000000000000000FFFF00000100007F:9C41 0000000000000000FFFF00000500007F:2621 01 "
    "00000000:00000000 00:00000000 00000000  1001        0 103 1 0000000000000000 20 4 0 10 "
    "-1\n";

struct OwnerCase {
    const char* name;
    const char* table;
    // True when the table has the tcp6 layout, where an address is 32 hex digits and an IPv4
    // client appears in its mapped form.
    bool v6;
    uint16_t peerPort;
    // No value when no line matches both ends of the connection.
    std::optional<uid_t> owner;
};

TEST(FramePeer, TheOwnerOfThePeersEndOfTheConnection) {
    // Addresses are given as host-order numbers, while the tables show the bytes as a
    // little-endian kernel prints them: 0x7F000001 appears as 0100007F. Ports are plain hex, so
    // 40000 is 9C40 and 9761 is 2621.
    const uint32_t client = 0x7F000001, service = 0x7F000005;
    for (const OwnerCase& c : {
             OwnerCase{"ClientOfUser1000", Tcp4Table, false, 40000, 1000},
             OwnerCase{"MappedOnTcp6", Tcp6Table, true, 40001, 1001},
             OwnerCase{"NoSuchConnection", Tcp4Table, false, 40002, std::nullopt},
             OwnerCase{"V4PeerNotInTcp6AsV4", Tcp6Table, true, 40000, std::nullopt},
             OwnerCase{"EmptyTable", "", false, 40000, std::nullopt},
         }) {
        EXPECT_EQ(SocketOwner(c.table, c.v6, {client, c.peerPort}, {service, 9761}), c.owner)
            << c.name;
    }
    // Asked the other way round (the service's end as the peer), the
    // service's own line is the answer: which end is asked for matters.
    EXPECT_EQ(SocketOwner(Tcp4Table, false, {service, 9761}, {client, 40000}), uid_t(110));
}

struct AdmitCase {
    const char* name;
    // No value stands for a peer whose user could not be found out.
    std::optional<uid_t> peer;
    FrameAccess access;
    bool admitted;
};

// Being root gives no entry by itself: user 0 is refused like any other user who is not the
// service's. An unknown peer is refused under all three settings, even the one open to everyone.
TEST(FramePeer, OnlyTheServicesUserAndItsGroupUnlessOpenToEveryone) {
    // User 1000 is in group 500, user 1001 is not.
    const GroupMembership member = [](uid_t uid, gid_t gid) { return uid == 1000 && gid == 500; };
    // The values are the service's own user, the optional group that is let in, and whether
    // everyone is.
    const FrameAccess alone{110, std::nullopt, false};
    const FrameAccess withGroup{110, gid_t(500), false};
    const FrameAccess everyone{110, std::nullopt, true};
    for (const AdmitCase& c : {
             AdmitCase{"TheServicesUser", uid_t(110), alone, true},
             AdmitCase{"AnotherUser", uid_t(1000), alone, false},
             AdmitCase{"Root", uid_t(0), alone, false},
             AdmitCase{"UnknownPeer", std::nullopt, alone, false},
             AdmitCase{"GroupMember", uid_t(1000), withGroup, true},
             AdmitCase{"NotInTheGroup", uid_t(1001), withGroup, false},
             AdmitCase{"UnknownPeerWithGroup", std::nullopt, withGroup, false},
             AdmitCase{"EveryoneLetsAnyoneIn", uid_t(1001), everyone, true},
             AdmitCase{"EveryoneStillNotUnknown", std::nullopt, everyone, false},
         }) {
        EXPECT_EQ(PeerAdmitted(c.peer, c.access, member), c.admitted) << c.name;
    }
}

// Uses a real connection and the kernel's live table instead of a fixed text, with both ends held
// by this process.
TEST(FramePeer, TheKernelNamesThisProcesssUserForItsOwnConnection) {
    const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still zero here, so the kernel picks a free one and the test cannot collide with
    // a service already running.
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(listen(server, 1), 0);
    socklen_t length = sizeof at;
    // Reads back the port the kernel chose. The connect below and the lookup both need it.
    getsockname(server, reinterpret_cast<sockaddr*>(&at), &length);
    const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Completes without an accept, because the kernel finishes the handshake for a listening
    // socket by itself. That is why one thread is enough for both ends.
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    sockaddr_in mine{};
    // getsockname writes the length back, so it is set afresh before the next call.
    length = sizeof mine;
    getsockname(client, reinterpret_cast<sockaddr*>(&mine), &length);
    // Converted to host order, as in the table test above, with the client's end first as the
    // peer.
    EXPECT_EQ(TcpPeerUser({ntohl(mine.sin_addr.s_addr), ntohs(mine.sin_port)},
                          {ntohl(at.sin_addr.s_addr), ntohs(at.sin_port)}),
              geteuid());
    close(client);
    close(server);
}

struct ApiOptionCase {
    std::vector<std::string> args;
    const char* address; // "" when refused
    // Compared only for accepted addresses. Zero is itself an accepted port.
    uint16_t port;
};

// Brackets are required for IPv6 because the colons are otherwise ambiguous: "::1:9780" is a valid
// IPv6 address as it stands, so the port could not be told from it. They are refused around an
// IPv4 address, and a host name is refused as well.
TEST(ServiceOptions, ApiAddressesWithIPv6InBrackets) {
    for (const ApiOptionCase& c : {
             ApiOptionCase{{"--api", "127.0.0.1:9780"}, "127.0.0.1", 9780},
             ApiOptionCase{{"--api", "[::1]:0"}, "::1", 0},
             ApiOptionCase{{"--api-beyond-loopback", "--api", "[::]:9780"}, "::", 9780},
             ApiOptionCase{{"--api", "[::]:9780"}, "", 0}, // not loopback
             ApiOptionCase{{"--api", ":::9780"}, "", 0},
             ApiOptionCase{{"--api", "::1:9780"}, "", 0},
             ApiOptionCase{{"--api", "[::1]"}, "", 0},
             ApiOptionCase{{"--api", "[::1]9780"}, "", 0},
             ApiOptionCase{{"--api", "[127.0.0.1]:9780"}, "", 0},
             ApiOptionCase{{"--api", "127.0.0.1"}, "", 0},
             ApiOptionCase{{"--api", "127.0.0.1:70000"}, "", 0},
             ApiOptionCase{{"--api", "localhost:9780"}, "", 0},
         }) {
        const Options o = ParseOptions(c.args);
        // The address is the last argument in each row, also in the one that puts
        // --api-beyond-loopback first, so it serves as the label.
        const std::string shown = c.args.back();
        if (std::string(c.address).empty()) {
            // Any error text will do here; the wording is not checked.
            EXPECT_NE(o.error, "") << shown;
            continue;
        }
        EXPECT_EQ(o.error, "") << shown;
        EXPECT_EQ(o.apiAddress, c.address) << shown;
        EXPECT_EQ(o.apiPort, c.port) << shown;
    }
}

struct DoorCase {
    const char* name;
    const char* json;
    const char* error; // "" when taken
};

// On a wall of two by two the units are 1 to 4, so unit 5 is refused. Read row by row, a group
// from 2 to 4 is the right column, while 2 to 3 would run back from right to left and 3 to 6 ends
// beyond the wall. The picture rows take both spellings of a name, wbGainR and wb-gain-r.
TEST(CommandBody, WhatAWallOfTwoByTwoRefusesAtTheDoor) {
    for (const DoorCase& c : {
             DoorCase{"UnitsOnIt", R"({"command":"power","on":true,"units":[1,4]})", ""},
             DoorCase{"UnitOffIt", R"({"command":"power","on":true,"units":[5]})", "unit 5"},
             DoorCase{"StatusAll", R"({"command":"status"})", ""},
             DoorCase{"StatusBroadcast", R"({"command":"status","units":"broadcast"})",
                      "nothing answers a broadcast"},
             DoorCase{"PowerBroadcast", R"({"command":"power","on":true,"units":"broadcast"})", ""},
             DoorCase{
                 "PictureSetBroadcast",
                 R"({"command":"picture","set":{"name":"gamma","value":2},"units":"broadcast"})",
                 ""},
             DoorCase{"PictureJsonName",
                      R"({"command":"picture","set":{"name":"wbGainR","value":1}})", ""},
             DoorCase{"PictureCliName",
                      R"({"command":"picture","set":{"name":"wb-gain-r","value":1}})", ""},
             DoorCase{"PictureUnknown", R"({"command":"picture","set":{"name":"hue","value":1}})",
                      "no picture value is named 'hue'"},
             DoorCase{"PictureBelow",
                      R"({"command":"picture","set":{"name":"brightness","value":-1}})",
                      "brightness takes 0.."},
             DoorCase{"DesignWhole",
                      R"({"command":"design","groups":[{"first":1,"last":4,"input":"pc"}]})", ""},
             DoorCase{"DesignColumn",
                      R"({"command":"design","groups":[{"first":2,"last":4,"input":"pc"}]})", ""},
             DoorCase{"DesignBackwards",
                      R"({"command":"design","groups":[{"first":2,"last":3,"input":"pc"}]})",
                      "groups: 2..3"},
             DoorCase{"DesignOffWall",
                      R"({"command":"design","groups":[{"first":3,"last":6,"input":"pc"}]})",
                      "groups: 3..6"},
         }) {
        const ParsedCommand parsed = ParseCommandBody(QJsonDocument::fromJson(c.json).object());
        // The bodies must parse, including the ones refused later: unit 5 or a brightness of -1 is
        // well formed, and only the second stage turns it down.
        ASSERT_EQ(parsed.error, "") << c.name;
        const std::string refusal = DoorRefusal(parsed.command, 2, 2);
        // Accepted rows need a branch of their own, because searching for an empty text succeeds
        // in any string and would let a refusal pass unnoticed.
        if (std::string(c.error).empty()) {
            EXPECT_EQ(refusal, "") << c.name;
        } else {
            EXPECT_NE(refusal.find(c.error), std::string::npos) << c.name << ": " << refusal;
        }
    }
}

struct BodyCase {
    const char* name;
    const char* json;
    const char* error; // "" when taken
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the same namespace
// as BodyCase. Without it the parameter would be printed as raw bytes.
void PrintTo(const BodyCase& c, std::ostream* os) {
    *os << c.name;
}

// The instantiation below prefixes the suite, giving Service/CommandBody, so it stays apart from
// the plain CommandBody suite of the wall test above.
class CommandBody : public ::testing::TestWithParam<BodyCase> {};

TEST_P(CommandBody, RefusalNamesTheField) {
    // Text that is not valid JSON gives an empty object here, so a typing error in a row looks
    // like a body without any field.
    const QJsonObject body = QJsonDocument::fromJson(GetParam().json).object();
    const ParsedCommand parsed = ParseCommandBody(body);
    if (std::string(GetParam().error).empty()) {
        EXPECT_EQ(parsed.error, "");
    } else {
        // Looks for the field name with its colon, such as "units:", and leaves the rest of the
        // wording free.
        EXPECT_NE(parsed.error.find(GetParam().error), std::string::npos) << parsed.error;
    }
}

// Values of the wrong kind are refused and not converted: 1 is no boolean for on, and 1.5 is no
// unit. An empty units list is an error, while leaving units out is accepted. The last argument
// names each test after its case, so case names must be unique and consist of letters, digits or
// underscores.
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

// The second byte is compared as the code and the fourth as the unit, while the third may differ:
// 0x40 for unit 3 is matched by 0x40 for unit 3, but not by unit 4 or by 0x41. Status is the
// exception, where a frame with 0x87 is answered by 0x67. An answer of three bytes ends before the
// unit and must be turned down.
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
    // A null value removes the variable, which is different from setting it to an empty text.
    void Set(const char* name, const char* value) {
        // Only the first call for a name saves the old value. STATE_DIRECTORY is set twice in the
        // test below, and saving again would restore the test's own path instead of the original.
        if (m_saved.count(name) == 0) {
            // The text is copied into a string, because the pointer from getenv may no longer hold
            // once the variable is changed.
            const char* old = std::getenv(name);
            m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    // Runs also when a failed ASSERT leaves the test early, so later tests in the same process see
    // the old environment.
    ~Env() {
        for (const auto& [name, value] : m_saved) {
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
        }
    }

  private:
    // An entry without a value records that the variable was not set before, so restoring means
    // removing it.
    std::map<std::string, std::optional<std::string>> m_saved;
};

// The three variables are set together at first and then taken away from the strongest down, so
// each step shows which one takes over.
TEST(TokenDir, StateFolderThenConfigHomeThenHome) {
    Env env;
    env.Set("HOME", "/home/op");
    // A list separated by colons, of which the first entry is used. It is taken as it stands,
    // while the other two sources have a novu folder added.
    env.Set("STATE_DIRECTORY", "/var/lib/novud:/var/lib/other");
    env.Set("XDG_CONFIG_HOME", "/cfg");
    EXPECT_EQ(DefaultTokenDir(), "/var/lib/novud");
    env.Set("STATE_DIRECTORY", nullptr);
    EXPECT_EQ(DefaultTokenDir(), "/cfg/novu");
    // Set but empty counts as not set; otherwise the result would be "/novu" at the root of the
    // file system.
    env.Set("XDG_CONFIG_HOME", "");
    EXPECT_EQ(DefaultTokenDir(), "/home/op/.config/novu");
}

} // namespace

// The defaults are the documented ones: a file without [limits] changes
// nothing the man page promises.
TEST(ServiceLimits, DefaultsAreTheDocumentedOnes) {
    // A section other than [limits] is passed over without an error, so one file can hold settings
    // for several parts.
    const ServiceLimitsResult r = ParseServiceLimits("[mqtt]\nhost = broker\n");
    ASSERT_TRUE(r.errors.empty());
    const ServiceLimits& l = r.limits;
    EXPECT_EQ(l.http.headerBytes, 16384u);
    EXPECT_EQ(l.http.bodyBytes, 16384u);
    EXPECT_EQ(l.http.requestTimeout, std::chrono::milliseconds(10000));
    EXPECT_EQ(l.http.idleTimeout, std::chrono::milliseconds(60000));
    EXPECT_EQ(l.http.maxConnections, 512u);
    EXPECT_EQ(l.streams.budgetBytes, 1048576);
    EXPECT_EQ(l.streams.behindMs, 10000);
    EXPECT_EQ(l.streams.most, 64u);
    EXPECT_EQ(l.walls.clientFrames, 8u);
    EXPECT_EQ(l.walls.queue, 256u);
}

// Each key gets a value unlike its default, so a key that was read but not stored would show up.
// Section and key names are matched without regard to case, as [Limits] and WALL_QUEUE show.
TEST(ServiceLimits, EveryKeyReachesItsLimit) {
    const ServiceLimitsResult r = ParseServiceLimits("[Limits]\n"
                                                     "header_bytes = 2048\n"
                                                     "body_bytes = 1024\n"
                                                     "request_timeout_ms = 300\n"
                                                     "idle_timeout_ms = 400\n"
                                                     "connections = 20\n"
                                                     "stream_budget_bytes = 8192\n"
                                                     "stream_behind_ms = 500\n"
                                                     "streams = 3\n"
                                                     "frame_client_frames = 2\n"
                                                     "WALL_QUEUE = 5\n"
                                                     "[mqtt]\nwall_queue = 9\n");
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    ASSERT_TRUE(r.errors.empty()) << r.errors.front();
    const ServiceLimits& l = r.limits;
    EXPECT_EQ(l.http.headerBytes, 2048u);
    EXPECT_EQ(l.http.bodyBytes, 1024u);
    EXPECT_EQ(l.http.requestTimeout, std::chrono::milliseconds(300));
    EXPECT_EQ(l.http.idleTimeout, std::chrono::milliseconds(400));
    EXPECT_EQ(l.http.maxConnections, 20u);
    EXPECT_EQ(l.streams.budgetBytes, 8192);
    EXPECT_EQ(l.streams.behindMs, 500);
    EXPECT_EQ(l.streams.most, 3u);
    EXPECT_EQ(l.walls.clientFrames, 2u);
    // Still 5: the wall_queue of 9 that follows stands under [mqtt] and must not reach this limit.
    EXPECT_EQ(l.walls.queue, 5u);
}

TEST(ServiceLimits, RefusalsNameTheFileTheLineAndTheKey) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"[limits]\nwall_queue = 0\n",
         "s.ini:2: wall_queue: \"0\" is not a number of commands (1 to 65536)"},
        {"[limits]\nstreams = 4097\n",
         "s.ini:2: streams: \"4097\" is not a number of streams (1 to 4096)"},
        {"[limits]\nstream_behind_ms = 2s\n",
         "s.ini:2: stream_behind_ms: \"2s\" is not a time in ms (100 to 3600000)"},
        // The body limit only goes down: no command needs more.
        {"[limits]\nbody_bytes = 16385\n",
         "s.ini:2: body_bytes: \"16385\" is not a size in bytes (256 to 16384)"},
        {"[limits]\n\nqueue = 4\n", "s.ini:3: unknown key \"queue\" in [limits]"},
        {"[limits]\nstreams = 2\nstreams = 3\n", "s.ini:3: streams is given twice"},
        {"[limits]\nstreams\n", "s.ini:2: \"streams\" is not key=value or [section]"},
    };
    for (const auto& c : cases) {
        // The second argument is only the name shown in messages; the text to parse is passed
        // directly.
        const ServiceLimitsResult r = ParseServiceLimits(c.text, "s.ini");
        // Exactly one error, so a fault does not cause follow-up messages. Stopping here also
        // keeps front() off an empty list.
        ASSERT_EQ(r.errors.size(), 1u) << c.text;
        EXPECT_EQ(r.errors.front(), c.error);
    }
}
