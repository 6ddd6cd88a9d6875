#include "ui/common/CDataViewDlg.h"

#include "ui/common/FixedSizeWindow.h"
#include "ui/model/WindowPlacement.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMoveEvent>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "engine/ProtocolEngine.h"
#include "engine/Seams.h"
#include "ui/common/WindowTimers.h"
#include "ui/model/DataViewLogic.h"
#include "ui_CDataViewDlg.h"

namespace novu {

namespace {

constexpr int SlidersDelayMs = 300;
constexpr int FieldDelayMs = 500;
constexpr int EndOfCommandDelayMs = 20;

// The send field shows what is typed in capitals.
class UpperCaseValidator : public QValidator {
  public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        input = input.toUpper();
        return Acceptable;
    }
};

QColor ToQColor(Rgb c) {
    return QColor(c.r, c.g, c.b);
}

bool IsSwallowedKey(const QKeyEvent* key) {
    const int k = key->key();
    const bool ctrl = key->modifiers().testFlag(Qt::ControlModifier);
    return k == Qt::Key_Escape || k == Qt::Key_F2 || (ctrl && (k == Qt::Key_X || k == Qt::Key_F));
}

bool IsEnter(const QKeyEvent* key) {
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

const QColor NoteColour(110, 110, 110);

// The local time of a line. The C library's conversion, which keeps the
// time zone it read: QDateTime's local time works the zone out again for
// every call, and that was a good part of what a line cost the view.
LogStamp StampNow() {
    using namespace std::chrono;
    const auto sinceEpoch = system_clock::now().time_since_epoch();
    const time_t seconds = time_t(duration_cast<std::chrono::seconds>(sinceEpoch).count());
    const int millisecond = int(duration_cast<milliseconds>(sinceEpoch).count() % 1000);
    tm local{};
    localtime_r(&seconds, &local);
    return LogStamp{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                    local.tm_min,         local.tm_sec,     millisecond};
}

QString PickFile(QWidget* parent, const QString& title) {
    return QFileDialog::getSaveFileName(parent, title, QString(),
                                        QStringLiteral("Text files (*.txt *.log);;All files (*)"));
}

} // namespace

CDataViewDlg::CDataViewDlg(SessionState& state, ProtocolEngine& engine, ITimerHost& mainTimers,
                           QWidget* mainWindow, ITimerHost* ownTimers)
    : CToolDialog(mainWindow), m_ui(std::make_unique<Ui::CDataViewDlg>()), m_s(state),
      m_engine(engine), m_mainTimers(mainTimers), m_mainWindow(mainWindow), m_timers(ownTimers) {
    m_ui->setupUi(this);
    setFixedSize(size());
    OfferOnlyTheSizeItHas(this, MinimizeBox::NotOffered);
    if (m_timers == nullptr) {
        m_ownTimers = std::make_unique<WindowTimers>();
        m_timers = m_ownTimers.get();
    }
    m_ui->logView->setMaximumBlockCount(ViewLines);
    m_batch.setSingleShot(true);
    m_batch.setInterval(BatchMs);
    connect(&m_batch, &QTimer::timeout, this, &CDataViewDlg::ShowPendingLines);
    m_timers->SetHandler([this](int id) { OnTimer(id); });
    m_s.DataViewOpen = 1;

    m_ui->sliderRetry->setRange(RetrySliderMin, RetrySliderMax);
    m_ui->sliderRetry->setTickInterval(1);
    m_ui->sliderDelay->setRange(DelaySliderMin, DelaySliderMax);
    m_ui->sliderDelay->setTickInterval(DelaySliderTick);
    m_ui->sliderRetry->setValue(m_s.RtyNum);
    m_ui->sliderDelay->setValue(m_s.DelayTime);

    const QRegularExpression digitsOnly(QStringLiteral("[0-9]*"));
    m_ui->editRetry->setValidator(new QRegularExpressionValidator(digitsOnly, this));
    m_ui->editDelay->setValidator(new QRegularExpressionValidator(digitsOnly, this));
    m_ui->editSend->setValidator(new UpperCaseValidator(this));

    // Only the operator's own slider moves count; the slider following a typed
    // value must not start another round.
    const auto armSliders = [this] { m_timers->SetTimer(DataViewTimer::Sliders, SlidersDelayMs); };
    connect(m_ui->sliderRetry, &QSlider::actionTriggered, this, armSliders);
    connect(m_ui->sliderDelay, &QSlider::actionTriggered, this, armSliders);
    connect(m_ui->editDelay, &QLineEdit::textChanged, this,
            [this] { m_timers->SetTimer(DataViewTimer::DelayField, FieldDelayMs); });
    connect(m_ui->editRetry, &QLineEdit::textChanged, this, &CDataViewDlg::OnEnChangeRetry);
    connect(m_ui->btnSend, &QPushButton::clicked, this, &CDataViewDlg::Send);
    connect(m_ui->btnClear, &QPushButton::clicked, this, &CDataViewDlg::Clear);
    connect(m_ui->btnSave, &QPushButton::clicked, this, &CDataViewDlg::SaveLog);
    connect(m_ui->chkCapture, &QCheckBox::toggled, this, &CDataViewDlg::SetCapture);
    m_ui->spinKeep->setRange(int(FewestKeptLines), int(MostKeptLines));
    m_ui->spinKeep->setSingleStep(1000);
    m_ui->spinKeep->setValue(int(m_log.KeptLines()));
    connect(m_ui->spinKeep, &QSpinBox::editingFinished, this,
            [this] { SetKeptLines(std::size_t(m_ui->spinKeep->value())); });
    m_chooseFile = [this](const QString& title) { return PickFile(this, title); };

    // Filling the fields counts as an edit of each: the settings are logged
    // once the field timers have run.
    m_ui->editDelay->setText(QString::number(m_s.DelayTime));
    m_ui->editRetry->setText(QString::number(m_s.RtyNum));

    InstallKeyFilter();
}

CDataViewDlg::~CDataViewDlg() {
    // A host handed in may outlive this window: nothing of ours may run on it any more.
    for (int id : {DataViewTimer::Sliders, DataViewTimer::DelayField, DataViewTimer::RetryField}) {
        m_timers->KillTimer(id);
    }
    m_timers->SetHandler(nullptr);
    m_s.DataViewOpen = 0;
}

void CDataViewDlg::InstallKeyFilter() {
    installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>()) {
        child->installEventFilter(this);
    }
}

