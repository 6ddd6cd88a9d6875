// Descriptor watches on the UI thread's event loop, so that the LAN socket's
// reads, connect completion and close are all handled on the UI thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QSocketNotifier>

#include <functional>
#include <map>
#include <utility>

#include "transport/FdWatcher.h"

namespace novu {

class QtFdWatcher final : public QObject, public IFdWatcher {
    Q_OBJECT
  public:
    explicit QtFdWatcher(QObject* parent = nullptr);
    ~QtFdWatcher() override;

    void Watch(int fd, FdEvent event, std::function<void()> onEvent) override;
    void Unwatch(int fd, FdEvent event) override;
    bool IsWatched(int fd, FdEvent event) const;

  private:
    using Key = std::pair<int, FdEvent>;
    struct Entry {
        QPointer<QSocketNotifier> notifier;
        std::function<void()> callback;
    };
    std::map<Key, Entry> m_entries;
};

} // namespace novu
