/*
 * Paints the dialogs' pictures into pixmaps in layers, each covering the one before: a gradient
 * over the whole area, then the frame and the badge, or the wall and then the frame. The badges
 * sit at fixed coordinates at the left, so a wider message picture only gains background on the
 * right.
 */
#include "ui/common/CommonArtwork.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "engine/MessageCatalog.h"

namespace novu {

namespace {

// Badge at the left end of the message picture; the text starts at x = 55.
void PaintInformationBadge(QPainter& p) {
    p.setPen(QPen(QColor(20, 70, 150), 2));
    p.setBrush(QColor(60, 130, 220));
    // The disc spans x = 10 to 44, which leaves a gap before the text. Its centre is x = 27, and
    // the dot and bar, 5 wide from 24.5, are centred on it.
    p.drawEllipse(QRectF(10, 14, 34, 34));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(24.5, 19, 5, 5));
    p.drawRoundedRect(QRectF(24.5, 26, 5, 16), 1.5, 1.5);
}

void PaintErrorBadge(QPainter& p) {
    QPainterPath triangle;
    // The tip at x = 27 lies midway between the base corners at 8 and 46, so the mark's bar and
    // dot can use the same x as in the other badge.
    triangle.moveTo(27, 12);
    triangle.lineTo(46, 48);
    triangle.lineTo(8, 48);
    triangle.closeSubpath();
    p.setPen(QPen(QColor(150, 30, 20), 2));
    p.setBrush(QColor(230, 70, 50));
    p.drawPath(triangle);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(24.5, 22, 5, 15), 1.5, 1.5);
    p.drawEllipse(QRectF(24.5, 39, 5, 5));
}

} // namespace

QPixmap MessagePicture(int bitmapId, int width) {
    const bool information = bitmapId == InformationBitmapId;
    QPixmap pixmap(std::max(width, MessagePictureWidth), MessagePictureHeight);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, MessagePictureHeight);
    fill.setColorAt(0, information ? QColor(236, 244, 255) : QColor(255, 238, 232));
    fill.setColorAt(1, information ? QColor(200, 220, 248) : QColor(248, 200, 190));
    p.fillRect(pixmap.rect(), fill);
    p.setPen(information ? QColor(120, 150, 200) : QColor(200, 120, 110));
    p.setBrush(Qt::NoBrush);
    // An outline's right line runs at x plus width. Taking one off puts it at 282 in a picture 283
    // wide, whose last column is 282; the bottom line works the same way.
    p.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
    if (information) {
        PaintInformationBadge(p);
    } else {
        PaintErrorBadge(p);
    }
    return pixmap;
}

QPixmap WelcomePicture() {
    QPixmap pixmap(WelcomePictureWidth, WelcomePictureHeight);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, WelcomePictureHeight);
    fill.setColorAt(0, QColor(240, 246, 252));
    fill.setColorAt(1, QColor(196, 212, 232));
    p.fillRect(pixmap.rect(), fill);
    // A small wall of three by two units in the three input colours, behind the buttons' row.
    const QColor units[] = {QColor(255, 255, 210), QColor(200, 255, 190), QColor(180, 180, 180)};
    p.setPen(QPen(QColor(60, 70, 90), 1));
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 3; ++col) {
            // The first row takes colours 0, 1, 2 and the second 1, 2, 0, so no unit has the
            // colour of the one above it.
            p.setBrush(units[(row + col) % 3]);
            p.drawRect(QRectF(18 + col * 48, 50 + row * 14, 44, 11));
        }
    }
    p.setPen(QColor(120, 140, 170));
    p.setBrush(Qt::NoBrush);
    p.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
    return pixmap;
}

QFont FittedBoldFont(const QFont& base, int pixelHeight, const QString& text, int maxWidth) {
    QFont font = base;
    font.setPixelSize(pixelHeight);
    font.setBold(true);
    const int natural = QFontMetrics(font).horizontalAdvance(text);
    if (natural > maxWidth && natural > 0) {
        constexpr int NarrowestStretch = 50;
        // A text 200 wide with room for 150 gets a stretch of 75. The division rounds down,
        // towards the narrower side. At the floor of 50, a text more than twice as wide as
        // maxWidth still runs over.
        font.setStretch(std::max(NarrowestStretch, 100 * maxWidth / natural));
    }
    return font;
}

} // namespace novu
