/*
 * Routes a row's buttons and its Enter into Step, which asks the gate, lets RequestRowValue judge
 * the edit's text and then calls either the apply or the out-of-range callback before the edit is
 * rewritten. Typing in the edit or giving it the focus emits targeted, and the group remembers the
 * last row that did so as the one its Enter applies.
 */
#include "ui/common/CValueRow.h"

#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace novu {

CValueRow::CValueRow(QPushButton* minus, QLineEdit* edit, QPushButton* plus, ValueRange range,
                     QObject* parent)
    : QObject(parent), m_minus(minus), m_edit(edit), m_plus(plus), m_range(range) {
    if (m_minus != nullptr) {
        connect(m_minus, &QPushButton::clicked, this, [this] { Step(-1); });
    }
    if (m_plus != nullptr) {
        connect(m_plus, &QPushButton::clicked, this, [this] { Step(+1); });
    }
    if (m_edit != nullptr) {
        // textEdited reports only the operator's typing, not setText, so ShowCurrent rewriting the
        // edit does not make this row the Enter target.
        connect(m_edit, &QLineEdit::textEdited, this, [this] { emit targeted(this); });
        m_edit->installEventFilter(this);
    }
}

CValueRow* CValueRow::FromForm(QWidget* form, const QString& name, ValueRange range) {
    auto* minus =
        form->findChild<QPushButton*>(QStringLiteral("btn") + name + QStringLiteral("Minus"));
    auto* edit = form->findChild<QLineEdit*>(QStringLiteral("edit") + name);
    auto* plus =
        form->findChild<QPushButton*>(QStringLiteral("btn") + name + QStringLiteral("Plus"));
    if (minus == nullptr || edit == nullptr || plus == nullptr) {
        return nullptr;
    }
    // The row is made without a parent, so the caller owns it until CValueRowGroup::Add or another
    // parent takes it.
    return new CValueRow(minus, edit, plus, range);
}

bool CValueRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit && event->type() == QEvent::FocusIn) {
        emit targeted(this);
    }
    return QObject::eventFilter(watched, event);
}

void CValueRow::Step(int delta) {
    if (m_gate && !m_gate()) {
        return;
    }
    const QString text = m_edit != nullptr ? m_edit->text().trimmed() : QString();
    const RowRequest request = RequestRowValue(text.toStdU16String(), delta, m_range, m_rule);
    // The message is modal: the row may be gone when it returns.
    const QPointer<CValueRow> self(this);
    if (request.verdict == RowVerdict::Accepted) {
        if (m_apply) {
            m_apply(request.value);
        }
    } else if (m_outOfRange) {
        // Every verdict other than Accepted ends here, not just a number beyond the range.
        m_outOfRange();
    }
    if (self) {
        ShowCurrent();
    }
}

void CValueRow::ShowCurrent() {
    // With neither callback set, the edit keeps what was typed.
    if (m_edit != nullptr && m_shown) {
        m_edit->setText(m_shown());
    } else if (m_edit != nullptr && m_current) {
        m_edit->setText(QString::number(m_current()));
    }
}

void CValueRow::SetEnabled(bool enabled) {
    for (QWidget* w : {static_cast<QWidget*>(m_minus), static_cast<QWidget*>(m_edit),
                       static_cast<QWidget*>(m_plus)}) {
        if (w != nullptr) {
            w->setEnabled(enabled);
        }
    }
}

CValueRow* CValueRowGroup::Add(CValueRow* row) {
    // The group deletes its rows through this parenthood. m_rows and m_target are plain pointers
    // that nothing clears when a row dies, so a row must live as long as its group.
    row->setParent(this);
    m_rows.push_back(row);
    connect(row, &CValueRow::targeted, this, [this](CValueRow* r) { m_target = r; });
    return row;
}

bool CValueRowGroup::Enter() {
    if (m_target == nullptr) {
        return false;
    }
    // The target stays set, so a second Enter applies the same row again.
    m_target->Enter();
    return true;
}

void CValueRowGroup::SetEnabled(bool enabled) {
    for (CValueRow* row : m_rows) {
        row->SetEnabled(enabled);
    }
}

} // namespace novu
