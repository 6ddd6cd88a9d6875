#include "ui/common/CToolDialog.h"

#include "ui/common/FixedSizeWindow.h"
#include <QCloseEvent>
#include <climits>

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

void CToolDialog::reject() {
    close();
}

} // namespace novu
