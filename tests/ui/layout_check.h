// What a person sees of a window's layout, checked from its widgets: every
// text whole and at least 2 pixels clear of anything else, no two controls
// over each other, and no window offering a size it cannot take.
#pragma once

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTabWidget>

#include <climits>

#include "ui/common/CaptionPainter.h"

namespace novu::test {

// Finds layout faults by comparing rectangles and collects them as readable lines in one list.
// LayoutFaults is the entry: it checks the window's own size and flags, then CheckContainer walks
// down the visible children, comparing siblings at each level. For each child, TextOf works out
// where its letters lie and what room they have, using InkOf for their extent and Aligned for
// their position. Those rectangles are in the widget's own coordinates and are moved into the
// parent's before neighbours are compared. The geometry is read as it stands, so the layout must
// be settled before the check.
constexpr int TextClearance = 2;

inline QString NameOf(const QWidget* w) {
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                     : w->objectName();
}

inline QString Plain(QString text) {
    // A mnemonic marker takes no room; a doubled one is a real '&'.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    // The order matters: doubled markers are parked as \x01 first, or this line would delete them
    // too. "A && &B" becomes "A & B".
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

// The letters of text, without the blanks around it: a leading blank is
// room, not ink. Width by advance, height by the letters' own extent.
struct Ink {
    int lead = 0; // blank room before the first letter
    // Width runs from the smallest lead of the lines to the furthest right end of any line's
    // letters.
    QSize size;
    int advance = 0; // the whole text's width, blanks included
};

inline Ink InkOf(const QFontMetrics& metrics, const QString& text) {
    Ink ink;
    const QStringList lines = text.split(QLatin1Char('\n'));
    // INT_MAX stands for "no line with letters yet". With a lead of 8 and letters 10 wide on one
    // line, and 4 and 15 on the next, lead ends as 4 and the width as max(18, 19) - 4 = 15.
    int lead = INT_MAX;
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        // A blank line adds no width but still counts towards the height below.
        if (trimmed.isEmpty()) {
            continue;
        }
        // Everything before the first letter is blank, so the first occurrence of that letter is
        // where the ink starts.
        const int before = metrics.horizontalAdvance(line.left(line.indexOf(trimmed.front())));
        lead = std::min(lead, before);
        ink.size.setWidth(std::max(ink.size.width(), before + metrics.horizontalAdvance(trimmed)));
        ink.advance = std::max(ink.advance, metrics.horizontalAdvance(line));
    }
    ink.lead = lead == INT_MAX ? 0 : lead;
    ink.size.setWidth(ink.size.width() - ink.lead);
    // simplified() turns line breaks into spaces, so this measures the letters as a single line.
    // Each further line adds a full line height: letters of 9 and a line height of 15 over three
    // lines give 9 + 30 = 39.
    const int letters = metrics.tightBoundingRect(text.simplified()).height();
    ink.size.setHeight(letters + metrics.height() * (int(lines.size()) - 1));
    return ink;
}

// Where text sits inside area with alignment: the rectangle of its letters.
inline QRect Aligned(const QRect& area, const Ink& ink, Qt::Alignment alignment) {
    // Left and top are the fallback when no other alignment flag is set.
    int x = area.left();
    if (alignment & Qt::AlignRight) {
        // QRect::right() is the last pixel inside, hence the + 1. In an area from 0 to 99 an
        // advance of 40 starts at 60 when right-aligned and at 30 when centred.
        x = area.right() + 1 - ink.advance;
    } else if (alignment & Qt::AlignHCenter) {
        x = area.left() + (area.width() - ink.advance) / 2;
    }
    int y = area.top();
    if (alignment & Qt::AlignBottom) {
        y = area.bottom() + 1 - ink.size.height();
    } else if (alignment & Qt::AlignVCenter) {
        y = area.top() + (area.height() - ink.size.height()) / 2;
    }
    // The full advance, blanks included, was aligned; adding the lead moves on to the first
    // letter.
    return QRect(QPoint(x + ink.lead, y), ink.size);
}

// A text (ink) in its widget's coordinates and the room it has there.
struct TextPlace {
    QRect ink;
    QRect room;
};

// Returns nothing for widgets without text and for kinds not handled here, and the caller then
// skips the text checks.
inline std::optional<TextPlace> TextOf(const QWidget* w) {
    const QFontMetrics metrics = w->fontMetrics();
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        // A wrapped label fits its lines to the width it gets, so a single-line measurement would
        // say nothing about it.
        if (label->text().isEmpty() || label->wordWrap() || label->pixmap().isNull() == false) {
            return std::nullopt;
        }
        const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(),
                                                          -label->margin(), -label->margin());
        const QString text =
            label->textFormat() == Qt::PlainText ? label->text() : Plain(label->text());
        return TextPlace{Aligned(room, InkOf(metrics, text), label->alignment()), room};
    }
    if (const auto* button = qobject_cast<const QPushButton*>(w)) {
        if (button->text().isEmpty()) {
            return std::nullopt;
        }
        // The style decides the contents area, and it may differ for a default button, so that
        // state is passed along.
        QStyleOptionButton option;
        option.initFrom(button);
        option.features =
            button->isDefault() ? QStyleOptionButton::DefaultButton : QStyleOptionButton::None;
        const QRect room =
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        return TextPlace{Aligned(room, InkOf(metrics, Plain(button->text())), Qt::AlignCenter),
                         room};
    }
    if (qobject_cast<const QRadioButton*>(w) != nullptr ||
        qobject_cast<const QCheckBox*>(w) != nullptr) {
        // Both classes derive from QAbstractButton, so the cast holds whichever of the two
        // matched.
        const auto* button = static_cast<const QAbstractButton*>(w);
        if (button->text().isEmpty()) {
            return std::nullopt;
        }
        // The indicator and the text together, from the left edge.
        const Ink ink = InkOf(metrics, Plain(button->text()));
        // The size hint covers indicator, gap and text. A hint of 120 in a box 110 wide is
        // reported as cut.
        const int width = button->sizeHint().width();
        return TextPlace{QRect(0, (w->height() - ink.size.height()) / 2, width, ink.size.height()),
                         w->rect()};
    }
    if (const auto* box = qobject_cast<const QGroupBox*>(w)) {
        if (box->title().isEmpty()) {
            return std::nullopt;
        }
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        // Only the label's top left corner is taken from the style. The size comes from the font,
        // so a title longer than its label area still shows its full width.
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        const QRect label = box->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                         QStyle::SC_GroupBoxLabel, box);
        return TextPlace{QRect(label.topLeft(), InkOf(metrics, Plain(box->title())).size),
                         box->rect()};
    }
    return std::nullopt;
}

