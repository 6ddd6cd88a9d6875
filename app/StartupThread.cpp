#include "app/StartupThread.h"

#include <QDBusConnection>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>

#include <sched.h>

#include <fontconfig/fontconfig.h>

namespace novu {

StartupThread::StartupThread() {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        return;
    }
    cpu_set_t cpus;
    const int here = sched_getcpu();
    if (here >= 0 && sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_ISSET(here, &cpus) &&
        CPU_COUNT(&cpus) > 1) {
        CPU_CLR(here, &cpus);
        pthread_attr_setaffinity_np(&attr, sizeof cpus, &cpus);
    }
    m_started = pthread_create(&m_thread, &attr, &StartupThread::Main, this) == 0;
    pthread_attr_destroy(&attr);
    // Without the thread, Qt reads the configuration and connects the bus
    // itself when it needs them.
}

StartupThread::~StartupThread() {
    Join();
}

void StartupThread::ApplicationReady() {
    const std::lock_guard lock(m_mutex);
    if (m_next == Next::Wait) {
        m_next = Next::ConnectBus;
    }
    m_changed.notify_one();
}

void StartupThread::Join() {
    {
        const std::lock_guard lock(m_mutex);
        if (m_next == Next::Wait) {
            m_next = Next::Stop;
        }
        m_changed.notify_one();
    }
    if (m_started) {
        pthread_join(m_thread, nullptr);
        m_started = false;
    }
}

void* StartupThread::Main(void* self) {
    static_cast<StartupThread*>(self)->Run();
    return nullptr;
}

void StartupThread::Run() {
    FcInit();
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_next != Next::Wait; });
    if (m_next == Next::ConnectBus) {
        // Join() waits for this before the application object goes.
        lock.unlock();
        // Qt's font database, its fallback families for the application's
        // font and fontconfig's matches for it, which the window's first
        // text would otherwise wait for. The font engine made here stays
        // this thread's; the main thread makes its own, from what is found.
        QFontDatabase::families();
        QFontMetrics(QGuiApplication::font()).horizontalAdvance(QStringLiteral("NOVU 0"));
        QDBusConnection::sessionBus();
        // The image plugins are not loaded here: the pictures of the first
        // paint (the group box frame, the window icon after it) are read as
        // PNG outright (see ConsoleStyle), and loading the plugins beside the
        // main thread only took from it.
    }
}

} // namespace novu
