#include "ui/main/CNOVUDlg.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QStatusBar>
#include <QVBoxLayout>

#include "core/GridLayout.h"
#include "core/MessageCatalog.h"
#include "platform/qt/LocalClock.h"
#include "ui/common/CColorRbtn.h"
#include "ui/common/CDataViewDlg.h"
#include "ui/common/FixedSizeWindow.h"
#include "ui/common/MessagePresenter.h"
#include "ui/common/ReadingTabOrder.h"
#include "ui/main/CAboutDlg.h"
#include "ui/main/CConsoleConnection.h"
#include "ui/main/CHistoryViewDlg.h"
#include "ui/main/CLayoutGridWidget.h"
#include "ui/main/CLinkStateLine.h"
#include "ui/main/CPingWindow.h"
#include "ui/main/CPortMenu.h"
#include "ui/main/CSetupDlg.h"
#include "ui/main/CSizeEdits.h"
#include "ui/main/ConsoleKeyEvents.h"
#include "ui/main/PingWindowList.h"
#include "ui/main/ToolDialogOwner.h"
#include "ui/main/ToolDialogs.h"
#include "ui/main/UpdateHistory.h"
#include "ui_CNOVUDlg.h"

namespace novu {

namespace {

const QString WindowTitle = QStringLiteral("NOVU(v7.0) for QUVA");
const char* const CmdModeErrorText = "Error : OnCbnSelchangeMcbcmdmode()";
const char* const HomePageSection = "Help";
const char* const HomePageKey = "HomePage";

constexpr int LastWindowTimer = 100;

} // namespace

CNOVUDlg::CNOVUDlg(SessionState& state, LinkSession& links, Services services, QWidget* parent)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::CNOVUDlg>()), m_s(state), m_links(links),
      m_services(std::move(services)),
      m_engine(m_s, m_timers, m_links.SerialPort(), m_links.LanPort(), *this) {
    m_engine.SetLog(m_services.log);
    m_ui->setupUi(this);
    // The window shows the application's icon (the installed one, set by the
    // application object).
    setFixedSize(size());
    OfferOnlyTheSizeItHas(this, MinimizeBox::Offered);

    const QString dir =
        m_services.historyDir.isEmpty() ? QDir::currentPath() : m_services.historyDir;
    m_history =
        std::make_unique<UpdateHistory>(dir, this, [this](int index) { ShowMessage(index); });

    // The links report on this thread (the session queues what the watch
    // thread learns), like every other touch of the state.
    LinkSession::Handlers handlers;
    handlers.lanData = [this](const uint8_t* received, std::size_t count) {
        m_engine.OnLanData(received, count);
    };
    handlers.serialData = [this](ReceiveRing& ring) { m_engine.OnSerialData(ring); };
    handlers.status = [this](const LinkStatus& status) { OnLinkStatus(status); };
    handlers.serialError = [this](const std::string& text) {
        m_services.presenter.ShowMessageBox(text);
    };
    handlers.buffFull = [this](const std::string& text) { ShowBuffFullBox(text); };
    m_links.SetHandlers(std::move(handlers));
    IConnectionWindow& connectionWindow = *this;
    m_connection = std::make_unique<CConsoleConnection>(m_s, m_links, m_services.presenter, m_flags,
                                                        connectionWindow);
    m_timers.SetHandler([this](int id) {
        m_engine.OnEngineTimer(id);
        // A command started after the link went for good ends at its first
        // tick instead of retrying every unit into nothing.
        if (LinkClosedForGood(m_links.Status().phase)) {
            m_engine.OnLinkClosed();
        }
    });

    m_grid = new CLayoutGridWidget(m_s, m_ui->gridHost);
    m_grid->setObjectName(QStringLiteral("gridWidget"));
    // The dialog has a fixed layout, so the grid's area is known now.
    m_grid->setGeometry(QRect(QPoint(0, 0), m_ui->gridHost->size()));
    m_grid->SetGridRectFromGeometry();
    m_grid->SetProtocolFunc([this](uint8_t code) { m_engine.ProtocolFunc(code); });
    m_grid->SetTimerArm([this](int id, int ms) { m_timers.SetTimer(id, ms); });
    m_grid->SetInputSource([this] { return CheckedInput(); });
    m_grid->SetSilentUnits(&m_silent);
    connect(m_grid, &CLayoutGridWidget::unitSelected, this, [this] { UpdateTrackingItem(); });
    connect(m_grid, &CLayoutGridWidget::groupCreated, this, [this] {
        UpdateTrackingItem();
        setFocus();
    });

    m_rbtnDvi1 = new CColorRbtnDVI1(m_ui->inputHost);
    m_rbtnDvi2 = new CColorRbtnDVI2(m_ui->inputHost);
    m_rbtnVideo = new CColorRbtnVIDEO(QStringLiteral("VIDEO"), m_ui->inputHost);
    m_rbtnDvi1->setObjectName(QStringLiteral("rbtnDvi1"));
    m_rbtnDvi2->setObjectName(QStringLiteral("rbtnDvi2"));
    m_rbtnVideo->setObjectName(QStringLiteral("rbtnVideo"));
    auto* inputLayout = new QVBoxLayout(m_ui->inputHost);
    inputLayout->setContentsMargins(0, 0, 0, 0);
    QFont inputFont(QStringLiteral("Arial"));
    inputFont.setPixelSize(15);
    inputFont.setWeight(QFont::Black);
    inputFont.setStyleStrategy(QFont::PreferAntialias);
    for (QRadioButton* button : {m_rbtnDvi1, m_rbtnDvi2, m_rbtnVideo}) {
        button->setFont(inputFont);
        inputLayout->addWidget(button);
    }

    m_stateLine = std::make_unique<CLinkStateLine>(statusBar(), [this] { m_engine.Cancel(); });
    m_engine.SetWatcher(m_stateLine.get());

    BuildMenus();
    BuildToolDialogs();
    OnLinkStatus(m_links.Status());

    m_sizes = new CSizeEdits(
        m_s,
        {m_ui->editX, m_ui->editY, m_ui->btnXMinus, m_ui->btnXPlus, m_ui->btnYMinus,
         m_ui->btnYPlus},
        m_timers, [this](int index) { ShowMessage(index); }, this);
    m_rbtnDvi1->setChecked(true);

    setWindowTitle(WindowTitle);
    m_ui->boxConfig->setTitle(QStringLiteral("QUVA Configuration"));
    m_ui->comboCmdMode->addItems(
        {QStringLiteral(" ONE LCD"), QStringLiteral(" ALL LCD"), QStringLiteral(" Broadcast")});
    m_ui->comboCmdMode->setCurrentIndex(0);
    m_rbtnDvi1->setText(QStringLiteral("DVI"));
    m_rbtnDvi2->setText(QStringLiteral("PC"));
    m_rbtnVideo->show();

    ReadStartupConfig(m_s, m_services.store, m_flags);
    BuildCommunicationMenu();

    connect(m_ui->btnOn, &QPushButton::clicked, this, &CNOVUDlg::OnBnClickedOn);
    connect(m_ui->btnOff, &QPushButton::clicked, this, &CNOVUDlg::OnBnClickedOff);
    connect(m_ui->btnInfo, &QPushButton::clicked, this, &CNOVUDlg::OnBnClickedInfo);
    connect(m_ui->btnPlay, &QPushButton::clicked, this, &CNOVUDlg::OnBnClickedPlay);
    connect(m_ui->comboCmdMode, &QComboBox::activated, this, &CNOVUDlg::OnCmdModeSelected);
    connect(m_ui->comboCmdMode->lineEdit(), &QLineEdit::textEdited, this,
            &CNOVUDlg::OnCmdModeTyped);

    qApp->installEventFilter(this);
    SetReadingTabOrder(this);
    PushFields();
}

