/*
 * Sets the converter's picture mode and sub picture, and shows what the converter reports. A click
 * puts its value into ConverterValue and then sends the command, as the command carries no value
 * of its own. Choosing PIP or PBP locks the mode's controls and starts a settle pause, after which
 * the base class reads the converter again; the answer checks the reported mode, stores the known
 * positions and unlocks what that mode can use. The lock state goes through EnableForMode, which
 * the read, the answer, the give-up and the mode click all call.
 */
#include "ui/converter/CDVIControlPageDlg.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "protocol/ConverterAnswers.h"
#include "ui_CDVIControlPageDlg.h"

namespace novu {

namespace {

// Used both as button IDs in the mode group and as the mode values of a decoded answer; the mode
// command takes one less.
constexpr int ModeNormal = 1;
constexpr int ModePip = 2;
constexpr int ModePbp = 3;

} // namespace

CDVIControlPageDlg::CDVIControlPageDlg(const ConverterPageContext& context, QWidget* parent)
    : CConverterPage(context, parent), m_ui(std::make_unique<Ui::CDVIControlPageDlg>()) {
    m_ui->setupUi(this);
    // A string_view need not end in a null character, so its length is passed along.
    for (std::string_view item : PipSubInputItems) {
        m_ui->comboSubInput->addItem(QString::fromLatin1(item.data(), qsizetype(item.size())));
    }

    m_modes = new QButtonGroup(this);
    m_modes->addButton(m_ui->rbtnNormal, ModeNormal);
    m_modes->addButton(m_ui->rbtnPip, ModePip);
    m_modes->addButton(m_ui->rbtnPbp, ModePbp);
    m_patterns = new QButtonGroup(this);
    // By the value the test pattern command takes: 0 Screen .. 5 8-Color.
    const std::array<QRadioButton*, 6> patterns{m_ui->rbtnPipScreen, m_ui->rbtnPipWhite,
                                                m_ui->rbtnPipRed,    m_ui->rbtnPipGreen,
                                                m_ui->rbtnPipBlue,   m_ui->rbtnPip8Color};
    // The array index becomes the button ID, and idClicked hands that ID on as the value to send,
    // so the order of the array matters.
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        m_patterns->addButton(patterns[i], int(i));
    }

    // Start: a single picture, no positions known yet (the edits stay empty
    // until the first answer).
    m_ui->rbtnNormal->setChecked(true);
    m_ui->rbtnPipScreen->setChecked(true);
    m_s.PipHPosition = 0;
    m_s.PipVPosition = 0;
    m_ui->comboSubInput->setCurrentIndex(0);

    m_rowH = AddRow(
        ConverterPipRows[0], m_ui->btnHMinus, m_ui->editH, m_ui->btnHPlus,
        [this] { return m_s.PipHPosition; }, [this](int v) { m_s.PipHPosition = uint8_t(v); });
    m_rowV = AddRow(
        ConverterPipRows[1], m_ui->btnVMinus, m_ui->editV, m_ui->btnVPlus,
        [this] { return m_s.PipVPosition; }, [this](int v) { m_s.PipVPosition = uint8_t(v); });

    // clicked comes from the operator and not from setChecked, so showing a mode from an answer
    // does not send it back to the converter.
    connect(m_ui->rbtnNormal, &QRadioButton::clicked, this, [this] { OnModeClicked(ModeNormal); });
    connect(m_ui->rbtnPip, &QRadioButton::clicked, this, [this] { OnModeClicked(ModePip); });
    connect(m_ui->rbtnPbp, &QRadioButton::clicked, this, [this] { OnModeClicked(ModePbp); });
    // activated is likewise raised by a user's choice and not by setCurrentIndex, so showing the
    // reported input sends nothing.
    connect(m_ui->comboSubInput, &QComboBox::activated, this,
            [this](int index) { SendValue(Dvi::PipInputSelect, index); });
    connect(m_ui->btnSwapOff, &QPushButton::clicked, this,
            [this] { SendValue(Dvi::PipSwapMode, 0); });
    connect(m_ui->btnSwapOn, &QPushButton::clicked, this,
            [this] { SendValue(Dvi::PipSwapMode, 1); });
    // Corner codes 1 R/B, 2 L/B, 3 L/T, 4 R/T, 5 Adjust, sent as value + 1.
    const std::array<QPushButton*, 5> corners{m_ui->btnCornerRB, m_ui->btnCornerLB,
                                              m_ui->btnCornerLT, m_ui->btnCornerRT,
                                              m_ui->btnCornerAdjust};
    // The array index is the value stored for the command: R/B stores 0 and Adjust stores 4.
    for (std::size_t i = 0; i < corners.size(); ++i) {
        connect(corners[i], &QPushButton::clicked, this,
                [this, i] { SendValue(Dvi::PipPosition, int(i)); });
    }
    connect(m_patterns, &QButtonGroup::idClicked, this,
            [this](int value) { SendValue(Dvi::TestPatternMode, value); });

