#include "ui/converter/CDVITrackingPageDlg.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "protocol/ConverterAnswers.h"
#include "ui/common/CaptionPainter.h"
#include "ui_CDVITrackingPageDlg.h"

namespace novu {

CDVITrackingPageDlg::CDVITrackingPageDlg(const ConverterPageContext& context, QWidget* parent)
    : CConverterPage(context, parent), m_ui(std::make_unique<Ui::CDVITrackingPageDlg>()) {
    m_ui->setupUi(this);
    // These arrays and ConverterTrackingRows run in parallel: index 1 is the phase in each array
    // here, so a new row has to go in at the same position in all of them.
    std::array<int32_t*, ConverterTrackingRows.size()> fields{
        &m_s.ConverterTrackFrequency, &m_s.ConverterTrackPhase, &m_s.ConverterTrackLineStart,
        &m_s.ConverterTrackPixelStart};
    const std::array<QPushButton*, ConverterTrackingRows.size()> minus{
        m_ui->btnFrequencyMinus, m_ui->btnPhaseMinus, m_ui->btnLineStartMinus,
        m_ui->btnPixelStartMinus};
    const std::array<QLineEdit*, ConverterTrackingRows.size()> edits{
        m_ui->editFrequency, m_ui->editPhase, m_ui->editLineStart, m_ui->editPixelStart};
    const std::array<QPushButton*, ConverterTrackingRows.size()> plus{
        m_ui->btnFrequencyPlus, m_ui->btnPhasePlus, m_ui->btnLineStartPlus,
        m_ui->btnPixelStartPlus};
    for (std::size_t i = 0; i < ConverterTrackingRows.size(); ++i) {
        // The lambdas outlive the loop and the local array, so they copy the pointer itself. It
        // points into the session, which must outlive the rows.
        int32_t* field = fields[i];
        *field = 0;
        AddRow(
            ConverterTrackingRows[i], minus[i], edits[i], plus[i], [field] { return int(*field); },
            [field](int v) { *field = v; });
    }
    ShowFields();

    connect(m_ui->btnAutoTracking, &QPushButton::clicked, this, [this] {
        if (!Connected()) {
            return;
        }
        // Nothing in this handler enables the controls again; that is left to OnAnswer or
        // OnGiveUp.
        EnableAll(false);
        Send(Dvi::TrackingAuto);
        SettleAfter(ConverterSettleMs);
    });
    connect(m_ui->btnAutoCalibration, &QPushButton::clicked, this, [this] {
        if (Connected()) {
            Send(Dvi::AutoCalibration);
        }
    });
}

CDVITrackingPageDlg::~CDVITrackingPageDlg() = default;

bool CDVITrackingPageDlg::IsOwnAnswer(const uint8_t* rx) const {
    return IsConverterTrackingAnswer(rx);
}

void CDVITrackingPageDlg::ShowFields() {
    for (CValueRow* row : Rows().Rows()) {
        row->ShowCurrent();
    }
}

void CDVITrackingPageDlg::EnableAll(bool enabled) {
    Rows().SetEnabled(enabled);
    SetWidgetsEnabled({m_ui->labelFrequency, m_ui->labelPhase, m_ui->labelLineStart,
                       m_ui->labelPixelStart, m_ui->btnAutoTracking, m_ui->btnAutoCalibration},
                      enabled);
}

void CDVITrackingPageDlg::BeginRead() {
    EnableAll(false);
}

void CDVITrackingPageDlg::OnAnswer(const uint8_t* rx) {
    const TrackingData data = DecodeTrackingData(rx);
    m_s.ConverterTrackFrequency = data.Frequency;
    m_s.ConverterTrackPhase = data.Phase;
    m_s.ConverterTrackLineStart = data.LineStart;
    m_s.ConverterTrackPixelStart = data.PixelStart;
    ShowFields();
    EnableAll(true);
    // Cleared last, once the values are decoded, since rx may point into this buffer.
    m_s.RxFrame.fill(0);
}

// The session fields are left alone, so the rows keep the values from before the read.
void CDVITrackingPageDlg::OnGiveUp() {
    EnableAll(true);
}

void CDVITrackingPageDlg::paintEvent(QPaintEvent* event) {
    CConverterPage::paintEvent(event);
    QPainter painter(this);
    CaptionPainter(painter).Draw(PaintedCaptions());
}

std::vector<PaintedCaption> CDVITrackingPageDlg::PaintedCaptions() const {
    return {{QPoint(38, 20), QStringLiteral("Manual Tracking")}};
}

} // namespace novu