CNOVUDlg::~CNOVUDlg() {
    qApp->removeEventFilter(this);
    m_tools->DestroyAll();
    m_pings.CloseAll();
    m_timers.SetHandler(nullptr);
    m_history.reset();
    if (m_buffFullBox) {
        disconnect(m_buffFullBox, nullptr, this, nullptr);
    }
    if (m_busyCursor) {
        QApplication::restoreOverrideCursor();
    }
    // The window goes before the links: nothing they report may reach it.
    m_links.SetHandlers({});
    m_links.CloseSerial();
}

// ---------------------------------------------------------------- menus

void CNOVUDlg::BuildMenus() {
    connect(m_ui->actExit, &QAction::triggered, this, &CNOVUDlg::OnMenuExit);
    connect(m_ui->actConnect, &QAction::triggered, this, [this] {
        OnMenuConnect();
        UpdateMenuMarks();
    });
    connect(m_ui->actDisconnect, &QAction::triggered, this, [this] {
        OnMenuDisconnect();
        UpdateMenuMarks();
    });
    connect(m_ui->actSetup, &QAction::triggered, this, &CNOVUDlg::OnSetup);
    connect(m_ui->actHomePage, &QAction::triggered, this, &CNOVUDlg::OnHomePage);
    connect(m_ui->actAbout, &QAction::triggered, this, &CNOVUDlg::OnAbout);
    connect(m_ui->actSlideControl, &QAction::triggered, this, &CNOVUDlg::OnSlideControl);
    connect(m_ui->actPictureControl, &QAction::triggered, this, &CNOVUDlg::OnPictureControl);
    connect(m_ui->actTimerControl, &QAction::triggered, this, &CNOVUDlg::OnTimerControl);
    connect(m_ui->actDviConverter, &QAction::triggered, this, &CNOVUDlg::OnDviConverter);

    // BIC control stays in the menu template but is not offered.
    m_ui->menuControl->removeAction(m_ui->actBicControl);
    m_actTracking = m_ui->menuControl->addAction(QStringLiteral("Tracking Control\tCtrl+T"));
    m_actTracking->setObjectName(QStringLiteral("actTrackingControl"));
    connect(m_actTracking, &QAction::triggered, this, &CNOVUDlg::OnTrackingControl);
    // A key no other command uses; the action's own shortcut, so that it
    // needs nothing of the console's key routing.
    m_ui->menuControl->addSeparator();
    m_actSendDesign = m_ui->menuControl->addAction(QStringLiteral("Send Design to Wall\tCtrl+G"));
    m_actSendDesign->setObjectName(QStringLiteral("actSendDesign"));
    m_actSendDesign->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    m_actSendDesign->setShortcutContext(Qt::WindowShortcut);
    addAction(m_actSendDesign);
    connect(m_actSendDesign, &QAction::triggered, this, &CNOVUDlg::OnSendDesign);
    connect(m_ui->menuControl, &QMenu::aboutToShow, this, &CNOVUDlg::UpdateTrackingItem);

    UpdateMenuMarks();
}

