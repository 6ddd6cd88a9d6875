/*
 * Lets the user step or type five picture values and restore the firmware defaults. The rows read
 * and write fields of the shared session state through small getters and setters; OnAnswer fills
 * the same fields from the converter's answer and redraws the rows. Controls are disabled during a
 * read and after the default command, and ApplyEnablingRule brings them back according to the
 * input held in the session state.
 */
#include "ui/converter/CDVIPictureControlPageDlg.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "protocol/ConverterAnswers.h"
#include "ui/common/CaptionPainter.h"
#include "ui_CDVIPictureControlPageDlg.h"

namespace novu {

CDVIPictureControlPageDlg::CDVIPictureControlPageDlg(const ConverterPageContext& context,
                                                     QWidget* parent)
    : CConverterPage(context, parent), m_ui(std::make_unique<Ui::CDVIPictureControlPageDlg>()) {
    m_ui->setupUi(this);
    // These arrays run parallel to ConverterPictureRows: position i must mean the same picture
    // value in fields, minus, edits, plus and m_labels, and again in the two arrays of OnAnswer.
    std::array<uint16_t*, ConverterPictureRows.size()> fields{
        &m_s.ConverterBrightness, &m_s.ConverterContrast, &m_s.ConverterSharpness,
        &m_s.ConverterColor, &m_s.ConverterTint};
    const std::array<QPushButton*, ConverterPictureRows.size()> minus{
        m_ui->btnBrightnessMinus, m_ui->btnContrastMinus, m_ui->btnSharpnessMinus,
        m_ui->btnColorMinus, m_ui->btnTintMinus};
    const std::array<QLineEdit*, ConverterPictureRows.size()> edits{
        m_ui->editBrightness, m_ui->editContrast, m_ui->editSharpness, m_ui->editColor,
        m_ui->editTint};
    const std::array<QPushButton*, ConverterPictureRows.size()> plus{
        m_ui->btnBrightnessPlus, m_ui->btnContrastPlus, m_ui->btnSharpnessPlus, m_ui->btnColorPlus,
        m_ui->btnTintPlus};
    m_labels = {m_ui->labelBrightness, m_ui->labelContrast, m_ui->labelSharpness, m_ui->labelColor,
                m_ui->labelTint};
    for (std::size_t i = 0; i < ConverterPictureRows.size(); ++i) {
        // The lambdas copy this pointer, not the local array, so they stay valid after the
        // constructor returns. They point into the session state, which must therefore outlive the
        // page.
        uint16_t* field = fields[i];
        *field = 0;
        AddRow(
            ConverterPictureRows[i], minus[i], edits[i], plus[i], [field] { return int(*field); },
            [field](int v) { *field = uint16_t(v); });
        Rows().Rows()[i]->ShowCurrent();
    }

    connect(m_ui->btnFirmwareDefault, &QPushButton::clicked, this, [this] {
        if (!Connected()) {
            return;
        }
        Send(Dvi::FirmwareDefault);
        // The rows are locked while the converter settles; InputChanged checks Settling() so that
        // an input change does not unlock them early.
        EnableAll(false);
        SettleAfter(ConverterSettleMs);
    });
    ApplyEnablingRule();
}

CDVIPictureControlPageDlg::~CDVIPictureControlPageDlg() = default;

bool CDVIPictureControlPageDlg::IsOwnAnswer(const uint8_t* rx) const {
    return IsTotalPictureAnswer(rx);
}

// The label is not part of the row object, so it is switched here to keep both in the same state.
void CDVIPictureControlPageDlg::EnableRow(std::size_t row, bool enabled) {
    Rows().Rows()[row]->SetEnabled(enabled);
    m_labels[row]->setEnabled(enabled);
}

void CDVIPictureControlPageDlg::EnableAll(bool enabled) {
    for (std::size_t i = 0; i < ConverterPictureRows.size(); ++i) {
        EnableRow(i, enabled);
    }
    m_ui->btnFirmwareDefault->setEnabled(enabled);
}

void CDVIPictureControlPageDlg::ApplyEnablingRule() {
    // Everything is enabled first and the two input-dependent rows are then set from the input.
    // The reverse order would leave Color and Tint enabled for every input.
    EnableAll(true);
    const bool video = ColorTintEnabled(m_s.ConverterInput);
    EnableRow(ConverterColorRow, video);
    EnableRow(ConverterTintRow, video);
}

void CDVIPictureControlPageDlg::InputChanged() {
    // Enabling the controls in the middle of a read or settling time would undo the lock set by
    // BeginRead or the default button.
    if (!Waiting() && !Settling()) {
        ApplyEnablingRule();
    }
}

void CDVIPictureControlPageDlg::BeginRead() {
    EnableAll(false);
}

void CDVIPictureControlPageDlg::OnAnswer(const uint8_t* rx) {
    const TotalPictureData data = DecodeTotalPictureData(rx);
    const std::array<std::optional<uint8_t>, ConverterPictureRows.size()> values{
        data.Brightness, data.Contrast, data.Sharpness, data.Color, data.Tint};
    const std::array<uint16_t*, ConverterPictureRows.size()> fields{
        &m_s.ConverterBrightness, &m_s.ConverterContrast, &m_s.ConverterSharpness,
        &m_s.ConverterColor, &m_s.ConverterTint};
    for (std::size_t i = 0; i < values.size(); ++i) {
        // A value the answer does not carry keeps its field and its row as they were. If only
        // Brightness is present, the other four rows are not touched.
        if (values[i]) {
            *fields[i] = *values[i];
            Rows().Rows()[i]->ShowCurrent();
        }
    }
    ApplyEnablingRule();
    // The frame is cleared last, after the values have been decoded from rx, so the same answer
    // cannot be recognised a second time.
    m_s.RxFrame.fill(0);
}

void CDVIPictureControlPageDlg::OnGiveUp() {
    ApplyEnablingRule();
}

void CDVIPictureControlPageDlg::paintEvent(QPaintEvent* event) {
    // The base class paints first, so that the captions end up on top of whatever it draws.
    CConverterPage::paintEvent(event);
    QPainter painter(this);
    CaptionPainter(painter).Draw(PaintedCaptions());
}

std::vector<PaintedCaption> CDVIPictureControlPageDlg::PaintedCaptions() const {
    return {{QPoint(60, 20), QStringLiteral("User Mode")}};
}

} // namespace novu
