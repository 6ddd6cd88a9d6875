// The wired console connected over loopback to a 2 x 2 simulated wall, as the
// end-to-end tests of the tool dialogs start.
#pragma once

#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include "../ui/test_main_support.h"
#include "WallSimProcess.h"

namespace novu::test {

// Waits until no command runs: not busy and no sequence left.
inline bool WaitUntilIdle(Console& c, int timeoutMs = 20000) {
    return QTest::qWaitFor([&] { return c.state.ProtocolBusy == 0 && c.state.SequenceActive == 0; },
                           timeoutMs);
}

// Connects with "Open New Design" (input checked first when given) and waits
// until every unit took its input and the console is idle again.
inline bool ConnectToWallSim(Console& c, WallSim& sim, QRadioButton* input = nullptr) {
    const int port = sim.Port();
    if (port == 0) {
        return false;
    }
    c.Find<QLineEdit>("editX")->setText(QStringLiteral("2"));
    c.Find<QLineEdit>("editY")->setText(QStringLiteral("2"));
    if (input != nullptr) {
        input->setChecked(true);
    }
    c.state.IPaddress = "127.0.0.1";
    c.state.LanPort = uint16_t(port);
    c.state.ComPort = 0;
    QTest::keyClick(c.window.get(), Qt::Key_C, Qt::ControlModifier);
    return c.state.Connected == 1 &&
           QTest::qWaitFor([&] { return sim.UnitsWith(QStringLiteral(": input ")).size() == 4; },
                           20000) &&
           WaitUntilIdle(c);
}

} // namespace novu::test
