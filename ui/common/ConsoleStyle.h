// The console's widget style: the platform's own, Fusion here, with the
// extension arrows of menu and tool bars read from Qt's pictures as PNG
// outright, and only when they are first drawn, and group box frames drawn
// from Fusion's picture in tiles.
//
// Every QMenuBar asks its style for that arrow when it is made, and Qt's
// style reads the pictures there and then, by file name; the image reader
// then loads each image plugin installed (GIF, ICO, JPEG, ...) to ask
// whether it would rather read PNG. That was most of what making the menu
// bar cost the console's start, for an arrow it shows only when the menus
// do not fit. The pictures, and so the arrow, are Qt's own.
//
// Fusion stretches the middle of its group box picture over the box with
// smooth scaling, which for a box of the main window's size is spread over
// a pool of threads that Qt starts for it at the window's first paint, and
// takes five times as long as laying the same middle in tiles. The middle
// is one colour along its length, so the tiles show the same frame (to one
// level in 255 where the smooth scaling rounds).
#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QProxyStyle>
#include <QString>

namespace novu {

// A PNG picture read as PNG, without asking the image plugins.
QImage ReadPng(const QString& path);

class ConsoleStyle final : public QProxyStyle {
    Q_OBJECT

  public:
    // Takes over base, which must be a Fusion style.
    explicit ConsoleStyle(QStyle* base);

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

  private:
    // Fusion's group box picture, read when a box is first drawn.
    const QPixmap& GroupBoxFrame() const;

    mutable QPixmap m_groupBoxFrame;
    mutable bool m_groupBoxFrameRead = false;
};

// Gives the application the console's style when its own is Fusion; any
// other style (a desktop's own, or one chosen with -style) is left alone.
// Before the first widget.
void UseConsoleStyle();

} // namespace novu
