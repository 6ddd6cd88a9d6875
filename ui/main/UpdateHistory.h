// The update-history file that the short hidden sequence writes and shows:
// written once into its folder, shown in a viewer of its own, one at a time.
#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <functional>

#include "ui/main/CHistoryViewDlg.h"

class QWidget;

namespace novu {

class UpdateHistory {
  public:
    // dir: the file's folder; owner: the viewer's parent; showMessage shows a
    // catalog message.
    UpdateHistory(const QString& dir, QWidget* owner, std::function<void(int)> showMessage);
    // The viewer goes with the program: says so instead of "closed".
    ~UpdateHistory();
    UpdateHistory(const UpdateHistory&) = delete;
    UpdateHistory& operator=(const UpdateHistory&) = delete;

    // Writes the file when it is not there yet and opens the viewer on it.
    void Show();
    QString Path() const { return m_path; }
    CHistoryViewDlg* View() const { return m_view; }
    // The 1024 bytes the file is written with.
    static QByteArray Block();

  private:
    QString m_path;
    QWidget* m_owner;
    std::function<void(int)> m_showMessage;
    QPointer<CHistoryViewDlg> m_view;
};

} // namespace novu
