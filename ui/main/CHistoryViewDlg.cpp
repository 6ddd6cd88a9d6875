#include "ui/main/CHistoryViewDlg.h"

#include <QCloseEvent>
#include <QFile>

#include "ui_CHistoryViewDlg.h"

namespace novu {

CHistoryViewDlg::CHistoryViewDlg(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::CHistoryViewDlg>()) {
    m_ui->setupUi(this);
}

CHistoryViewDlg::~CHistoryViewDlg() = default;

bool CHistoryViewDlg::Load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    QByteArray bytes = file.read(64 * 1024);
    const qsizetype end = bytes.indexOf('\0');
    if (end >= 0) {
        bytes.truncate(end);
    }
    m_ui->editHistory->setPlainText(QString::fromUtf8(bytes));
    return true;
}

QString CHistoryViewDlg::Text() const {
    return m_ui->editHistory->toPlainText();
}

void CHistoryViewDlg::reject() {
    close();
}

void CHistoryViewDlg::closeEvent(QCloseEvent* event) {
    event->accept();
}

} // namespace novu
