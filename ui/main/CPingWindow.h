// A continuous ping of the wall's address, shown live in a window of the
// console. The system ping runs until the window closes.
#pragma once

#include <QDialog>
#include <QProcess>
#include <QString>

#include <memory>

namespace Ui {
class CPingWindow;
}

namespace novu {

class CPingWindow : public QDialog {
    Q_OBJECT
  public:
    // Starts nothing unless address is a dotted IPv4 address.
    explicit CPingWindow(const QString& address, QWidget* parent = nullptr);
    ~CPingWindow() override;

    bool IsRunning() const;
    QString Output() const;
    // The argument list ping is started with.
    static QStringList PingArguments(const QString& address);

  signals:
    void outputAppended();

  protected:
    void closeEvent(QCloseEvent* event) override;
    // Esc closes the window as its close box does, so that it goes.
    void reject() override;
    // A window hidden by the desktop stops its ping as well.
    void hideEvent(QHideEvent* event) override;

  private:
    void Stop();
    void OnReadyRead();

    std::unique_ptr<Ui::CPingWindow> m_ui;
    QProcess m_process;
};

} // namespace novu
