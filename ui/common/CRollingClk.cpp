/*
 * Paints a clock face and passes timer events to it, while the face object works out the digits
 * and how far each wipe has come. Start builds that face on the caller's clock and timer host, or
 * on owned ones; until then a paint gives plain black. OnTimer asks for a repaint only when the
 * face returns true.
 */
#include "ui/common/CRollingClk.h"

#include <QPainter>
#include <algorithm>

#include "platform/qt/LocalClock.h"
#include "ui/common/WindowTimers.h"

namespace novu {

namespace {

const QColor FaceColour = Qt::black;
const QColor DigitColour = Qt::white;

} // namespace

CRollingClk::CRollingClk(QWidget* parent) : QWidget(parent) {
    // Qt no longer erases the background first, so paintEvent has to fill the whole rectangle
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CRollingClk::~CRollingClk() = default;

void CRollingClk::Start(IClock* clock, ITimerHost* timers) {
    if (clock == nullptr) {
        m_ownClock = std::make_unique<LocalClock>();
        clock = m_ownClock.get();
    }
    if (timers == nullptr) {
        m_ownTimers = std::make_unique<WindowTimers>();
        timers = m_ownTimers.get();
    }
    m_face = std::make_unique<RollingClock>(*clock, *timers);
    // Set before the face starts, so that timers it starts there already reach OnTimer.
    timers->SetHandler([this](int id) { OnTimer(id); });
    m_face->Start(width(), height());
    update();
}

void CRollingClk::OnTimer(int id) {
    if (m_face && m_face->OnTimer(id)) {
        update();
    }
}

// The whole face is drawn on every paint, so an uncovered clock is never left
// half drawn; the wipe state lives in the face, not in the pixels.
void CRollingClk::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), FaceColour);
    if (!m_face) {
        return;
    }
    QFont digits(QStringLiteral("Arial"));
    // Qt rejects a pixel size of zero, hence at least 1.
    digits.setPixelSize(std::max(1, m_face->Height()));
    digits.setWeight(QFont::Thin);
    p.setFont(digits);
    p.setPen(DigitColour);
    p.setBackgroundMode(Qt::TransparentMode);
    const int h = m_face->Height();
    for (const ColumnPaint& c : m_face->PaintPlan()) {
        const QRect column(c.span.left, 0, c.span.width, h);
        // With h 40 and boundary 30, the upper digit shows in rows 0 to 29 and the lower in 30 to
        // 39. Both are centred in the full column, so the clip alone divides them.
        if (c.boundary > 0) {
            p.setClipRect(QRect(c.span.left, 0, c.span.width, c.boundary));
            p.drawText(column, Qt::AlignCenter, QString(QChar::fromLatin1(c.upper)));
        }
        if (c.boundary < h) {
            p.setClipRect(QRect(c.span.left, c.boundary, c.span.width, h - c.boundary));
            p.drawText(column, Qt::AlignCenter, QString(QChar::fromLatin1(c.lower)));
        }
    }
}

} // namespace novu
