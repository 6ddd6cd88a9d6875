#include "ui/common/ReadingTabOrder.h"

#include <QTabWidget>
#include <QWidget>

#include <vector>

#include "ui/model/ReadingOrder.h"

namespace novu {

namespace {

// A control Tab stops at; its insides (a list's text, a view's scroll bars)
// are its own business. A tab widget is read through: its tabs, then its pages.
bool IsTabStop(const QWidget* widget) {
    return (widget->focusPolicy() & Qt::TabFocus) != 0 &&
           qobject_cast<const QTabWidget*>(widget) == nullptr;
}

bool HoldsTabStop(const QWidget* widget) {
    if (IsTabStop(widget)) {
        return true;
    }
    for (const QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow() && HoldsTabStop(child)) {
            return true;
        }
    }
    return false;
}

void Collect(const QWidget* parent, std::vector<QWidget*>& chain) {
    std::vector<QWidget*> children;
    std::vector<ReadingBox> boxes;
    // Captions and frames without controls are left out: a caption must
    // not hide the line between two columns.
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow() || !HoldsTabStop(child)) {
            continue;
        }
        const QRect r = child->geometry();
        children.push_back(child);
        boxes.push_back({r.left(), r.top(), r.width(), r.height()});
    }
    for (int index : ReadingOrder(boxes)) {
        QWidget* child = children[std::size_t(index)];
        if (IsTabStop(child)) {
            chain.push_back(child);
        } else {
            Collect(child, chain);
        }
    }
}

} // namespace

void SetReadingTabOrder(QWidget* window) {
    std::vector<QWidget*> chain;
    Collect(window, chain);
    for (std::size_t i = 1; i < chain.size(); ++i) {
        QWidget::setTabOrder(chain[i - 1], chain[i]);
    }
}

} // namespace novu
