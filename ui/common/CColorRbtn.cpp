#include "ui/common/CColorRbtn.h"

#include <QPainter>

namespace novu {

CColorRbtn::CColorRbtn(Rgb colour, const QString& text, QWidget* parent)
    : QRadioButton(text, parent), m_brush(QColor(colour.r, colour.g, colour.b)) {
    // The style paints text and indicator only; the fill is ours, whatever the palette says.
    setAutoFillBackground(false);
}

void CColorRbtn::paintEvent(QPaintEvent* event) {
    {
        QPainter p(this);
        p.fillRect(rect(), m_brush);
    }
    QRadioButton::paintEvent(event);
}

} // namespace novu
