#include "ui/lcd/CBicModeDlg.h"
#include "ui/common/FramePlacement.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>

#include <algorithm>

#include "engine/MessageCatalog.h"
#include "engine/ProtocolEngine.h"
#include "engine/ServiceCommands.h"
#include "engine/ValueRow.h"
#include "formats/DataFolders.h"
#include "formats/PhosphorFile.h"
#include "ui/common/MessagePresenter.h"
#include "ui_CBicModeDlg.h"

namespace novu {

namespace {

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

bool IsModifierKey(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
           key == Qt::Key_Meta || key == Qt::Key_AltGr;
}

bool IsLetter(const QKeyEvent* key, char letter) {
    return key->key() == Qt::Key_A + (letter - 'A');
}

} // namespace

CBicModeDlg::CBicModeDlg(SessionState& state, ProtocolEngine& engine, IMessagePresenter& presenter,
                         QWidget* mainWindow)
    : CToolDialog(mainWindow), m_ui(std::make_unique<Ui::CBicModeDlg>()), m_s(state),
      m_engine(engine), m_presenter(presenter) {
    m_ui->setupUi(this);

    m_ui->rbtnBic->setChecked(true);
    m_ui->rbtnWbLocalOn->setChecked(true);
    m_ui->rbtnYGlobalOn->setChecked(true);
    m_ui->rbtnScreen->setChecked(true);

    m_ui->sliderDeterioration->setRange(DeteriorationRange.min, DeteriorationRange.max);
    m_ui->editDeterioration->setText(QStringLiteral("0"));
    EnablePercent(false);

    m_ui->comboPhosphor->setCurrentIndex(0);
    for (QLabel* label : {m_ui->labelHw, m_ui->labelSw, m_ui->labelTemperature, m_ui->labelRunTime,
                          m_ui->labelUpTime, m_ui->labelGeneration}) {
        label->setText(QString::fromLatin1(BicNotReadText));
    }
    m_ui->spinSoftStart->setRange(SoftStartRange.min, SoftStartRange.max);
    SetSoftStartEdit(SoftStartPercent(m_s.SoftStartValue));

    connect(m_ui->btnModeExe, &QPushButton::clicked, this, &CBicModeDlg::OnBnClickedModeExe);
    connect(m_ui->btnDeteriorationExe, &QPushButton::clicked, this,
            &CBicModeDlg::OnBnClickedDeteriorationExe);
    connect(m_ui->sliderDeterioration, &QSlider::valueChanged, this, [this](int position) {
        if (!m_settingTrackBar) {
            OnTrackBarMoved(position);
        }
    });
    connect(m_ui->editDeterioration, &QLineEdit::textEdited, this, [this] { m_touched = 1; });
    const std::pair<QPushButton*, BicReadout> gets[] = {
        {m_ui->btnTemperatureGet, BicReadout::Temperature},
        {m_ui->btnRunTimeGet, BicReadout::RunTime},
        {m_ui->btnUpTimeGet, BicReadout::UpTime},
        {m_ui->btnGenerationGet, BicReadout::Generation},
        {m_ui->btnSoftStartGet, BicReadout::SoftStart},
        {m_ui->btnVersionGet, BicReadout::Version}};
    for (const auto& [button, readout] : gets) {
        connect(button, &QPushButton::clicked, this,
                [this, readout = readout] { OnBnClickedGet(readout); });
    }
    connect(m_ui->btnSoftStartSet, &QPushButton::clicked, this,
            &CBicModeDlg::OnBnClickedSoftStartSet);
    connect(m_ui->spinSoftStart, &QScrollBar::valueChanged, this, [this](int value) {
        if (!m_settingUpDown) {
            OnUpDownMoved(value);
        }
    });
    connect(m_ui->btnPhosphorExe, &QPushButton::clicked, this,
            &CBicModeDlg::OnBnClickedPhosphorExe);
    connect(m_ui->comboPhosphor, &QComboBox::activated, this, &CBicModeDlg::OnCbnSelchangePhosphor);
    connect(m_ui->comboPhosphor->lineEdit(), &QLineEdit::textEdited, this,
            &CBicModeDlg::OnCbnEditchangePhosphor);

    // Every key of the window passes the dialog's own key handling first.
    installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>()) {
        child->installEventFilter(this);
    }
    ShowReducedLayout();
}

