// The self-closing message dialog: one text of the catalog on the picture of
// its group, gone after 1.5 s (information) or 2 s (errors).
#pragma once

#include <QDialog>
#include <QPixmap>
#include <memory>

class QTimer;

namespace Ui {
class CMessageBoxDlg;
}

namespace novu {

struct SessionState;

class CMessageBoxDlg : public QDialog {
    Q_OBJECT

  public:
    // Shows the message of state.MessageIndex; the caller sets it first.
    explicit CMessageBoxDlg(SessionState& state, QWidget* parent = nullptr);
    ~CMessageBoxDlg() override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void OnTimer();

    std::unique_ptr<Ui::CMessageBoxDlg> m_ui;
    SessionState& m_s;
    QPixmap m_picture;
    QTimer* m_closeTimer;
};

} // namespace novu
