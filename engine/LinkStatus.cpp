/*
 * Turns the state of the link into what the operator sees: a line of text, a tone and the tone's
 * colour. It also tells the engine's side whether a running command can still be answered. The
 * functions keep no state and work only from their arguments.
 */
#include "engine/LinkStatus.h"

#include <cstring>

namespace novu {

namespace {

// An empty reason adds nothing, so the line never ends in empty brackets.
std::string WithReason(const std::string& text, const std::string& reason) {
    return reason.empty() ? text : text + " (" + reason + ")";
}

} // namespace

std::string LinkStatusText(const LinkStatus& status) {
    switch (status.phase) {
    case LinkPhase::Down:
        return "not connected";
    case LinkPhase::Connecting:
        return "connecting to " + status.peer;
    case LinkPhase::Connected:
        return "connected";
    case LinkPhase::Reconnecting:
        return WithReason("lost, reconnecting", status.reason);
    case LinkPhase::Lost:
        return WithReason("lost", status.reason);
    case LinkPhase::NoPeer:
        return "no peer";
    case LinkPhase::SerialOpen:
        return status.peer + " open";
    case LinkPhase::SerialFailed:
        return WithReason(status.peer + " not open", status.reason);
    case LinkPhase::SerialHungUp:
        return status.peer + " hung up";
    }
    // Reached only by a value outside the enumeration. The switch has no default label, so a
    // compiler can warn when a new phase is left out.
    return {};
}

LinkTone LinkToneOf(LinkPhase phase) {
    switch (phase) {
    case LinkPhase::Connected:
    case LinkPhase::SerialOpen:
        return LinkTone::Good;
    case LinkPhase::Connecting:
    case LinkPhase::Reconnecting:
        return LinkTone::Pending;
    case LinkPhase::Lost:
    case LinkPhase::NoPeer:
    case LinkPhase::SerialFailed:
    case LinkPhase::SerialHungUp:
        return LinkTone::Bad;
    case LinkPhase::Down:
        break;
    }
    return LinkTone::Idle;
}

Rgb LinkToneColour(LinkTone tone) {
    switch (tone) {
    case LinkTone::Good:
        return {0, 128, 0};
    case LinkTone::Pending:
        return {170, 100, 0};
    case LinkTone::Bad:
        return {200, 0, 0};
    case LinkTone::Idle:
        break;
    }
    return {90, 90, 90};
}

// Reconnecting is left out because a replacement is on its way. The Bad tone cannot stand in for
// this test: it also covers SerialFailed, which is not counted here.
bool LinkClosedForGood(LinkPhase phase) {
    return phase == LinkPhase::Lost || phase == LinkPhase::NoPeer ||
           phase == LinkPhase::SerialHungUp;
}

std::string LinkReason(int errorCode) {
    if (errorCode == 0) {
        return "closed by the peer";
    }
    // The text is copied into the returned string at once, since a later strerror call may
    // overwrite its buffer.
    return std::strerror(errorCode);
}

} // namespace novu
