#include "ui/common/CToolDialog.h"

#include <algorithm>

#include "ui/common/FixedSizeWindow.h"
#include <QCloseEvent>
#include <QLabel>
#include <climits>

#include "engine/CommandReport.h"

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
            const bool kept = std::find(m_keptWithoutLink.begin(), m_keptWithoutLink.end(),
                                        widget) != m_keptWithoutLink.end();
            if (widget != nullptr && widget != m_notLinked && !widget->isWindow() &&
                widget->isEnabled() && !kept) {
                widget->setEnabled(false);
                m_lockedByLink.emplace_back(widget);
            }
        }
        ForgetWallValues();
        m_title = windowTitle();
        setWindowTitle(m_title + QString::fromLatin1(WallNotConnectedTitle));
        MakeRoomForNote();
        m_notLinked->raise();
        m_notLinked->show();
        return;
    }
    GiveBackNoteStrip();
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

void CToolDialog::MakeRoomForNote() {
    // One line in every window: a second would run into captions that the
    // window paints itself and that do not move with its controls. A narrow
    // window (picture control) gets the note in a lighter, smaller face.
    if (m_notLinked->sizeHint().width() + 4 > width()) {
        m_notLinked->setStyleSheet(QStringLiteral(
            "background: #ffe08a; color: #5a3c00; font-weight: normal; font-size: 11px;"));
    }
    const int strip = m_notLinked->sizeHint().height() + 6;
    if (m_noteStrip == 0) {
        m_movedForNote.clear();
        for (QObject* child : children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            if (widget != nullptr && widget != m_notLinked && !widget->isWindow()) {
                widget->move(widget->pos() + QPoint(0, strip));
                m_movedForNote.emplace_back(widget);
            }
        }
        m_noteStrip = strip;
        setFixedSize(width(), height() + strip);
    }
    m_notLinked->setGeometry(0, 0, width(), m_noteStrip);
}

void CToolDialog::GiveBackNoteStrip() {
    if (m_noteStrip == 0) {
        return;
    }
    for (const QPointer<QWidget>& widget : m_movedForNote) {
        if (widget) {
            widget->move(widget->pos() - QPoint(0, m_noteStrip));
        }
    }
    m_movedForNote.clear();
    setFixedSize(width(), height() - m_noteStrip);
    m_noteStrip = 0;
}

void CToolDialog::reject() {
    close();
}

} // namespace novu
