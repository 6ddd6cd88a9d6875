// Captions the dialogs paint over their group frames instead of storing in
// the form: black, bold, 20 pixels high, in the dialog's own font family.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QString>

#include <vector>

namespace novu {

struct PaintedCaption {
    QPoint topLeft; // where the text's box starts, not its baseline
    QString text;
    // The last column the letters may reach (the edge of the caption's own
    // column), or -1 when the caption has the window's width.
    int right = -1;
};

constexpr int CaptionPixelHeight = 20;
constexpr int CaptionClearance = 2;

// Bold and 20 pixels high, unless the dialog's font is too wide for the
// caption's column at that height: then as high as fits, so that a caption
// never runs into the next column.
inline QFont CaptionFont(QFont base, const PaintedCaption& caption = {}) {
    base.setBold(true);
    for (int size = CaptionPixelHeight;; --size) {
        base.setPixelSize(size);
        const int room = caption.right - CaptionClearance - caption.topLeft.x() + 1;
        if (caption.right < 0 || size <= CaptionPixelHeight / 2 ||
            QFontMetrics(base).horizontalAdvance(caption.text) <= room) {
            return base;
        }
    }
}

// The box a caption's letters take, in the painting widget's coordinates.
inline QRect CaptionRect(const QFont& base, const PaintedCaption& caption) {
    const QFontMetrics metrics(CaptionFont(base, caption));
    return QRect(caption.topLeft, QSize(metrics.horizontalAdvance(caption.text), metrics.height()));
}

// A widget that paints captions names them, so that what it paints is what
// a layout check sees.
class CaptionSource {
  public:
    virtual ~CaptionSource() = default;
    virtual std::vector<PaintedCaption> PaintedCaptions() const = 0;
};

class CaptionPainter {
  public:
    explicit CaptionPainter(QPainter& painter) : m_painter(painter), m_base(painter.font()) {
        m_painter.setPen(Qt::black);
    }
    void Draw(const PaintedCaption& caption) {
        const QFont font = CaptionFont(m_base, caption);
        m_painter.setFont(font);
        m_painter.drawText(caption.topLeft + QPoint(0, QFontMetrics(font).ascent()), caption.text);
    }
    void Draw(const std::vector<PaintedCaption>& captions) {
        for (const PaintedCaption& caption : captions) {
            Draw(caption);
        }
    }

  private:
    QPainter& m_painter;
    QFont m_base;
};

} // namespace novu
