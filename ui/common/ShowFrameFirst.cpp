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

void ShowBuiltChildren(QWidget& window) {
    for (QWidget* child : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // A child made under a visible window waits to be shown; one hidden
        // on purpose stays so.
        const bool hiddenOnPurpose =
            child->isHidden() && child->testAttribute(Qt::WA_WState_ExplicitShowHide);
        if (!child->isWindow() && !hiddenOnPurpose) {
            child->show();
        }
    }
    if (window.layout() != nullptr) {
        window.layout()->activate();
    }
}

} // namespace novu
