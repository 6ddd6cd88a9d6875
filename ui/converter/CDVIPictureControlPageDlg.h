// The PictureControl page: the converter's user picture values. Color and
// Tint apply only to the video inputs, so their rows follow the input last
// set in the window.
#pragma once

#include <memory>

#include "ui/common/CaptionPainter.h"
#include "ui/converter/CConverterPage.h"

namespace Ui {
class CDVIPictureControlPageDlg;
}

namespace novu {

class CDVIPictureControlPageDlg : public CConverterPage, public CaptionSource {
    Q_OBJECT
  public:
    std::vector<PaintedCaption> PaintedCaptions() const override;
    CDVIPictureControlPageDlg(const ConverterPageContext& context, QWidget* parent);
    ~CDVIPictureControlPageDlg() override;

    // The window's Input Mode "Set" while this page is active. A page that
    // is still reading or settling applies the rule when that ends.
    void InputChanged();

  protected:
    uint8_t ReadCommand() const override { return Dvi::TotalDataGet; }
    bool IsOwnAnswer(const uint8_t* rx) const override;
    void BeginRead() override;
    void OnAnswer(const uint8_t* rx) override;
    void OnGiveUp() override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void EnableAll(bool enabled);
    // Brightness, Contrast, Sharpness and "Firmware Default" enabled; Color
    // and Tint by the input.
    void ApplyEnablingRule();
    void EnableRow(std::size_t row, bool enabled);

    std::unique_ptr<Ui::CDVIPictureControlPageDlg> m_ui;
    std::array<QWidget*, ConverterPictureRows.size()> m_labels{};
};

} // namespace novu