    EnableForMode(ModeNormal, true, true);
}

CDVIControlPageDlg::~CDVIControlPageDlg() = default;

bool CDVIControlPageDlg::IsOwnAnswer(const uint8_t* rx) const {
    return IsPipDataAnswer(rx);
}

void CDVIControlPageDlg::EnableRow(int row, bool enabled) {
    (row == 0 ? m_rowH : m_rowV)->SetEnabled(enabled);
    (row == 0 ? m_ui->labelH : m_ui->labelV)->setEnabled(enabled);
}

// The two known flags count only for PIP. PIP with a known horizontal and an unknown vertical
// position enables row 0 and the input and swap controls but leaves row 1 locked; Normal locks
// them all whatever the flags say.
void CDVIControlPageDlg::EnableForMode(int mode, bool horizontalKnown, bool verticalKnown) {
    const bool picture = mode == ModePip || mode == ModePbp;
    EnableRow(0, mode == ModePip && horizontalKnown);
    EnableRow(1, mode == ModePip && verticalKnown);
    SetWidgetsEnabled({m_ui->comboSubInput, m_ui->btnSwapOff, m_ui->btnSwapOn}, picture);
}

int CDVIControlPageDlg::CheckedMode() const {
    // checkedId is -1 when no button is checked, which is read as Normal.
    const int id = m_modes->checkedId();
    return id < 0 ? ModeNormal : id;
}

void CDVIControlPageDlg::SetMode(int mode) {
    // Clearing first means that a mode without a button leaves the group with nothing checked.
    ClearGroup(m_modes);
    if (QAbstractButton* button = m_modes->button(mode)) {
        button->setChecked(true);
    }
}

void CDVIControlPageDlg::BeginRead() {
    EnableForMode(ModeNormal, false, false);
}

void CDVIControlPageDlg::OnAnswer(const uint8_t* rx) {
    const PipData data = DecodePipData(rx);
    if (data.Mode != ModeNormal && data.Mode != ModePip && data.Mode != ModePbp) {
        // A mode we do not know changes nothing, but the read must not leave
        // the page locked: it goes back to the mode it shows.
        EnableForMode(CheckedMode(), true, true);
        return;
    }
    SetMode(data.Mode);
    // A single picture has no sub picture, so positions and input in such an answer are not taken
    // over.
    if (data.Mode == ModeNormal) {
        EnableForMode(ModeNormal, false, false);
        return;
    }
    // A position missing from the answer keeps its old value in the state and the edit, and its
    // row stays locked below.
    if (data.HPosition) {
        m_s.PipHPosition = *data.HPosition;
        m_rowH->ShowCurrent();
    }
    if (data.VPosition) {
        m_s.PipVPosition = *data.VPosition;
        m_rowV->ShowCurrent();
    }
    EnableForMode(data.Mode, data.HPosition.has_value(), data.VPosition.has_value());
    if (data.SubInputValid()) {
        // The reported input counts from 1 and the combo box from 0, so input 1 selects the first
        // item.
        m_ui->comboSubInput->setCurrentIndex(data.SubInput - 1);
    } else {
        // This comes last because the page may be gone when the box closes; nothing after it
        // touches a member.
        ShowBox("RcvData[8] Error");
    }
}

void CDVIControlPageDlg::OnGiveUp() {
    // Without an answer the page shows what it showed before the read, so
    // that a lost answer never leaves the PIP controls locked.
    EnableForMode(CheckedMode(), true, true);
}

void CDVIControlPageDlg::OnModeClicked(int mode) {
    if (!Connected()) {
        return;
    }
    // The command counts modes from 0: Normal sends 0, PIP 1 and PBP 2. The value must be in the
    // state before Send.
    m_s.ConverterValue = uint8_t(mode - 1);
    Send(Dvi::PipMode);
    EnableForMode(ModeNormal, false, false);
    // Normal leaves nothing to unlock, so no read follows. For PIP and PBP the controls stay
    // locked until the read after the pause is answered or given up.
    if (mode != ModeNormal) {
        SettleAfter(PipSettleMs);
    }
}

void CDVIControlPageDlg::SendValue(uint8_t command, int value) {
    if (!Connected()) {
        return;
    }
    m_s.ConverterValue = uint8_t(value);
    Send(command);
}

void CDVIControlPageDlg::ShowNormalMode() {
    // Changes only what the page shows; no command is sent.
    SetMode(ModeNormal);
    EnableForMode(ModeNormal, false, false);
}

} // namespace novu
