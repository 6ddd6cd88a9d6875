/*
 * Runs the converter window: its own controls turn user input into commands, and five tab pages
 * read and set the rest. A command handler checks the connection, takes the channel from the CMND
 * box, puts any value into the shared session state and then passes a command code to the engine,
 * which is given nothing else. In the other direction, the Status page starts a main-window timer
 * after an answer, and OnMainTimer then lets StatusSync copy that answer into the controls.
 * Message boxes can outlive the window, so code that goes on after one checks first that the
 * window still exists and is not stopped.
 */
#include "ui/converter/CDVIPropertySheetDlg.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include "engine/ProtocolEngine.h"
#include "protocol/ConverterAnswers.h"
#include "ui/common/MessagePresenter.h"
#include "ui/converter/CDVIControlPageDlg.h"
#include "ui/converter/CDVIPatternPageDlg.h"
#include "ui/converter/CDVIPictureControlPageDlg.h"
#include "ui/converter/CDVIStatusPageDlg.h"
#include "ui/converter/CDVITrackingPageDlg.h"
#include "ui/main/CNOVUDlg.h"
#include "ui/main/ToolDialogs.h"
#include "ui_CDVIPropertySheetDlg.h"

namespace novu {

namespace {

// Room beside the last tab, for the frame of the page area.
constexpr int TabBarSlack = 6;

QString Latin1(std::string_view text) {
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// The box is emptied first, so filling it again replaces the items instead of adding to them.
template <std::size_t N> void Fill(QComboBox* box, const std::array<std::string_view, N>& items) {
    box->clear();
    for (std::string_view item : items) {
        box->addItem(Latin1(item));
    }
}

// Sets letter only when it returns PanelKey::Letter; otherwise the caller's value stays. Modifiers
// play no part, so C and Shift+C both give 'C'. Both the main Enter key and the keypad one count
// as Enter.
PanelKey KindOf(const QKeyEvent* key, char& letter) {
    const int code = key->key();
    if (code == Qt::Key_Return || code == Qt::Key_Enter) {
        return PanelKey::Enter;
    }
    if (code == Qt::Key_Escape) {
        return PanelKey::Escape;
    }
    if (code == Qt::Key_F12) {
        return PanelKey::F12;
    }
    if (code >= Qt::Key_A && code <= Qt::Key_Z) {
        letter = char('A' + (code - Qt::Key_A));
        return PanelKey::Letter;
    }
    return PanelKey::Other;
}

} // namespace

int SelectedItem(const QComboBox* box) {
    const int index = box->currentIndex();
    // An editable box keeps its index while the user types. With item 2 selected and its text
    // typed over, currentIndex() is still 2 but the texts differ, so the result is -1.
    if (index < 0 || box->currentText() != box->itemText(index)) {
        return -1;
    }
    return index;
}

CDVIPropertySheetDlg::CDVIPropertySheetDlg(const ToolContext& context, QWidget* mainWindow)
    : CToolDialog(mainWindow), m_ui(std::make_unique<Ui::CDVIPropertySheetDlg>()),
      m_s(context.state), m_mainTimers(context.mainTimers), m_presenter(context.presenter),
      m_engine(context.engine), m_pageContext{context.state, context.engine, context.presenter,
                                              context.mainTimers,
                                              [engine = &context.engine] {
                                                  return engine->ConverterCommandRuns();
                                              }},
      m_keys(std::span<const char>(CNOVUDlg::SequenceB)) {
    m_ui->setupUi(this);

    FillLists();
    m_inputs = new QButtonGroup(this);
    const std::array<QRadioButton*, InputModes.size()> inputs{
        m_ui->rbtnInputDvi, m_ui->rbtnInputHdmi,   m_ui->rbtnInputHdsdi, m_ui->rbtnInputPc,
        m_ui->rbtnInputDtv, m_ui->rbtnInputSvideo, m_ui->rbtnInputVideo};
    // The button id is the index into InputModes, which the input Set handler relies on; the
    // radios must stay in the order of that table.
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        m_inputs->addButton(inputs[i], int(i));
    }
    m_ui->rbtnInputDvi->setChecked(true);

