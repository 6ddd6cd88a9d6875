/*
 * Edits the Power On and Power Off time lists and runs them through a PowerTimer. Both rows share
 * the same handlers, told apart by a PowerRow value, and a change to a list redraws its row and
 * stores both schedules with the mode. Start hands the schedules to m_timer, whose power commands
 * come back through SendPower to the main window's commands. Closing the dialog ends the run.
 */
#include "ui/automation/CTimerControlDlg.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <algorithm>

#include "engine/ProtocolEngine.h"
#include "formats/ConfigStore.h"
#include "ui/common/MessagePresenter.h"
#include "ui_CTimerControlDlg.h"

namespace novu {

namespace {

// The leading spaces are part of the layout: the titles are drawn from x 240 and 340, just left of
// their boxes at 245 and 341, and the spaces move the letters to the right. TitleFont measures
// them too.
const QString OnTitle = QStringLiteral("   Power  On");
const QString OffTitle = QStringLiteral("  Power  Off");
const QColor OnTitleColour(230, 20, 20);
const QColor OffTitleColour(20, 20, 230);
const QColor TitleFill(250, 250, 250);
constexpr int TitlePixelHeight = 19;
const QString NoNumber = QStringLiteral("--");

// Puts "--" at index 0, so number n sits at index n + 1: in the hour list, index 8 is "07".
// OnBnClickedAdd passes these raw indexes on, so the offset must stay as it is.
void FillNumbers(QComboBox* list, int count) {
    list->addItem(NoNumber);
    for (int n = 0; n < count; ++n) {
        list->addItem(QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')));
    }
    list->setCurrentIndex(0);
}

} // namespace

CTimerControlDlg::CTimerControlDlg(const ToolContext& context, QWidget* parent)
    : CToolDialog(parent), m_ui(std::make_unique<Ui::CTimerControlDlg>()), m_ctx(context),
      m_timer(context.clock, Timers(), [this](uint8_t command) { return SendPower(command); }) {
    m_ui->setupUi(this);
    setFixedSize(size());

    // Assigning a whole RowControls also resets its schedule to empty, so both rows must be set up
    // before LoadSchedules fills them.
    Row(PowerRow::On) = {m_ui->comboOnHour,
                         m_ui->comboOnMinute,
                         m_ui->btnOnAdd,
                         m_ui->btnOnRemove,
                         m_ui->btnOnRemoveAll,
                         m_ui->listOn,
                         {}};
    Row(PowerRow::Off) = {m_ui->comboOffHour,
                          m_ui->comboOffMinute,
                          m_ui->btnOffAdd,
                          m_ui->btnOffRemove,
                          m_ui->btnOffRemoveAll,
                          m_ui->listOff,
                          {}};

    m_ui->clockCurrent->Start(&m_ctx.clock);
    TimerMode mode = TimerMode::Once;
    LoadSchedules(m_ctx.store, Row(PowerRow::On).schedule, Row(PowerRow::Off).schedule, mode);
    (mode == TimerMode::Daily ? m_ui->rbtnDaily : m_ui->rbtnOnce)->setChecked(true);

    for (PowerRow row : {PowerRow::On, PowerRow::Off}) {
        RowControls& r = Row(row);
        FillNumbers(r.hour, 24);
        FillNumbers(r.minute, 60);
        ShowRow(row, -1);
        connect(r.add, &QPushButton::clicked, this, [this, row] { OnBnClickedAdd(row); });
        connect(r.remove, &QPushButton::clicked, this, [this, row] { OnBnClickedRemove(row); });
        connect(r.removeAll, &QPushButton::clicked, this,
                [this, row] { OnBnClickedRemoveAll(row); });
    }
    connect(m_ui->btnStart, &QPushButton::clicked, this, &CTimerControlDlg::OnBnClickedStart);
    connect(m_ui->btnStop, &QPushButton::clicked, this, &CTimerControlDlg::OnBnClickedStop);
    // Connected after the loaded mode is set, so that opening the dialog does not write the store.
    // Daily reports being switched on and off alike, which is enough because CheckedMode reads
    // that button alone.
    connect(m_ui->rbtnDaily, &QRadioButton::toggled, this, [this] { SaveSchedule(); });
    // A row that is done gets its hour and minute boxes back without waiting for Stop.
    m_timer.SetRowDone([this](PowerRow row) { EnableTimeLists(row, true); });
    ShowRunning();

    installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>()) {
        child->installEventFilter(this);
    }
}

CTimerControlDlg::~CTimerControlDlg() = default;

void CTimerControlDlg::OnBnClickedAdd(PowerRow row) {
    RowControls& r = Row(row);
    // The connection state goes in as an argument, and AddSelected decides what it means. The
    // message and the added flag are handled separately, so a result may carry either or both.
    const PowerAddResult result = AddSelected(r.schedule, m_ctx.state.Connected == 1,
                                              r.hour->currentIndex(), r.minute->currentIndex());
    if (result.message != 0) {
        m_ctx.presenter.ShowMessage(result.message);
    }
    if (result.added) {
        // Selects the last line: row 2 when the schedule now has three entries.
        ShowRow(row, r.schedule.Count() - 1);
        SaveSchedule();
    }
}

void CTimerControlDlg::OnBnClickedRemove(PowerRow row) {
    RowControls& r = Row(row);
    if (r.list->selectedItems().isEmpty()) {
        return; // no line selected
    }
    // Remove returns the row to select next, which ShowRow applies once the list is rebuilt.
    const int selected = r.schedule.Remove(r.list->currentRow());
    ShowRow(row, selected);
    SaveSchedule();
}

void CTimerControlDlg::OnBnClickedRemoveAll(PowerRow row) {
    Row(row).schedule.RemoveAll();
    ShowRow(row, -1);
    SaveSchedule();
}

void CTimerControlDlg::OnBnClickedStart() {
    if (m_ctx.state.Connected != 1) {
        return;
    }
    for (PowerRow row : {PowerRow::On, PowerRow::Off}) {
        // Only a row with entries has its time boxes disabled. With two On times and no Off times,
        // the Off boxes stay usable during the run.
        EnableTimeLists(row, Row(row).schedule.Count() == 0);
    }
    // The lists as they are now; later changes count from the next Start.
    m_timer.Start(Row(PowerRow::On).schedule, Row(PowerRow::Off).schedule, CheckedMode());
    ShowRunning();
}

void CTimerControlDlg::OnBnClickedStop() {
    if (m_ctx.state.Connected != 1) {
        return;
    }
    m_timer.Stop();
    EnableTimeLists(PowerRow::On, true);
    EnableTimeLists(PowerRow::Off, true);
    ShowRunning();
}

void CTimerControlDlg::ShowRunning() {
    m_ui->labelStatus->setText(QString::fromStdString(PowerTimerStatusText(m_timer)));
    // Start again while running would only restart the same schedule.
    m_ui->btnStart->setEnabled(!m_timer.Running());
}

// Returns whether a command really started, judged by the engine's counter: 7 before and 8 after
// gives true, 7 and 7 gives false. The command must therefore start before PowerOn or PowerOff
// returns. Any value other than PowerOnCommand switches off.
bool CTimerControlDlg::SendPower(uint8_t command) {
    // The main window's own ON and OFF: its command mode, its rules.
    const uint32_t before = m_ctx.engine.StartedCommands();
    if (command == PowerOnCommand) {
        m_ctx.commands.PowerOn();
    } else {
        m_ctx.commands.PowerOff();
    }
    return m_ctx.engine.StartedCommands() != before;
}

void CTimerControlDlg::OnTimer(int id) {
    m_timer.OnTimer(id);
    // Read again after every tick, so that the status text and the Start button follow a run that
    // has ended by itself.
    ShowRunning();
}

void CTimerControlDlg::ShowRow(PowerRow row, int selected) {
    RowControls& r = Row(row);
    const QSignalBlocker quiet(r.list);
    r.list->clear();
    for (const std::string& line : r.schedule.Lines()) {
        r.list->addItem(QString::fromStdString(line));
    }
    if (selected >= 0 && selected < r.list->count()) {
        r.list->setCurrentRow(selected);
    } else {
        r.list->setCurrentRow(-1);
        r.list->clearSelection();
    }
}

void CTimerControlDlg::EnableTimeLists(PowerRow row, bool enable) {
    Row(row).hour->setEnabled(enable);
    Row(row).minute->setEnabled(enable);
}

TimerMode CTimerControlDlg::CheckedMode() const {
    return m_ui->rbtnDaily->isChecked() ? TimerMode::Daily : TimerMode::Once;
}

// Writes both lists and the mode together, whichever of them changed. If the write fails the
// operator is told, and the lists in the dialog keep the change.
void CTimerControlDlg::SaveSchedule() {
    const StoreCommit commit = SaveSchedules(m_ctx.store, Row(PowerRow::On).schedule,
                                             Row(PowerRow::Off).schedule, CheckedMode());
    if (!commit.ok) {
        m_ctx.presenter.ShowMessageBox(SaveFailedText(commit.file, commit.reason));
    }
}

void CTimerControlDlg::paintEvent(QPaintEvent* event) {
    CToolDialog::paintEvent(event);
    QPainter p(this);
    p.setFont(TitleFont());
    p.setBackgroundMode(Qt::TransparentMode);
    for (const auto& [box, at, title, colour] :
         {std::tuple{OnTitleBox, OnTitleAt, OnTitle, OnTitleColour},
          std::tuple{OffTitleBox, OffTitleAt, OffTitle, OffTitleColour}}) {
        // The outline lies on the box's edge pixels, the fill inside them.
        p.fillRect(box, TitleFill);
        p.setPen(QPen(Qt::black, 1));
        // A one-pixel pen draws a rectangle one pixel wider and higher than its size. The On box
        // covers x 245 to 329, so the outline is drawn 84 wide instead of 85 to end on 329.
        p.drawRect(box.adjusted(0, 0, -1, -1));
        p.setPen(colour);
        // This rectangle reaches the dialog's right edge and is 38 pixels high, so it does not
        // hold the title inside its box; the size chosen by TitleFont does.
        p.drawText(QRect(at, QSize(width() - at.x(), TitlePixelHeight * 2)),
                   Qt::AlignLeft | Qt::AlignTop, title);
    }
}

QFont CTimerControlDlg::TitleFont() const {
    // 19 pixels from the top of the tallest letter to the bottom of the
    // lowest; and a wide dialog font still keeps each title in its box.
    QFont font = this->font();
    font.setBold(true);
    // Each title has its own box and starts at its own place in it; it must
    // end short of the outline on the box's right edge pixel.
    const int onRoom = OnTitleBox.right() - OnTitleAt.x() - 2;
    // QRect::right() is the last pixel inside the box. On gets 329 - 240 - 2 = 87 pixels and Off
    // gets 425 - 340 - 2 = 83.
    const int offRoom = OffTitleBox.right() - OffTitleAt.x() - 2;
    // Tries 19 pixels down to 7 and keeps the first size at which both titles fit, so they always
    // share one size. If none fits, the font stays at 7.
    for (int size = TitlePixelHeight; size > 6; --size) {
        font.setPixelSize(size);
        const QFontMetrics metrics(font);
        if (metrics.height() <= TitlePixelHeight && metrics.horizontalAdvance(OnTitle) <= onRoom &&
            metrics.horizontalAdvance(OffTitle) <= offRoom) {
            break;
        }
    }
    return font;
}

void CTimerControlDlg::closeEvent(QCloseEvent* event) {
    // Closing stops the schedule, also while the link is closed.
    m_timer.Stop();
    CToolDialog::closeEvent(event);
}

bool CTimerControlDlg::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape ||
            key == Qt::Key_E || key == Qt::Key_X) {
            event->accept();
            // A key press can arrive first as ShortcutOverride and then as KeyPress; closing on
            // the second alone keeps one press of X from closing twice. The other keys listed are
            // swallowed without effect.
            if (type == QEvent::KeyPress && key == Qt::Key_X) {
                close(); // as the close box does
            }
            return true;
        }
    }
    return CToolDialog::eventFilter(watched, event);
}

} // namespace novu
