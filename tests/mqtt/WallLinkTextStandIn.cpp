// The service defines the link words with its walls; a test that links the
// bridge without the service brings its own, in the same words.
#include "service/WallControl.h"

namespace novu::service {

const char* WallLinkText(WallLink link) {
    switch (link) {
    case WallLink::Connected:
        return "connected";
    case WallLink::Lost:
        return "lost";
    case WallLink::NoPeer:
        return "no peer";
    }
    return "no peer";
}

} // namespace novu::service