    // Each new window starts at ID 1, whatever ID the session state held before; the channel, by
    // contrast, is carried over.
    m_s.ConverterId = 1;
    m_ui->editId->setText(QStringLiteral("1"));
    // The box shows the channel the pages will use: the one kept from the
    // last time the window was open.
    m_ui->comboCmnd->setCurrentIndex(CmndIndexForChannel(m_s.ConverterChannel));

    // Connected after the starting text is set, so OnEnChangeId first runs on a later change.
    connect(m_ui->editId, &QLineEdit::textChanged, this, &CDVIPropertySheetDlg::OnEnChangeId);
    connect(m_ui->btnIdUp, &QToolButton::clicked, this, [this] { StepId(+1); });
    connect(m_ui->btnIdDown, &QToolButton::clicked, this, [this] { StepId(-1); });
    // activated fires when the user picks an item, not when code calls setCurrentIndex. StatusSync
    // can therefore move these boxes without sending commands back to the converter.
    connect(m_ui->comboCmnd, &QComboBox::activated, this,
            &CDVIPropertySheetDlg::OnCbnSelchangeDvicbcmnd);
    connect(m_ui->comboResolution, &QComboBox::activated, this, &CDVIPropertySheetDlg::FillRates);
    connect(m_ui->comboAspect, &QComboBox::activated, this,
            &CDVIPropertySheetDlg::OnCbnSelchangeDVIcbAspectRatio);
    connect(m_ui->comboKeyLock, &QComboBox::activated, this,
            &CDVIPropertySheetDlg::OnCbnSelchangeKeyLock);
    connect(m_ui->btnInputSet, &QPushButton::clicked, this,
            &CDVIPropertySheetDlg::OnBnClickedDvibtninputmodeset);
    connect(m_ui->btnOutputSet, &QPushButton::clicked, this,
            &CDVIPropertySheetDlg::OnBnClickedDvibtnoutputmodeset);
    connect(m_ui->btnOsdInfo, &QPushButton::clicked, this,
            [this] { SendKey(Dvi::Information, "OnBnClickedDvibtninfo"); });
    connect(m_ui->btnOsdUp, &QPushButton::clicked, this,
            [this] { SendKey(Dvi::OsdMenuUp, "OnBnClickedDvibtnosdup"); });
    connect(m_ui->btnOsdDown, &QPushButton::clicked, this,
            [this] { SendKey(Dvi::OsdMenuDown, "OnBnClickedDvibtnosddown"); });
    connect(m_ui->btnOsdLeft, &QPushButton::clicked, this,
            [this] { SendKey(Dvi::OsdMenuLeft, "OnBnClickedDvibtnosdleft"); });
    connect(m_ui->btnOsdRight, &QPushButton::clicked, this,
            [this] { SendKey(Dvi::OsdMenuRight, "OnBnClickedDvibtnosdright"); });
    connect(m_ui->btnOsdSet, &QPushButton::clicked, this,
            [this] { SendKey(Dvi::OsdMenuSet, "OnBnClickedDvibtnosdset"); });

