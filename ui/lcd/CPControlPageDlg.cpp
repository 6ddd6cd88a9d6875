#include "ui/lcd/CPControlPageDlg.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "engine/ProtocolEngine.h"
#include "engine/ServiceCommands.h"
#include "engine/SessionState.h"
#include "protocol/StatusAnswer.h"
#include "ui_CPControlPageDlg.h"

namespace novu {

namespace {

constexpr int FirstGetMs = 200;
constexpr int GetPollMs = 50;

constexpr uint8_t CmdRed = 0x57, CmdGreen = 0x58, CmdBlue = 0x59, CmdWhite = 0x5A, CmdScreen = 0x5B;
constexpr uint8_t CmdGlobalOffsetOn = 0x74, CmdGlobalOffsetOff = 0x73;
constexpr uint8_t CmdAutoPowerOn = 0x62, CmdAutoPowerOff = 0x63;
constexpr uint8_t CmdDtvOn = 0xE4, CmdDtvOff = 0xE5;
constexpr uint8_t CmdFanAuto = 0x54, CmdFanFullSpeed = 0x56, CmdFanCheck = 0x55;
constexpr uint8_t CmdOverTempOn = 0x64, CmdOverTempOff = 0x65;
constexpr uint8_t CmdElapsedInit = 0x7B;
constexpr uint8_t FanChecked = 1, FanUnchecked = 2;

bool IsEnter(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

CPControlPageDlg::CPControlPageDlg(SessionState& state, ProtocolEngine& engine, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::CPControlPageDlg>()), m_s(state),
      m_engine(engine) {
    m_ui->setupUi(this);
    m_timers.SetHandler([this](int id) { OnTimer(id); });

    const std::pair<QPushButton*, uint8_t> plain[] = {
        {m_ui->btnRed, CmdRed},
        {m_ui->btnGreen, CmdGreen},
        {m_ui->btnBlue, CmdBlue},
        {m_ui->btnWhite, CmdWhite},
        {m_ui->btnScreen, CmdScreen},
        {m_ui->btnGlobalOffsetOn, CmdGlobalOffsetOn},
        {m_ui->btnGlobalOffsetOff, CmdGlobalOffsetOff},
        {m_ui->btnAutoPowerOn, CmdAutoPowerOn},
        {m_ui->btnAutoPowerOff, CmdAutoPowerOff},
        {m_ui->btnDtvOn, CmdDtvOn},
        {m_ui->btnDtvOff, CmdDtvOff},
        {m_ui->btnFanAuto, CmdFanAuto},
        {m_ui->btnFanFullSpeed, CmdFanFullSpeed},
        {m_ui->btnOverTempOn, CmdOverTempOn},
        {m_ui->btnOverTempOff, CmdOverTempOff},
        {m_ui->btnElapsedInit, CmdElapsedInit},
    };
    for (const auto& entry : plain) {
        // A copy, not the structured binding: clang 14 cannot capture one.
        const auto code = entry.second;
        connect(entry.first, &QPushButton::clicked, this, [this, code] { Command(code); });
    }
    connect(m_ui->btnFanCheck, &QPushButton::clicked, this, [this] {
        if (m_s.Connected == 1) {
            m_s.FanCheckSelect = FanChecked;
            Command(CmdFanCheck);
        }
    });
    connect(m_ui->btnFanUncheck, &QPushButton::clicked, this, [this] {
        if (m_s.Connected == 1) {
            m_s.FanCheckSelect = FanUnchecked;
            Command(CmdFanCheck);
        }
    });
    connect(m_ui->btnIpGet, &QPushButton::clicked, this, &CPControlPageDlg::OnIpGet);
    connect(m_ui->btnIpSet, &QPushButton::clicked, this, &CPControlPageDlg::WriteIpSerial);
    connect(m_ui->editElapsed, &QLineEdit::textChanged, this, &CPControlPageDlg::OnElapsedEdited);

    m_ui->editIpSerial->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,8}")), this));

    installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>()) {
        child->installEventFilter(this);
    }
}

CPControlPageDlg::~CPControlPageDlg() {
    StopTimers();
}

void CPControlPageDlg::StopTimers() {
    m_timers.KillTimer(GetTimer);
}

void CPControlPageDlg::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_initialised) {
        return;
    }
    // The page comes up the first time it is shown, with the names this
    // console gives the fan group, and the digits of the last status.
    m_initialised = true;
    m_ui->boxFanMode->setTitle(QStringLiteral("FAN Mode"));
    m_ui->btnFanAuto->setText(QStringLiteral("Auto"));
    m_ui->btnFanFullSpeed->setText(QStringLiteral("Full Speed"));
    m_ui->btnFanCheck->setText(QStringLiteral("Check"));
    m_ui->editElapsed->setMaxLength(6);
    m_ui->editIpSerial->setMaxLength(8);
    ShowSerialAndElapsed();
}