CBicModeDlg::~CBicModeDlg() = default;

// ---------------------------------------------------------------- layouts and locks

std::vector<QWidget*> CBicModeDlg::FullLayoutOnly() const {
    return {m_ui->boxWhiteBalance, m_ui->boxYGlobal,    m_ui->boxTemperature, m_ui->boxRunTime,
            m_ui->boxUpTime,       m_ui->boxGeneration, m_ui->boxSoftStart,   m_ui->boxVersion};
}

void CBicModeDlg::ShowReducedLayout() {
    m_full = false;
    for (QWidget* group : FullLayoutOnly()) {
        group->hide();
    }
    setFixedSize(LayoutWidth, ReducedHeight);
}

void CBicModeDlg::ShowFullLayout() {
    m_full = true;
    setFixedSize(LayoutWidth, FullHeight);
    // It opened beside the main window for its reduced size.
    KeepOnScreen(this);
    for (QWidget* group : FullLayoutOnly()) {
        group->show();
    }
}

void CBicModeDlg::BicControlDisable(bool disable) {
    for (QWidget* control : std::initializer_list<QWidget*>{
             m_ui->rbtnBic,          m_ui->rbtnBypass,          m_ui->rbtnRegeneration,
             m_ui->rbtnAntiSticking, m_ui->rbtnWbLocalOn,       m_ui->rbtnWbLocalOff,
             m_ui->rbtnYGlobalOn,    m_ui->rbtnYGlobalOff,      m_ui->rbtnScreen,
             m_ui->rbtnRed,          m_ui->rbtnGreen,           m_ui->rbtnBlue,
             m_ui->btnModeExe,       m_ui->btnDeteriorationExe, m_ui->btnTemperatureGet,
             m_ui->btnRunTimeGet,    m_ui->btnUpTimeGet,        m_ui->btnGenerationGet,
             m_ui->editSoftStart,    m_ui->spinSoftStart,       m_ui->btnSoftStartSet,
             m_ui->btnSoftStartGet,  m_ui->btnVersionGet,       m_ui->comboPhosphor,
             m_ui->btnPhosphorExe}) {
        control->setEnabled(!disable);
    }
}

void CBicModeDlg::EnablePercent(bool enable) {
    m_ui->sliderDeterioration->setEnabled(enable);
    m_ui->editDeterioration->setEnabled(enable);
    m_ui->labelPercent->setEnabled(enable);
}

void CBicModeDlg::EnableSoftStart(bool enable) {
    m_ui->editSoftStart->setEnabled(enable);
    m_ui->spinSoftStart->setEnabled(enable);
    m_ui->btnSoftStartSet->setEnabled(enable);
}

// ---------------------------------------------------------------- requests

bool CBicModeDlg::SendRegister(const BicFrameBytes& frame, bool read) {
    m_s.BicFrame = frame;
    // Reads go to the selected unit until it answers; writes follow the
    // command mode like every other setting.
    m_s.BicMode = read ? 1 : 0;
    const uint32_t before = m_engine.StartedCommands();
    m_engine.ProtocolFunc(BicCommand);
    if (m_engine.StartedCommands() == before) {
        m_s.BicMode = 0;
        return false;
    }
    return true;
}

int CBicModeDlg::ReadPollBudget() const {
    return PollBudget(m_s, BicTimer::ReadPollMs, SinglePeriodMs(m_s));
}

BicStageMode CBicModeDlg::SelectedMode() const {
    if (m_ui->rbtnBypass->isChecked()) {
        return BicStageMode::Bypass;
    }
    if (m_ui->rbtnRegeneration->isChecked()) {
        return BicStageMode::Regeneration;
    }
    if (m_ui->rbtnAntiSticking->isChecked()) {
        return BicStageMode::AntiImageSticking;
    }
    return BicStageMode::Bic;
}

BicColour CBicModeDlg::SelectedColour() const {
    if (m_ui->rbtnRed->isChecked()) {
        return BicColour::Red;
    }
    if (m_ui->rbtnGreen->isChecked()) {
        return BicColour::Green;
    }
    if (m_ui->rbtnBlue->isChecked()) {
        return BicColour::Blue;
    }
    return BicColour::Screen;
}

