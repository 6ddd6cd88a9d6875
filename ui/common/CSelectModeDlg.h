// The welcome dialog after a connection: start a new design, reopen the last
// one, or (close box) go back and stay disconnected.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <memory>

#include "ui/common/MessagePresenter.h"

namespace Ui {
class CSelectModeDlg;
}

namespace novu {

struct SessionState;

class CSelectModeDlg : public QDialog {
    Q_OBJECT

  public:
    explicit CSelectModeDlg(SessionState& state, QWidget* parent = nullptr);
    ~CSelectModeDlg() override;

    WelcomeOutcome Outcome() const { return m_outcome; }

  public slots:
    // Escape and the close box both land here; either way the operator backed out.
    void reject() override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void OnBnClickedNewDesign();
    void OnBnClickedLastDesign();

    std::unique_ptr<Ui::CSelectModeDlg> m_ui;
    SessionState& m_s;
    QPixmap m_picture;
    WelcomeOutcome m_outcome = WelcomeOutcome::Cancelled;
};

} // namespace novu