void CPControlPageDlg::Command(uint8_t code) {
    if (m_s.Connected == 0) {
        return;
    }
    m_engine.ProtocolFunc(code);
}

void CPControlPageDlg::ShowSerialAndElapsed() {
    m_ui->editIpSerial->setText(QString::fromStdString(DigitsText(m_s.IpSerial)));
    m_ui->editElapsed->setText(QString::fromStdString(DigitsText(m_s.ElapsedDigits)));
    m_ui->editIpSerial->setEnabled(true);
    m_ui->editElapsed->setEnabled(true);
}

void CPControlPageDlg::DisableDigitEdits() {
    m_ui->editElapsed->setEnabled(false);
    m_ui->editIpSerial->setEnabled(false);
}

void CPControlPageDlg::EnableCommandControls(bool enable) {
    for (QWidget* w : std::initializer_list<QWidget*>{
             m_ui->btnRed, m_ui->btnGreen, m_ui->btnBlue, m_ui->btnWhite, m_ui->btnScreen,
             m_ui->btnGlobalOffsetOn, m_ui->btnGlobalOffsetOff, m_ui->btnAutoPowerOn,
             m_ui->btnAutoPowerOff, m_ui->btnDtvOn, m_ui->btnDtvOff, m_ui->editElapsed,
             m_ui->btnElapsedInit, m_ui->editIpSerial, m_ui->btnIpGet, m_ui->btnIpSet,
             m_ui->btnOverTempOn, m_ui->btnOverTempOff}) {
        w->setEnabled(enable);
    }
}

void CPControlPageDlg::OnElapsedEdited() {
    // The elapsed time is the unit's; only "Init" changes it.
    const QString digits = QString::fromStdString(DigitsText(m_s.ElapsedDigits));
    if (m_ui->editElapsed->text() != digits) {
        m_ui->editElapsed->setText(digits);
    }
}

void CPControlPageDlg::OnIpGet() {
    // A refused request would leave the page reading an older answer.
    if (!TakesCommands(m_s)) {
        return;
    }
    m_ui->editIpSerial->setEnabled(false);
    m_timers.SetTimer(GetTimer, FirstGetMs);
    m_engine.ProtocolFunc(IpSerialGetCode);
    m_pollsLeft = PollBudget(m_s, GetPollMs, SinglePeriodMs(m_s));
}

void CPControlPageDlg::OnTimer(int id) {
    if (id == GetTimer) {
        OnGetTimer();
    }
}

void CPControlPageDlg::OnGetTimer() {
    m_timers.KillTimer(GetTimer);
    if (m_s.AnswerReceived == 1) {
        const IpSerialRead read = DecodeIpSerialAnswer(m_s.RxFrame);
        m_s.IpSerial = read.digits;
        m_ui->editIpSerial->setText(QString::fromStdString(read.text));
        m_ui->editIpSerial->setEnabled(true);
        return;
    }
    if (m_s.RetryLeft > 0 && m_pollsLeft > 0) {
        --m_pollsLeft;
        m_timers.SetTimer(GetTimer, GetPollMs);
        return;
    }
    m_ui->editIpSerial->setText(QString::fromLatin1(IpSerialUnknownText));
    m_ui->editIpSerial->setEnabled(true);
}

void CPControlPageDlg::WriteIpSerial() {
    if (m_s.Connected == 0) {
        return;
    }
    const auto digits = IpSerialFromText(m_ui->editIpSerial->text().toStdString());
    if (!digits) {
        return; // the edit takes digits only; "--------" after a failed read is no number
    }
    m_s.IpSerial = *digits;
    m_engine.ProtocolFunc(IpSerialSetCode);
}

bool CPControlPageDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            return true;
        }
        if (IsEnter(key)) {
            WriteIpSerial();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace novu
