/*
 * Paints the grid from the draw operations that PaintList derives from the shared session state,
 * and passes mouse input to the selection and drag functions, which change that same state. A
 * repaint is decided by comparing pictures: a whole paint records what it showed, and Refresh
 * schedules another only when the present picture differs. The rubber band is not part of that
 * comparison, so the mouse handlers invalidate its pixels themselves. The timer, protocol and
 * input hooks are optional, and each is tested before it is called.
 */
#include "ui/main/CLayoutGridWidget.h"

#include <QHelpEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QToolTip>

#include <algorithm>
#include <utility>

using novu::DrawOp;
using novu::PenStyle;

namespace {

QColor ToQColor(const novu::Rgb& c) {
    return QColor(c.r, c.g, c.b);
}

// Grid rectangles run to right/bottom exclusive, the way they were measured.
QRect FillArea(const novu::Rect& r) {
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// QPainter strokes a QRect one pixel wider than its width, so the outline is
// given one pixel less to land on the rectangle's own edge pixels.
QRect OutlineArea(const novu::Rect& r) {
    // For left 10 and right 20 the fill covers pixels 10 to 19; a QRect of width 9 stroked with a
    // one-pixel pen covers the same 10 to 19.
    return QRect(r.left, r.top, r.right - r.left - 1, r.bottom - r.top - 1);
}

} // namespace

CLayoutGridWidget::CLayoutGridWidget(novu::SessionState& state, QWidget* parent)
    : QWidget(parent), m_s(state) {
    setObjectName(QStringLiteral("gridWidget"));
    // Qt no longer clears the background before a paint, so pixels that paintEvent leaves out keep
    // stale content.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves now arrive with no button held too, which is why mouseMoveEvent passes on whether the
    // left one is down.
    setMouseTracking(true);
}

void CLayoutGridWidget::SetGridRectFromGeometry() {
    // Right and bottom are exclusive: a 457 x 327 widget gives 1, 1, 456, 326, a cell area of 455
    // x 325. The result is a snapshot, so a later resize needs another call.
    m_s.GridRect = novu::Rect{1, 1, width() - 1, height() - 1};
}

void CLayoutGridWidget::SetProtocolFunc(std::function<void(uint8_t)> protocolFunc) {
    m_protocolFunc = std::move(protocolFunc);
}

void CLayoutGridWidget::SetInputSource(std::function<int()> checkedInput) {
    m_checkedInput = std::move(checkedInput);
}

void CLayoutGridWidget::SetTimerArm(std::function<void(int, int)> setTimer) {
    m_setTimer = std::move(setTimer);
}

std::optional<QRect> CLayoutGridWidget::RubberBand() const {
    if (!m_bandVisible) {
        return std::nullopt;
    }
    // A drag up or to the left ends before its start; normalizing keeps width and height positive
    // for BandRegion and for drawing.
    return QRect(QPoint(m_drag.startX, m_drag.startY), QPoint(m_drag.endX, m_drag.endY))
        .normalized();
}

QSize CLayoutGridWidget::sizeHint() const {
    return QSize(457, 327);
}

int CLayoutGridWidget::CheckedInput() const {
    return m_checkedInput ? m_checkedInput() : novu::InputDvi1;
}

void CLayoutGridWidget::Refresh() {
    novu::TakePicture(m_s, m_silent, m_now);
    // m_shown stays untouched here, because only a whole paint may claim that the picture is on
    // screen.
    if (m_now != m_shown) {
        update();
    }
}

QRegion CLayoutGridWidget::BandRegion() const {
    const std::optional<QRect> band = RubberBand();
    if (!band) {
        return {};
    }
    // The 2-pixel pen straddles the band's edges; one more pixel for rounding.
    constexpr int Reach = 2;
    // A 100 x 60 band at (20, 20) gives an outer 104 x 64 at (18, 18) less an inner 96 x 56 at
    // (22, 22): a ring four pixels wide.
    QRegion ring(band->adjusted(-Reach, -Reach, Reach, Reach));
    const QRect inside = band->adjusted(Reach, Reach, -Reach, -Reach);
    // A band under five pixels in either direction has no inside left, so its whole outer area is
    // repainted.
    if (inside.isValid()) {
        ring -= QRegion(inside);
    }
    return ring;
}

void CLayoutGridWidget::paintEvent(QPaintEvent* event) {
    if (event->rect().contains(rect())) {
        novu::TakePicture(m_s, m_silent, m_shown);
    } else {
        // A paint of the band only: the rest of the grid must still be what
        // was painted last, or it is painted whole.
        novu::TakePicture(m_s, m_silent, m_now);
        if (m_now != m_shown) {
            update();
        }
    }
    QPainter painter(this);
    const novu::ScreenImageResult image = novu::PaintList(m_s);
    for (const DrawOp& op : image.ops) {
        // Operations are painted in list order, later ones over earlier ones. The wall picture
        // takes only the rectangle; its fill and pen are not looked at.
        if (op.kind == DrawOp::Kind::WallPicture) {
            PaintWallPicture(painter, FillArea(op.rect));
            continue;
        }
        if (op.fill) {
            painter.fillRect(FillArea(op.rect), ToQColor(*op.fill));
        }
        if (op.pen == PenStyle::None) {
            continue;
        }
        QPen pen(ToQColor(op.penColour), op.penWidth);
        // Qt's default bevel join would cut the corners off wide outlines.
        pen.setJoinStyle(Qt::MiterJoin);
        if (op.pen == PenStyle::Dotted) {
            // Dots with white between them, so they show over the solid
            // outline of the cell beneath.
            pen.setDashPattern({1.0, 1.0});
            painter.setBackgroundMode(Qt::OpaqueMode);
            painter.setBackground(Qt::white);
        } else {
            painter.setBackgroundMode(Qt::TransparentMode);
        }
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(OutlineArea(op.rect));
    }
    // The last outline may have been dotted, and opaque mode would put a white box behind the text
    // drawn next.
    painter.setBackgroundMode(Qt::TransparentMode);
    // While disconnected the area shows the wall picture, which has no units.
    if (m_s.Connected != 0) {
        PaintUnitIds(painter);
        PaintSilentMarks(painter);
    }

    if (const std::optional<QRect> band = RubberBand()) {
        // Inverting what lies beneath keeps the band visible over every fill.
        painter.setCompositionMode(QPainter::CompositionMode_Difference);
        painter.setPen(QPen(ToQColor(novu::ColourRubberBand), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(*band);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }

    // The stored value is empty until the first connected paint, so that paint emits whatever the
    // value is; later ones emit only on a change. Disconnected paints leave it alone.
    if (m_s.Connected != 0 && m_trackingEnabled != image.trackingEnabled) {
        m_trackingEnabled = image.trackingEnabled;
        emit trackingMenuEnabled(image.trackingEnabled);
    }
}

void CLayoutGridWidget::PaintUnitIds(QPainter& painter) const {
    painter.save();
    QFont font = painter.font();
    font.setStyleStrategy(QFont::PreferAntialias);
    // IDs start at 1 and index Displays directly; the second bound keeps a larger wall within the
    // units the grid handles.
    for (int id = 1; id <= m_s.UnitCount() && id <= novu::DisplayCount; ++id) {
        const novu::Rect area = novu::UnitIdArea(m_s.Displays[std::size_t(id)]);
        // A QRect built from two points includes both, hence the one taken off the exclusive right
        // and bottom.
        const QRect box(QPoint(area.left, area.top), QPoint(area.right - 1, area.bottom - 1));
        if (box.isEmpty()) {
            continue;
        }
        font.setPixelSize(box.height());
        painter.setFont(font);
        // Dark on every fill the grid uses, with a light halo for the dark ones.
        painter.setPen(QColor(255, 255, 255, 170));
        painter.drawText(box.translated(1, 1), Qt::AlignLeft | Qt::AlignBottom,
                         QString::number(id));
        painter.setPen(QColor(20, 20, 20));
        painter.drawText(box, Qt::AlignLeft | Qt::AlignBottom, QString::number(id));
    }
    painter.restore();
}

void CLayoutGridWidget::PaintSilentMarks(QPainter& painter) const {
    if (m_silent == nullptr || m_silent->Count() == 0) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = painter.font();
    for (int id = 1; id <= m_s.UnitCount() && id <= novu::DisplayCount; ++id) {
        if (m_silent->Find(id) == nullptr) {
            continue;
        }
        const QRect badge = FillArea(novu::SilentBadge(m_s.Displays[std::size_t(id)]));
        if (badge.isEmpty()) {
            continue;
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(ToQColor(novu::ColourSilentMark));
        painter.drawEllipse(badge);
        // On a badge lower than 8 pixels the mark stays a plain dot. From there the text is 4
        // pixels smaller than the badge but at least 6: height 8 gives 6, height 16 gives 12.
        if (badge.height() >= 8) {
            font.setPixelSize(std::max(6, badge.height() - 4));
            font.setBold(true);
            painter.setFont(font);
            painter.setPen(ToQColor(novu::ColourSilentMarkText));
            painter.drawText(badge, Qt::AlignCenter, QStringLiteral("!"));
        }
    }
    painter.restore();
}

QString CLayoutGridWidget::ToolTipAt(const QPoint& point) const {
    // While disconnected the grid shows the wall picture, which has no units.
    const int id = m_s.Connected != 0 ? novu::FirstUnitAt(m_s, point.x(), point.y()) : 0;
    if (id == 0) {
        return {};
    }
    // An empty set stands in when no marks were given, so UnitTip has a valid reference either
    // way.
    static const novu::SilentUnits none;
    const novu::SilentUnits& units = m_silent != nullptr ? *m_silent : none;
    return QString::fromStdString(novu::UnitTip(id, m_s.Displays[std::size_t(id)].State, units));
}

bool CLayoutGridWidget::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = ToolTipAt(help->pos());
        if (tip.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), tip, this);
        }
        // Handled in both cases, so QWidget's own tooltip handling does not run as well.
        return true;
    }
    return QWidget::event(event);
}

