#include "ui/common/CColorRbtn.h"

#include <QPainter>

namespace novu {

namespace {
// The style's greyed text is lighter than the "VIDEO" fill and nearly as
// light as the other two: locked, the captions would vanish. This grey still
// reads as greyed beside the black of an unlocked caption and keeps a
// contrast of 5:1 on the darkest fill.
const QColor LockedCaption(64, 64, 64);
} // namespace

CColorRbtn::CColorRbtn(Rgb colour, const QString& text, QWidget* parent)
    : QRadioButton(text, parent), m_brush(QColor(colour.r, colour.g, colour.b)) {
    // The style paints text and indicator only; the fill is ours, whatever the palette says.
    setAutoFillBackground(false);
    QPalette captions = palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
        captions.setColor(QPalette::Disabled, role, LockedCaption);
    }
    setPalette(captions);
}

void CColorRbtn::paintEvent(QPaintEvent* event) {
    {
        QPainter p(this);
        p.fillRect(rect(), m_brush);
    }
    QRadioButton::paintEvent(event);
}

} // namespace novu
