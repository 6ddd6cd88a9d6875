#include "platform/qt/QtFdWatcher.h"

namespace novu {

QtFdWatcher::QtFdWatcher(QObject* parent) : QObject(parent) {}

QtFdWatcher::~QtFdWatcher() {
    for (auto& [key, entry] : m_entries) {
        delete entry.notifier.data();
    }
}

void QtFdWatcher::Watch(int fd, FdEvent event, std::function<void()> onEvent) {
    Unwatch(fd, event);
    const auto type = event == FdEvent::Readable ? QSocketNotifier::Read : QSocketNotifier::Write;
    auto* notifier = new QSocketNotifier(fd, type, this);
    const Key key{fd, event};
    m_entries[key] = Entry{notifier, std::move(onEvent)};
    connect(notifier, &QSocketNotifier::activated, this, [this, key, notifier] {
        auto it = m_entries.find(key);
        if (it == m_entries.end() || it->second.notifier != notifier) {
            return;
        }
        // Copy: the callback may unwatch (and so replace) itself while it runs.
        auto callback = it->second.callback;
        if (callback) {
            callback();
        }
    });
}

void QtFdWatcher::Unwatch(int fd, FdEvent event) {
    auto it = m_entries.find({fd, event});
    if (it == m_entries.end()) {
        return;
    }
    if (QSocketNotifier* notifier = it->second.notifier) {
        // The notifier may be the one whose signal is being delivered right now.
        notifier->setEnabled(false);
        notifier->deleteLater();
    }
    m_entries.erase(it);
}

bool QtFdWatcher::IsWatched(int fd, FdEvent event) const {
    return m_entries.count({fd, event}) != 0;
}

} // namespace novu
