// Registration of the BIC control dialog with the tool-dialog owner.
#include "ui/lcd/CBicModeDlg.h"
#include "ui/main/ToolDialogOwner.h"
#include "ui/main/ToolDialogs.h"

namespace novu {

void RegisterBicDialog(ToolDialogOwner& owner, const ToolContext& context) {
    // The context is the caller's; keep what it refers to, not the context.
    SessionState& state = context.state;
    ProtocolEngine& engine = context.engine;
    IMessagePresenter& presenter = context.presenter;
    owner.Register(ToolDialog::Bic, &SessionState::BicOpen,
                   [&state, &engine, &presenter](QWidget* mainWindow) -> CToolDialog* {
                       return new CBicModeDlg(state, engine, presenter, mainWindow);
                   });
}

} // namespace novu
