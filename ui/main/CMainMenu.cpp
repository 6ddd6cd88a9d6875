/*
 * Turns menu clicks into calls on the command and tool-dialog interfaces, and keeps marks and
 * greyed items in step with the session state and the link's status. The constructor completes the
 * template's menus, wires the items and sets the first marks; the port items come later, from
 * BuildPortItems. Choosing a port stores it in ComPort and connects. UpdateMarks runs on into
 * UpdateLinkItems and that into UpdateTrackingItem, so a caller picks the widest one its change
 * touches. The state is read afresh on each call; no link flag is cached here.
 */
#include "ui/main/CMainMenu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include "engine/LinkStatus.h"
#include "transport/LinkSession.h"
#include "ui/main/CPortMenu.h"
#include "ui/main/ConsoleCommands.h"
#include "ui/main/ConsoleToolDialogs.h"
#include "ui/main/ToolDialogOwner.h"

namespace novu {

CMainMenu::CMainMenu(Items items, QWidget* /*window*/, SessionState& state,
                     const LinkSession& links, ConsoleToolDialogs& tools,
                     IConsoleCommands& commands)
    : m_items(items), m_s(state), m_links(links), m_tools(tools), m_commands(commands),
      m_portMenu(new CPortMenu(items.communication, this)) {
    // The lambdas copy this pointer, not a reference to the local, so they stay valid after the
    // constructor; the commands object must outlive the menu.
    IConsoleCommands* give = &m_commands;
    connect(m_items.exit, &QAction::triggered, this, [give] { give->Exit(); });
    connect(m_items.connect, &QAction::triggered, this, [give] { give->Connect(); });
    connect(m_items.disconnect, &QAction::triggered, this, [give] { give->Disconnect(); });
    connect(m_items.setup, &QAction::triggered, this, [give] { give->Setup(); });
    connect(m_items.homePage, &QAction::triggered, this, [give] { give->HomePage(); });
    connect(m_items.about, &QAction::triggered, this, [give] { give->About(); });
    ConsoleToolDialogs* open = &m_tools;
    connect(m_items.slideControl, &QAction::triggered, this, [open] { open->OpenSlideShow(); });
    connect(m_items.pictureControl, &QAction::triggered, this, [open] { open->OpenPicture(); });
    connect(m_items.timerControl, &QAction::triggered, this, [open] { open->OpenTimer(); });
    connect(m_items.dviConverter, &QAction::triggered, this, [open] { open->OpenConverter(); });

    // BIC control stays in the menu template but is not offered there: it is
    // a service window, and the service windows sit with the devices.
    m_items.control->removeAction(m_items.bicControl);
    m_actBicService = m_items.device->addAction(QStringLiteral("BIC Service\u2026"));
    m_actBicService->setObjectName(QStringLiteral("actBicService"));
    connect(m_actBicService, &QAction::triggered, this, [open] { open->OpenBic(); });
    // The text after the tab only fills the menu's shortcut column; no shortcut is set on the
    // action, so the key has to be handled elsewhere.
    m_actTracking = m_items.control->addAction(QStringLiteral("Tracking Control\tCtrl+T"));
    m_actTracking->setObjectName(QStringLiteral("actTrackingControl"));
    connect(m_actTracking, &QAction::triggered, this, [open] { open->OpenTracking(); });
    // Ctrl+G is one of the console's keys, like the others in the menu: it
    // reaches the engine also while the item is greyed, and the status line
    // says why nothing went out.
    m_items.control->addSeparator();
    m_actSendDesign = m_items.control->addAction(QStringLiteral("Send Design to Wall\tCtrl+G"));
    m_actSendDesign->setObjectName(QStringLiteral("actSendDesign"));
    connect(m_actSendDesign, &QAction::triggered, this, [give] { give->SendDesign(); });
    // The selected unit or its input may have changed since the last refresh, so the item is
    // judged again just before the menu opens.
    connect(m_items.control, &QMenu::aboutToShow, this, &CMainMenu::UpdateTrackingItem);

    connect(m_portMenu, &CPortMenu::chosen, this, &CMainMenu::OnPortItem);
    // Comes last because it dereferences the three actions added above.
    UpdateMarks();
}

CMainMenu::~CMainMenu() = default;

// ---------------------------------------------------------------- port items

void CMainMenu::BuildPortItems(IKeyValueStore& store, const DeviceProbe& probe) {
    const int port = m_portMenu->Build(store, probe, m_s.ComPort);
    RelabelLanItem();
    m_s.ComPort = static_cast<uint16_t>(port);
    // ComPort 0 stands for the LAN item; port 3 marks ComItemBase + 3.
    MarkPortItem(m_s.ComPort == 0 ? LanItemCommand : ComItemBase + m_s.ComPort);
}

void CMainMenu::MarkPortItem(int command) {
    m_portMenu->Mark(command);
}

void CMainMenu::RelabelLanItem() {
    m_portMenu->RelabelLan(m_s.IPaddress);
}

const std::vector<std::string>& CMainMenu::FoundPorts() const {
    return m_portMenu->Found();
}

void CMainMenu::OnPortItem(int command) {
    if (m_s.Connected == 1) {
        // The mark stays on the port in use.
        MarkPortItem(m_s.ComPort == 0 ? LanItemCommand : ComItemBase + m_s.ComPort);
        return;
    }
    MarkPortItem(command);
    // Reverses the numbering used for marking: ComItemBase + 3 gives 3, the LAN item 0. ComPort is
    // set before Connect so that the attempt sees the new choice.
    m_s.ComPort = static_cast<uint16_t>(command == LanItemCommand ? 0 : command - ComItemBase);
    m_commands.Connect();
}

// ---------------------------------------------------------------- marks

void CMainMenu::UpdateMarks() {
    const bool connected = m_s.Connected == 1;
    m_items.connect->setChecked(connected);
    m_items.disconnect->setChecked(!connected);
    m_items.setup->setEnabled(!connected);
    UpdateLinkItems();
}

bool CMainMenu::Linked() const {
    // Down with Connected set is a link the transports do not report on.
    const LinkTone tone = LinkToneOf(m_links.Status().phase);
    // Both must hold: with Connected at 1 but any other tone, the wall's items stay grey.
    return m_s.Connected == 1 && (tone == LinkTone::Good || tone == LinkTone::Idle);
}

void CMainMenu::UpdateLinkItems() {
    const bool linked = Linked();
    for (QAction* item : {m_items.slideControl, m_items.pictureControl, m_items.timerControl,
                          m_items.dviConverter, m_actBicService, m_actSendDesign}) {
        item->setEnabled(linked);
    }
    // Tracking is left out of the loop because it also depends on the selected unit's input.
    UpdateTrackingItem();
    m_tools.Owner().SetLinked(linked);
}

void CMainMenu::UpdateTrackingItem() {
    const int id = m_s.CurrentPDPID;
    // IsUnit is tested first, so Displays is not indexed with an id that is no unit.
    const bool pc = m_s.IsUnit(id) && m_s.Displays[id].State == InputDvi2;
    m_actTracking->setEnabled(pc && Linked());
    // Tracking exists only on "PC": an open tracking dialog locks, knowing nothing.
    if (!pc && m_s.TrackingOpen == 1) {
        m_tools.Owner().Lock(ToolDialog::Tracking, true);
    }
}

void CMainMenu::FollowSlideShow() {
    m_items.bar->setEnabled(m_s.SlideShowRunning == 0);
}

} // namespace novu