    // The tab widget is the parent and deletes the pages; the members are plain pointers that own
    // nothing.
    m_status = new CDVIStatusPageDlg(m_pageContext, m_ui->tabPages);
    m_pip = new CDVIControlPageDlg(m_pageContext, m_ui->tabPages);
    m_pattern = new CDVIPatternPageDlg(m_pageContext, m_ui->tabPages);
    m_tracking = new CDVITrackingPageDlg(m_pageContext, m_ui->tabPages);
    m_picture = new CDVIPictureControlPageDlg(m_pageContext, m_ui->tabPages);
    m_status->setObjectName(QStringLiteral("pageStatus"));
    m_pip->setObjectName(QStringLiteral("pagePip"));
    m_pattern->setObjectName(QStringLiteral("pagePattern"));
    m_tracking->setObjectName(QStringLiteral("pageTracking"));
    m_picture->setObjectName(QStringLiteral("pagePicture"));
    m_ui->tabPages->addTab(m_status, QStringLiteral("Status"));
    m_ui->tabPages->addTab(m_pip, QStringLiteral("PIP"));
    m_ui->tabPages->addTab(m_pattern, QStringLiteral("Pattern"));
    m_ui->tabPages->addTab(m_tracking, QStringLiteral("Tracking"));
    m_ui->tabPages->addTab(m_picture, QStringLiteral("PictureControl"));
    m_ui->tabPages->setCurrentIndex(0);
    FitTabs();
    // Connected after the tabs are added, because the first addTab already changes the current
    // tab. The first page is started explicitly at the end of the constructor instead.
    connect(m_ui->tabPages, &QTabWidget::currentChanged, this, &CDVIPropertySheetDlg::OnTabChanged);

    // Nothing of the window may run once it is closed: not the pages'
    // timers, not the status timer of the main window meant for it.
    connect(this, &CToolDialog::closed, this, &CDVIPropertySheetDlg::StopEverything);

