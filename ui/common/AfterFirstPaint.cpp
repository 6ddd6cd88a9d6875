#include "ui/common/AfterFirstPaint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace novu {

namespace {

class FirstPaintWatch final : public QObject {
  public:
    FirstPaintWatch(QWidget& window, std::function<void()> job)
        : QObject(&window), m_window(window), m_job(std::move(job)) {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_window && event->type() == QEvent::Paint) {
            m_window.removeEventFilter(this);
            // The window's children paint after it and the whole is flushed
            // in the same turn; a timer of 0 fires in the next one.
            QTimer::singleShot(0, &m_window, std::move(m_job));
            deleteLater();
        }
        return false;
    }

  private:
    QWidget& m_window;
    std::function<void()> m_job;
};

} // namespace

void AfterFirstPaint(QWidget& window, std::function<void()> job) {
    new FirstPaintWatch(window, std::move(job));
}

} // namespace novu
