// Windows of the console that have one size (or two fixed layouts) offer no
// maximize box: a window manager left to its defaults offers one, and the
// window then cannot take the size it offers.
#pragma once

#include <QWidget>

namespace novu {

enum class MinimizeBox { Offered, NotOffered };

inline void OfferOnlyTheSizeItHas(QWidget* window, MinimizeBox minimize) {
    Qt::WindowFlags flags = (window->windowFlags() & Qt::WindowType_Mask) |
                            Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (minimize == MinimizeBox::Offered) {
        flags |= Qt::WindowMinimizeButtonHint;
    }
    window->setWindowFlags(flags);
}

} // namespace novu
