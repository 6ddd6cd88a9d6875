// Calls handed to the thread this object lives on, through its event loop:
// what the serial watch thread learns reaches the console's UI thread as a
// queued call. Calls still queued when the object goes are dropped.
#pragma once

#include <QObject>

#include <functional>

#include "transport/OwnerThread.h"

namespace novu {

class QtOwnerThread final : public QObject, public IOwnerThread {
    Q_OBJECT
  public:
    explicit QtOwnerThread(QObject* parent = nullptr) : QObject(parent) {}
    void Post(std::function<void()> call) override;
};

} // namespace novu
