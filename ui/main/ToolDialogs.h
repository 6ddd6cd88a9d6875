// What a tool dialog is built with, and the registration of each family of
// tool dialogs with the owner. Each family registers its own dialogs in its
// own folder, so the console (ConsoleToolDialogs) only calls these.
#pragma once

#include "engine/Seams.h"
#include "engine/SessionState.h"

class QWidget;

namespace novu {

class IMessagePresenter;
class ProtocolEngine;
class ToolDialogOwner;

// The main window's commands a tool dialog may give, as the operator gives
// them with the main window's buttons.
class IMainCommands {
  public:
    virtual ~IMainCommands() = default;
    // "ON" and "OFF": power for the units the command mode addresses.
    virtual void PowerOn() = 0;
    virtual void PowerOff() = 0;
    // "PLAY": the grid reset from the X and Y edits, then the layout sent.
    virtual void Play() = 0;
};

struct ToolContext {
    SessionState& state;
    ProtocolEngine& engine;
    // The main window's timer host (the engine's timers live there).
    ITimerHost& mainTimers;
    IMessagePresenter& presenter;
    IKeyValueStore& store;
    // Local time of day (timer control, rolling clock).
    IClock& clock;
    // What the engine asks of the console (cursor, controls, messages, locks).
    IConsoleUi& console;
    IMainCommands& commands;
};

// ui/lcd: LCD control sheet, picture control, tracking.
void RegisterLcdDialogs(ToolDialogOwner& owner, const ToolContext& context);
// ui/lcd: BIC control.
void RegisterBicDialog(ToolDialogOwner& owner, const ToolContext& context);
// ui/automation: slide show and timer control.
void RegisterAutomationDialogs(ToolDialogOwner& owner, const ToolContext& context);
// ui/converter: the DVI converter dialog.
void RegisterConverterDialog(ToolDialogOwner& owner, const ToolContext& context);

} // namespace novu
