// The viewer of the update-history file. While it is open the history
// counts as "already open"; its closing is what the main window waits for.
#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class CHistoryViewDlg;
}

namespace novu {

class CHistoryViewDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CHistoryViewDlg(QWidget* parent = nullptr);
    ~CHistoryViewDlg() override;

    // Shows the file's text up to its first zero byte; false when it cannot be read.
    bool Load(const QString& path);
    QString Text() const;

  protected:
    // Esc closes the viewer, not only hides it: a hidden one would still
    // count as "already open".
    void reject() override;
    // Not QDialog's, which would go round through reject().
    void closeEvent(QCloseEvent* event) override;

  private:
    std::unique_ptr<Ui::CHistoryViewDlg> m_ui;
};

} // namespace novu
