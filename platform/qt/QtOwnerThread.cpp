/*
 * Queues calls through Qt, even when posted from the owner's thread.
 */
#include "platform/qt/QtOwnerThread.h"

namespace novu {

void QtOwnerThread::Post(std::function<void()> call) {
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

} // namespace novu