void CNOVUDlg::BuildToolDialogs() {
    if (m_services.clock == nullptr) {
        m_ownClock = std::make_unique<LocalClock>();
        m_clock = m_ownClock.get();
    } else {
        m_clock = m_services.clock;
    }
    m_tools = new ToolDialogOwner(m_s, this, &m_services.store);
    m_tools->SetEngineIdle([this] {
        return !m_engine.Running() && m_engine.ArmedSequence() == 0 && m_s.ProtocolBusy == 0 &&
               m_s.SequenceActive == 0 && !m_timers.IsActive(TimerId::Cascade) &&
               !m_timers.IsActive(TimerId::EndOfCommand);
    });
    const ToolContext context{m_s,      m_engine, m_timers, m_services.presenter, m_services.store,
                              *m_clock, *this,    *this};
    m_tools->Register(
        ToolDialog::DataView, &SessionState::DataViewOpen,
        [this](QWidget* mainWindow) -> CToolDialog* {
            auto* view = new CDataViewDlg(m_s, m_engine, m_timers, mainWindow);
            view->setObjectName(QStringLiteral("dataView"));
            return view;
        },
        // It docks left of the main window and travels with it.
        ToolDialogOwner::Placement::ItsOwn);
    // Back at the console, the keys go to the main window again.
    connect(m_tools, &ToolDialogOwner::dialogClosed, this, [this](ToolDialog id) {
        if (id == ToolDialog::DataView) {
            activateWindow();
            setFocus();
        }
    });
    RegisterServiceDialogs(*m_tools, context);
    RegisterBicDialog(*m_tools, context);
    RegisterAutomationDialogs(*m_tools, context);
    RegisterConverterDialog(*m_tools, context);
}

