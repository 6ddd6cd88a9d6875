#include "ui/common/ShowBuiltChildren.h"

#include <QLayout>
#include <QWidget>

namespace novu {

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
