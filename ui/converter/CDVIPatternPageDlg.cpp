/*
 * Shows the converter's test pattern and its lock mode and sends changes to either. BeginRead
 * disables the controls; OnAnswer or OnGiveUp enables them again, the first from the decoded
 * answer, the second from the lock mode kept in the session state. The two Set buttons read the
 * checked radio of their group and send a command, but nothing goes out while the session is not
 * connected.
 */
#include "ui/converter/CDVIPatternPageDlg.h"

#include <QButtonGroup>
#include <QPushButton>
#include <QRadioButton>

#include "protocol/ConverterAnswers.h"
#include "ui_CDVIPatternPageDlg.h"

namespace novu {

namespace {

constexpr int SyncLock = 1;
constexpr int SyncFreeRun = 2;

} // namespace

CDVIPatternPageDlg::CDVIPatternPageDlg(const ConverterPageContext& context, QWidget* parent)
    : CConverterPage(context, parent), m_ui(std::make_unique<Ui::CDVIPatternPageDlg>()) {
    m_ui->setupUi(this);
    m_patterns = new QButtonGroup(this);
    const std::array<QRadioButton*, PatternCodeTexts.size()> patterns{
        m_ui->rbtnScreen, m_ui->rbtnWhite,  m_ui->rbtnRed,     m_ui->rbtnGreen,
        m_ui->rbtnBlue,   m_ui->rbtn8Color, m_ui->rbtnWhite10, m_ui->rbtn16Gray};
    // The ids are the array positions, so the order of the radios above is part of the protocol
    // mapping: reordering them changes which pattern is shown and sent.
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        m_patterns->addButton(patterns[i], int(i));
    }
    m_sync = new QButtonGroup(this);
    m_sync->addButton(m_ui->rbtnLock, SyncLock);
    m_sync->addButton(m_ui->rbtnFreeRun, SyncFreeRun);

    m_ui->rbtnScreen->setChecked(true);
    ShowStoredLock();

    connect(m_ui->btnPatternSet, &QPushButton::clicked, this,
            &CDVIPatternPageDlg::OnBnClickedDvipbtnpatternset);
    connect(m_ui->btnSyncSet, &QPushButton::clicked, this,
            &CDVIPatternPageDlg::OnBnClickedDvipbtnfreerunset);
}

CDVIPatternPageDlg::~CDVIPatternPageDlg() = default;

bool CDVIPatternPageDlg::IsOwnAnswer(const uint8_t* rx) const {
    return IsPatternAnswer(rx);
}

// A stored value other than SyncFreeRun shows as Lock, so one of the two radios ends up checked
// even before a status answer has arrived.
void CDVIPatternPageDlg::ShowStoredLock() {
    (m_s.ConverterLock == SyncFreeRun ? m_ui->rbtnFreeRun : m_ui->rbtnLock)->setChecked(true);
}

void CDVIPatternPageDlg::EnableAll(bool enabled) {
    for (QAbstractButton* button : m_patterns->buttons()) {
        button->setEnabled(enabled);
    }
    SetWidgetsEnabled({m_ui->btnPatternSet, m_ui->rbtnLock, m_ui->rbtnFreeRun, m_ui->btnSyncSet},
                      enabled);
}

void CDVIPatternPageDlg::BeginRead() {
    EnableAll(false);
}

void CDVIPatternPageDlg::OnAnswer(const uint8_t* rx) {
    const PatternData data = DecodePatternData(rx);
    ClearGroup(m_patterns);
    EnableAll(true);
    ClearGroup(m_sync);
    (data.Lock ? m_ui->rbtnLock : m_ui->rbtnFreeRun)->setChecked(true);
    // Answers count patterns from 1 and button ids from 0: code 1 finds rbtnScreen at id 0, code 8
    // finds rbtn16Gray at id 7. Code 0 or 9 finds no button, so the box appears and the group
    // stays cleared.
    if (QAbstractButton* button = m_patterns->button(int(data.Pattern) - 1)) {
        button->setChecked(true);
    } else {
        ShowBox("Pattern RcvData Error!");
    }
}

void CDVIPatternPageDlg::OnGiveUp() {
    // Without an answer the page keeps the pattern it showed and takes the
    // lock mode the last status answer reported; its controls come back so
    // that a lost answer does not leave the page unusable.
    ClearGroup(m_sync);
    ShowStoredLock();
    EnableAll(true);
}

void CDVIPatternPageDlg::OnBnClickedDvipbtnpatternset() {
    if (!Connected()) {
        return;
    }
    const int checked = m_patterns->checkedId();
    // checkedId() is -1 when no radio is checked, as after an answer with an unknown pattern code.
    if (checked < 0) {
        ShowBox("OnBnClickedDvipbtnpatternset");
        return;
    }
    // Send takes the command code alone, so the value has to be in the session state before the
    // call.
    m_s.ConverterValue = uint8_t(checked);
    Send(Dvi::TestPatternMode);
}

void CDVIPatternPageDlg::OnBnClickedDvipbtnfreerunset() {
    if (!Connected()) {
        return;
    }
    switch (m_sync->checkedId()) {
    case SyncLock:
        Send(Dvi::LockMode);
        break;
    case SyncFreeRun:
        Send(Dvi::FreeRunMode);
        break;
    default:
        ShowBox("OnBnClickedDvipbtnfreerunset");
        break;
    }
}

} // namespace novu
