// The painted title of the Tracking and PictureControl pages.
#pragma once

#include <QPoint>
#include <QString>

class QWidget;

namespace novu {

// Paints text with its top-left corner at topLeft in the dialog font, bold,
// 20 pixels high, black on the page's own background. Call from paintEvent.
void PaintPageTitle(QWidget& page, const QString& text, QPoint topLeft);

} // namespace novu