void CBicModeDlg::OnBnClickedModeExe() {
    const uint32_t value = BicModeValue(SelectedMode(), m_ui->rbtnWbLocalOff->isChecked(),
                                        m_ui->rbtnYGlobalOff->isChecked());
    if (m_s.CmndMode == ModeBroadcast) {
        // Every unit at once, without a sequence; not between the frames of a
        // command that is still running.
        if (m_s.ProtocolBusy == 0) {
            const auto frame = ModeBroadcastFrame(value);
            m_engine.SendFrame(frame.data(), frame.size());
        }
        return;
    }
    SendRegister(RegisterWriteFrame(m_s.CurrentPDPID, BicRegister::Mode, value), false);
}

// ---------------------------------------------------------------- deterioration

void CBicModeDlg::SetTrackBar(int position) {
    m_settingTrackBar = true;
    m_ui->sliderDeterioration->setValue(position);
    m_settingTrackBar = false;
}

void CBicModeDlg::OnBnClickedDeteriorationExe() {
    EnablePercent(false);
    const BicColour colour = SelectedColour();
    if (colour == BicColour::Screen) {
        m_s.BicMode = 0;
        m_engine.ProtocolFunc(DeteriorationPatternCode(colour));
        m_ui->editDeterioration->setText(QStringLiteral("0"));
        SetTrackBar(0);
        return;
    }
    m_s.BicMode = 1;
    m_engine.ProtocolFunc(DeteriorationPatternCode(colour));
    Timers().SetTimer(BicTimer::PatternShown, BicTimer::PatternShownMs);
}

void CBicModeDlg::OnPatternShownTimer() {
    const auto reg = DeteriorationRegister(SelectedColour());
    if (!reg) {
        // The colour was changed to "SCREEN" while its pattern was shown:
        // there is no deterioration to read (0x00 is the write-only mode register).
        m_presenter.ShowMessageBox(BicNoColourText);
        return;
    }
    m_deteriorationRead.taken = SendRegister(RegisterReadFrame(m_s.CurrentPDPID, *reg), true);
    m_deteriorationRead.pollsLeft = ReadPollBudget();
    Timers().SetTimer(BicTimer::DeteriorationRead, BicTimer::DeteriorationPollMs);
}

void CBicModeDlg::OnDeteriorationReadTimer() {
    const BicReadStep step = NextBicReadStep(m_deteriorationRead.taken, m_s.RxFrame[0] == Stx,
                                             int(m_s.RetryLeft), m_deteriorationRead.pollsLeft);
    if (step == BicReadStep::Decode) {
        // An answer is in. Only a register read answer carries a percentage;
        // any other leaves the controls as they are.
        if (const auto value = RegisterReadAnswer(m_s.RxFrame)) {
            const int percent = DeteriorationPercent(*value);
            m_ui->editDeterioration->setText(QString::number(percent));
            SetTrackBar(percent);
            EnablePercent(true);
            m_lastPercent = percent;
        }
        m_s.BicMode = 0;
        return;
    }
    if (step == BicReadStep::Wait) {
        Timers().SetTimer(BicTimer::DeteriorationRead, BicTimer::DeteriorationPollMs);
        return;
    }
    m_s.BicMode = 0;
}

void CBicModeDlg::OnTrackBarMoved(int position) {
    m_ui->editDeterioration->setText(QString::number(position));
    Timers().SetTimer(BicTimer::DeteriorationWrite, BicTimer::TrackBarWriteMs);
}

void CBicModeDlg::OnDeteriorationEnter() {
    if (!m_ui->editDeterioration->isEnabled()) {
        return; // nothing read yet, or a read in progress
    }
    const RowRequest request =
        RequestRowValue(m_ui->editDeterioration->text().toStdU16String(), 0, DeteriorationRange);
    if (request.verdict != RowVerdict::Accepted) {
        m_ui->editDeterioration->setText(QString::number(m_lastPercent));
        return;
    }
    m_lastPercent = request.value;
    SetTrackBar(request.value);
    Timers().SetTimer(BicTimer::DeteriorationWrite, BicTimer::EnterWriteMs);
}

