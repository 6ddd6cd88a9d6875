// Who is on the other end of a frame-port connection. The frame port has no
// password, so the kernel's word is taken instead: a TCP peer on this
// machine owns its socket, and the socket tables (/proc/net/tcp, tcp6) name
// that owner's user; a Unix socket peer is named by SO_PEERCRED. Only the
// service's own user and the users of a configured group are let in, unless
// the wall file opens the port to every local user.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace novu::service {

struct FrameAccess {
    uid_t serviceUser = 0;
    std::optional<gid_t> group; // the wall file's frame-group
    bool everyone = false;      // frame-users = everyone
};

// Whether user uid is a member of group gid (its primary group or one of its
// others); the system's user and group database unless a test gives one.
using GroupMembership = std::function<bool(uid_t uid, gid_t gid)>;
bool SystemGroupMember(uid_t uid, gid_t gid);

// Whether a peer of that user may drive the wall; an unknown peer may not.
bool PeerAdmitted(std::optional<uid_t> peer, const FrameAccess& access,
                  const GroupMembership& member = SystemGroupMember);

// An IPv4 endpoint in host order.
struct Endpoint {
    uint32_t address = 0;
    uint16_t port = 0;
};

// The owner of the socket whose local end is `peer` and whose remote end is
// `ours`, from the text of /proc/net/tcp (v6 false) or /proc/net/tcp6 (v6
// true: an IPv4 peer shows there mapped, ::ffff:a.b.c.d).
std::optional<uid_t> SocketOwner(std::string_view table, bool v6, Endpoint peer, Endpoint ours);

// The same from the running system's tables.
std::optional<uid_t> TcpPeerUser(Endpoint peer, Endpoint ours);

// The user of a connected Unix socket's peer.
std::optional<uid_t> UnixPeerUser(int fd);

// The group's ID, or nothing when the system has no such group.
std::optional<gid_t> GroupNamed(const std::string& name);

} // namespace novu::service
