/*
 * Shows a prompt painted over a picture, with two buttons for how to begin. Each button's handler
 * writes the choice to the session state and to m_outcome, then closes the dialog with accept;
 * leaving any other way goes through reject, which records a cancellation in both.
 */
#include "ui/common/CSelectModeDlg.h"
#include "ui/common/FixedSizeWindow.h"

#include <QPainter>
#include <QPushButton>

#include "engine/SessionState.h"
#include "ui/common/CommonArtwork.h"
#include "ui_CSelectModeDlg.h"

namespace novu {

namespace {
constexpr QPoint PicturePos{1, 1};
constexpr QPoint TextPos{26, 23};
constexpr int TextPixelHeight = 18;
const char* const PromptText = "Please Select Mode";
} // namespace

CSelectModeDlg::CSelectModeDlg(SessionState& state, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::CSelectModeDlg>()), m_s(state),
      m_picture(WelcomePicture()) {
    m_ui->setupUi(this);
    setFixedSize(size());
    OfferOnlyTheSizeItHas(this, MinimizeBox::NotOffered);
    connect(m_ui->btnNewDesign, &QPushButton::clicked, this, &CSelectModeDlg::OnBnClickedNewDesign);
    connect(m_ui->btnLastDesign, &QPushButton::clicked, this,
            &CSelectModeDlg::OnBnClickedLastDesign);
}

CSelectModeDlg::~CSelectModeDlg() = default;

void CSelectModeDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(PicturePos, m_picture);
    const QString text = QString::fromLatin1(PromptText);
    // Leave the same margin on the right as on the left.
    const QRect textRect(TextPos, QPoint(width() - TextPos.x(), height() - 1));
    // QRect includes both corners, so a dialog 300 pixels wide gives columns 26 to 274, and 249
    // pixels is the width passed for fitting.
    p.setFont(FittedBoldFont(font(), TextPixelHeight, text, textRect.width()));
    p.setPen(Qt::black);
    p.setBackgroundMode(Qt::TransparentMode);
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
}

void CSelectModeDlg::OnBnClickedNewDesign() {
    // State is written before accept, so whoever reacts to the dialog finishing already sees the
    // choice.
    m_s.OpenLastPending = 0;
    m_s.WelcomeCancelled = 0;
    m_outcome = WelcomeOutcome::NewDesign;
    accept();
}

void CSelectModeDlg::OnBnClickedLastDesign() {
    m_s.OpenLastPending = 1;
    m_outcome = WelcomeOutcome::LastDesign;
    accept();
}

void CSelectModeDlg::reject() {
    m_s.WelcomeCancelled = 1;
    m_outcome = WelcomeOutcome::Cancelled;
    // The qualified call reaches the base class, which hides the dialog; an unqualified one would
    // recurse.
    QDialog::reject();
}

} // namespace novu
