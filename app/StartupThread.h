// Work that the console's start would otherwise wait for, done on a thread
// of its own beside Qt's.
//
// First the font configuration: reading it takes longer than anything else
// before the window can show and needs nothing of Qt, so it runs while Qt
// loads its platform plugin and meets the display, and Qt's font database
// then finds it done (fontconfig takes concurrent first uses). Then, once
// the application object exists, the session bus: the accessibility bridge
// connects to it when the first widget asks whether a screen reader is on,
// and the window's widgets would otherwise wait for that connection. Qt's
// bus manager takes calls from any thread and makes the connection once.
// Before the bus, Qt's font database and the application font's fallback
// families, which the window's first line edit would wait for (Qt's shared
// caches, under its own lock; the font engine made here is this thread's).
//
// The thread starts on any processor but the caller's: started on the same
// one, it takes that processor from the main thread at once, and the two
// then take turns instead of running side by side.
#pragma once

#include <condition_variable>
#include <mutex>
#include <pthread.h>

namespace novu {

class StartupThread {
  public:
    StartupThread();
    ~StartupThread();
    StartupThread(const StartupThread&) = delete;
    StartupThread& operator=(const StartupThread&) = delete;

    // The QApplication exists: the thread may go on to the session bus.
    void ApplicationReady();
    // Waits for the thread to end; before the application object goes.
    void Join();

  private:
    enum class Next { Wait, ConnectBus, Stop };

    static void* Main(void* self);
    void Run();

    pthread_t m_thread{};
    bool m_started = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    Next m_next = Next::Wait;
};

} // namespace novu
