#include "ui/common/CToolDialog.h"

#include "ui/common/FixedSizeWindow.h"
#include <QCloseEvent>
#include <QLabel>
#include <climits>

#include "core/CommandReport.h"

namespace novu {

CToolDialog::CToolDialog(QWidget* parent) : QDialog(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    // Every tool dialog has its own size (or two fixed layouts).
    OfferOnlyTheSizeItHas(this, MinimizeBox::NotOffered);
    m_timers.SetHandler([this](int id) { OnTimer(id); });
}

CToolDialog::~CToolDialog() {
    m_timers.SetHandler(nullptr);
}

void CToolDialog::closeEvent(QCloseEvent* event) {
    // Not QDialog's: it would reject(), which comes back here through close().
    event->accept();
    if (m_closed) {
        return;
    }
    m_closed = true;
    m_timers.KillRange(INT_MIN, INT_MAX);
    m_timers.SetHandler(nullptr);
    emit closed();
}

void CToolDialog::SetLinked(bool linked) {
    if (linked == m_linked) {
        return;
    }
    m_linked = linked;
    if (!linked) {
        if (m_notLinked == nullptr) {
            m_notLinked = new QLabel(QString::fromLatin1(WallNotConnectedText), this);
            m_notLinked->setObjectName(QStringLiteral("labelNotConnected"));
            m_notLinked->setAlignment(Qt::AlignCenter);
            m_notLinked->setAutoFillBackground(true);
            m_notLinked->setStyleSheet(
                QStringLiteral("background: #ffe08a; color: #5a3c00; font-weight: bold;"));
        }
        // The whole window, whatever its own locks would leave enabled: a
        // click without a link would only do nothing. The window's close box
        // stays.
        m_lockedByLink.clear();
        for (QObject* child : children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            if (widget != nullptr && widget != m_notLinked && !widget->isWindow() &&
                widget->isEnabled()) {
                widget->setEnabled(false);
                m_lockedByLink.emplace_back(widget);
            }
        }
        ForgetWallValues();
        m_title = windowTitle();
        setWindowTitle(m_title + QString::fromLatin1(WallNotConnectedTitle));
        m_notLinked->setGeometry(0, 0, width(), 24);
        m_notLinked->raise();
        m_notLinked->show();
        return;
    }
    for (const QPointer<QWidget>& widget : m_lockedByLink) {
        if (widget) {
            widget->setEnabled(true);
        }
    }
    m_lockedByLink.clear();
    setWindowTitle(m_title);
    if (m_notLinked != nullptr) {
        m_notLinked->hide();
    }
}

void CToolDialog::reject() {
    close();
}

} // namespace novu
