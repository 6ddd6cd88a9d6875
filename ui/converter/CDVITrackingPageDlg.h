// The Tracking page: manual tracking of an analogue input (frequency,
// phase, line and pixel start) and the converter's automatic tracking and
// calibration.
#pragma once

#include <memory>

#include "ui/common/CaptionPainter.h"
#include "ui/converter/CConverterPage.h"

namespace Ui {
class CDVITrackingPageDlg;
}

namespace novu {

class CDVITrackingPageDlg : public CConverterPage, public CaptionSource {
    Q_OBJECT
  public:
    std::vector<PaintedCaption> PaintedCaptions() const override;
    CDVITrackingPageDlg(const ConverterPageContext& context, QWidget* parent);
    ~CDVITrackingPageDlg() override;

  protected:
    uint8_t ReadCommand() const override { return Dvi::TrackingManualGet; }
    bool IsOwnAnswer(const uint8_t* rx) const override;
    void BeginRead() override;
    void OnAnswer(const uint8_t* rx) override;
    void OnGiveUp() override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void EnableAll(bool enabled);
    void ShowFields();

    std::unique_ptr<Ui::CDVITrackingPageDlg> m_ui;
};

} // namespace novu
