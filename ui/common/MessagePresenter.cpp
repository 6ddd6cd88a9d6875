/*
 * Runs the modal dialogs that callers ask for and returns once they have closed. The message index
 * and the cancel flag go through the session state the dialogs are built with, so both are written
 * before the dialog is constructed.
 */
#include "ui/common/MessagePresenter.h"

#include <QMessageBox>
#include <memory>
#include <new>

#include "engine/SessionState.h"
#include "ui/common/CMessageBoxDlg.h"
#include "ui/common/CSelectModeDlg.h"

namespace novu {

namespace {
const char* const NoDialogText = "Nothing DoModal DIALOG BOX...!";
} // namespace

DialogPresenter::DialogPresenter(SessionState& state, QWidget* parent)
    : m_s(state), m_parent(parent) {}

void DialogPresenter::ShowMessage(int index) {
    // The index is narrowed to a byte, so 256 would arrive as 0.
    m_s.MessageIndex = uint8_t(index);
    // Running out of memory for a message must not take the console down with it.
    try {
        CMessageBoxDlg dialog(m_s, m_parent);
        dialog.exec();
    } catch (const std::bad_alloc&) {
        ShowMessageBox(NoDialogText);
    }
}

QMessageBox* NewPlainMessageBox(const std::string& text, QWidget* parent) {
    return new QMessageBox(QMessageBox::NoIcon, QStringLiteral("NOVU"),
                           QString::fromStdString(text), QMessageBox::Ok, parent);
}

void DialogPresenter::ShowMessageBox(const std::string& text) {
    // The box is deleted here although it has a parent; its destructor takes it off the parent's
    // child list.
    const std::unique_ptr<QMessageBox> box(NewPlainMessageBox(text, m_parent));
    box->exec();
}

WelcomeOutcome DialogPresenter::RunWelcome() {
    m_s.WelcomeCancelled = 0;
    CSelectModeDlg dialog(m_s, m_parent);
    dialog.exec();
    return dialog.Outcome();
}

} // namespace novu