void CNOVUDlg::BuildCommunicationMenu() {
    m_portMenu = new CPortMenu(m_ui->menuCommunication, this);
    connect(m_portMenu, &CPortMenu::chosen, this, &CNOVUDlg::OnPortItem);
    const int port = m_portMenu->Build(m_services.store, m_services.probeDevice, m_s.ComPort);
    RelabelLanItem();
    m_s.ComPort = static_cast<uint16_t>(port);
    MarkPortItem(m_s.ComPort == 0 ? LanItemCommand : ComItemBase + m_s.ComPort);
    PushFields();
}

const std::vector<std::string>& CNOVUDlg::FoundPorts() const {
    return m_portMenu->Found();
}

QAction* CNOVUDlg::PortItem(int command) const {
    return m_portMenu->Item(command);
}

void CNOVUDlg::MarkPortItem(int command) {
    m_portMenu->Mark(command);
}

void CNOVUDlg::RelabelLanItem() {
    if (m_portMenu) {
        m_portMenu->RelabelLan(m_s.IPaddress);
    }
}

void CNOVUDlg::UpdateMenuMarks() {
    const bool connected = m_s.Connected == 1;
    m_ui->actConnect->setChecked(connected);
    m_ui->actDisconnect->setChecked(!connected);
    m_ui->actSetup->setEnabled(!connected);
    UpdateLinkItems();
}

bool CNOVUDlg::Linked() const {
    // Down with Connected set is a link the transports do not report on.
    const LinkTone tone = LinkToneOf(m_links.Status().phase);
    return m_s.Connected == 1 && (tone == LinkTone::Good || tone == LinkTone::Idle);
}

void CNOVUDlg::UpdateLinkItems() {
    const bool linked = Linked();
    for (QAction* item : {m_ui->actSlideControl, m_ui->actPictureControl, m_ui->actTimerControl,
                          m_ui->actDviConverter, m_actSendDesign}) {
        if (item != nullptr) {
            item->setEnabled(linked);
        }
    }
    UpdateTrackingItem();
    if (m_tools != nullptr) {
        m_tools->SetLinked(linked);
    }
}

void CNOVUDlg::UpdateTrackingItem() {
    const int id = m_s.CurrentPDPID;
    const bool pc = m_s.IsUnit(id) && m_s.Displays[id].State == InputDvi2;
    m_actTracking->setEnabled(pc && Linked());
    // Tracking exists only on "PC": an open tracking dialog locks with zeros.
    if (!pc && m_s.TrackingOpen == 1 && m_tools != nullptr) {
        m_tools->Lock(ToolDialog::Tracking, true);
    }
}

void CNOVUDlg::OnPortItem(int command) {
    if (m_s.Connected == 1) {
        // The mark stays on the port in use.
        MarkPortItem(m_s.ComPort == 0 ? LanItemCommand : ComItemBase + m_s.ComPort);
        return;
    }
    MarkPortItem(command);
    m_s.ComPort = static_cast<uint16_t>(command == LanItemCommand ? 0 : command - ComItemBase);
    OnMenuConnect();
    UpdateMenuMarks();
}

// ---------------------------------------------------------------- connect

void CNOVUDlg::OnMenuConnect() {
    m_connection->Connect();
}

void CNOVUDlg::RedrawGrid() {
    m_grid->update();
}

void CNOVUDlg::NewDesign() {
    if (m_s.Connected != 1) {
        return;
    }
    GridReset(m_s, m_sizes->SizeIn(true), m_sizes->SizeIn(false), CheckedInput());
    m_grid->update();
    m_timers.Pause(1);
    m_engine.SendStartupQuery();
}

void CNOVUDlg::LoadLastDesign() {
    const RegisterLoadResult result = RegisterLoad(m_s, m_services.store, m_flags);
    if (result.selectCmndMode) {
        m_ui->comboCmdMode->setCurrentIndex(m_s.CmndMode);
    }
    if (result.messageBox) {
        ShowMessageBox(*result.messageBox);
    }
    m_rbtnDvi1->setChecked(result.inputSignal == InputDvi1);
    m_rbtnDvi2->setChecked(result.inputSignal == InputDvi2);
    m_rbtnVideo->setChecked(result.inputSignal == InputVideo);
    m_sizes->ShowSize(m_s.Xnum, m_s.Ynum);
    PushFields();
    m_stateLine->ShowNote(DesignNotSentText);
}

// ---------------------------------------------------------------- disconnect, exit

void CNOVUDlg::OnMenuDisconnect() {
    m_connection->Disconnect();
}

