#include "ui/lcd/CPStatusPageDlg.h"

#include "engine/CommandReport.h"

#include <QLabel>

#include "engine/ProtocolEngine.h"
#include "engine/ServiceCommands.h"
#include "engine/SessionState.h"
#include "protocol/StatusAnswer.h"
#include "ui_CPStatusPageDlg.h"

namespace novu {

namespace {
constexpr int FirstDecodeMs = 120;
constexpr int PollMs = 200;
} // namespace

CPStatusPageDlg::CPStatusPageDlg(SessionState& state, ProtocolEngine& engine, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::CPStatusPageDlg>()), m_s(state), m_engine(engine) {
    m_ui->setupUi(this);
    m_values = {m_ui->valQuvaId,       m_ui->valPowerStatus,  m_ui->valInputSource,
                m_ui->valResolution,   m_ui->valGlobalOffset, m_ui->valColorTemp,
                m_ui->valAutoPower,    m_ui->valFanStatus,    m_ui->valTemperature1,
                m_ui->valTemperature2, m_ui->valFan,          m_ui->valFirmwareVersion,
                m_ui->valNovuVersion};
    // The form still carries its old row name; this console reports the fan here.
    m_ui->lblFanStatus->setText(
        QString::fromLatin1(StatusFieldLabels[static_cast<int>(StatusField::FanStatus)]));
    m_timers.SetHandler([this](int id) { OnTimer(id); });
}

CPStatusPageDlg::~CPStatusPageDlg() {
    StopTimers();
}

void CPStatusPageDlg::StopTimers() {
    m_timers.KillTimer(DecodeTimer);
}

void CPStatusPageDlg::ShowNotKnown() {
    StopTimers();
    for (QLabel* value : m_values) {
        if (value != m_ui->valNovuVersion) {
            value->setText(QString::fromLatin1(NotKnownText));
        }
    }
    // A read the loss cut off left the waiting word there; the console's
    // own version is known without the wall.
    m_ui->valNovuVersion->setText(QString::fromStdString(VersionStampText()));
}

void CPStatusPageDlg::RequestStatus() {
    m_s.IpSerial.fill(0);
    m_s.ElapsedDigits.fill(0);
    for (QLabel* value : m_values) {
        value->setText(QString::fromLatin1(StatusWaitingText));
    }
    m_read = StartRead(m_engine, StatusRequestCode);
    if (m_read == 0) {
        // Refused (another command holds the line, or there is none): no
        // answer is coming, so the page says at once what it would say
        // after waiting for one; the status line says why.
        ShowTexts(StatusNoAnswerTexts());
        return;
    }
    m_pollsLeft = PollBudget(m_s, PollMs, RequestPeriodMs);
    m_timers.SetTimer(DecodeTimer, FirstDecodeMs);
}

void CPStatusPageDlg::OnTimer(int id) {
    if (id == DecodeTimer) {
        OnDecodeTimer();
    }
}

void CPStatusPageDlg::OnDecodeTimer() {
    m_timers.KillTimer(DecodeTimer);
    const StatusView view = DecodeStatus(m_s.RxFrame);
    if (view.verdict == StatusVerdict::NotStatus) {
        // Only while the request runs: once it has ended, an answer that is
        // not there now is not coming (and another read may have taken
        // the buffer since).
        if (m_s.RetryLeft > 0 && m_pollsLeft > 0 && ReadRuns(m_engine, m_read)) {
            --m_pollsLeft;
            m_timers.SetTimer(DecodeTimer, PollMs);
        } else {
            ShowTexts(StatusNoAnswerTexts());
        }
        return;
    }
    ShowTexts(view.texts);
    if (view.verdict == StatusVerdict::Decoded) {
        m_s.IpSerial = view.ipSerial;
        m_s.ElapsedDigits = view.elapsed;
        m_s.StatusDecoded = 1;
    }
}

void CPStatusPageDlg::ShowTexts(const std::array<std::string, StatusFieldCount>& texts) {
    for (int f = 0; f < StatusFieldCount; ++f) {
        m_values[f]->setText(QString::fromStdString(texts[f]));
    }
}

} // namespace novu
