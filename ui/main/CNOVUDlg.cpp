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
#include <QValidator>

#include "core/GridLayout.h"
#include "core/MessageCatalog.h"
#include "ui/common/CColorRbtn.h"
#include "ui/common/CDataViewDlg.h"
#include "ui/common/FixedSizeWindow.h"
#include "ui/common/LocalClock.h"
#include "ui/common/MessagePresenter.h"
#include "ui/main/CAboutDlg.h"
#include "ui/main/CHistoryViewDlg.h"
#include "ui/main/CLayoutGridWidget.h"
#include "ui/main/CPingWindow.h"
#include "ui/main/CSetupDlg.h"
#include "ui/main/ToolDialogOwner.h"
#include "ui/main/ToolDialogs.h"
#include "ui_CNOVUDlg.h"

namespace novu {

namespace {

const QString WindowTitle = QStringLiteral("NOVU(v7.0) for QUVA");
const QString HistoryFileName = QStringLiteral("NOVU(v7.0)for QUVA.txt");
const char* const HistoryClosedText = "Update Contents File NOVU(v7.0)for QUVA.txt Closed";
const char* const ProgramFinishedText = "NOVU(v7.0)for QUVA Program Finished!\n";
const char* const ConnectErrorText = "Error : OnMenuConnect()";
const char* const CmdModeErrorText = "Error : OnCbnSelchangeMcbcmdmode()";
const char* const HomePageSection = "Help";
const char* const HomePageKey = "HomePage";

constexpr int HistoryBlockSize = 1024;
constexpr int LastWindowTimer = 100;
constexpr uint32_t SerialBaud = 115200;

// The change history the short hidden sequence writes out.
const char* const HistoryText = "NOVU(v7.0) for QUVA - update history\n"
                                "\n"
                                "v7.0  Runs natively on Linux (Qt 6).\n"
                                "      LAN link reconnects by itself after an abort.\n"
                                "      Serial ports are mapped to devices per user.\n"
                                "      Ping Test shows its output in a console window.\n"
                                "v6.2  Tracking Control moved to the Control menu.\n"
                                "      BIC Control removed from the menu.\n"
                                "v6.0  DVI converter pages: PIP, Pattern, Tracking,\n"
                                "      Picture Control.\n"
                                "v5.1  Timer control: up to 10 on/off times.\n"
                                "v5.0  Slide show with slide data files (.ssd).\n"
                                "v4.3  Picture data files (.pdt), service columns.\n"
                                "v4.0  Drag groups (multi-screen) on the grid.\n"
                                "v3.0  Broadcast command mode.\n"
                                "v2.0  LAN link next to the serial line.\n"
                                "v1.0  First release: power, input, status.\n";

bool IsPlainSwallowedKey(int key) {
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_F2:
    case Qt::Key_F3:
    case Qt::Key_F4:
    case Qt::Key_F5:
    case Qt::Key_F7:
    case Qt::Key_F8:
    case Qt::Key_F11:
        return true;
    default:
        return false;
    }
}

// The X and Y edits take what the size rules allow and nothing else. Text
// left half-typed (empty, 0) goes back to the size in use when the edit is left.
class SizeEditValidator : public QValidator {
  public:
    SizeEditValidator(const SessionState& s, std::function<int()> current, QObject* parent)
        : QValidator(parent), m_s(s), m_current(std::move(current)) {}
    State validate(QString& input, int&) const override {
        switch (CheckSizeText(input.toStdString(), m_s.MaxGridSize)) {
        case SizeTextCheck::Acceptable:
            return Acceptable;
        case SizeTextCheck::Intermediate:
            return Intermediate;
        case SizeTextCheck::Invalid:
            break;
        }
        return Invalid;
    }
    void fixup(QString& input) const override { input = QString::number(m_current()); }

  private:
    const SessionState& m_s;
    std::function<int()> m_current;
};

} // namespace

