// One value row of a tool dialog: the "-" button, the number edit and the
// "+" button of a .ui form, bound to a range. A step or an Enter that lands
// inside the range hands the new value to the row's apply callback (which
// stores it and sends the command); one outside it calls the out-of-range
// callback and sends nothing. Either way the edit then shows the field.
#pragma once

#include <QObject>

#include <functional>
#include <vector>

#include "engine/ValueRow.h"

class QLineEdit;
class QPushButton;
class QString;
class QWidget;

namespace novu {

class CValueRow : public QObject {
    Q_OBJECT
  public:
    CValueRow(QPushButton* minus, QLineEdit* edit, QPushButton* plus, ValueRange range,
              QObject* parent = nullptr);
    // The row whose widgets in form are named "btn" + name + "Minus",
    // "edit" + name and "btn" + name + "Plus"; nullptr when one is missing.
    static CValueRow* FromForm(QWidget* form, const QString& name, ValueRange range);

    // Stores an accepted value and sends the row's command.
    void SetApply(std::function<void(int value)> apply) { m_apply = std::move(apply); }
    // The field's current value, shown after every step and Enter.
    void SetCurrent(std::function<int()> current) { m_current = std::move(current); }
    // Or the text to show after every step and Enter (a row that may know
    // no value, "?"); it takes the place of SetCurrent's number.
    void SetShown(std::function<QString()> shown) { m_shown = std::move(shown); }
    // Shows the out-of-range message.
    void SetOutOfRange(std::function<void()> handler) { m_outOfRange = std::move(handler); }
    // How the edit's text is read (a whole number unless told otherwise).
    void SetTextRule(RowText rule) { m_rule = rule; }
    // While the gate says no (no link, say), steps and Enter do nothing at
    // all: no command, no message, the edit left as typed.
    void SetGate(std::function<bool()> gate) { m_gate = std::move(gate); }

    void Step(int delta);
    // Applies the edit's text as typed (the Enter key).
    void Enter() { Step(0); }
    // Puts the field's current value into the edit.
    void ShowCurrent();
    void SetEnabled(bool enabled);

    ValueRange Range() const { return m_range; }
    QLineEdit* Edit() const { return m_edit; }

  signals:
    // The edit got the focus or its text changed: Enter now applies this row.
    void targeted(novu::CValueRow* row);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QPushButton* m_minus;
    QLineEdit* m_edit;
    QPushButton* m_plus;
    ValueRange m_range;
    RowText m_rule = RowText::Whole;
    std::function<void(int)> m_apply;
    std::function<int()> m_current;
    std::function<QString()> m_shown;
    std::function<void()> m_outOfRange;
    std::function<bool()> m_gate;
};

// The rows of one dialog or page and its Enter target.
class CValueRowGroup : public QObject {
    Q_OBJECT
  public:
    explicit CValueRowGroup(QObject* parent = nullptr) : QObject(parent) {}

    // The group keeps the row (parented to the group).
    CValueRow* Add(CValueRow* row);
    const std::vector<CValueRow*>& Rows() const { return m_rows; }
    CValueRow* Target() const { return m_target; }
    void ClearTarget() { m_target = nullptr; }
    // Enter: applies the target row; false when there is none.
    bool Enter();
    void SetEnabled(bool enabled);

  private:
    std::vector<CValueRow*> m_rows;
    CValueRow* m_target = nullptr;
};

} // namespace novu
