/*
 * Displays the converter's status as a column of text values. The values go from an unknown text
 * to a receiving text when a read begins, and then to the decoded answer or back to unknown when
 * the read is given up. An answer also stores the lock mode for the Pattern page and starts the
 * main-window timer through which the converter window updates its own controls.
 */
#include "ui/converter/CDVIStatusPageDlg.h"

#include "engine/CommandReport.h"
#include "engine/ProtocolEngine.h"
#include "protocol/ConverterAnswers.h"
#include "ui_CDVIStatusPageDlg.h"

namespace novu {

namespace {

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

CDVIStatusPageDlg::CDVIStatusPageDlg(const ConverterPageContext& context, QWidget* parent)
    : CConverterPage(context, parent), m_ui(std::make_unique<Ui::CDVIStatusPageDlg>()) {
    m_ui->setupUi(this);
    m_values = {m_ui->valueInputSource, m_ui->valueInputResolution, m_ui->valueOutputResolution,
                m_ui->valueAspectRatio, m_ui->valuePipMode,         m_ui->valueTestPattern,
                m_ui->valueKeyLock,     m_ui->valueSyncMode,        m_ui->valueFirmware,
                m_ui->valueNovuVersion, m_ui->valuePictureMode,     m_ui->valueFanCheck};
    // The fan row is hidden but stays in m_values, so ShowAll and ShowNotKnown still write to its
    // label.
    m_ui->labelFanCheck->hide();
    m_ui->valueFanCheck->hide();
    ShowAll(QString::fromLatin1(UnknownText.data(), qsizetype(UnknownText.size())));
}

CDVIStatusPageDlg::~CDVIStatusPageDlg() = default;

bool CDVIStatusPageDlg::IsOwnAnswer(const uint8_t* rx) const {
    return IsConverterStatusAnswer(rx);
}

void CDVIStatusPageDlg::ShowAll(const QString& text) {
    for (QLabel* value : m_values) {
        value->setText(text);
    }
}

void CDVIStatusPageDlg::ShowNotKnown() {
    for (QLabel* value : m_values) {
        // The version comes from NovuVersionText() and not from the converter's answer, so it
        // stays true when the converter's values are forgotten.
        if (value != m_ui->valueNovuVersion) {
            value->setText(QString::fromLatin1(NotKnownText));
        }
    }
}

void CDVIStatusPageDlg::BeginRead() {
    ShowAll(QString::fromLatin1(RcvDataText.data(), qsizetype(RcvDataText.size())));
}

void CDVIStatusPageDlg::OnAnswer(const uint8_t* rx) {
    const ConverterStatus status = DecodeConverterStatus(rx);
    m_ui->valueInputSource->setText(Text(status.InputSource));
    m_ui->valueInputResolution->setText(Text(status.InputResolution));
    m_ui->valueOutputResolution->setText(Text(status.OutputResolution));
    m_ui->valuePictureMode->setText(Text(status.PictureMode));
    m_ui->valueAspectRatio->setText(Text(status.AspectRatio));
    m_ui->valuePipMode->setText(Text(status.PipMode));
    m_ui->valueTestPattern->setText(Text(status.TestPattern));
    m_ui->valueSyncMode->setText(Text(status.SyncMode));
    m_ui->valueKeyLock->setText(Text(status.KeyLock));
    m_ui->valueFirmware->setText(Text(status.Firmware));
    m_ui->valueNovuVersion->setText(Text(NovuVersionText()));
    // ShowStoredLock on the Pattern page reads this when it is built and when its own read gets no
    // answer.
    m_s.ConverterLock = status.Lock;
    // When this timer fires, StatusSync decodes the session's receive frame again. The frame is
    // therefore not cleared here, unlike in the PictureControl page's OnAnswer.
    m_context.mainTimers.SetTimer(TimerId::ConverterStatus, StatusSyncDelayMs);
}

void CDVIStatusPageDlg::OnGiveUp() {
    ShowAll(QString::fromLatin1(UnknownText.data(), qsizetype(UnknownText.size())));
}

} // namespace novu
