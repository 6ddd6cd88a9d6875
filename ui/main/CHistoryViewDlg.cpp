#include "ui/main/CHistoryViewDlg.h"

#include <QCloseEvent>
#include <QFile>

#include "formats/FileRead.h"
#include "ui_CHistoryViewDlg.h"

namespace novu {

namespace {

// The history file is a 1024-byte block; anything far larger is not ours.
constexpr std::size_t MaxHistoryBytes = 64 * 1024;

} // namespace

CHistoryViewDlg::CHistoryViewDlg(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::CHistoryViewDlg>()) {
    m_ui->setupUi(this);
}

CHistoryViewDlg::~CHistoryViewDlg() = default;

bool CHistoryViewDlg::Load(const QString& path) {
    // Read like every file the console loads: a pipe or device in its place
    // is refused, never opened.
    const FileRead read = ReadRegularFile(QFile::encodeName(path).toStdString(), MaxHistoryBytes);
    if (!read.Ok()) {
        return false;
    }
    QByteArray bytes = QByteArray::fromStdString(read.bytes);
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
