// What the link to the wall is really doing, as the transports learn it, and
// the line the main window shows for it. The protocol's own flags
// (Connected, LanMode, UseReconnectSocket) keep their meaning; this is the
// operator's view beside them.
#pragma once

#include <string>

#include "engine/SessionState.h"

namespace novu {

enum class LinkPhase {
    Down,         // no link open
    Connecting,   // LAN: the connect is under way
    Connected,    // LAN: the peer took the connection
    Reconnecting, // LAN: aborted under us, a replacement is being opened
    Lost,         // LAN: the peer closed or reset it, no replacement follows
    NoPeer,       // LAN: nobody took the connection (refused, no such address)
    SerialOpen,   // serial: the device is open
    SerialFailed, // serial: the device could not be opened
    SerialHungUp, // serial: the device hung up or went away
};

struct LinkStatus {
    LinkPhase phase = LinkPhase::Down;
    std::string peer;   // "127.0.0.1:9761", or the serial device
    std::string reason; // what the socket or the device said, when it matters
    bool operator==(const LinkStatus&) const = default;
};

// How the status line colours a phase.
enum class LinkTone { Idle, Good, Pending, Bad };

std::string LinkStatusText(const LinkStatus& status);
LinkTone LinkToneOf(LinkPhase phase);
Rgb LinkToneColour(LinkTone tone);

// Nothing more can pass until the operator connects again: a running command
// has no one left to answer it.
bool LinkClosedForGood(LinkPhase phase);

// The socket's or device's reason as words; 0 is an orderly close by the peer.
std::string LinkReason(int errorCode);

} // namespace novu
