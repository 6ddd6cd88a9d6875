// How a link hands what it learnt on another thread (the serial watch
// thread) to the thread that owns the session, the engine and the views.
// The console queues the call on its event loop; a program without a UI
// posts it to its poll loop.
#pragma once

#include <functional>

namespace novu {

class IOwnerThread {
  public:
    virtual ~IOwnerThread() = default;
    // Thread-safe: call runs later on the owner's thread, never inside Post.
    virtual void Post(std::function<void()> call) = 0;
};

} // namespace novu