    // Keys are taken where they arrive, at the control with the focus, or at
    // the window when no control has it. A key a control leaves climbs to
    // the window again; only keys that pass the filter do, and a pass leaves
    // the filter as it was, so counting them twice changes nothing.
    installEventFilter(this);
    // This has to come after the pages are built, since findChildren sees only widgets that exist
    // by now. A focusable control added later would need its own filter to take part in the key
    // handling.
    for (QWidget* child : findChildren<QWidget*>()) {
        if (child->focusPolicy() != Qt::NoFocus) {
            child->installEventFilter(this);
        }
    }
    m_status->OnSetActive();
}

CDVIPropertySheetDlg::~CDVIPropertySheetDlg() {
    // The pages are still alive here; Qt deletes them with the child widgets after this body has
    // run. If closing has already stopped everything, the call does nothing.
    StopEverything();
}

void CDVIPropertySheetDlg::StopEverything() {
    if (m_stopped) {
        return;
    }
    // Set before the pages are stopped and never reset: a stopped window does not come back to
    // life. OnMainTimer and the code after message boxes test this flag.
    m_stopped = true;
    for (CConverterPage* page : std::initializer_list<CConverterPage*>{m_status, m_pip, m_pattern,
                                                                       m_tracking, m_picture}) {
        if (page != nullptr) {
            page->Stop();
        }
    }
    m_mainTimers.KillTimer(TimerId::ConverterStatus);
}

void CDVIPropertySheetDlg::FitTabs() {
    // The window has its set size, unless the platform's font needs more room
    // for the five tabs: then it grows to the right, so that every tab shows.
    QTabWidget* tabs = m_ui->tabPages;
    // The gap to the right of the tabs is measured first and kept. For example, with a set width
    // of 800, tabs at x 400 and 390 wide, the margin is 10. If the tab bar wants 420, the window
    // becomes 400 + 420 + 10 = 830 and the tabs 420; if it wants 300, the window stays at 800.
    const int margin = ConverterWindowWidth - (tabs->x() + tabs->width());
    const int wanted = tabs->tabBar()->sizeHint().width() + TabBarSlack;
    const int width =
        std::max(ConverterWindowWidth, tabs->x() + std::max(tabs->width(), wanted) + margin);
    tabs->resize(width - tabs->x() - margin, tabs->height());
    setFixedSize(width, ConverterWindowHeight);
}

void CDVIPropertySheetDlg::FillLists() {
    for (QComboBox* box : {m_ui->comboCmnd, m_ui->comboResolution, m_ui->comboRate,
                           m_ui->comboAspect, m_ui->comboKeyLock}) {
        // Typed text stays typed text: no completion, nothing added.
        box->setCompleter(nullptr);
        box->setInsertPolicy(QComboBox::NoInsert);
    }
    Fill(m_ui->comboCmnd, CmndItems);
    Fill(m_ui->comboResolution, ResolutionItems);
    m_ui->comboResolution->setCurrentIndex(0);
    // The rates depend on the resolution, so they are filled for index 0, the one just selected.
    FillRates(0);
    Fill(m_ui->comboAspect, AspectItems);
    m_ui->comboAspect->setCurrentIndex(0);
    Fill(m_ui->comboKeyLock, KeyLockItems);
    m_ui->comboKeyLock->setCurrentIndex(KeyLockStartIndex);
}

void CDVIPropertySheetDlg::FillRates(int resolutionIndex) {
    m_ui->comboRate->clear();
    for (std::string_view rate : RateItemsFor(resolutionIndex)) {
        m_ui->comboRate->addItem(Latin1(rate));
    }
    // A resolution without rates leaves the box with no selection, which SelectedItem reports as
    // -1.
    m_ui->comboRate->setCurrentIndex(m_ui->comboRate->count() > 0 ? 0 : -1);
}

void CDVIPropertySheetDlg::PlaceBesideMainWindow() {
    // Where it goes is the tool dialogs' owner's rule, as for the others.
    emit placeBackWanted();
}

void CDVIPropertySheetDlg::reject() {
    // The base class's reject is not called, so Escape does not close the window.
    PlaceBesideMainWindow();
}

// Unlike StopEverything, this leaves m_stopped false: pending reads and the status timer are
// dropped, but the window stays usable and can read again.
void CDVIPropertySheetDlg::ForgetWallValues() {
    for (CConverterPage* page : std::initializer_list<CConverterPage*>{m_status, m_pip, m_pattern,
                                                                       m_tracking, m_picture}) {
        if (page != nullptr) {
            page->StopWaiting();
        }
    }
    // A status sync still pending would otherwise write old values into the controls after they
    // were forgotten.
    m_mainTimers.KillTimer(TimerId::ConverterStatus);
    m_status->ShowNotKnown();
}

void CDVIPropertySheetDlg::ReadAgain() {
    if (CConverterPage* page = ActivePage()) {
        page->OnSetActive();
    }
}

CConverterPage* CDVIPropertySheetDlg::ActivePage() const {
    // The result is null when there is no current tab, so callers test it before use.
    return qobject_cast<CConverterPage*>(m_ui->tabPages->currentWidget());
}

void CDVIPropertySheetDlg::OnTabChanged(int /*index*/) {
    if (CConverterPage* page = ActivePage()) {
        page->OnSetActive();
    }
}

// ---------------------------------------------------------------- ID and channel

void CDVIPropertySheetDlg::OnEnChangeId(const QString& text) {
    // setText below emits textChanged and enters this method again; the flag makes that inner call
    // return at once.
    if (m_settingId) {
        return;
    }
    const auto id = ConverterIdFromText(text.toStdU16String());
    if (id) {
        m_s.ConverterId = *id;
        return;
    }
    // Text that is no valid ID is replaced by the last good one. With ID 12 stored, typing a
    // letter after it brings back 12, with the cursor at the end and nothing selected.
    m_settingId = true;
    m_ui->editId->setText(QString::number(m_s.ConverterId));
    m_ui->editId->end(false);
    m_settingId = false;
}

void CDVIPropertySheetDlg::StepId(int delta) {
    const int id =
        std::clamp(int(m_s.ConverterId) + delta, ConverterIdRange.min, ConverterIdRange.max);
    // The new ID is stored through textChanged and OnEnChangeId, not here. At either end of the
    // range the clamped number equals the text shown, so no signal comes and nothing changes.
    m_ui->editId->setText(QString::number(id));
}

bool CDVIPropertySheetDlg::TakeChannel(const char* handler) {
    if (const auto channel = ChannelForCmndIndex(SelectedItem(m_ui->comboCmnd))) {
        m_s.ConverterChannel = *channel;
        return true;
    }
    // With no handler name the missing selection is passed over silently, and the caller goes on
    // with the channel already stored.
    if (handler == nullptr) {
        return true;
    }
    // The window can be deleted while the box is open, so a guarded pointer is tested before any
    // member is read. If the window survived, the result is true and the command goes out on the
    // old channel.
    const QPointer<CDVIPropertySheetDlg> self(this);
    m_presenter.ShowMessageBox(handler);
    return !self.isNull() && !m_stopped;
}

void CDVIPropertySheetDlg::Send(uint8_t code) {
    // Checked again although the handlers have already done so: the connection may have ended
    // while TakeChannel showed its box.
    if (Connected()) {
        m_engine.ProtocolFuncToDVI(code);
    }
}

void CDVIPropertySheetDlg::SendKey(uint8_t code, const char* handler) {
    if (!Connected() || !TakeChannel(handler)) {
        return;
    }
    Send(code);
}

void CDVIPropertySheetDlg::OnCbnSelchangeDvicbcmnd() {
    if (Connected()) {
        TakeChannel("OnCbnSelchangeDvicbcmnd");
    }
}

void CDVIPropertySheetDlg::OnCbnSelchangeDVIcbAspectRatio(int index) {
    if (!Connected() || !TakeChannel("OnCbnSelchangeDVIcbAspectRatio")) {
        return;
    }
    // The item's position in the list is the value sent, so the order of AspectItems matters. It
    // must be stored before Send, which passes only the command code.
    m_s.ConverterValue = uint8_t(index);
    Send(Dvi::AspectRatio);
}

void CDVIPropertySheetDlg::OnCbnSelchangeKeyLock(int index) {
    if (!Connected()) {
        return;
    }
    // The result can be ignored, because without a handler name no box opens and TakeChannel
    // returns true.
    TakeChannel(nullptr);
    m_s.ConverterValue = uint8_t(index);
    Send(Dvi::KeyLockMode);
}

void CDVIPropertySheetDlg::OnBnClickedDvibtninputmodeset() {
    if (!Connected() || !TakeChannel("OnBnClickedDvibtninputmodeset()")) {
        return;
    }
    const int checked = m_inputs->checkedId();
    // No input is checked after a status answer whose input matched none of the radios, since
    // StatusSync clears the group; there is nothing to send then.
    if (checked < 0) {
        return;
    }
    const InputMode& mode = InputModes[std::size_t(checked)];
    m_s.ConverterValue = mode.Code;
    // ConverterValue is shared by many commands and is soon overwritten; ConverterInput keeps the
    // choice for the picture page. It must be set before InputChanged, which decides from it
    // whether Color and Tint are enabled.
    m_s.ConverterInput = mode.Code;
    Send(mode.Command);
    if (ActivePage() == m_picture) {
        m_picture->InputChanged();
    }
}

void CDVIPropertySheetDlg::OnBnClickedDvibtnoutputmodeset() {
    if (!Connected() || !TakeChannel("OnBnClickedDvibtnoutputmodeset()")) {
        return;
    }
    const int resolution = SelectedItem(m_ui->comboResolution);
    if (resolution < 0) {
        // Nothing of the window is touched after the box: it may be gone.
        m_presenter.ShowMessageBox("OnBnClickedDvibtnoutputmodeset()_2");
        return;
    }
    // The rate may be -1 here when its text was typed over. A pair without a code ends the handler
    // with no box and no command.
    const auto code = OutputCodeFor(resolution, SelectedItem(m_ui->comboRate));
    if (!code) {
        return;
    }
    m_s.ConverterValue = *code;
    Send(Dvi::OutputResolutionSelect);
    if (ActivePage() == m_pip) {
        m_pip->ShowNormalMode();
    }
}

// ---------------------------------------------------------------- StatusSync

void CDVIPropertySheetDlg::OnMainTimer(int id) {
    // A tick that arrives after closing is ignored, as are the ticks of other main-window timers.
    if (id == TimerId::ConverterStatus && !m_stopped) {
        StatusSync();
    }
}

void CDVIPropertySheetDlg::StatusSync() {
    const uint8_t* rx = m_s.RxFrame.data();
    // The frame is read afresh from the session state, not passed on by the Status page. If it no
    // longer holds a status answer when the timer fires, the controls stay as they are.
    if (!IsConverterStatusAnswer(rx)) {
        return;
    }
    const StatusSyncPlan plan = PlanStatusSync(rx);
    // Cleared first, so that an answer without a known input leaves no radio checked rather than
    // the previous one.
    ClearGroup(m_inputs);
    if (plan.InputRadio) {
        m_inputs->button(*plan.InputRadio)->setChecked(true);
    }
    if (plan.Output) {
        m_ui->comboResolution->setCurrentIndex(plan.Output->Resolution);
        // setCurrentIndex does not emit activated, so the rates have to be filled by hand, and
        // before the rate index is set, because filling selects the first item.
        FillRates(plan.Output->Resolution);
        m_ui->comboRate->setCurrentIndex(plan.Output->Rate);
    }
    if (plan.Aspect) {
        m_ui->comboAspect->setCurrentIndex(*plan.Aspect);
    }
    if (plan.KeyLock) {
        m_ui->comboKeyLock->setCurrentIndex(*plan.KeyLock);
    }
    // The plan is a local copy and survives the window, but members do not. self is tested first,
    // so m_stopped is read only while the window exists, and the remaining errors are dropped once
    // it is gone.
    const QPointer<CDVIPropertySheetDlg> self(this);
    for (const std::string& error : plan.Errors) {
        m_presenter.ShowMessageBox(error);
        if (self.isNull() || m_stopped) {
            return;
        }
    }
}

// ---------------------------------------------------------------- keys

bool CDVIPropertySheetDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        if (FilterKey(watched, event)) {
            return true;
        }
    } else if (event->type() == QEvent::FocusIn && watched == m_ui->editId) {
        // Entering the ID box checks its text again, which stores a valid ID or puts back the last
        // good one.
        OnEnChangeId(m_ui->editId->text());
    }
    return CToolDialog::eventFilter(watched, event);
}

