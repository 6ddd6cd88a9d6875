// How the LAN link learns that a socket has something to say. The console's
// event loop implements this (a QSocketNotifier per descriptor and kind); the
// plain PollLoop implements it for the tests and for tools without a UI.
#pragma once

#include <functional>

namespace novu {

enum class FdEvent {
    Readable, // data, end of stream, or an error waiting to be read
    Writable, // room to send; a pending connect has finished (or failed)
};

class IFdWatcher {
  public:
    virtual ~IFdWatcher() = default;
    // Calls onEvent on the loop's thread whenever fd is ready for event, until
    // unwatched. Watching the same fd and event again replaces the callback.
    virtual void Watch(int fd, FdEvent event, std::function<void()> onEvent) = 0;
    // Harmless when fd is not watched for event. Must be called before fd is
    // closed, or a new descriptor with the same number inherits the watch.
    virtual void Unwatch(int fd, FdEvent event) = 0;
};

} // namespace novu