void CNOVUDlg::StopWindowTimers() {
    m_timers.KillRange(0, LastWindowTimer);
    // With the timers gone no end of command will come: a command cut off
    // here must not leave the console busy, locked or swallowing keys.
    m_engine.AbandonCommand();
    m_s.OpenLastPending = 0;
}

void CNOVUDlg::SaveConfiguration() {
    const RegisterSaveResult result = RegisterSave(m_s, m_services.store, m_flags, CheckedInput());
    m_lastSaveSucceeded = result.saved;
    if (result.messageBox) {
        // The file keeps what it had; the values stay in memory for the next save.
        ShowMessageBox(*result.messageBox);
    }
    PushFields();
}

void CNOVUDlg::ShowBuffFullBox(const std::string& text) {
    if (m_buffFullBox) {
        return;
    }
    QMessageBox* box = NewPlainMessageBox(text, this);
    box->setObjectName(QStringLiteral("buffFullBox"));
    box->setWindowModality(Qt::NonModal);
    // The operator's keys stay with the main window.
    box->setAttribute(Qt::WA_ShowWithoutActivating);
    connect(box, &QDialog::finished, this, [this, box] {
        m_buffFullBox = nullptr;
        box->deleteLater();
        OnBuffFullClosed();
    });
    m_buffFullBox = box;
    box->show();
}

void CNOVUDlg::OnBuffFullClosed() {
    // What the box stood for goes into the traffic log.
    AppendTraffic(CSerialLink::OverflowText(m_links.AcknowledgeBuffFull()), ColourSettings);
}

void CNOVUDlg::OnMenuExit() {
    if (m_s.SlideShowRunning == 1) {
        return;
    }
    close();
}

void CNOVUDlg::closeEvent(QCloseEvent* event) {
    if (!m_saved) {
        // The tool dialogs still open close after the save: their places go in first.
        m_tools->RememberPlaces();
        SaveConfiguration();
        m_timers.KillRange(0, LastWindowTimer);
        m_saved = true;
    }
    if (m_buffFullBox) {
        m_buffFullBox->close();
    }
    // The data view goes first (the first entry), as it always has.
    m_tools->CloseAll();
    m_pings.CloseAll();
    event->accept();
}

void CNOVUDlg::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    if (CDataViewDlg* view = DataView()) {
        view->FollowMainWindow();
    }
}

// ---------------------------------------------------------------- commands

void CNOVUDlg::OnBnClickedOn() {
    if (m_s.Connected == 1) {
        m_engine.ProtocolFunc(0x40);
    }
}

void CNOVUDlg::OnBnClickedOff() {
    if (m_s.Connected == 1) {
        m_engine.ProtocolFunc(0x41);
    }
}

void CNOVUDlg::OnBnClickedInfo() {
    if (m_s.Connected == 1) {
        m_engine.ProtocolFunc(0x42);
    }
}

void CNOVUDlg::OnBnClickedPlay() {
    if (m_s.Connected != 1) {
        return;
    }
    PlayPrepare(m_s, m_sizes->SizeIn(true), m_sizes->SizeIn(false), CheckedInput());
    m_grid->update();
    m_engine.ProtocolFunc(PlayCommand);
}

void CNOVUDlg::OnSendDesign() {
    m_engine.SendDesign();
}

bool CNOVUDlg::CancelOnEscape(const ConsoleKey& key) {
    if (key.code != KeyCode::Escape || key.modifiers != 0) {
        return false;
    }
    return m_engine.Cancel();
}

void CNOVUDlg::OnCmdModeSelected(int index) {
    if (index >= ModeOneUnit && index <= ModeBroadcast) {
        m_s.CmndMode = static_cast<uint8_t>(index);
    } else {
        ShowMessageBox(CmdModeErrorText);
    }
}

void CNOVUDlg::OnCmdModeTyped() {
    // The list is not for typing: the field falls back to the mode's own name.
    QString text = QStringLiteral(" ONE PDP");
    if (m_s.CmndMode == ModeBroadcast) {
        text = QStringLiteral(" BroadCast");
    } else if (m_s.CmndMode == ModeAllUnits) {
        text = QStringLiteral(" ALL PDP");
    }
    m_ui->comboCmdMode->setEditText(text);
}

