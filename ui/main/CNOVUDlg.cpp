#include "ui/main/CNOVUDlg.h"

#include <QCloseEvent>
#include <QDir>
#include <QLineEdit>
#include <QStatusBar>
#include <QVBoxLayout>

#include "engine/GridLayout.h"
#include "engine/MessageCatalog.h"
#include "platform/qt/LocalClock.h"
#include "platform/qt/QtTimerHost.h"
#include "ui/common/CColorRbtn.h"
#include "ui/common/FixedSizeWindow.h"
#include "ui/common/FramePlacement.h"
#include "ui/common/MessagePresenter.h"
#include "ui/common/ReadingTabOrder.h"
#include "ui/common/ShowBuiltChildren.h"
#include "ui/main/CAboutDlg.h"
#include "ui/main/CConsoleKeyFilter.h"
#include "ui/main/CLayoutGridWidget.h"
#include "ui/main/CLinkHandlers.h"
#include "ui/main/CMainMenu.h"
#include "ui/main/CSetupDlg.h"
#include "ui/main/CSizeEdits.h"
#include "ui/main/LinkStateLine.h"
#include "ui/main/ToolDialogOwner.h"
#include "ui_CNOVUDlg.h"

namespace novu {

namespace {

const QString WindowTitle = QStringLiteral("NOVU(v7.0) for QUVA");
const char* const CmdModeErrorText = "Error : OnCbnSelchangeMcbcmdmode()";
const char* const HomePageSection = "Help";
const char* const HomePageKey = "HomePage";

constexpr int LastWindowTimer = 100;

std::unique_ptr<ITimerHost> OwnTimersUnlessGiven(ITimerHost* given) {
    return given != nullptr ? nullptr : std::make_unique<QtTimerHost>();
}

} // namespace

CNOVUDlg::CNOVUDlg(SessionState& state, LinkSession& links, Services services, QWidget* parent,
                   Showing showing)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::CNOVUDlg>()), m_s(state), m_links(links),
      m_services(std::move(services)), m_consoleUi(m_s, m_services.presenter),
      m_ownTimers(OwnTimersUnlessGiven(m_services.timers)),
      m_timers(m_ownTimers ? *m_ownTimers : *m_services.timers),
      m_engine(m_s, m_timers, m_links.SerialPort(), m_links.LanPort(), m_consoleUi) {
    m_engine.SetLog(m_services.log);
    if (showing == Showing::MappedFirst) {
        // What the window manager reads when the window maps.
        setFixedSize(WindowSize);
        OfferOnlyTheSizeItHas(this, MinimizeBox::Offered);
        setWindowTitle(WindowTitle);
        show();
    }
    m_ui->setupUi(this);
    // The window shows the application's icon (the installed one, set by the
    // application object).
    setFixedSize(size());
    OfferOnlyTheSizeItHas(this, MinimizeBox::Offered);
    setWindowTitle(WindowTitle);

    const QString dir =
        m_services.historyDir.isEmpty() ? QDir::currentPath() : m_services.historyDir;
    m_history =
        std::make_unique<UpdateHistory>(dir, this, [this](int index) { ShowMessage(index); });
    IConnectionWindow& connectionWindow = *this;
    m_connection = std::make_unique<ConsoleConnection>(m_s, m_links, m_services.presenter, m_flags,
                                                       connectionWindow);

    m_grid = new CLayoutGridWidget(m_s, m_ui->gridHost);
    m_grid->setObjectName(QStringLiteral("gridWidget"));
    // The dialog has a fixed layout, so the grid's area is known now.
    m_grid->setGeometry(QRect(QPoint(0, 0), m_ui->gridHost->size()));
    m_grid->SetGridRectFromGeometry();
    m_grid->SetProtocolFunc([this](uint8_t code) { m_engine.ProtocolFunc(code); });
    m_grid->SetTimerArm([this](int id, int ms) { m_timers.SetTimer(id, ms); });
    m_grid->SetInputSource([this] { return CheckedInput(); });
    m_grid->SetSilentUnits(&m_consoleUi.Silent());
    connect(m_grid, &CLayoutGridWidget::unitSelected, this, [this] {
        m_toolDialogs->Owner().SelectedUnitChanged();
        m_menu->UpdateTrackingItem();
    });
    connect(m_grid, &CLayoutGridWidget::groupCreated, this, [this] {
        m_menu->UpdateTrackingItem();
        setFocus();
    });
    BuildInputButtons();

    m_stateLine = std::make_unique<LinkStateLine>(statusBar(), [this] { m_engine.Cancel(); });
    m_engine.SetWatcher(m_stateLine.get());

    if (m_services.clock == nullptr) {
        m_ownClock = std::make_unique<LocalClock>();
        m_clock = m_ownClock.get();
    } else {
        m_clock = m_services.clock;
    }
    IMainCommands& mainCommands = *this;
    m_toolDialogs = std::make_unique<ConsoleToolDialogs>(
        this, ToolContext{m_s, m_engine, m_timers, m_services.presenter, m_services.store, *m_clock,
                          m_consoleUi, mainCommands});
    m_toolDialogs->Owner().SetMainParts([this] { return PlacementParts(); });
    IConsoleCommands& commands = *this;
    const CMainMenu::Items menuItems{.bar = m_ui->menuBar,
                                     .communication = m_ui->menuCommunication,
                                     .control = m_ui->menuControl,
                                     .device = m_ui->menuDevice,
                                     .exit = m_ui->actExit,
                                     .connect = m_ui->actConnect,
                                     .disconnect = m_ui->actDisconnect,
                                     .setup = m_ui->actSetup,
                                     .homePage = m_ui->actHomePage,
                                     .about = m_ui->actAbout,
                                     .slideControl = m_ui->actSlideControl,
                                     .pictureControl = m_ui->actPictureControl,
                                     .bicControl = m_ui->actBicControl,
                                     .timerControl = m_ui->actTimerControl,
                                     .dviConverter = m_ui->actDviConverter};
    m_menu = std::make_unique<CMainMenu>(menuItems, this, m_s, m_links, *m_toolDialogs, commands);
    m_consoleUi.Attach({.mainWindow = this,
                        .mainControls = MainControls(),
                        .checkedInput = [this] { return CheckedInput(); },
                        .gridTimer = [this] { OnGridTimer(); },
                        .grid = m_grid,
                        .menu = m_menu.get(),
                        .stateLine = m_stateLine.get(),
                        .tools = &Tools(),
                        .clock = m_clock});
    m_linkHandlers = std::make_unique<CLinkHandlers>(
        m_links, CLinkHandlers::Targets{.engine = m_engine,
                                        .timers = m_timers,
                                        .presenter = m_services.presenter,
                                        .console = m_consoleUi,
                                        .stateLine = *m_stateLine,
                                        .linkChanged = [this] { m_menu->UpdateLinkItems(); },
                                        .window = this});

    m_sizes = new CSizeEdits(
        m_s,
        {m_ui->editX, m_ui->editY, m_ui->btnXMinus, m_ui->btnXPlus, m_ui->btnYMinus,
         m_ui->btnYPlus},
        m_timers, [this](int index) { ShowMessage(index); }, this);
    m_rbtnDvi1->setChecked(true);

    m_ui->boxConfig->setTitle(QStringLiteral("QUVA Configuration"));
    m_ui->comboCmdMode->addItems(
        {QStringLiteral(" ONE LCD"), QStringLiteral(" ALL LCD"), QStringLiteral(" Broadcast")});
    m_ui->comboCmdMode->setCurrentIndex(0);
    m_rbtnDvi1->setText(QStringLiteral("DVI"));
    m_rbtnDvi2->setText(QStringLiteral("PC"));
    m_rbtnVideo->show();

    ReadStartupConfig(m_s, m_services.store, m_flags);
    m_menu->BuildPortItems(m_services.store, m_services.probeDevice);
    PushFields();

    connect(m_ui->btnOn, &QPushButton::clicked, this, &CNOVUDlg::OnBnClickedOn);
    connect(m_ui->btnOff, &QPushButton::clicked, this, &CNOVUDlg::OnBnClickedOff);
    connect(m_ui->btnInfo, &QPushButton::clicked, this, &CNOVUDlg::OnBnClickedInfo);
    connect(m_ui->btnPlay, &QPushButton::clicked, this, &CNOVUDlg::OnBnClickedPlay);
    connect(m_ui->comboCmdMode, &QComboBox::activated, this, &CNOVUDlg::OnCmdModeSelected);
    connect(m_ui->comboCmdMode->lineEdit(), &QLineEdit::textEdited, this,
            &CNOVUDlg::OnCmdModeTyped);

    m_keyFilter = std::make_unique<CConsoleKeyFilter>(
        m_s, CConsoleKeyFilter::Targets{
                 .mainWindow = this,
                 .engine = m_engine,
                 .tools = *m_toolDialogs,
                 .commands = commands,
                 .history = *m_history,
                 .buffFullBox = [this] { return m_linkHandlers->BuffFullBox(); }});
    SetReadingTabOrder(this);
    PushFields();
    if (showing == Showing::MappedFirst) {
        ShowBuiltChildren(*this);
    }
}

