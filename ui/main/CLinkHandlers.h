// What the link session reports, taken where it belongs in the console:
// received bytes to the engine; each status to the status line and the menu,
// and a link closed for good ends the command that still runs (also one
// started after the loss, at its first tick of the engine's timers); a serial
// error to a message box; a Buff Full to the one box that says so.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <string>

#include "engine/LinkStatus.h"
#include "engine/Seams.h"

class QMessageBox;
class QWidget;

namespace novu {

class LinkStateLine;
class IMessagePresenter;
class LinkSession;
class ProtocolEngine;

class CLinkHandlers : public QObject {
    Q_OBJECT
  public:
    struct Targets {
        ProtocolEngine& engine;
        // The main window's timers, which drive the engine.
        ITimerHost& timers;
        IMessagePresenter& presenter;
        // Where the Buff Full box's outcome goes to the traffic log.
        IConsoleUi& console;
        LinkStateLine& stateLine;
        // The items that need the wall follow the link.
        std::function<void()> linkChanged;
        // The Buff Full box's parent.
        QWidget* window;
    };

    // Takes over the session's handlers and the timers' handler, and shows
    // the link's status as it is now.
    CLinkHandlers(LinkSession& links, Targets targets);
    // Neither the links nor the timers report here any more.
    ~CLinkHandlers() override;

    // The Buff Full box while it is up (the keys work from it), or nullptr.
    QWidget* BuffFullBox() const;
    void CloseBuffFullBox();

  private:
    void OnStatus(const LinkStatus& status);
    // The one Buff Full box: shown without blocking anything, so that the
    // dispatcher drains and the keys work while it is up.
    void ShowBuffFullBox(const std::string& text);
    void OnBuffFullClosed();

    LinkSession& m_links;
    Targets m_t;
    QPointer<QMessageBox> m_buffFullBox;
};

} // namespace novu