void CNOVUDlg::OnGridTimer() {
    m_timers.KillTimer(TimerId::Grid);
    switch (novu::OnGridTimer(m_s)) {
    case GridTimerAction::UnlockControls:
        EnableMainControls(true);
        break;
    case GridTimerAction::SlideShowRemoveAll:
        // The slides were taken on the old size: the slide show's "Remove
        // All" drops them, then resets the grid and plays it.
        if (CToolDialog* slides = m_tools->Find(ToolDialog::SlideShow)) {
            slides->OnMainTimer(TimerId::Grid);
        } else {
            OnBnClickedPlay();
        }
        break;
    case GridTimerAction::Play:
        OnBnClickedPlay();
        break;
    }
}

// ---------------------------------------------------------------- tool windows

void CNOVUDlg::OnDataView() {
    if (m_s.Connected != 1) {
        return;
    }
    m_tools->Open(ToolDialog::DataView);
}

CDataViewDlg* CNOVUDlg::DataView() const {
    return m_tools != nullptr ? m_tools->Get<CDataViewDlg>(ToolDialog::DataView) : nullptr;
}

void CNOVUDlg::OnSetup() {
    if (m_s.SlideShowRunning == 1) {
        return;
    }
    CSetupDlg dialog(m_s, m_services.store, m_portMenu->Found(),
                     CSetupDlg::Actions{
                         [this] {
                             OnMenuConnect();
                             UpdateMenuMarks();
                         },
                         [this] { RelabelLanItem(); },
                         [this](const QString& address) { m_pings.Start(address, windowIcon()); }},
                     this);
    // Modal to the console only, so that the ping window it starts stays
    // the operator's to close while the setup is still open.
    dialog.setWindowModality(Qt::WindowModal);
    dialog.exec();
}

std::vector<CPingWindow*> CNOVUDlg::PingWindows() const {
    return m_pings.Open();
}

void CNOVUDlg::OnHomePage() {
    if (m_s.SlideShowRunning == 1 || !m_services.openUrl) {
        return;
    }
    // The maker's address is a setting; without one there is nothing to open.
    const std::string address = m_services.store.GetText(HomePageSection, HomePageKey).value_or("");
    const QUrl url(QString::fromStdString(address));
    // Only a web address goes to the browser, never a file or a program.
    const QString scheme = url.scheme().toLower();
    if (address.empty() || !url.isValid() || (scheme != "http" && scheme != "https")) {
        return;
    }
    m_services.openUrl(url);
}

void CNOVUDlg::OnAbout() {
    if (m_s.SlideShowRunning == 1) {
        return;
    }
    CAboutDlg dialog(windowIcon(), this);
    dialog.exec();
}

QByteArray CNOVUDlg::HistoryBlock() {
    return UpdateHistory::Block();
}

QString CNOVUDlg::HistoryPath() const {
    return m_history->Path();
}

CHistoryViewDlg* CNOVUDlg::HistoryView() const {
    return m_history->View();
}

void CNOVUDlg::ShowUpdateHistory() {
    m_history->Show();
}

// ---------------------------------------------------------------- keys

bool CNOVUDlg::IsConsoleWindow(const QWidget* window) const {
    if (window == this) {
        return true;
    }
    // Modal dialogs (setup, messages, about) answer their own keys, and a
    // popup (a menu, a list) belongs to the control that opened it.
    if (window == nullptr || window->isModal() || window->windowType() == Qt::Popup) {
        return false;
    }
    for (const QWidget* owner = window->parentWidget(); owner != nullptr;
         owner = owner->parentWidget()) {
        if (owner == this) {
            return true;
        }
    }
    return false;
}