CNOVUDlg::CNOVUDlg(SessionState& state, LanLink& lan, Services services, QWidget* parent)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::CNOVUDlg>()), m_s(state), m_lan(lan),
      m_services(std::move(services)), m_serial(&m_services.store), m_serialPort(m_serial),
      m_lanPort(m_lan), m_engine(m_s, m_timers, m_serialPort, m_lanPort, *this) {
    m_ui->setupUi(this);
    // The window shows the application's icon (the installed one, set by the
    // application object).
    setFixedSize(size());
    OfferOnlyTheSizeItHas(this, MinimizeBox::Offered);

    const QString dir =
        m_services.historyDir.isEmpty() ? QDir::currentPath() : m_services.historyDir;
    m_historyPath = QDir(dir).filePath(HistoryFileName);

    // The watch thread only says that bytes are waiting; they are taken on the
    // UI thread, like every other touch of the state.
    m_serial.SetNotify([this] {
        QMetaObject::invokeMethod(
            this, [this] { OnSerialData(); }, Qt::QueuedConnection);
    });
    m_serial.SetBuffFullHandler([this](const std::string& text) {
        QMetaObject::invokeMethod(
            this, [this, text] { ShowBuffFullBox(text); }, Qt::QueuedConnection);
    });
    m_serial.SetErrorHandler([this](const std::string& text) {
        QMetaObject::invokeMethod(
            this, [this, text] { m_services.presenter.ShowMessageBox(text); },
            Qt::QueuedConnection);
    });
    m_serial.SetHangUpHandler([this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Not for a device closed (or opened anew) since it hung up.
                if (m_serial.IsOpen() && m_serial.DeviceLost()) {
                    OnLinkStatus({LinkPhase::SerialHungUp, m_serial.PortName(), {}});
                }
            },
            Qt::QueuedConnection);
    });
    m_lan.SetReceiveHandler([this](const uint8_t* received, std::size_t count) {
        m_engine.OnLanData(received, count);
    });
    m_lan.SetStatusHandler([this](const LinkStatus& status) { OnLinkStatus(status); });
    m_timers.SetHandler([this](int id) {
        m_engine.OnEngineTimer(id);
        // A command started after the link went for good ends at its first
        // tick instead of retrying every unit into nothing.
        if (LinkClosedForGood(m_linkStatus.phase)) {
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

    m_linkLabel = new QLabel(this);
    m_linkLabel->setObjectName(QStringLiteral("labelLinkState"));
    m_silentLabel = new QLabel(this);
    m_silentLabel->setObjectName(QStringLiteral("labelSilentUnits"));
    m_linkLabel->setContentsMargins(4, 0, 0, 0);
    m_silentLabel->setContentsMargins(0, 0, 8, 0);
    statusBar()->addWidget(m_linkLabel, 1);
    statusBar()->addPermanentWidget(m_silentLabel);
    OnLinkStatus(m_linkStatus);

    BuildMenus();
    BuildToolDialogs();

    m_ui->editX->setText(QStringLiteral("1"));
    m_ui->editY->setText(QStringLiteral("1"));
    m_ui->editX->setValidator(new SizeEditValidator(
        m_s, [this] { return m_s.Xnum; }, this));
    m_ui->editY->setValidator(new SizeEditValidator(
        m_s, [this] { return m_s.Ynum; }, this));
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
    connect(m_ui->btnXMinus, &QPushButton::clicked, this, [this] { OnSizeStepClicked(true, -1); });
    connect(m_ui->btnXPlus, &QPushButton::clicked, this, [this] { OnSizeStepClicked(true, +1); });
    connect(m_ui->btnYMinus, &QPushButton::clicked, this, [this] { OnSizeStepClicked(false, -1); });
    connect(m_ui->btnYPlus, &QPushButton::clicked, this, [this] { OnSizeStepClicked(false, +1); });
    connect(m_ui->editX, &QLineEdit::textEdited, this, [this] { OnSizeEditChanged(true); });
    connect(m_ui->editY, &QLineEdit::textEdited, this, [this] { OnSizeEditChanged(false); });
    connect(m_ui->comboCmdMode, &QComboBox::activated, this, &CNOVUDlg::OnCmdModeSelected);
    connect(m_ui->comboCmdMode->lineEdit(), &QLineEdit::textEdited, this,
            &CNOVUDlg::OnCmdModeTyped);

    qApp->installEventFilter(this);
    PushFields();
}

CNOVUDlg::~CNOVUDlg() {
    qApp->removeEventFilter(this);
    m_tools->DestroyAll();
    ClosePingWindows();
    m_timers.SetHandler(nullptr);
    if (m_historyView) {
        // The viewer goes with the program; say so instead of "closed".
        disconnect(m_historyView, nullptr, this, nullptr);
        qDebug().noquote() << ProgramFinishedText;
    }
    if (m_buffFullBox) {
        disconnect(m_buffFullBox, nullptr, this, nullptr);
    }
    if (m_busyCursor) {
        QApplication::restoreOverrideCursor();
    }
    m_serial.Close();
    m_lan.SetReceiveHandler(nullptr);
    m_lan.SetStatusHandler(nullptr);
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
    const ToolContext context{m_s,      m_engine, m_timers, m_services.presenter, m_services.store,
                              *m_clock, *this};
    RegisterServiceDialogs(*m_tools, context);
    RegisterBicDialog(*m_tools, context);
    RegisterAutomationDialogs(*m_tools, context);
    RegisterConverterDialog(*m_tools, context);
}

void CNOVUDlg::BuildCommunicationMenu() {
    m_portGroup = new QActionGroup(this);
    m_portGroup->setExclusive(true);
    m_foundPorts = ProbeComPorts(m_services.store, m_services.probeDevice);
    int firstFound = 0;
    bool storedFound = false;
    for (const std::string& name : m_foundPorts) {
        const int number = CSetupDlg::PortNumberOf(QString::fromStdString(name));
        if (number < 1 || number > MaxComPorts) {
            continue;
        }
        QAction* item = m_ui->menuCommunication->addAction(QString::fromStdString(name));
        item->setObjectName(QStringLiteral("actCom%1").arg(number));
        item->setCheckable(true);
        item->setData(ComItemBase + number);
        m_portGroup->addAction(item);
        m_portItems.push_back(item);
        connect(item, &QAction::triggered, this,
                [this, number] { OnPortItem(ComItemBase + number); });
        if (firstFound == 0) {
            firstFound = number;
        }
        storedFound = storedFound || number == m_s.ComPort;
    }
    m_lanItem = m_ui->menuCommunication->addAction(QString());
    m_lanItem->setObjectName(QStringLiteral("actLan"));
    m_lanItem->setCheckable(true);
    m_lanItem->setData(LanItemCommand);
    m_portGroup->addAction(m_lanItem);
    connect(m_lanItem, &QAction::triggered, this, [this] { OnPortItem(LanItemCommand); });
    RelabelLanItem();

    if (m_s.ComPort != 0 && !storedFound) {
        m_s.ComPort = static_cast<uint16_t>(firstFound); // 0, the LAN, when there is no port
    }
    MarkPortItem(m_s.ComPort == 0 ? LanItemCommand : ComItemBase + m_s.ComPort);
    PushFields();
}

QAction* CNOVUDlg::PortItem(int command) const {
    if (command == LanItemCommand) {
        return m_lanItem;
    }
    for (QAction* item : m_portItems) {
        if (item->data().toInt() == command) {
            return item;
        }
    }
    return nullptr;
}

void CNOVUDlg::MarkPortItem(int command) {
    if (QAction* item = PortItem(command)) {
        item->setChecked(true);
    } else if (QAction* checked = m_portGroup->checkedAction()) {
        // A port that is not in the menu carries no mark.
        checked->setChecked(false);
    }
}

void CNOVUDlg::RelabelLanItem() {
    if (m_lanItem) {
        m_lanItem->setText(QStringLiteral("LAN (") + QString::fromStdString(m_s.IPaddress) +
                           QStringLiteral(")"));
    }
}

void CNOVUDlg::UpdateMenuMarks() {
    const bool connected = m_s.Connected == 1;
    m_ui->actConnect->setChecked(connected);
    m_ui->actDisconnect->setChecked(!connected);
    m_ui->actSetup->setEnabled(!connected);
}

void CNOVUDlg::UpdateTrackingItem() {
    const int id = m_s.CurrentPDPID;
    const bool pc = m_s.IsUnit(id) && m_s.Displays[id].State == InputDvi2;
    m_actTracking->setEnabled(pc);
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
    if (m_s.Connected != 1) {
        if (m_s.ComPort != 0) {
            const std::string name = "COM" + std::to_string(m_s.ComPort);
            if (m_s.ComPort >= 1 && m_s.ComPort <= MaxComPorts) {
                MarkPortItem(ComItemBase + m_s.ComPort);
            } else {
                ShowMessageBox(ConnectErrorText);
            }
            SerialConnect(name);
        } else {
            MarkPortItem(LanItemCommand);
            LanConnect();
        }
    }
    m_grid->update();
}

bool CNOVUDlg::WelcomeStep() {
    if (m_flags.RegLoadExist == 1) {
        m_s.WelcomeCancelled = 0;
        switch (m_services.presenter.RunWelcome()) {
        case WelcomeOutcome::NewDesign:
            m_s.OpenLastPending = 0;
            m_s.WelcomeCancelled = 0;
            break;
        case WelcomeOutcome::LastDesign:
            m_s.OpenLastPending = 1;
            break;
        case WelcomeOutcome::Cancelled:
            m_s.WelcomeCancelled = 1;
            break;
        }
    }
    return m_s.WelcomeCancelled == 0;
}

void CNOVUDlg::SerialConnect(const std::string& portName) {
    if (m_s.Connected == 1) {
        return;
    }
    const bool opened = m_serial.Open(portName, SerialBaud, 8, 0, 0);
    const std::string device = m_serial.PortName().empty() ? portName : m_serial.PortName();
    if (!opened) {
        OnLinkStatus({LinkPhase::SerialFailed, device, LinkReason(m_serial.OpenError())});
        m_s.Connected = 0;
        ShowMessage(MsgSerialConnectError);
        return;
    }
    OnLinkStatus({LinkPhase::SerialOpen, device, {}});
    if (!WelcomeStep()) {
        m_serial.Close();
        OnLinkStatus({});
        return;
    }
    ShowMessage(MsgSerialConnected);
    m_s.Connected = 1;
    m_s.LanMode = 0;
    UpdateMenuMarks();
    if (m_s.OpenLastPending == 1) {
        PushFields();
        EnableMainControls(false);
        LoadLastDesign();
    } else {
        NewDesign();
    }
}

void CNOVUDlg::LanConnect() {
    if (m_s.Connected == 1) {
        return;
    }
    if (!WelcomeStep()) {
        return;
    }
    ShowMessage(MsgLanConnected);
    m_lan.OpenMain();
    m_s.Connected = 1;
    m_s.LanMode = 1;
    UpdateMenuMarks();
    if (m_s.OpenLastPending == 1) {
        LoadLastDesign();
    } else {
        NewDesign();
    }
}

void CNOVUDlg::NewDesign() {
    if (m_s.Connected != 1) {
        return;
    }
    GridReset(m_s, SizeInEdit(true), SizeInEdit(false), CheckedInput());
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
    // Both numbers first: showing X is an edit change that reads the Y edit.
    const int x = m_s.Xnum;
    const int y = m_s.Ynum;
    ShowInEdit(true, x);
    OnSizeEditChanged(true);
    ShowInEdit(false, y);
    OnSizeEditChanged(false);
    PushFields();
}

// ---------------------------------------------------------------- disconnect, exit

void CNOVUDlg::OnMenuDisconnect() {
    if (m_s.SlideShowRunning == 1) {
        return;
    }
    if (m_s.Connected == 1) {
        if (m_s.ComPort != 0) {
            SerialDisconnect();
        } else {
            LanDisconnect();
        }
    }
    m_grid->update();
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

void CNOVUDlg::OnSerialData() {
    m_engine.OnSerialData(m_serial.Ring());
    // One run takes at most one 4096-byte batch and the ring holds up to 4191
    // bytes. The rest goes in a run of its own, soon, not only when the line
    // brings more: it may hold the answer the console waits for.
    if (m_serial.Ring().Held() > 0) {
        QMetaObject::invokeMethod(
            this, [this] { OnSerialData(); }, Qt::QueuedConnection);
    }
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
    AppendTraffic(CSerialLink::OverflowText(m_serial.AcknowledgeBuffFull()), ColourSettings);
}

void CNOVUDlg::SerialDisconnect() {
    if (m_s.Connected != 1) {
        return;
    }
    StopWindowTimers();
    m_s.Connected = 0;
    m_serial.Close();
    OnLinkStatus({});
    ShowMessage(MsgSerialDisconnected);
    UpdateMenuMarks();
    SaveConfiguration();
}

void CNOVUDlg::LanDisconnect() {
    if (m_s.Connected != 1) {
        return;
    }
    StopWindowTimers();
    m_s.Connected = 0;
    m_lan.Release();
    ShowMessage(MsgLanDisconnected);
    SaveConfiguration();
    UpdateMenuMarks();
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
    if (m_dataView) {
        m_dataView->close();
    }
    m_tools->CloseAll();
    ClosePingWindows();
    event->accept();
}

void CNOVUDlg::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    if (m_dataView) {
        m_dataView->FollowMainWindow();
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
    PlayPrepare(m_s, SizeInEdit(true), SizeInEdit(false), CheckedInput());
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

int CNOVUDlg::EditNumber(const QLineEdit* edit) const {
    bool ok = false;
    const int number = edit->text().trimmed().toInt(&ok);
    return ok ? number : 0;
}

int CNOVUDlg::SizeInEdit(bool axisX) {
    QLineEdit* edit = axisX ? m_ui->editX : m_ui->editY;
    if (!edit->hasAcceptableInput()) {
        // A field left empty or at 0 means the size in use, not a blank wall.
        ShowInEdit(axisX, axisX ? m_s.Xnum : m_s.Ynum);
    }
    return EditNumber(edit);
}

void CNOVUDlg::ShowInEdit(bool axisX, int number) {
    QLineEdit* edit = axisX ? m_ui->editX : m_ui->editY;
    edit->setText(QString::number(number));
}

void CNOVUDlg::ApplySizeResult(bool axisX, const SizeResult& result) {
    if (result.armGridTimer) {
        m_timers.SetTimer(TimerId::Grid, GridTimerMs);
    }
    if (result.message != 0) {
        ShowMessage(result.message);
    }
    (void)axisX;
}

void CNOVUDlg::OnSizeStepClicked(bool axisX, int delta) {
    const SizeResult result = OnSizeStep(m_s, axisX ? GridAxis::X : GridAxis::Y, delta,
                                         EditNumber(m_ui->editX), EditNumber(m_ui->editY));
    if (result.showInEdit) {
        // A new number in the edit is an edit change, which arms timer 1.
        ShowInEdit(axisX, *result.showInEdit);
        OnSizeEditChanged(axisX);
    }
    ApplySizeResult(axisX, result);
}

void CNOVUDlg::OnSizeEditChanged(bool axisX) {
    const SizeResult result = OnSizeEdit(m_s, axisX ? GridAxis::X : GridAxis::Y,
                                         EditNumber(m_ui->editX), EditNumber(m_ui->editY));
    if (result.showInEdit) {
        // Putting the old number back is not a change of its own: it would
        // check the other, still wrong, edit again and again.
        ShowInEdit(axisX, *result.showInEdit);
    }
    ApplySizeResult(axisX, result);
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
    if (m_dataView) {
        m_dataView->raise();
        m_dataView->activateWindow();
        return;
    }
    m_dataView = new CDataViewDlg(m_s, m_engine, m_timers, this);
    m_dataView->setObjectName(QStringLiteral("dataView"));
    m_s.DataViewOpen = 1;
    connect(m_dataView, &CDataViewDlg::closed, this, [this] {
        m_s.DataViewOpen = 0;
        activateWindow();
        setFocus();
    });
    m_dataView->show();
}

void CNOVUDlg::OnSetup() {
    if (m_s.SlideShowRunning == 1) {
        return;
    }
    CSetupDlg dialog(m_s, m_services.store, m_foundPorts,
                     CSetupDlg::Actions{[this] {
                                            OnMenuConnect();
                                            UpdateMenuMarks();
                                        },
                                        [this] { RelabelLanItem(); },
                                        [this](const QString& address) { StartPing(address); }},
                     this);
    // Modal to the console only, so that the ping window it starts stays
    // the operator's to close while the setup is still open.
    dialog.setWindowModality(Qt::WindowModal);
    dialog.exec();
}

void CNOVUDlg::StartPing(const QString& address) {
    // A window of its own, owned by no console window: the modal setup
    // dialog, which starts it, blocks the main window and everything the main
    // window owns, and the operator must be able to close the ping at once.
    auto* window = new CPingWindow(address);
    window->setObjectName(QStringLiteral("pingWindow"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowIcon(windowIcon());
    std::erase_if(m_pingWindows, [](const QPointer<CPingWindow>& w) { return w.isNull(); });
    m_pingWindows.emplace_back(window);
    window->show();
}

std::vector<CPingWindow*> CNOVUDlg::PingWindows() const {
    std::vector<CPingWindow*> open;
    for (const QPointer<CPingWindow>& window : m_pingWindows) {
        if (window) {
            open.push_back(window.data());
        }
    }
    return open;
}

void CNOVUDlg::ClosePingWindows() {
    for (const QPointer<CPingWindow>& window : m_pingWindows) {
        // Deleted here, not later: the console may be on its way out.
        delete window.data();
    }
    m_pingWindows.clear();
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
    QByteArray block(HistoryText);
    // The text and at least one terminating zero fit in the block.
    block.truncate(HistoryBlockSize - 1);
    block.append(QByteArray(HistoryBlockSize - block.size(), '\0'));
    return block;
}

void CNOVUDlg::ShowUpdateHistory() {
    QFile file(m_historyPath);
    if (!file.exists() && file.open(QIODevice::WriteOnly)) {
        file.write(HistoryBlock());
        file.close();
    }
    if (m_historyView) {
        ShowMessage(MsgUpdateFileAlreadyOpen);
        return;
    }
    auto* viewer = new CHistoryViewDlg(this);
    viewer->setObjectName(QStringLiteral("historyView"));
    if (!viewer->Load(m_historyPath)) {
        delete viewer;
        ShowMessage(MsgUpdateFileOpenFailed);
        return;
    }
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    connect(viewer, &QObject::destroyed, this, [] { qDebug().noquote() << HistoryClosedText; });
    m_historyView = viewer;
    viewer->show();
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
    if (m_buffFullBox && window == m_buffFullBox.data()) {
        // The Buff Full box keeps its own Enter, Esc and Space; the
        // console's shortcuts work from it as well.
        if ((key->modifiers() & Qt::ControlModifier) && widget == window) {
            return FilterKey(key);
        }
        return QMainWindow::eventFilter(watched, event);
    }
    if (window != this) {
        // A tool window handles its own keys first; what it leaves reaches
        // the window itself, which is the end of the way up: one count. The
        // console has the last word on those keys.
        if (widget != window) {
            return QMainWindow::eventFilter(watched, event);
        }
        FilterKey(key);
        return true;
    }
    // The main window's widgets see the key after the console. Qt hands a
    // key the widget ignores on to its parents, and an application filter
    // would see it again at each one; so the key is counted here once and
    // then delivered whole, up the parents, while this filter stands aside.
    if (FilterKey(key)) {
        return true;
    }
    ++m_keyDelivery;
    QApplication::instance()->notify(widget, event);
    --m_keyDelivery;
    event->accept(); // the delivery above went all the way up already
    return true;
}

bool CNOVUDlg::FilterKey(QKeyEvent* key) {
    if (m_s.SlideShowRunning == 1 || m_s.OpenLastPending == 1) {
        return true;
    }
    const int code = key->key();
    const Qt::KeyboardModifiers mods = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    const bool ctrl = mods == Qt::ControlModifier;

    // The hidden sequences are plain letters; Ctrl or Alt makes a key another key.
    if (mods == Qt::NoModifier) {
        const auto is = [code](char letter) { return code == Qt::Key_A + (letter - 'A'); };
        int next = -1;
        bool historyDone = false;
        bool sheetDone = false;
        switch (m_sequenceCounter) {
        case 0:
            if (is(SequenceA[0]) || is(SequenceB[0])) {
                next = 1;
            }
            break;
        case 1:
            if (is(SequenceA[1])) {
                next = 0;
                historyDone = true;
            } else if (is(SequenceB[1])) {
                next = 2;
            }
            break;
        case 2:
        case 3:
            if (is(SequenceB[m_sequenceCounter])) {
                next = m_sequenceCounter + 1;
            }
            break;
        case 4:
            if (is(SequenceB[4])) {
                next = 0;
                sheetDone = true;
            }
            break;
        default:
            break;
        }
        if (next >= 0) {
            m_sequenceCounter = next;
            if (historyDone) {
                ShowUpdateHistory();
            }
            if (sheetDone) {
                OpenSheet();
            }
            return true;
        }
    }
    m_sequenceCounter = 0;

    if (IsPlainSwallowedKey(code)) {
        return true;
    }
    if (!ctrl) {
        return false;
    }
    switch (code) {
    case Qt::Key_F12:
        OnDataView();
        return true;
    case Qt::Key_X:
        close();
        return true;
    case Qt::Key_C:
        OnMenuConnect();
        UpdateMenuMarks();
        return true;
    case Qt::Key_D:
        OnMenuDisconnect();
        UpdateMenuMarks();
        return true;
    case Qt::Key_U:
        OnSetup();
        return true;
    case Qt::Key_A:
        if (m_s.Connected == 1) {
            static constexpr uint8_t Request[] = {0x02, 0x4A, 0x01, 0x00, 0x03};
            m_engine.SendFrame(Request, sizeof Request);
        }
        return true;
    case Qt::Key_S:
        OnSlideControl();
        return true;
    case Qt::Key_P:
        OnPictureControl();
        return true;
    case Qt::Key_T:
        OnTrackingControl();
        return true;
    case Qt::Key_V:
        OnDviConverter();
        return true;
    case Qt::Key_M:
        OnTimerControl();
        return true;
    case Qt::Key_B:
    case Qt::Key_F:
    case Qt::Key_1:
    case Qt::Key_2:
        return true;
    default:
        return false;
    }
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
    m_grid->update();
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
    if (dialog == ToolDialog::DataView) {
        if (m_dataView) {
            m_dataView->Lock(lock);
        }
        return;
    }
    m_tools->Lock(dialog, lock);
}

void CNOVUDlg::AppendTraffic(const std::string& text, Rgb colour) {
    if (m_dataView) {
        m_dataView->AppendTraffic(text, colour);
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
    m_grid->update();
    ShowSilentSummary();
}

void CNOVUDlg::UnitAnswered(int unit) {
    if (m_silent.Find(unit) != nullptr) {
        m_silent.Clear(unit);
        m_grid->update();
        ShowSilentSummary();
    }
}

// ---------------------------------------------------------------- link state

void CNOVUDlg::OnLinkStatus(const LinkStatus& status) {
    m_linkStatus = status;
    m_linkLabel->setText(QString::fromStdString(LinkStatusText(status)));
    // The words are short; the peer and the reason the link gave stay at hand.
    m_linkLabel->setToolTip(QString::fromStdString(
        status.reason.empty() ? status.peer : status.peer + ": " + status.reason));
    const Rgb colour = LinkToneColour(LinkToneOf(status.phase));
    QPalette palette = m_linkLabel->palette();
    palette.setColor(QPalette::WindowText, QColor(colour.r, colour.g, colour.b));
    m_linkLabel->setPalette(palette);
    if (LinkClosedForGood(status.phase)) {
        m_engine.OnLinkClosed();
    }
}

void CNOVUDlg::ShowSilentSummary() {
    // Only units of the wall as it is now: a mark of a unit cut off by a
    // smaller wall waits until the wall grows back.
    std::size_t count = 0;
    for (int id = 1; id <= m_s.UnitCount() && id <= DisplayCount; ++id) {
        count += m_silent.Find(id) != nullptr ? 1 : 0;
    }
    const QString text =
        m_s.Connected == 1 ? QString::fromStdString(SilentSummary(count)) : QString();
    if (m_silentLabel->text() != text) {
        m_silentLabel->setText(text);
    }
}

} // namespace novu
