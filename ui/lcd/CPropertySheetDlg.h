// The LCD control sheet: a service window for the selected unit with two
// tabbed pages, "Status" (the unit's status decoded) and "Control" (service
// commands). Opened by the main window's hidden key sequence.
#pragma once

#include <memory>

#include "ui/common/CToolDialog.h"

class QTabWidget;

namespace Ui {
class CPropertySheetDlg;
}

namespace novu {

struct SessionState;
struct ToolContext;
class ProtocolEngine;
class CPStatusPageDlg;
class CPControlPageDlg;

class CPropertySheetDlg : public CToolDialog {
    Q_OBJECT
  public:
    CPropertySheetDlg(const ToolContext& context, QWidget* parent = nullptr);
    ~CPropertySheetDlg() override;

    // RefreshStatus: the status anew, and with the control page showing,
    // its digits 300 ms later.
    void Refresh() override;
    // SheetControlDisable: acts on the control page only while it shows; the
    // page catches up from SlideShowRunning when it is next shown.
    void Lock(bool disable) override;

  protected:
    void ForgetWallValues() override;

  public:
    CPStatusPageDlg* StatusPage() const { return m_status; }
    CPControlPageDlg* ControlPage() const { return m_control; }
    QTabWidget* Tabs() const;
    bool ControlPageActive() const;

  protected:
    void OnTimer(int id) override;
    // Esc on the status page closes nothing, as on the control page.
    void reject() override {}

  private:
    static constexpr int DigitsTimer = 1;
    void OnPageChanged(int index);

    std::unique_ptr<Ui::CPropertySheetDlg> m_ui;
    SessionState& m_s;
    CPStatusPageDlg* m_status;
    CPControlPageDlg* m_control;
};

} // namespace novu