bool CNOVUDlg::eventFilter(QObject* watched, QEvent* event) {
    // Inside a delivery started below every receiver is left alone: the
    // press has been counted once already.
    if (event->type() != QEvent::KeyPress || m_keyDelivery > 0 || !watched->isWidgetType()) {
        return QMainWindow::eventFilter(watched, event);
    }
    auto* widget = static_cast<QWidget*>(watched);
    QWidget* window = widget->window();
    if (!IsConsoleWindow(window)) {
        return QMainWindow::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    const ConsoleKey pressed = ConsoleKeyOf(*key);
    if (m_buffFullBox && window == m_buffFullBox.data()) {
        // The Buff Full box keeps its own Enter, Esc and Space; the
        // console's shortcuts work from it as well.
        if ((key->modifiers() & Qt::ControlModifier) && widget == window) {
            return RunConsoleKey(pressed).swallowed;
        }
        return QMainWindow::eventFilter(watched, event);
    }
    // The first sight of a press is at the widget it was sent to; Qt hands
    // a key that widget ignores on to its parents, and an application filter
    // would see it again at each one. So the press is routed here once and
    // delivered whole, up the parents, while this filter stands aside.
    switch (ConsoleKeys::Route(pressed, FocusOf(widget), m_s)) {
    case KeyRoute::TextField:
        // Straight to the field: the window around it might read Ctrl+X as
        // its own exit, and nothing but the text is meant.
        static_cast<QObject*>(widget)->event(event);
        break;
    case KeyRoute::Window: {
        // A tool window and its controls handle their keys first; what none
        // of them takes is the console's.
        event->accept();
        ++m_keyDelivery;
        QApplication::instance()->notify(widget, event);
        --m_keyDelivery;
        if (!event->isAccepted()) {
            RunConsoleKey(pressed);
        }
        break;
    }
    case KeyRoute::Console:
        // The main window's controls see the key after the console.
        if (RunConsoleKey(pressed).swallowed) {
            break;
        }
        ++m_keyDelivery;
        QApplication::instance()->notify(widget, event);
        --m_keyDelivery;
        break;
    }
    event->accept(); // the delivery above went all the way up already
    return true;
}

KeyFocus CNOVUDlg::FocusOf(const QWidget* widget) const {
    const bool text = IsTextField(widget);
    if (widget->window() == this) {
        return text ? KeyFocus::MainText : KeyFocus::Main;
    }
    return text ? KeyFocus::ToolText : KeyFocus::Tool;
}

ConsoleKeyResult CNOVUDlg::RunConsoleKey(ConsoleKey key) {
    if (CancelOnEscape(key)) {
        return ConsoleKeyResult{true, ConsoleCommand::None};
    }
    const ConsoleKeyResult result = m_keys.Press(key, m_s);
    switch (result.command) {
    case ConsoleCommand::None:
        break;
    case ConsoleCommand::DataView:
        OnDataView();
        break;
    case ConsoleCommand::Exit:
        close();
        break;
    case ConsoleCommand::Connect:
        OnMenuConnect();
        UpdateMenuMarks();
        break;
    case ConsoleCommand::Disconnect:
        OnMenuDisconnect();
        UpdateMenuMarks();
        break;
    case ConsoleCommand::SlideShow:
        OnSlideControl();
        break;
    case ConsoleCommand::Tracking:
        OnTrackingControl();
        break;
    case ConsoleCommand::Setup:
        OnSetup();
        break;
    case ConsoleCommand::Picture:
        OnPictureControl();
        break;
    case ConsoleCommand::TrackingAuto:
        m_engine.SendFrame(TrackingAutoRequest, sizeof TrackingAutoRequest);
        break;
    case ConsoleCommand::Converter:
        OnDviConverter();
        break;
    case ConsoleCommand::Timer:
        OnTimerControl();
        break;
    case ConsoleCommand::UpdateHistory:
        ShowUpdateHistory();
        break;
    case ConsoleCommand::LcdSheet:
        OpenSheet();
        break;
    }
    return result;
}

// ---------------------------------------------------------------- tool dialogs

void CNOVUDlg::OnSlideControl() {
    if (m_s.Connected == 1 && m_s.SlideShowRunning == 0) {
        m_tools->Open(ToolDialog::SlideShow);
    }
}

void CNOVUDlg::OnPictureControl() {
    if (m_s.Connected == 1 && m_s.SlideShowRunning == 0) {
        m_tools->Open(ToolDialog::Picture);
    }
}

void CNOVUDlg::OnTimerControl() {
    if (m_s.Connected == 1 && m_s.SlideShowRunning == 0) {
        m_tools->Open(ToolDialog::Timer);
    }
}

void CNOVUDlg::OnDviConverter() {
    if (m_s.Connected == 1 && m_s.SlideShowRunning == 0) {
        m_tools->Open(ToolDialog::Converter);
    }
}

void CNOVUDlg::OnTrackingControl() {
    if (m_s.Connected == 1) {
        m_tools->Open(ToolDialog::Tracking);
    }
}

void CNOVUDlg::OpenSheet() {
    if (m_s.Connected == 1) {
        m_tools->Open(ToolDialog::Sheet);
    }
}

void CNOVUDlg::OpenBicControl() {
    if (m_s.Connected == 1 && m_s.SlideShowRunning == 0) {
        m_tools->Open(ToolDialog::Bic);
    }
}

// ---------------------------------------------------------------- IConsoleUi

void CNOVUDlg::SetBusyCursor(bool busy) {
    if (busy && !m_busyCursor) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_busyCursor = true;
    } else if (!busy && m_busyCursor) {
        QApplication::restoreOverrideCursor();
        m_busyCursor = false;
    }
}

