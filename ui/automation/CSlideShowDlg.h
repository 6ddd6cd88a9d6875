// "Slide Show": takes the wall's layouts as slides with a duration each,
// plays them in turn (once or with "Repeat"), and saves and loads them as
// slide data files. The rules are engine/SlideShow's; this is the view.
//
// Its timer 10 is the player. While a show plays the console is locked (the
// main window's controls, menus, keys and grid, and every open tool dialog);
// only "Stop" stays enabled here.
#pragma once

#include <QString>

#include <functional>
#include <memory>

#include "engine/SlideShow.h"
#include "ui/common/CToolDialog.h"
#include "ui/main/ToolDialogs.h"

namespace Ui {
class CSlideShowDlg;
}

namespace novu {

class CSlideShowDlg : public CToolDialog, private ISlideShowView {
    Q_OBJECT
  public:
    // Asks for a slide data file to write (save) or read; empty for none.
    using FileChooser = std::function<QString(QWidget* parent, bool save)>;

    // store outlives the dialog: it is the console's one slide store.
    CSlideShowDlg(const ToolContext& context, SlideStore& store, QWidget* parent);
    ~CSlideShowDlg() override;

    // Enabled: everything but "Stop". Locked: everything off, "Stop" only
    // while a show plays.
    void Lock(bool lock) override;
    // The grid's timer 1 after a size change: the slides no longer fit.
    void OnMainTimer(int id) override;

    void SetFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }
    SlideShow& Show() { return m_show; }

    void OnBnClickedAdd();
    void OnBnClickedRemove();
    void OnBnClickedRemoveAll();
    void OnBnClickedStart();
    void OnBnClickedStop();
    void OnBnClickedSave();
    void OnBnClickedLoad();

    // The platform's file dialog with the slide data filter and suffix.
    static QString ChooseSlideFile(QWidget* parent, bool save);

  protected:
    void OnTimer(int id) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void ShowList(int selected) override;
    void SelectRow(int row) override;
    void ShowDuration(int minutes, int seconds) override;
    bool RepeatChecked() override;
    void Play() override;

    std::unique_ptr<Ui::CSlideShowDlg> m_ui;
    ToolContext m_ctx;
    SlideShow m_show;
    FileChooser m_chooseFile = &CSlideShowDlg::ChooseSlideFile;
};

} // namespace novu
