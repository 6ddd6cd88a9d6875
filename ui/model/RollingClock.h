// The rolling clock's behaviour without its widget: the HH:MM face, which
// digits roll over at the coming minute, and the upward wipe that shows the
// change during second 59. The widget only paints what PaintPlan says.
#pragma once

#include <array>
#include <vector>

#include "engine/Seams.h"

namespace novu {

constexpr int ClockColumnCount = 5;
constexpr int ColumnHourTens = 0;
constexpr int ColumnHourUnits = 1;
constexpr int ColumnColon = 2;
constexpr int ColumnMinuteTens = 3;
constexpr int ColumnMinuteUnits = 4;

// The clock's own timer IDs and periods.
constexpr int ClockSecondTimer = 0;
constexpr int ClockWipeTimer = 1;
constexpr int ClockSecondMs = 1000;
constexpr int ClockWipeMs = 5;

// The four digits in face order: hour tens, hour units, minute tens, minute units.
std::array<int, 4> FaceDigits(const TimeOfDay& t);

// The minute that follows t, with the carries of a 24-hour clock; seconds are 0.
TimeOfDay NextMinute(const TimeOfDay& t);

struct DigitWipe {
    int column = 0;
    int from = 0;
    int to = 0;
    bool operator==(const DigitWipe&) const = default;
};

// The digits that roll over at the coming minute boundary, in column order.
// Only while the seconds are 59; at any other second nothing wipes.
std::vector<DigitWipe> WipesAt(const TimeOfDay& t);

struct ColumnSpan {
    int left = 0;
    int width = 0;
    bool operator==(const ColumnSpan&) const = default;
};

// Columns are W / 5 wide from the left edge; what integer division leaves
// over stays on the right.
ColumnSpan ClockColumn(int column, int clientWidth);

// The line between the old digit (above) and the new one (below), counted
// from the top: it climbs one pixel per wipe step from the bottom edge.
int WipeBoundary(int clientHeight, int wipeOffset);

// How one column is painted: upper above boundary, lower from boundary down.
// A column that does not wipe has both the same character.
struct ColumnPaint {
    int column = 0;
    ColumnSpan span;
    char upper = ' ';
    char lower = ' ';
    int boundary = 0;
    bool operator==(const ColumnPaint&) const = default;
};

class RollingClock {
  public:
    RollingClock(IClock& clock, ITimerHost& timers);

    // Reads the time and starts the timers for a face of this client size.
    void Start(int clientWidth, int clientHeight);
    // Returns true when the face has to be painted again.
    bool OnTimer(int id);

    std::vector<ColumnPaint> PaintPlan() const;

    TimeOfDay Time() const { return m_now; }
    int WipeOffset() const { return m_offset; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

  private:
    void ArmWipe();

    IClock& m_clock;
    ITimerHost& m_timers;
    TimeOfDay m_now;
    int m_width = 0;
    int m_height = 0;
    int m_offset = 0;
    // The wipe of this second has run to the top: the new digits stay whole
    // until the next reading of the time, so a repaint does not roll them back.
    bool m_wipeDone = false;
};

} // namespace novu