void CLayoutGridWidget::PaintWallPicture(QPainter& painter, const QRect& area) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const int columns = 3, rows = 2;
    const int margin = std::max(8, area.width() / 12);
    // The bottom gives up a further eighth for the stand. An area of 456 x 324 has margin 38 and
    // leaves a wall of 380 x 208.
    const QRect wall = area.adjusted(margin, margin, -margin, -margin - area.height() / 8);
    if (wall.width() < columns * 4 || wall.height() < rows * 4) {
        painter.restore();
        return;
    }

    // The stand under the wall.
    const QRect foot(wall.center().x() - wall.width() / 6, wall.bottom(), wall.width() / 3,
                     area.bottom() - wall.bottom() - margin / 2);
    painter.fillRect(foot.adjusted(foot.width() / 3, 0, -foot.width() / 3, 0),
                     QColor(120, 120, 120));
    painter.fillRect(QRect(foot.left(), foot.bottom() - 4, foot.width(), 5), QColor(90, 90, 90));

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(40, 40, 44));
    painter.drawRoundedRect(wall, 4, 4);

    const int bezel = 3;
    // Each step holds one screen and one bezel, the extra bezel closing the far edge. A wall 380
    // wide steps by 125, so screens 122 wide start at offsets 3, 128 and 253.
    const int cw = (wall.width() - bezel) / columns;
    const int ch = (wall.height() - bezel) / rows;
    for (int r = 0; r < rows; ++r) {
        for (int q = 0; q < columns; ++q) {
            const QRect screen(wall.left() + bezel + q * cw, wall.top() + bezel + r * ch,
                               cw - bezel, ch - bezel);
            QLinearGradient glow(screen.topLeft(), screen.bottomRight());
            glow.setColorAt(0.0, QColor(70, 130, 200));
            glow.setColorAt(0.6, QColor(30, 70, 140));
            glow.setColorAt(1.0, QColor(15, 35, 80));
            painter.setBrush(glow);
            painter.drawRect(screen);
        }
    }
    // One light streak across the whole wall reads as a single picture.
    painter.setClipRect(wall.adjusted(bezel, bezel, -bezel, -bezel));
    painter.setBrush(QColor(255, 255, 255, 40));
    painter.drawEllipse(QRect(wall.left() - wall.width() / 4, wall.top() - wall.height() / 2,
                              wall.width(), wall.height()));
    painter.restore();
}

