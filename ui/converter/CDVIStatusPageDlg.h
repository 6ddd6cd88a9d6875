// The Status page: what the converter reports about its input, output,
// modes and firmware, read when the page becomes active or is right-clicked.
// A status answer also has the window set its own controls to match
// (the main window's timer 5, StatusSync).
#pragma once

#include <memory>

#include "ui/converter/CConverterPage.h"

class QLabel;

namespace Ui {
class CDVIStatusPageDlg;
}

namespace novu {

class CDVIStatusPageDlg : public CConverterPage {
    Q_OBJECT
  public:
    CDVIStatusPageDlg(const ConverterPageContext& context, QWidget* parent);
    ~CDVIStatusPageDlg() override;
    // Without a link: the converter's values are not known, the console's
    // own version stays.
    void ShowNotKnown();

  protected:
    uint8_t ReadCommand() const override { return Dvi::CurrentStateGet; }
    bool IsOwnAnswer(const uint8_t* rx) const override;
    void BeginRead() override;
    void OnAnswer(const uint8_t* rx) override;
    void OnGiveUp() override;

  private:
    void ShowAll(const QString& text);

    std::unique_ptr<Ui::CDVIStatusPageDlg> m_ui;
    // The ten visible values, the picture mode and the hidden fan check.
    std::vector<QLabel*> m_values;
};

} // namespace novu
