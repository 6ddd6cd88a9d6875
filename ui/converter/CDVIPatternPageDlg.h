// The Pattern page: the converter's test pattern and whether its output is
// locked to the input or free-running.
#pragma once

#include <memory>

#include "ui/converter/CConverterPage.h"

class QButtonGroup;

namespace Ui {
class CDVIPatternPageDlg;
}

namespace novu {

class CDVIPatternPageDlg : public CConverterPage {
    Q_OBJECT
  public:
    CDVIPatternPageDlg(const ConverterPageContext& context, QWidget* parent);
    ~CDVIPatternPageDlg() override;

  protected:
    uint8_t ReadCommand() const override { return Dvi::PatternGet; }
    bool IsOwnAnswer(const uint8_t* rx) const override;
    void BeginRead() override;
    void OnAnswer(const uint8_t* rx) override;
    void OnGiveUp() override;

  private:
    void ShowStoredLock();
    void EnableAll(bool enabled);
    void OnBnClickedDvipbtnpatternset();
    void OnBnClickedDvipbtnfreerunset();

    std::unique_ptr<Ui::CDVIPatternPageDlg> m_ui;
    // Pattern radios by pattern code - 1 (0 Screen .. 7 16-Gray).
    QButtonGroup* m_patterns = nullptr;
    QButtonGroup* m_sync = nullptr;
};

} // namespace novu
