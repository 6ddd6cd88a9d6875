// The local date and time of day of this machine.
#pragma once

#include <QDateTime>
#include <QTime>

#include "engine/Seams.h"

namespace novu {

class LocalClock : public IClock {
  public:
    TimeOfDay Now() override {
        const QTime t = QTime::currentTime();
        return {t.hour(), t.minute(), t.second()};
    }
    LocalInstant NowInstant() override {
        const QDateTime now = QDateTime::currentDateTime();
        const QTime t = now.time();
        return {now.date().toJulianDay(), {t.hour(), t.minute(), t.second()}, t.msec()};
    }
};

} // namespace novu
