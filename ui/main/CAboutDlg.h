// The about box: icon, program name, version and build date.
#pragma once

#include <QDialog>
#include <QIcon>

#include <memory>

namespace Ui {
class CAboutDlg;
}

namespace novu {

class CAboutDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CAboutDlg(const QIcon& icon, QWidget* parent = nullptr);
    ~CAboutDlg() override;

  private:
    std::unique_ptr<Ui::CAboutDlg> m_ui;
};

} // namespace novu
