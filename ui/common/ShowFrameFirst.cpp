#include "ui/common/ShowFrameFirst.h"

#include <QLayout>
#include <QList>
#include <QWidget>

namespace novu {

void ShowFrameFirst(QWidget& window) {
    QList<QWidget*> children;
    for (QWidget* child : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Children hidden on purpose stay so.
        if (!child->isWindow() && !child->isHidden()) {
            child->hide();
            children.append(child);
        }
    }
    window.show();
    for (QWidget* child : children) {
        child->show();
    }
    // What show() would have laid out, before anything can be painted.
    if (window.layout() != nullptr) {
        window.layout()->activate();
    }
}

} // namespace novu