CNOVUDlg::~CNOVUDlg() {
    m_keyFilter.reset();
    Tools().DestroyAll();
    m_pings.CloseAll();
    // Neither the timers nor the links report to the window any more, and
    // a Buff Full box still up says nothing on its way out.
    m_linkHandlers.reset();
    m_history.reset();
    m_links.CloseSerial();
}

void CNOVUDlg::BuildInputButtons() {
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
}

std::vector<QWidget*> CNOVUDlg::MainControls() const {
    return {m_ui->comboCmdMode, m_ui->btnOn,     m_ui->btnOff,   m_ui->btnXMinus, m_ui->btnXPlus,
            m_ui->editX,        m_ui->btnYMinus, m_ui->btnYPlus, m_ui->editY,     m_rbtnDvi1,
            m_rbtnDvi2,         m_rbtnVideo,     m_ui->btnInfo,  m_ui->btnPlay};
}

int CNOVUDlg::CheckedInput() const {
    if (m_rbtnDvi1->isChecked()) {
        return InputDvi1;
    }
    return m_rbtnVideo->isChecked() ? InputVideo : InputDvi2;
}

const std::vector<std::string>& CNOVUDlg::FoundPorts() const {
    return m_menu->FoundPorts();
}

// ---------------------------------------------------------------- menu commands