// Widgets whose children are their own parts, not part of the form.
inline bool IsComposite(const QWidget* w) {
    // CheckContainer does not descend into these. A tab widget is not among them, so its page is
    // checked.
    return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QAbstractSlider*>(w) ||
           qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTabBar*>(w) ||
           qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLabel*>(w);
}

inline std::vector<QWidget*> FormChildren(QWidget* parent) {
    std::vector<QWidget*> children;
    // Only the current page is on view; the tab bar and the other pages are left out. Without tabs
    // the list is empty.
    if (auto* tabs = qobject_cast<QTabWidget*>(parent)) {
        if (tabs->currentWidget() != nullptr) {
            children.push_back(tabs->currentWidget());
        }
        return children;
    }
    // Direct children only, as CheckContainer does the descending. isVisibleTo asks whether the
    // child would show along with its parent, so this also works before the window itself is
    // shown.
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // A control parked outside its parent is not seen, and not laid out.
        if (!child->isWindow() && child->isVisibleTo(parent) && !child->size().isEmpty() &&
            parent->rect().intersects(child->geometry())) {
            children.push_back(child);
        }
    }
    return children;
}

inline void CheckContainer(QWidget* parent, QStringList& faults) {
    const std::vector<QWidget*> children = FormChildren(parent);
    const bool tabPage = qobject_cast<QTabWidget*>(parent) != nullptr;
    if (!tabPage) {
        for (std::size_t i = 0; i < children.size(); ++i) {
            // Starting at i + 1 reports each pair once. Rectangles that merely adjoin do not
            // intersect and are allowed here.
            for (std::size_t j = i + 1; j < children.size(); ++j) {
                if (children[i]->geometry().intersects(children[j]->geometry())) {
                    faults << QStringLiteral("%1 overlaps %2")
                                  .arg(NameOf(children[i]), NameOf(children[j]));
                }
            }
        }
    }
    // A group frame's line is drawn on its edge: texts inside keep clear of it.
    const bool framed = qobject_cast<QGroupBox*>(parent) != nullptr;
    for (QWidget* child : children) {
        if (const auto text = TextOf(child)) {
            const QString name = NameOf(child);
            // The side a text grows to needs its 2 px inside its own box: the
            // other side faces its neighbours, checked below.
            QRect grows = text->room;
            // Check boxes, radio buttons and group boxes keep this default, as their text starts
            // at the left.
            Qt::Alignment along = Qt::AlignLeft;
            if (const auto* label = qobject_cast<QLabel*>(child)) {
                along = label->alignment();
            } else if (qobject_cast<QPushButton*>(child) != nullptr) {
                along = Qt::AlignHCenter;
            }
            // Left-aligned text gives up room on the right only, right-aligned on the left only,
            // centred on both. In a room from 0 to 99, left-aligned ink may reach 97 at most;
            // ending at 98 counts as touching.
            if (along & (Qt::AlignRight | Qt::AlignHCenter)) {
                grows.setLeft(grows.left() + TextClearance);
            }
            if (!(along & Qt::AlignRight)) {
                grows.setRight(grows.right() - TextClearance);
            }
            // Width is held against the room, height against the whole widget, so letters may
            // stand in the vertical margins. A cut text is not reported as touching its edges as
            // well.
            if (text->ink.width() > text->room.width() || text->ink.height() > child->height()) {
                faults << QStringLiteral("%1: \"%2\" is cut (%3x%4 in %5x%6)")
                              .arg(name, child->property("text").toString())
                              .arg(text->ink.width())
                              .arg(text->ink.height())
                              .arg(text->room.width())
                              .arg(child->height());
            } else if (text->ink.left() < grows.left() || text->ink.right() > grows.right()) {
                faults << QStringLiteral("%1: \"%2\" touches its edges")
                              .arg(name, child->property("text").toString());
            }
            // Moved into the parent's coordinates and widened sideways only. Ink from 0 to 39 in a
            // child at x = 10 becomes 8 to 51, so a neighbour starting at 51 is a fault and one
            // starting at 52 is not.
            const QRect clear =
                text->ink.translated(child->pos()).adjusted(-TextClearance, 0, TextClearance, 0);
            for (QWidget* other : children) {
                if (other != child && clear.intersects(other->geometry())) {
                    faults << QStringLiteral("%1: text within %2 px of %3")
                                  .arg(name)
                                  .arg(TextClearance)
                                  .arg(NameOf(other));
                }
            }
            // One pixel on each side is taken off for the frame line; top and bottom have to hold
            // the text too.
            if (framed && !parent->rect().adjusted(1, 0, -1, 0).contains(clear)) {
                faults << QStringLiteral("%1: text within %2 px of the frame of %3")
                              .arg(name)
                              .arg(TextClearance)
                              .arg(NameOf(parent));
            }
        }
        // The next level repeats all this in the child's own coordinates.
        if (!IsComposite(child) || qobject_cast<QGroupBox*>(child) != nullptr) {
            CheckContainer(child, faults);
        }
    }
    // Painted captions: over their own frame, clear of everything else.
    if (const auto* source = dynamic_cast<const CaptionSource*>(parent)) {
        const std::vector<PaintedCaption> captions = source->PaintedCaptions();
        std::vector<QRect> rects;
        for (const PaintedCaption& caption : captions) {
            // rects runs parallel to captions, index for index, and already includes the
            // clearance.
            rects.push_back(
                CaptionRect(parent->font(), caption).adjusted(-TextClearance, 0, TextClearance, 0));
        }
        for (std::size_t k = 0; k < captions.size(); ++k) {
            const QRect& clear = rects[k];
            if (!parent->rect().intersects(clear)) {
                continue; // a column the window does not show now
            }
            // Partly outside is a fault, whereas a caption wholly outside was skipped above.
            if (!parent->rect().contains(clear)) {
                faults << QStringLiteral("caption \"%1\" leaves the window").arg(captions[k].text);
            }
            // A caption labels the frame under it and keeps inside its column.
            const QWidget* column = nullptr;
            // Picks the nearest group box that starts no higher than the caption and spans its x
            // position. With tops at 30 and 200 under a caption at 10, the one at 30 wins.
            for (QWidget* other : children) {
                const QRect frame = other->geometry();
                if (qobject_cast<QGroupBox*>(other) != nullptr && frame.top() >= clear.top() &&
                    frame.left() <= captions[k].topLeft.x() &&
                    frame.right() >= captions[k].topLeft.x() &&
                    (column == nullptr || frame.top() < column->geometry().top())) {
                    column = other;
                }
            }
            // Because the rectangle is widened, the text needs 2 px inside both column edges. With
            // no group box below, this check does not apply.
            if (column != nullptr && (clear.left() < column->geometry().left() ||
                                      clear.right() > column->geometry().right())) {
                faults << QStringLiteral("caption \"%1\" runs out of its column %2")
                              .arg(captions[k].text, NameOf(column));
            }
            for (QWidget* other : children) {
                // This includes the caption's own column, so the caption must end above the frame
                // it labels.
                if (other->geometry().intersects(clear)) {
                    faults << QStringLiteral("caption \"%1\" runs into %2")
                                  .arg(captions[k].text, NameOf(other));
                }
            }
            for (std::size_t m = k + 1; m < captions.size(); ++m) {
                // Both rectangles are widened, so two captions side by side need 4 clear pixels
                // between them.
                if (clear.intersects(rects[m])) {
                    faults << QStringLiteral("caption \"%1\" runs into caption \"%2\"")
                                  .arg(captions[k].text, captions[m].text);
                }
            }
        }
    }
}

// Every fault of window's layout as it is shown now, one line each.
inline QStringList LayoutFaults(QWidget* window) {
    QStringList faults;
    const Qt::WindowFlags flags = window->windowFlags();
    // Equal minimum and maximum mean the window cannot be resized. Unless CustomizeWindowHint is
    // set, Qt gives an ordinary window its default buttons, so only that hint without the maximize
    // flag passes.
    if (window->minimumSize() == window->maximumSize() &&
        (!(flags & Qt::CustomizeWindowHint) || (flags & Qt::WindowMaximizeButtonHint))) {
        faults
            << QStringLiteral("%1 has a fixed size but offers a maximize box").arg(NameOf(window));
    }
    // Appends to the same list; an empty result means that no fault was found.
    CheckContainer(window, faults);
    return faults;
}

} // namespace novu::test
