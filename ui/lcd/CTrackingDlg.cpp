#include "ui/lcd/CTrackingDlg.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include "engine/CommandReport.h"
#include "engine/MessageCatalog.h"
#include "engine/ProtocolEngine.h"
#include "engine/ServiceCommands.h"
#include "engine/SessionState.h"
#include "ui/common/CValueRow.h"
#include "ui/common/CaptionPainter.h"
#include "ui/common/MessagePresenter.h"
#include "ui/main/ToolDialogs.h"
#include "ui_CTrackingDlg.h"

namespace novu {

namespace {

constexpr int FirstAnswerMs = 300;
constexpr int AnswerPollMs = 100;
constexpr int AutoRefreshMs = 3000;

// Object names of the rows' widgets, in row order.
constexpr std::array<const char*, TrackingRowCount> RowNames{"Frequency", "Phase", "LineStart",
                                                             "PixelStart"};

bool IsEnter(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

CTrackingDlg::CTrackingDlg(const ToolContext& context, QWidget* parent)
    : CToolDialog(parent), m_ui(std::make_unique<Ui::CTrackingDlg>()), m_s(context.state),
      m_engine(context.engine), m_presenter(context.presenter), m_group(new CValueRowGroup(this)),
      m_values(
          TrackingRowCount,
          {.send =
               [this](std::size_t k, int value) {
                   const TrackingRow& row = TrackingRows[k];
                   return SendQuietValue(m_s, m_engine, m_s.*row.field, value, row.code);
               },
           .lineFree = [this] { return m_s.SequenceActive == 0 && m_engine.ArmedSequence() == 0; },
           .show = [this](std::size_t k) { m_rows[k]->ShowCurrent(); }},
          Timers(), NextStepTimer) {
    m_ui->setupUi(this);
    setFixedSize(size());

    for (std::size_t k = 0; k < TrackingRows.size(); ++k) {
        const TrackingRow& row = TrackingRows[k];
        CValueRow* valueRow =
            CValueRow::FromForm(this, QString::fromLatin1(RowNames[k]), row.range);
        Q_ASSERT(valueRow != nullptr);
        m_group->Add(valueRow);
        // The tracking edits read as far as they hold a number: "10x" is 10.
        valueRow->SetTextRule(RowText::Leading);
        // The edit shows what the unit confirmed, or the operator's target
        // on its way to it, or "?".
        valueRow->SetShown([this, k] { return m_values.Text(k); });
        valueRow->SetApply([this, k](int value) { m_values.Ask(k, value); });
        valueRow->SetOutOfRange([this] { m_presenter.ShowMessage(MsgOutOfRange); });
        m_rows[k] = valueRow;
    }
    connect(m_ui->btnTrackingAuto, &QPushButton::clicked, this, &CTrackingDlg::OnTrackingAuto);
    connect(m_ui->btnExit, &QPushButton::clicked, this, [this] { close(); });
    KeepWithoutLink(m_ui->btnExit);
    connect(this, &CToolDialog::closed, this, [this] {
        for (const TrackingRow& row : TrackingRows) {
            m_s.*row.field = 0;
        }
    });

    installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>()) {
        child->installEventFilter(this);
    }
    Refresh();
}

CTrackingDlg::~CTrackingDlg() = default;

bool CTrackingDlg::SelectedOnPc() const {
    const int id = m_s.CurrentPDPID;
    return m_s.IsUnit(id) && m_s.Displays[std::size_t(id)].State == InputDvi2;
}

void CTrackingDlg::Refresh() {
    Lock(true);
    ZeroRule();
    // Nothing goes out unless the unit is on "PC".
    m_read = StartRead(m_engine, TrackingReadCode);
    if (m_read == 0) {
        // Refused: no answer is coming, and the look for one would only
        // find none (and unlock a unit on "PC" when it gives up).
        Timers().KillTimer(AnswerTimer);
        if (SelectedOnPc()) {
            Lock(false);
        }
        return;
    }
    m_pollsLeft = PollBudget(m_s, AnswerPollMs, SinglePeriodMs(m_s));
    Timers().SetTimer(AnswerTimer, FirstAnswerMs);
}

void CTrackingDlg::ZeroRule() {
    for (std::size_t k = 0; k < TrackingRows.size(); ++k) {
        m_s.*TrackingRows[k].field = 0;
    }
    // Nothing is known of the unit: no zeros, no other unit's values.
    m_values.ForgetAll();
}

void CTrackingDlg::UnitOutcome(int unit, bool answered) {
    if (unit == m_s.CurrentPDPID) {
        m_values.UnitOutcome(answered);
    }
}

void CTrackingDlg::ForgetWallValues() {
    // The wait for the answer would unlock the rows when it gives up.
    Timers().KillTimer(AnswerTimer);
    m_values.ForgetAll();
    for (QLineEdit* edit : findChildren<QLineEdit*>()) {
        edit->setText(QString::fromLatin1(NotKnownText));
    }
}

void CTrackingDlg::Lock(bool disable) {
    if (disable) {
        // Locked for a read or for a unit not on "PC": what it showed is no
        // longer known to be the selected unit's.
        m_values.ForgetAll();
    }

    m_group->SetEnabled(!disable);
    m_ui->btnTrackingAuto->setEnabled(!disable);
    m_ui->btnExit->setEnabled(true);
}

void CTrackingDlg::OnTimer(int id) {
    if (id == AnswerTimer) {
        OnAnswerTimer();
    } else if (id == NextStepTimer) {
        m_values.OnTimer();
    } else if (id == AutoTimer) {
        Timers().KillTimer(AutoTimer);
        Refresh();
    }
}

void CTrackingDlg::OnAnswerTimer() {
    Timers().KillTimer(AnswerTimer);
    const TrackingRead read = DecodeTracking(m_s.RxFrame);
    switch (read.verdict) {
    case TrackingVerdict::Values:
        if (read.unit != m_s.CurrentPDPID) {
            // Another unit's answer: nothing of the selected one's.
            break;
        }
        for (std::size_t k = 0; k < TrackingRows.size(); ++k) {
            m_s.*TrackingRows[k].field = read.values[k];
            m_values.Confirm(k, read.values[k]);
        }
        Lock(false);
        // Read once: a later look must not take the same answer again.
        std::fill(m_s.RxFrame.begin(), m_s.RxFrame.begin() + 255, uint8_t(0));
        return;
    case TrackingVerdict::Wrong:
        ZeroRule();
        return;
    case TrackingVerdict::NoAnswer:
        break;
    }
    // A unit that is not on "PC" was never asked: no point in waiting.
    if (SelectedOnPc() && m_s.RetryLeft > 1 && m_pollsLeft > 0 && ReadRuns(m_engine, m_read)) {
        --m_pollsLeft;
        Timers().SetTimer(AnswerTimer, AnswerPollMs);
        return;
    }
    if (SelectedOnPc()) {
        Lock(false);
    }
}

void CTrackingDlg::OnTrackingAuto() {
    Lock(true);
    m_engine.ProtocolFunc(TrackingAutoCode);
    Timers().SetTimer(AutoTimer, AutoRefreshMs);
}

bool CTrackingDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (IsEnter(key)) {
            m_group->Enter();
            return true;
        }
        if (key == Qt::Key_Escape || key == Qt::Key_E || key == Qt::Key_X) {
            return true;
        }
    }
    return CToolDialog::eventFilter(watched, event);
}

void CTrackingDlg::paintEvent(QPaintEvent* event) {
    CToolDialog::paintEvent(event);
    QPainter painter(this);
    CaptionPainter(painter).Draw(PaintedCaptions());
}

std::vector<PaintedCaption> CTrackingDlg::PaintedCaptions() const {
    return {{QPoint(50, 17), QStringLiteral("Manual")}};
}

} // namespace novu