void CDataViewDlg::AppendTraffic(const std::string& text, Rgb colour) {
    if (!m_log.Append(StampNow(), colour, text, m_s.HexView == 1)) {
        ShowCaptureTicked(false);
        AppendNote(QStringLiteral("Capture stopped: ") +
                   QString::fromStdString(m_log.CaptureError()));
    }
    // Traffic text may hold raw bytes (character view): one byte, one character.
    QString line = QString::fromLatin1(text.data(), qsizetype(text.size()));
    line.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QueueLine(line + QLatin1Char('\n'), ToQColor(colour));
}

void CDataViewDlg::AppendNote(const QString& text) {
    QueueLine(text + QLatin1Char('\n'), NoteColour);
}

void CDataViewDlg::QueueLine(QString text, const QColor& colour) {
    m_pending.push_back(PendingLine{std::move(text), colour});
    if (!m_batch.isActive()) {
        m_batch.start();
    }
}

void CDataViewDlg::ShowPendingLines() {
    m_batch.stop();
    if (m_pending.empty()) {
        return;
    }
    // One edit for the whole batch: one layout, one scroll, one paint.
    QTextCursor cursor(m_ui->logView->document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    QTextCharFormat format;
    for (const PendingLine& line : m_pending) {
        if (format.foreground().color() != line.colour) {
            format.setForeground(line.colour);
        }
        cursor.insertText(line.text, format);
    }
    cursor.endEditBlock();
    m_pending.clear();
    ShowDropped();
    QScrollBar* bar = m_ui->logView->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void CDataViewDlg::SetKeptLines(std::size_t lines) {
    m_log.SetKeptLines(lines);
    const QSignalBlocker quiet(m_ui->spinKeep);
    m_ui->spinKeep->setValue(int(m_log.KeptLines()));
    ShowDropped();
}

void CDataViewDlg::ShowDropped() {
    const uint64_t dropped = m_log.Dropped();
    m_ui->labelDropped->setText(dropped == 0 ? QString()
                                             : QStringLiteral("%1 fell off").arg(dropped));
    m_ui->labelDropped->setToolTip(
        dropped == 0 ? QString() : QString::fromStdString(m_log.DroppedNote().substr(2)));
}

void CDataViewDlg::ShowCaptureTicked(bool ticked) {
    const QSignalBlocker quiet(m_ui->chkCapture);
    m_ui->chkCapture->setChecked(ticked);
}

void CDataViewDlg::SaveLog() {
    const QString path = m_chooseFile(QStringLiteral("Save Traffic Log"));
    if (path.isEmpty()) {
        return;
    }
    std::string error;
    if (m_log.SaveTo(path.toStdString(), error)) {
        AppendNote(QStringLiteral("Saved %1 lines to %2").arg(m_log.Entries().size()).arg(path));
    } else {
        AppendNote(QStringLiteral("Not saved: ") + QString::fromStdString(error));
    }
}

void CDataViewDlg::SetCapture(bool on) {
    ShowCaptureTicked(on);
    if (!on) {
        if (m_log.Capturing()) {
            m_log.StopCapture();
            AppendNote(QStringLiteral("Capture to %1 stopped")
                           .arg(QString::fromStdString(m_log.CapturePath())));
        }
        return;
    }
    const QString path = m_chooseFile(QStringLiteral("Capture Traffic To"));
    std::string error;
    if (path.isEmpty()) {
        ShowCaptureTicked(false);
    } else if (m_log.StartCapture(path.toStdString(), error)) {
        AppendNote(QStringLiteral("Capturing to ") + path);
    } else {
        ShowCaptureTicked(false);
        AppendNote(QStringLiteral("Capture not started: ") + QString::fromStdString(error));
    }
}

void CDataViewDlg::AppendLineBreak() {
    // In the colour of the line before it, as a break typed at the end would be.
    QColor colour;
    if (!m_pending.empty()) {
        colour = m_pending.back().colour;
    } else {
        QTextCursor end(m_ui->logView->document());
        end.movePosition(QTextCursor::End);
        colour = end.charFormat().foreground().color();
    }
    QueueLine(QStringLiteral("\n"), colour);
}

void CDataViewDlg::Lock(bool lock) {
    for (QWidget* w : std::initializer_list<QWidget*>{
             m_ui->sliderRetry, m_ui->sliderDelay, m_ui->editRetry, m_ui->editDelay, m_ui->editSend,
             m_ui->btnSend, m_ui->btnClear}) {
        w->setEnabled(!lock);
    }
    if (!lock) {
        m_ui->logView->setEnabled(true);
    }
}

void CDataViewDlg::Clear() {
    m_pending.clear();
    m_batch.stop();
    m_ui->logView->clear();
}

void CDataViewDlg::Send() {
    // One character of the field is one character of the text, as the operator sees it;
    // anything outside Latin-1 is no hex digit and so counts as 0 either way.
    const std::vector<uint8_t> bytes =
        ParseSendText(m_ui->editSend->text().toLatin1().toStdString());
    static const uint8_t None = 0;
    m_engine.SendRaw(bytes.empty() ? &None : bytes.data(), bytes.size());
}

void CDataViewDlg::OnEnChangeRetry() {
    // Stop the engine while the operator is still typing a retry count.
    m_s.EngineHalt = 1;
    m_timers->SetTimer(DataViewTimer::RetryField, FieldDelayMs);
}

void CDataViewDlg::OnTimer(int id) {
    m_timers->KillTimer(id);
    switch (id) {
    case DataViewTimer::Sliders:
        OnSlidersTimer();
        break;
    case DataViewTimer::DelayField:
        OnDelayFieldTimer();
        break;
    case DataViewTimer::RetryField:
        OnRetryFieldTimer();
        break;
    default:
        break;
    }
    m_mainTimers.SetTimer(TimerId::EndOfCommand, EndOfCommandDelayMs);
}

void CDataViewDlg::OnSlidersTimer() {
    m_s.DelayTime = uint16_t(m_ui->sliderDelay->value());
    m_s.RtyNum = uint8_t(m_ui->sliderRetry->value());
    m_ui->editDelay->setText(QString::number(m_s.DelayTime));
    m_ui->editRetry->setText(QString::number(m_s.RtyNum));
}

void CDataViewDlg::OnDelayFieldTimer() {
    const auto value = ParseFieldValue(m_ui->editDelay->text().toStdString());
    if (value && DelayFieldAccepted(*value)) {
        m_s.DelayTime = uint16_t(*value);
        m_ui->sliderDelay->setValue(*value);
    } else {
        m_ui->sliderDelay->setValue(m_s.DelayTime);
        m_ui->editDelay->setText(QString::number(m_s.DelayTime));
    }
    AppendTraffic(DelaySettingText(m_s.DelayTime), ColourSettings);
}

void CDataViewDlg::OnRetryFieldTimer() {
    m_s.EngineHalt = 0;
    const auto value = ParseFieldValue(m_ui->editRetry->text().toStdString());
    if (value && RetryFieldAccepted(*value)) {
        m_s.RtyNum = uint8_t(*value);
        m_ui->sliderRetry->setValue(*value);
    } else {
        m_ui->sliderRetry->setValue(m_s.RtyNum);
        m_ui->editRetry->setText(QString::number(m_s.RtyNum));
    }
    AppendTraffic(RetrySettingText(m_s.RtyNum), ColourSettings);
}

bool CDataViewDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) {
        return CToolDialog::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    // Enter in Keep Lines applies the number typed there; it sends nothing.
    if (watched == m_ui->spinKeep && IsEnter(key)) {
        if (event->type() == QEvent::KeyPress) {
            SetKeptLines(std::size_t(m_ui->spinKeep->value()));
        }
        event->accept();
        return true;
    }
    const bool ours = m_s.SlideShowRunning == 1 || IsEnter(key) || IsSwallowedKey(key);
    if (!ours) {
        return CToolDialog::eventFilter(watched, event);
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // Claim the key so no shortcut of the main window fires on it.
        event->accept();
        return true;
    }
    if (m_s.SlideShowRunning == 0 && IsEnter(key)) {
        AppendLineBreak();
        Send();
    }
    return true;
}

void CDataViewDlg::showEvent(QShowEvent* event) {
    CToolDialog::showEvent(event);
    // Placed once the window exists, so that its frame is known and the
    // frames of both windows line up.
    if (!m_placed && m_mainWindow != nullptr) {
        m_placed = true;
        PlaceAt(m_mainWindow->frameGeometry().topLeft() + QPoint(-DockGap, 0));
    }
}

void CDataViewDlg::PlaceAt(QPoint wanted) {
    // Docking may ask for a place off the screen (the main window at the
    // screen's left edge): the view then goes to the nearest place it can be
    // seen, but remembers where it belongs, so that it docks again once the
    // main window has moved away from the edge.
    std::vector<ScreenRect> screens;
    QScreen* home = m_mainWindow != nullptr ? m_mainWindow->screen() : screen();
    const auto addScreen = [&screens](const QScreen* s) {
        const QRect area = s->availableGeometry();
        screens.push_back(ScreenRect{area.x(), area.y(), area.width(), area.height()});
    };
    if (home != nullptr) {
        addScreen(home);
    }
    for (const QScreen* s : QGuiApplication::screens()) {
        if (s != home) {
            addScreen(s);
        }
    }
    const QSize size = frameGeometry().size();
    DockPoint place =
        PlaceOnScreen(ScreenRect{wanted.x(), wanted.y(), size.width(), size.height()}, screens);
    if (m_mainWindow != nullptr) {
        // Pushed back onto the screen over the main window: beside it, or
        // wherever else it covers the least of it, rather than over its menu.
        const QRect main = m_mainWindow->frameGeometry();
        const MainWindowParts parts{ScreenRect{main.x(), main.y(), main.width(), main.height()},
                                    {}};
        if (CoverOf(ScreenRect{place.x, place.y, size.width(), size.height()}, parts).main > 0) {
            place = PlaceTool(parts, size.width(), size.height(), {}, screens);
        }
    }
    if (m_mainWindow != nullptr) {
        m_dockOffset = wanted - m_mainWindow->frameGeometry().topLeft();
    }
    m_placedAt = QPoint(place.x, place.y);
    move(*m_placedAt);
}

bool CDataViewDlg::IsPlacementEcho(const QRect& frame) const {
    if (!m_placedAt) {
        return false;
    }
    // A window manager answers a placement with moves of its own: late
    // reports of where the window was as it opened, the client put where the
    // frame was asked for, a frame pushed back onto the screen by its border
    // or title bar. None of them is the operator moving the view.
    const QPoint client = geometry().topLeft();
    const QPoint delta = frame.topLeft() - *m_placedAt;
    const int slackX = client.x() - frame.x() + 1;
    const int slackY = client.y() - frame.y() + 1;
    return client == *m_placedAt ||
           (std::abs(delta.x()) <= slackX && std::abs(delta.y()) <= slackY) ||
           std::find(m_openingPositions.begin(), m_openingPositions.end(), frame.topLeft()) !=
               m_openingPositions.end();
}

void CDataViewDlg::moveEvent(QMoveEvent* event) {
    CToolDialog::moveEvent(event);
    if (m_mainWindow == nullptr) {
        return;
    }
    const QRect own = frameGeometry();
    if (!m_placed) {
        m_openingPositions.push_back(own.topLeft());
        return;
    }
    if (IsPlacementEcho(own)) {
        return;
    }
    m_placedAt.reset();
    m_openingPositions.clear();
    const QRect main = m_mainWindow->frameGeometry();
    m_dockOffset = own.topLeft() - main.topLeft();
    if (const auto snap = DockSnap(own.top(), own.left() + own.width(), main.left())) {
        PlaceAt(QPoint(snap->x, snap->y));
    }
}

void CDataViewDlg::FollowMainWindow() {
    if (m_mainWindow == nullptr || !FollowsMainWindow(m_dockOffset.x())) {
        return;
    }
    PlaceAt(m_mainWindow->frameGeometry().topLeft() + m_dockOffset);
}

void CDataViewDlg::closeEvent(QCloseEvent* event) {
    m_s.DataViewOpen = 0;
    if (!m_closed) {
        // A field still being typed halts the engine until its timer runs,
        // and the timers go with the window: settle the fields now, or every
        // later command would stop at its first tick.
        for (int id :
             {DataViewTimer::Sliders, DataViewTimer::DelayField, DataViewTimer::RetryField}) {
            if (m_timers->IsArmed(id)) {
                OnTimer(id);
            }
        }
        m_closed = true;
    }
    if (m_mainWindow != nullptr) {
        m_mainWindow->activateWindow();
    }
    // Emits closed once and stops the base's timers.
    CToolDialog::closeEvent(event);
}

} // namespace novu
