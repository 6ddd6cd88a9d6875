/*
 * Fills a small dialog from the build constants and the icon it is given, and accepts when its
 * button is clicked.
 */
#include "ui/main/CAboutDlg.h"

#include "ui_CAboutDlg.h"

#include "NovuBuildInfo.h"

namespace novu {

CAboutDlg::CAboutDlg(const QIcon& icon, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::CAboutDlg>()) {
    m_ui->setupUi(this);
    m_ui->labelIcon->setPixmap(icon.pixmap(32, 32));
    m_ui->labelBuild->setText(QStringLiteral("Version %1, built %2")
                                  .arg(QLatin1String(ProgramVersion), QLatin1String(BuildDate)));
    m_ui->labelLicence->setText(
        QStringLiteral("Licensed under %1").arg(QLatin1String(ProgramLicence)));
    connect(m_ui->btnOk, &QPushButton::clicked, this, &QDialog::accept);
}

// Defined here because unique_ptr needs the complete Ui type to delete it.
CAboutDlg::~CAboutDlg() = default;

} // namespace novu