void CBicModeDlg::OnDeteriorationWriteTimer() {
    const int percent = m_ui->sliderDeterioration->value();
    if (!DeteriorationRange.Contains(percent)) {
        return;
    }
    m_ui->editDeterioration->setText(QString::number(percent));
    const auto reg = DeteriorationRegister(SelectedColour());
    if (!reg) {
        return; // "SCREEN" has no register; 0x00 would switch the stage's mode
    }
    SendRegister(RegisterWriteFrame(m_s.CurrentPDPID, *reg, DeteriorationValue(percent)), false);
}

// ---------------------------------------------------------------- read-outs and soft start

QLabel* CBicModeDlg::ReadoutLabel(BicReadout readout) const {
    switch (readout) {
    case BicReadout::Temperature:
        return m_ui->labelTemperature;
    case BicReadout::RunTime:
        return m_ui->labelRunTime;
    case BicReadout::UpTime:
        return m_ui->labelUpTime;
    case BicReadout::Generation:
        return m_ui->labelGeneration;
    case BicReadout::SoftStart:
    case BicReadout::Version:
        break;
    }
    return nullptr;
}

void CBicModeDlg::OnBnClickedGet(BicReadout readout) {
    PendingRead& read = m_reads[std::size_t(ReadoutTimer(readout) - BicTimer::FirstRead)];
    read.taken = SendRegister(RegisterReadFrame(m_s.CurrentPDPID, ReadoutRegister(readout)), true);
    read.pollsLeft = ReadPollBudget();
    const QString waiting = QString::fromLatin1(BicWaitingText);
    if (readout == BicReadout::Version) {
        m_ui->labelHw->setText(waiting);
        m_ui->labelSw->setText(waiting);
    } else if (readout == BicReadout::SoftStart) {
        m_ui->editSoftStart->clear();
        EnableSoftStart(false);
    } else {
        ReadoutLabel(readout)->setText(waiting);
    }
    Timers().SetTimer(ReadoutTimer(readout), BicTimer::ReadFirstMs);
}

void CBicModeDlg::OnReadTimer(BicReadout readout) {
    std::optional<uint32_t> value;
    PendingRead& read = m_reads[std::size_t(ReadoutTimer(readout) - BicTimer::FirstRead)];
    const BicReadStep step =
        NextBicReadStep(read.taken, m_s.AnswerReceived == 1, int(m_s.RetryLeft), read.pollsLeft);
    if (step == BicReadStep::Decode) {
        // Whatever answered, it is decoded only when it is a register read answer.
        value = RegisterReadAnswer(m_s.RxFrame);
        std::fill_n(m_s.RxFrame.begin(), RxFrameSize - 1, uint8_t(0));
    } else if (step == BicReadStep::Wait) {
        Timers().SetTimer(ReadoutTimer(readout), BicTimer::ReadPollMs);
        return;
    }
    m_s.BicMode = 0;

    const QString unknown = QString::fromLatin1(BicUnknownText);
    switch (readout) {
    case BicReadout::Version:
        m_ui->labelHw->setText(value ? Text(HardwareVersionText(*value)) : unknown);
        m_ui->labelSw->setText(value ? Text(SoftwareVersionText(*value)) : unknown);
        break;
    case BicReadout::SoftStart:
        if (value) {
            m_s.SoftStartValue = SoftStartFromRegister(*value);
            SetSoftStartEdit(SoftStartPercent(m_s.SoftStartValue));
        }
        EnableSoftStart(true);
        break;
    default:
        ReadoutLabel(readout)->setText(value ? Text(ReadoutText(readout, *value)) : unknown);
        break;
    }
}

void CBicModeDlg::SetSoftStartEdit(int percent) {
    m_ui->editSoftStart->setText(QString::number(percent));
    m_settingUpDown = true;
    m_ui->spinSoftStart->setValue(std::clamp(percent, SoftStartRange.min, SoftStartRange.max));
    m_settingUpDown = false;
}

void CBicModeDlg::OnUpDownMoved(int value) {
    // The up-down control's buddy: it shows the position; only "Set" sends.
    m_ui->editSoftStart->setText(QString::number(value));
}

void CBicModeDlg::OnBnClickedSoftStartSet() {
    const RowRequest request =
        RequestRowValue(m_ui->editSoftStart->text().toStdU16String(), 0, SoftStartRange);
    if (request.verdict != RowVerdict::Accepted) {
        SetSoftStartEdit(SoftStartPercent(m_s.SoftStartValue));
        return;
    }
    m_s.SoftStartValue = SoftStartValueOf(request.value);
    SetSoftStartEdit(request.value);
    SendRegister(
        RegisterWriteFrame(m_s.CurrentPDPID, BicRegister::SoftStart, uint32_t(m_s.SoftStartValue)),
        false);
}

