// The PIP page: picture-in-picture mode, the sub picture's position, input
// and swap, and a few corner and test-pattern buttons below the laid-out
// area. Only a PIP or PBP picture has a position, input and swap to set.
#pragma once

#include <memory>

#include "ui/converter/CConverterPage.h"

class QButtonGroup;

namespace Ui {
class CDVIControlPageDlg;
}

namespace novu {

class CDVIControlPageDlg : public CConverterPage {
    Q_OBJECT
  public:
    CDVIControlPageDlg(const ConverterPageContext& context, QWidget* parent);
    ~CDVIControlPageDlg() override;

    // A new output resolution puts the converter back to a single picture.
    void ShowNormalMode();

  protected:
    uint8_t ReadCommand() const override { return Dvi::PipDataGet; }
    bool IsOwnAnswer(const uint8_t* rx) const override;
    void BeginRead() override;
    void OnAnswer(const uint8_t* rx) override;
    void OnGiveUp() override;

  private:
    // The eleven controls of a PIP picture, by the mode: none for Normal;
    // for PIP all (a position row only when its position is known); for PBP
    // all but the position rows.
    void EnableForMode(int mode, bool horizontalKnown, bool verticalKnown);
    int CheckedMode() const;
    void SetMode(int mode);
    void EnableRow(int row, bool enabled);
    void OnModeClicked(int mode);
    void SendValue(uint8_t command, int value);

    std::unique_ptr<Ui::CDVIControlPageDlg> m_ui;
    QButtonGroup* m_modes = nullptr;
    QButtonGroup* m_patterns = nullptr;
    CValueRow* m_rowH = nullptr;
    CValueRow* m_rowV = nullptr;
};

} // namespace novu
