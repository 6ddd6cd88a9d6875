/*
 * Keeps guarded pointers to parentless ping windows, which delete themselves when closed and so
 * turn their pointers null.
 */
#include "ui/main/PingWindowList.h"

namespace novu {

void PingWindowList::Start(const QString& address, const QIcon& icon) {
    auto* window = new CPingWindow(address);
    window->setObjectName(QStringLiteral("pingWindow"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowIcon(icon);
    // Drops the entries of windows already deleted, so the list does not grow with each ping.
    std::erase_if(m_windows, [](const QPointer<CPingWindow>& w) { return w.isNull(); });
    m_windows.emplace_back(window);
    window->show();
}

std::vector<CPingWindow*> PingWindowList::Open() const {
    std::vector<CPingWindow*> open;
    for (const QPointer<CPingWindow>& window : m_windows) {
        if (window) {
            open.push_back(window.data());
        }
    }
    return open;
}

void PingWindowList::CloseAll() {
    for (const QPointer<CPingWindow>& window : m_windows) {
        // Deleting a null pointer does nothing. A live window stops its ping in its destructor,
        // which can block for up to two seconds.
        delete window.data();
    }
    m_windows.clear();
}

} // namespace novu
