// Captions the dialogs paint over their group frames instead of storing in
// the form: black, bold, 20 pixels high, in the dialog's own font family.
#pragma once

#include <QFont>
#include <QPainter>
#include <QPoint>
#include <QString>

namespace novu {

class CaptionPainter {
  public:
    explicit CaptionPainter(QPainter& painter) : m_painter(painter) {
        QFont font = painter.font();
        font.setPixelSize(20);
        font.setBold(true);
        m_painter.setFont(font);
        m_painter.setPen(Qt::black);
        m_ascent = QFontMetrics(font).ascent();
    }
    // topLeft is where the text's box starts, not its baseline.
    void Draw(QPoint topLeft, const QString& text) {
        m_painter.drawText(topLeft + QPoint(0, m_ascent), text);
    }

  private:
    QPainter& m_painter;
    int m_ascent = 0;
};

} // namespace novu
