#include "ui/lcd/CPropertySheetDlg.h"

#include <QFont>
#include <QTabWidget>

#include "protocol/StatusAnswer.h"
#include "ui/lcd/CPControlPageDlg.h"
#include "ui/lcd/CPStatusPageDlg.h"
#include "ui/main/ToolDialogs.h"
#include "ui_CPropertySheetDlg.h"

namespace novu {

namespace {

constexpr int DigitsDelayMs = 300;

QFont SheetFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(15);
    font.setWeight(QFont::Normal);
    return font;
}

} // namespace

CPropertySheetDlg::CPropertySheetDlg(const ToolContext& context, QWidget* parent)
    : CToolDialog(parent), m_ui(std::make_unique<Ui::CPropertySheetDlg>()), m_s(context.state) {
    m_ui->setupUi(this);
    m_status = new CPStatusPageDlg(context.state, context.engine);
    m_control = new CPControlPageDlg(context.state, context.engine);
    m_status->setObjectName(QStringLiteral("pageStatus"));
    m_control->setObjectName(QStringLiteral("pageControl"));
    m_ui->tabSheet->addTab(m_status, QStringLiteral("Status"));
    m_ui->tabSheet->addTab(m_control, QStringLiteral("Control"));
    m_ui->tabSheet->setCurrentIndex(0);
    const QFont font = SheetFont();
    for (QWidget* child : findChildren<QWidget*>()) {
        child->setFont(font);
    }
    setFixedSize(size());
    connect(m_ui->tabSheet, &QTabWidget::currentChanged, this, &CPropertySheetDlg::OnPageChanged);
    connect(this, &CToolDialog::closed, this, [this] {
        m_status->StopTimers();
        m_control->StopTimers();
    });
    // Opening the sheet fetches the status at once.
    m_status->RequestStatus();
}

CPropertySheetDlg::~CPropertySheetDlg() = default;

QTabWidget* CPropertySheetDlg::Tabs() const {
    return m_ui->tabSheet;
}

bool CPropertySheetDlg::ControlPageActive() const {
    return m_ui->tabSheet->currentWidget() == m_control;
}

void CPropertySheetDlg::Refresh() {
    const bool control = ControlPageActive();
    m_status->RequestStatus();
    if (control) {
        m_control->DisableDigitEdits();
        Timers().SetTimer(DigitsTimer, DigitsDelayMs);
    }
}

void CPropertySheetDlg::ForgetWallValues() {
    Timers().KillTimer(DigitsTimer);
    m_status->ShowNotKnown();
}

void CPropertySheetDlg::Lock(bool disable) {
    if (ControlPageActive()) {
        m_control->EnableCommandControls(!disable);
    }
}

void CPropertySheetDlg::OnPageChanged(int /*index*/) {
    if (ControlPageActive() && m_s.SlideShowRunning == 1) {
        m_control->EnableCommandControls(false);
    }
}

void CPropertySheetDlg::OnTimer(int id) {
    if (id != DigitsTimer) {
        return;
    }
    Timers().KillTimer(DigitsTimer);
    // Whatever the frame buffer holds now: a cleared one gives zeros.
    m_s.IpSerial = StatusSerialDigits(m_s.RxFrame);
    m_s.ElapsedDigits = StatusElapsedDigits(m_s.RxFrame);
    m_control->ShowSerialAndElapsed();
}

} // namespace novu