// ---------------------------------------------------------------- phosphor update

void CBicModeDlg::OnCbnSelchangePhosphor(int index) {
    m_listIndex = std::clamp(index, 0, PhosphorEntryCount - 1);
    m_touched = 2;
}

void CBicModeDlg::OnCbnEditchangePhosphor() {
    m_touched = 2;
    m_ui->comboPhosphor->setEditText(m_ui->comboPhosphor->itemText(m_listIndex));
}

void CBicModeDlg::OnBnClickedPhosphorExe() {
    const std::vector<std::string> folders = m_folders ? *m_folders : DataFolders();
    const PhosphorLoad load = LoadPhosphor(folders, m_listIndex);
    switch (load.status) {
    case PhosphorLoadStatus::NoFile:
    case PhosphorLoadStatus::Unreadable:
        m_presenter.ShowMessageBox(PhosphorLoadErrorText(load, folders));
        return;
    case PhosphorLoadStatus::BadRecord:
        m_presenter.ShowMessage(MsgPhosphorFileError);
        return;
    case PhosphorLoadStatus::Loaded:
        break;
    }
    m_s.PhosphorChars = load.chars;
    Timers().SetTimer(BicTimer::PhosphorSend, BicTimer::PhosphorSendMs);
}

void CBicModeDlg::OnPhosphorSendTimer() {
    const auto coefficients = DecodePhosphorGroups(m_s.PhosphorChars);
    if (!coefficients) {
        m_presenter.ShowMessage(MsgPhosphorFileError);
        return;
    }
    // A frame list that is still being sent must not change under the engine;
    // ProtocolFunc would refuse this one anyway.
    if (m_s.Connected == 0 || m_s.ProtocolBusy == 1) {
        return;
    }
    const PhosphorFrameList frames = PhosphorFrames(m_s.CurrentPDPID, *coefficients);
    std::copy(frames.begin(), frames.end(), m_s.FrameList.begin());
    m_engine.ProtocolFunc(BicFrameListCommand);
}

// ---------------------------------------------------------------- timers and keys

void CBicModeDlg::OnTimer(int id) {
    Timers().KillTimer(id);
    if (const auto readout = ReadoutOfTimer(id)) {
        OnReadTimer(*readout);
        return;
    }
    switch (id) {
    case BicTimer::DeteriorationRead:
        OnDeteriorationReadTimer();
        break;
    case BicTimer::DeteriorationWrite:
        OnDeteriorationWriteTimer();
        break;
    case BicTimer::PatternShown:
        OnPatternShownTimer();
        break;
    case BicTimer::PhosphorSend:
        OnPhosphorSendTimer();
        break;
    default:
        break;
    }
}

bool CBicModeDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && FilterKey(static_cast<QKeyEvent*>(event))) {
        return true;
    }
    return CToolDialog::eventFilter(watched, event);
}

bool CBicModeDlg::FilterKey(const QKeyEvent* key) {
    const int code = key->key();
    if (IsModifierKey(code)) {
        return false;
    }
    const bool plain = (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0;
    if (plain && IsLetter(key, FullLayoutSequence[m_sequenceCounter])) {
        if (++m_sequenceCounter == int(std::size(FullLayoutSequence))) {
            m_sequenceCounter = 0;
            ShowFullLayout();
        }
        return true;
    }
    // A key that is passed on may come back here from the parents of the
    // widget that ignored it; starting the count again is the same each time.
    m_sequenceCounter = 0;

    switch (code) {
    case Qt::Key_Escape:
        ShowReducedLayout();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_touched == 1) {
            OnDeteriorationEnter();
        }
        return true;
    default:
        break;
    }
    if (plain && IsLetter(key, 'E')) {
        return true;
    }
    // Its X closes it, Ctrl held or not: Ctrl+X here is this window's and
    // must never reach the console's exit.
    const bool ctrlOnly =
        (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == Qt::ControlModifier;
    if ((plain || ctrlOnly) && code == Qt::Key_X) {
        close();
        return true;
    }
    return false;
}

} // namespace novu