void CNOVUDlg::Connect() {
    OnMenuConnect();
    UpdateMenuMarks();
}

void CNOVUDlg::Disconnect() {
    OnMenuDisconnect();
    UpdateMenuMarks();
}

void CNOVUDlg::Exit() {
    if (m_s.SlideShowRunning == 1) {
        return;
    }
    close();
}

void CNOVUDlg::Setup() {
    if (m_s.SlideShowRunning == 1) {
        return;
    }
    CSetupDlg dialog(m_s, m_services.store, m_menu->FoundPorts(),
                     CSetupDlg::Actions{
                         [this] { Connect(); }, [this] { m_menu->RelabelLanItem(); },
                         [this](const QString& address) { m_pings.Start(address, windowIcon()); }},
                     this);
    // Modal to the console only, so that the ping window it starts stays
    // the operator's to close while the setup is still open.
    dialog.setWindowModality(Qt::WindowModal);
    dialog.exec();
}

void CNOVUDlg::HomePage() {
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

void CNOVUDlg::About() {
    if (m_s.SlideShowRunning == 1) {
        return;
    }
    CAboutDlg dialog(windowIcon(), this);
    dialog.exec();
}

MainWindowParts CNOVUDlg::PlacementParts() const {
    const auto onDesk = [](const QWidget* widget) {
        const QPoint at = widget->mapToGlobal(QPoint(0, 0));
        return ScreenRect{at.x(), at.y(), widget->width(), widget->height()};
    };
    // Where a tool window cannot help covering one of them (a screen with no
    // room around the main window), the status line's edge and the caption
    // go first, the wall's buttons (X/Y, ON/OFF, INFO/PLAY) last.
    constexpr int Caption = 1, Menu = 8, Buttons = 40, Status = 1, WindowButtons = 8;
    constexpr int WindowButtonsWidth = 56;
    MainWindowParts parts{FrameOf(this), {}, {}};
    const QRect frame = frameGeometry();
    const int titleHeight = geometry().y() - frame.y();
    const auto add = [&parts](ScreenRect rect, int weight) {
        parts.controls.push_back(rect);
        parts.weights.push_back(weight);
    };
    // The title bar, the handle to move the window by.
    add(ScreenRect{frame.x(), frame.y(), frame.width(), titleHeight}, Caption);
    add(onDesk(m_ui->menuBar), Menu);
    add(onDesk(m_ui->boxConfig), Buttons);
    add(onDesk(m_ui->statusBar), Status);
    // Its close box and the other window buttons, at its right end.
    add(ScreenRect{frame.x() + frame.width() - WindowButtonsWidth, frame.y(), WindowButtonsWidth,
                   titleHeight},
        WindowButtons);
    return parts;
}

void CNOVUDlg::SendDesign() {
    m_engine.SendDesign();
}

// ---------------------------------------------------------------- connect

void CNOVUDlg::OnMenuConnect() {
    m_connection->Connect();
}

void CNOVUDlg::MarkPortItem(int command) {
    m_menu->MarkPortItem(command);
}

void CNOVUDlg::UpdateMenuMarks() {
    m_menu->UpdateMarks();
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
    if (m_s.Connected == 0) {
        // What it said about the restored design was about that connection.
        m_stateLine->ClearNote(DesignNotSentText);
    }
}

void CNOVUDlg::StopWindowTimers() {
    StopAllWindowTimers();
    // With the timers gone no end of command will come: a command cut off
    // here must not leave the console busy, locked or swallowing keys.
    m_engine.AbandonCommand();
    m_s.OpenLastPending = 0;
}

void CNOVUDlg::StopAllWindowTimers() {
    for (int id = 0; id <= LastWindowTimer; ++id) {
        m_timers.KillTimer(id);
    }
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

void CNOVUDlg::closeEvent(QCloseEvent* event) {
    if (!m_saved) {
        // The tool dialogs still open close after the save: their places go in first.
        Tools().RememberPlaces();
        SaveConfiguration();
        StopAllWindowTimers();
        m_saved = true;
    }
    m_linkHandlers->CloseBuffFullBox();
    // The data view goes first (the first entry), as it always has.
    Tools().CloseAll();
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

// Unlinked, the buttons still ask: the engine refuses the command and the
// status line says so, rather than a click that does nothing.
void CNOVUDlg::OnBnClickedOn() {
    m_engine.ProtocolFunc(0x40);
}

void CNOVUDlg::OnBnClickedOff() {
    m_engine.ProtocolFunc(0x41);
}

void CNOVUDlg::OnBnClickedInfo() {
    m_engine.ProtocolFunc(0x42);
}

void CNOVUDlg::OnBnClickedPlay() {
    if (m_s.Connected != 1) {
        // The grid stays as drawn; only the refusal is wanted.
        m_engine.ProtocolFunc(PlayCommand);
        return;
    }
    PlayPrepare(m_s, m_sizes->SizeIn(true), m_sizes->SizeIn(false), CheckedInput());
    m_grid->update();
    m_engine.ProtocolFunc(PlayCommand);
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
        if (CToolDialog* slides = Tools().Find(ToolDialog::SlideShow)) {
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

} // namespace novu
