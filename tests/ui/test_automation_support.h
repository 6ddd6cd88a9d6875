// What the slide show and timer control tests share: a console connected to a
// loopback wall of its own, and a dialog's widgets by object name.
#pragma once

#include <QTest>

#include "test_main_support.h"
#include "ui/main/ToolDialogOwner.h"

namespace novu::test {

struct ConnectedConsole {
    explicit ConnectedConsole(const QString& ini) : c(ini) { Connect(); }
    // The tool dialogs read the local time of day from dayClock.
    ConnectedConsole(const QString& ini, IClock& dayClock) : c(ini, dayClock) { Connect(); }
    void Connect() {
        c.AimAt(wall);
        QTest::keyClick(c.window.get(), Qt::Key_C, Qt::ControlModifier);
        QTRY_VERIFY(wall.Connections() == 1);
        c.presenter.messages.clear(); // "LAN Connected!"
    }
    // Opens a tool dialog with its Ctrl key in the main window.
    template <class T> T* Open(Qt::Key key, ToolDialog id) {
        QTest::keyClick(c.window.get(), key, Qt::ControlModifier);
        return c.window->Tools().Get<T>(id);
    }
    LoopbackWall wall;
    Console c;
};

template <class T> T* Child(QWidget* dialog, const char* name) {
    T* widget = dialog->findChild<T*>(QString::fromLatin1(name));
    if (widget == nullptr) {
        qFatal("no widget %s", name);
    }
    return widget;
}

} // namespace novu::test
