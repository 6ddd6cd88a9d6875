// The main window's menu bar: the items the window's template lacks (the
// tracking item, "Send Design to Wall", the port items), what each item
// gives, and the marks and grey items that follow the link and the state:
// Connect or Disconnect checked, Setup only while disconnected, the wall's
// commands only with a link, tracking only for a unit on "PC", and no menu
// at all while a slide show plays.
#pragma once

#include <QObject>

#include <string>
#include <vector>

#include "engine/Seams.h"
#include "engine/SessionState.h"
#include "transport/ComPorts.h"

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace novu {

class CPortMenu;
class ConsoleToolDialogs;
class IConsoleCommands;
class LinkSession;

class CMainMenu : public QObject {
    Q_OBJECT
  public:
    // The menus and items of the window's template.
    struct Items {
        QMenuBar* bar;
        QMenu* communication;
        QMenu* control;
        QMenu* device;
        QAction* exit;
        QAction* connect;
        QAction* disconnect;
        QAction* setup;
        QAction* homePage;
        QAction* about;
        QAction* slideControl;
        QAction* pictureControl;
        QAction* bicControl;
        QAction* timerControl;
        QAction* dviConverter;
    };

    CMainMenu(Items items, QWidget* window, SessionState& state, const LinkSession& links,
              ConsoleToolDialogs& tools, IConsoleCommands& commands);
    ~CMainMenu() override;

    // Probes the COM ports and adds their items and the LAN item; ComPort
    // becomes the port to use (CPortMenu::Build) and its item is marked.
    void BuildPortItems(IKeyValueStore& store, const DeviceProbe& probe);
    void MarkPortItem(int command);
    // Shows IPaddress in the LAN item.
    void RelabelLanItem();
    const std::vector<std::string>& FoundPorts() const;

    // Connect or Disconnect checked, Setup offered only while disconnected;
    // then the items that need the wall.
    void UpdateMarks();
    // The items whose commands need the wall are greyed without a link, and
    // the open tool dialogs learn whether they have one.
    void UpdateLinkItems();
    void UpdateTrackingItem();
    // A slide show blocks the menus while it plays (keys and the grid's
    // mouse look at the flag themselves).
    void FollowSlideShow();

  private:
    bool Linked() const;
    void OnPortItem(int command);

    Items m_items;
    QAction* m_actBicService = nullptr;
    SessionState& m_s;
    const LinkSession& m_links;
    ConsoleToolDialogs& m_tools;
    IConsoleCommands& m_commands;
    QAction* m_actTracking = nullptr;
    QAction* m_actSendDesign = nullptr;
    CPortMenu* m_portMenu = nullptr;
};

} // namespace novu
