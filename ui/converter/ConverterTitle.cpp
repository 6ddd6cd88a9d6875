/*
 * Paints a page heading in bold black, with the font fitted to the width left on the page.
 */
#include "ui/converter/ConverterTitle.h"

#include <QPainter>
#include <QWidget>

#include "ui/common/CommonArtwork.h"

namespace novu {

namespace {

constexpr int TitlePixelHeight = 20;

} // namespace

void PaintPageTitle(QWidget& page, const QString& text, QPoint topLeft) {
    QPainter painter(&page);
    // On a page 300 pixels wide with the text starting at x 60, this leaves 236.
    const int room = page.width() - topLeft.x() - 4;
    painter.setFont(FittedBoldFont(page.font(), TitlePixelHeight, text, room));
    painter.setPen(Qt::black);
    painter.drawText(QRect(topLeft, QSize(room, TitlePixelHeight + 8)),
                     Qt::AlignLeft | Qt::AlignTop, text);
}

} // namespace novu
