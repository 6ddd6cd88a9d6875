/*
 * Turns a link state into a string literal, which callers never free.
 */
#include "wall/WallControl.h"

namespace novu::wall {

const char* WallLinkText(WallLink link) {
    switch (link) {
    case WallLink::Connected:
        return "connected";
    case WallLink::Lost:
        return "lost";
    case WallLink::NoPeer:
        return "no peer";
    }
    // Only a value outside the enumerators gets here; it reads as unopened, never null.
    return "no peer";
}

} // namespace novu::wall