void CLayoutGridWidget::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
        const novu::SelectResult r = novu::SelectUnitAt(m_s, p.x(), p.y());
        if (!r.handled) {
            return;
        }
        Refresh();
        // The timer is armed only when the selection asks for it.
        if (r.armCascade && m_setTimer) {
            m_setTimer(novu::CascadeTimerId, novu::CascadeTimerMs);
        }
        if (r.selected) {
            emit unitSelected(m_s.CurrentPDPID);
        }
        return;
    }
    if (event->button() == Qt::LeftButton) {
        // Taken before DragPress overwrites the coordinates, or the pixels of an earlier band
        // could not be found again to erase.
        const QRegion before = BandRegion();
        m_bandVisible = novu::DragPress(m_s, m_drag, p.x(), p.y());
        update(before + BandRegion());
    }
}

void CLayoutGridWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    // In a move event button() is always NoButton; the held buttons are in buttons().
    const bool leftHeld = (event->buttons() & Qt::LeftButton) != 0;
    const QRegion before = BandRegion();
    if (novu::DragMove(m_s, m_drag, p.x(), p.y(), leftHeld)) {
        // Only where the band was and where it is now.
        update(before + BandRegion());
    }
}

void CLayoutGridWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint p = event->position().toPoint();
    // Must come before m_bandVisible is cleared, since BandRegion is empty without a visible band.
    const QRegion band = BandRegion();
    const novu::DragReleaseResult r = novu::DragRelease(m_s, m_drag, p.x(), p.y(), CheckedInput());
    // The band goes with the button, whether or not the release counted; a
    // new group repaints the grid through Refresh.
    m_bandVisible = false;
    update(band);
    Refresh();
    if (!r.created) {
        return;
    }
    // The layout command is requested before groupCreated goes out, so listeners run after the
    // request.
    if (m_protocolFunc) {
        m_protocolFunc(novu::LayoutCommand);
    }
    emit groupCreated();
    // window() returns the widget itself when it has no parent window; then there is nowhere else
    // to send the focus.
    if (QWidget* top = window(); top != this) {
        top->setFocus();
    }
}