bool CDVIPropertySheetDlg::FilterKey(QObject* watched, QEvent* event) {
    auto* key = static_cast<QKeyEvent*>(event);
    char letter = 0;
    const PanelKey kind = KindOf(key, letter);
    // Qt offers a key as a shortcut override before it sends the key press. Returning here keeps
    // the override away from m_keys.Feed, so that one stroke is not counted twice.
    if (event->type() == QEvent::ShortcutOverride) {
        // Claim the keys this window keeps, so that no shortcut fires on them;
        // the key press that follows does the work.
        const bool kept = kind == PanelKey::Enter || kind == PanelKey::Escape ||
                          kind == PanelKey::F12 ||
                          (kind == PanelKey::Letter && (letter == 'E' || letter == 'X'));
        if (kept) {
            event->accept();
        }
        return kept;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr) {
        return false;
    }
    if (kind == PanelKey::Enter) {
        // The page under the focus applies its Enter target first.
        CConverterPage* page = ActivePage();
        // Enter reaches the page only if the key arrived at the page or inside it; Enter in the
        // left half must not trigger the page's action.
        if (page != nullptr && (widget == page || page->isAncestorOf(widget))) {
            page->OnEnterKey();
        }
    }
    // Feed sees the kinds of key the window does not keep as well, since it follows a sequence.
    // Pass returns false and lets the control have the key, while the other two verdicts consume
    // it.
    switch (m_keys.Feed(kind, letter)) {
    case KeyVerdict::Pass:
        return false;
    case KeyVerdict::Swallow:
        return true;
    case KeyVerdict::PlaceBack:
        PlaceBesideMainWindow();
        return true;
    }
    return false;
}

} // namespace novu
