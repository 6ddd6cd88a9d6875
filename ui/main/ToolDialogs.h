// What a tool dialog is built with, and the registration of each family of
// tool dialogs with the owner. Each family registers its own dialogs in its
// own folder, so the main window only calls these.
#pragma once

#include "core/Seams.h"
#include "core/SessionState.h"

class QWidget;

namespace novu {

class CNOVUDlg;
class IMessagePresenter;
class ProtocolEngine;
class ToolDialogOwner;

struct ToolContext {
    SessionState& state;
    ProtocolEngine& engine;
    // The main window's timer host (the engine's timers live there).
    ITimerHost& mainTimers;
    IMessagePresenter& presenter;
    IKeyValueStore& store;
    // Local time of day (timer control, rolling clock).
    IClock& clock;
    CNOVUDlg& mainWindow;
};

// ui/service: LCD control sheet, picture control, tracking.
void RegisterServiceDialogs(ToolDialogOwner& owner, const ToolContext& context);
// ui/service: BIC control.
void RegisterBicDialog(ToolDialogOwner& owner, const ToolContext& context);
// ui/automation: slide show and timer control.
void RegisterAutomationDialogs(ToolDialogOwner& owner, const ToolContext& context);
// ui/converter: the DVI converter dialog.
void RegisterConverterDialog(ToolDialogOwner& owner, const ToolContext& context);

} // namespace novu
