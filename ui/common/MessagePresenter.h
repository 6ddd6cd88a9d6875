// How the console shows its operator messages and asks how to start: the
// callers talk to IMessagePresenter, so a window can be driven in tests with
// a presenter that records instead of opening modal dialogs.
#pragma once

#include <string>

class QMessageBox;
class QWidget;

namespace novu {

struct SessionState;

enum class WelcomeOutcome { NewDesign, LastDesign, Cancelled };

class IMessagePresenter {
  public:
    virtual ~IMessagePresenter() = default;
    // Shows catalog message index in the self-closing message dialog and
    // returns once it has closed.
    virtual void ShowMessage(int index) = 0;
    // The plain modal message box for states that should not occur.
    virtual void ShowMessageBox(const std::string& text) = 0;
    // Runs the welcome dialog; its flags in the state say the same as the outcome.
    virtual WelcomeOutcome RunWelcome() = 0;
};

// The platform's plain message box with text: title "NOVU", no icon, OK. The
// caller runs it modally or shows it, and owns it.
QMessageBox* NewPlainMessageBox(const std::string& text, QWidget* parent);

// The real thing: modal CMessageBoxDlg, QMessageBox and CSelectModeDlg.
class DialogPresenter : public IMessagePresenter {
  public:
    DialogPresenter(SessionState& state, QWidget* parent);

    // The main window exists only after the presenter it is built with.
    void SetParent(QWidget* parent) { m_parent = parent; }

    void ShowMessage(int index) override;
    void ShowMessageBox(const std::string& text) override;
    WelcomeOutcome RunWelcome() override;

  private:
    SessionState& m_s;
    QWidget* m_parent;
};

} // namespace novu
