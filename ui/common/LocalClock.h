// The local time of day of this machine.
#pragma once

#include <QTime>

#include "core/Seams.h"

namespace novu {

class LocalClock : public IClock {
  public:
    TimeOfDay Now() override {
        const QTime t = QTime::currentTime();
        return {t.hour(), t.minute(), t.second()};
    }
};

} // namespace novu