void CNOVUDlg::PushFields() {
    m_grid->Refresh();
    UpdateTrackingItem();
    ShowSilentSummary();
    // A slide show blocks the menus while it plays (keys and the grid's
    // mouse look at the flag themselves).
    menuBar()->setEnabled(m_s.SlideShowRunning == 0);
}

void CNOVUDlg::PullFields() {
    // Every control writes its field the moment it changes.
}

void CNOVUDlg::EnableMainControls(bool enable) {
    for (QWidget* control : std::initializer_list<QWidget*>{
             m_ui->comboCmdMode, m_ui->btnOn, m_ui->btnOff, m_ui->btnXMinus, m_ui->btnXPlus,
             m_ui->editX, m_ui->btnYMinus, m_ui->btnYPlus, m_ui->editY, m_rbtnDvi1, m_rbtnDvi2,
             m_rbtnVideo, m_ui->btnInfo, m_ui->btnPlay}) {
        control->setEnabled(enable);
    }
    if (enable) {
        setFocus();
    }
    PushFields();
}

int CNOVUDlg::CheckedInput() {
    if (m_rbtnDvi1->isChecked()) {
        return InputDvi1;
    }
    return m_rbtnVideo->isChecked() ? InputVideo : InputDvi2;
}

void CNOVUDlg::ShowMessageBox(const std::string& text) {
    m_services.presenter.ShowMessageBox(text);
}

void CNOVUDlg::ShowMessage(int index) {
    m_services.presenter.ShowMessage(index);
}

void CNOVUDlg::RefreshStatus() {
    m_tools->Refresh(ToolDialog::Sheet);
}

void CNOVUDlg::RefreshPicture() {
    m_tools->Refresh(ToolDialog::Picture);
}

void CNOVUDlg::RefreshTracking() {
    m_tools->Refresh(ToolDialog::Tracking);
}

void CNOVUDlg::LockDialog(ToolDialog dialog, bool lock) {
    m_tools->Lock(dialog, lock);
}

void CNOVUDlg::AppendTraffic(const std::string& text, Rgb colour) {
    if (CDataViewDlg* view = DataView()) {
        view->AppendTraffic(text, colour);
    }
}

void CNOVUDlg::OnWindowTimer(int id) {
    if (id == TimerId::Grid) {
        OnGridTimer();
    } else if (id == TimerId::ConverterStatus) {
        // Only an open converter dialog has a status to sync; a late expiry
        // after it closed finds nothing.
        if (CToolDialog* converter = m_tools->Find(ToolDialog::Converter)) {
            converter->OnMainTimer(id);
        }
    }
}

void CNOVUDlg::UnitSilent(int unit, uint8_t command) {
    m_silent.Mark(unit, command, m_clock->Now());
    m_grid->Refresh();
    ShowSilentSummary();
}

void CNOVUDlg::UnitAnswered(int unit) {
    const bool wasSilent = m_silent.Find(unit) != nullptr;
    m_silent.Answered(unit, m_clock->Now());
    if (wasSilent) {
        m_grid->Refresh();
        ShowSilentSummary();
    }
}

// ---------------------------------------------------------------- link state

void CNOVUDlg::OnLinkStatus(const LinkStatus& status) {
    m_stateLine->ShowLink(status);
    if (LinkClosedForGood(status.phase)) {
        m_engine.OnLinkClosed();
    }
    UpdateLinkItems();
}

void CNOVUDlg::ShowSilentSummary() {
    m_stateLine->ShowSilent(m_s, m_silent);
}

} // namespace novu
