/*
 * Finds the user behind a connection and decides whether that user is let in. For TCP both
 * endpoints are turned into the text the kernel's tables use and compared as strings; for a Unix
 * socket the kernel is asked directly. A lookup that finds nobody gives an empty optional, and
 * PeerAdmitted refuses that before it looks at anything else, so an unknown peer stays out even
 * where everyone is admitted.
 */
#include "service/line/FramePeer.h"

#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace novu::service {

namespace {

// The table's hex of an address as the kernel prints it: the 32-bit words
// of the address in the machine's order.
std::string HexWord(uint32_t word) {
    char text[9];
    // The zeros in front matter, since the result is compared as text.
    std::snprintf(text, sizeof text, "%08X", word);
    return text;
}

std::string HexPort(uint16_t port) {
    char text[5];
    // The table prints ports in host order, unlike addresses: 9780 is "2634".
    std::snprintf(text, sizeof text, "%04X", port);
    return text;
}

uint32_t NetworkOrder(uint32_t hostOrder) {
    const uint8_t bytes[4] = {uint8_t(hostOrder >> 24), uint8_t(hostOrder >> 16),
                              uint8_t(hostOrder >> 8), uint8_t(hostOrder)};
    uint32_t word = 0;
    std::memcpy(&word, bytes, 4);
    return word;
}

std::string TableAddress(Endpoint e, bool v6) {
    const std::string v4 = HexWord(NetworkOrder(e.address));
    if (!v6) {
        return v4 + ":" + HexPort(e.port);
    }
    // ::ffff:a.b.c.d, as four words: 0, 0, 0000ffff (in network order), the v4.
    return HexWord(0) + HexWord(0) + HexWord(NetworkOrder(0x0000ffffu)) + v4 + ":" +
           HexPort(e.port);
}

std::string ReadAll(const char* path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

bool SystemGroupMember(uid_t uid, gid_t gid) {
    std::vector<char> buffer(16384);
    passwd pw{};
    passwd* found = nullptr;
    // An unknown user is no error to getpwuid_r: it returns 0 and leaves found null.
    if (getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        return false;
    }
    if (pw.pw_gid == gid) {
        return true;
    }
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    // When 64 places are too few, the call fails and sets count to the number needed, which the
    // second try uses.
    if (getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &count) < 0) {
        groups.resize(std::size_t(count));
        if (getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &count) < 0) {
            return false;
        }
    }
    // Cuts the places that were not filled. They hold 0 and would otherwise pass for membership of
    // group 0.
    groups.resize(std::size_t(count));
    for (const gid_t g : groups) {
        if (g == gid) {
            return true;
        }
    }
    return false;
}

bool PeerAdmitted(std::optional<uid_t> peer, const FrameAccess& access,
                  const GroupMembership& member) {
    if (!peer) {
        return false;
    }
    if (access.everyone || *peer == access.serviceUser) {
        return true;
    }
    return access.group && member(*peer, *access.group);
}

std::optional<uid_t> SocketOwner(std::string_view table, bool v6, Endpoint peer, Endpoint ours) {
    // The row wanted is the peer's own socket, whose local end is the peer. Matched the other way
    // round, it would be the service's socket, and each local peer would pass as the service's
    // user.
    const std::string local = TableAddress(peer, v6);
    const std::string remote = TableAddress(ours, v6);
    std::istringstream lines{std::string(table)};
    std::string line;
    std::getline(lines, line); // the heading
    while (std::getline(lines, line)) {
        // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid ...
        std::istringstream fields(line);
        std::string slot, localField, remoteField, state, queues, timer, retransmits, uid;
        fields >> slot >> localField >> remoteField >> state >> queues >> timer >> retransmits >>
            uid;
        if (localField == local && remoteField == remote && !uid.empty()) {
            return uid_t(std::stoul(uid));
        }
    }
    return std::nullopt;
}

std::optional<uid_t> TcpPeerUser(Endpoint peer, Endpoint ours) {
    if (auto owner = SocketOwner(ReadAll("/proc/net/tcp"), false, peer, ours)) {
        return owner;
    }
    // An IPv4 connection made through an IPv6 socket is listed only here. A peer on another
    // machine is in neither table and stays unknown.
    return SocketOwner(ReadAll("/proc/net/tcp6"), true, peer, ours);
}

std::optional<uid_t> UnixPeerUser(int fd) {
    ucred cred{};
    socklen_t length = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) {
        return std::nullopt;
    }
    return cred.uid;
}

std::optional<gid_t> GroupNamed(const std::string& name) {
    std::vector<char> buffer(16384);
    group gr{};
    group* found = nullptr;
    // As with users, an unknown name returns 0 with found null.
    if (getgrnam_r(name.c_str(), &gr, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        return std::nullopt;
    }
    return gr.gr_gid;
}

} // namespace novu::service
