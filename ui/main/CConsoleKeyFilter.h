// The console's keys: an application-wide filter that sees each key press
// made in the main window or in a tool window once, routes it by the rules
// of ui/model/ConsoleKeys (the window that has it first, the text field being
// typed in, or the console), and runs what the console's shortcuts and
// hidden sequences ask for. Modal dialogs and popups keep their own keys.
#pragma once

#include <QObject>

#include <functional>

#include "engine/SessionState.h"
#include "ui/model/ConsoleKeys.h"

class QWidget;

namespace novu {

class ConsoleToolDialogs;
class IConsoleCommands;
class ProtocolEngine;
class UpdateHistory;

class CConsoleKeyFilter : public QObject {
    Q_OBJECT
  public:
    struct Targets {
        // The window whose keys these are, with the windows it owns.
        QWidget* mainWindow;
        ProtocolEngine& engine;
        ConsoleToolDialogs& tools;
        IConsoleCommands& commands;
        UpdateHistory& history;
        // The Buff Full box while it is up, or nullptr: its own Enter, Esc
        // and Space stay with it.
        std::function<QWidget*()> buffFullBox;
    };

    // Installs itself on the application; the destructor takes it off.
    CConsoleKeyFilter(SessionState& state, Targets targets);
    ~CConsoleKeyFilter() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The main window, or a modeless window it owns (a tool window): their
    // key presses are routed by the console's key rules, once each.
    bool IsConsoleWindow(const QWidget* window) const;
    KeyFocus FocusOf(const QWidget* widget) const;
    // The console's own rules for a key that reached it, and what they ask for.
    // leftByTool: a tool window had the key first and did not take it.
    ConsoleKeyResult RunConsoleKey(ConsoleKey key, bool leftByTool = false);
    // Esc: stops the running command; false when nothing ran.
    bool CancelOnEscape(const ConsoleKey& key);

    SessionState& m_s;
    Targets m_t;
    ConsoleKeys m_keys;
    int m_keyDelivery = 0; // > 0 while a counted key press is delivered
};

} // namespace novu
