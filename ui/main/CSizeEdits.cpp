#include "ui/main/CSizeEdits.h"

#include <QLineEdit>
#include <QPushButton>
#include <QValidator>

#include "engine/GridLayout.h"
#include "engine/ProtocolEngine.h"

namespace novu {

namespace {

// The X and Y edits take what the size rules allow and nothing else. Text
// left half-typed (empty, 0) goes back to the size in use when the edit is left.
class SizeEditValidator : public QValidator {
  public:
    SizeEditValidator(const SessionState& s, std::function<int()> current, QObject* parent)
        : QValidator(parent), m_s(s), m_current(std::move(current)) {}
    State validate(QString& input, int&) const override {
        switch (CheckSizeText(input.toStdString(), m_s.MaxGridSize)) {
        case SizeTextCheck::Acceptable:
            return Acceptable;
        case SizeTextCheck::Intermediate:
            return Intermediate;
        case SizeTextCheck::Invalid:
            break;
        }
        return Invalid;
    }
    void fixup(QString& input) const override { input = QString::number(m_current()); }

  private:
    const SessionState& m_s;
    std::function<int()> m_current;
};

} // namespace

CSizeEdits::CSizeEdits(SessionState& state, Controls controls, ITimerHost& timers,
                       std::function<void(int)> showMessage, QObject* parent)
    : QObject(parent), m_s(state), m_c(controls), m_timers(timers),
      m_showMessage(std::move(showMessage)) {
    m_c.x->setText(QStringLiteral("1"));
    m_c.y->setText(QStringLiteral("1"));
    m_c.x->setValidator(new SizeEditValidator(
        m_s, [this] { return m_s.Xnum; }, this));
    m_c.y->setValidator(new SizeEditValidator(
        m_s, [this] { return m_s.Ynum; }, this));
    connect(m_c.xMinus, &QPushButton::clicked, this, [this] { OnStep(true, -1); });
    connect(m_c.xPlus, &QPushButton::clicked, this, [this] { OnStep(true, +1); });
    connect(m_c.yMinus, &QPushButton::clicked, this, [this] { OnStep(false, -1); });
    connect(m_c.yPlus, &QPushButton::clicked, this, [this] { OnStep(false, +1); });
    connect(m_c.x, &QLineEdit::textEdited, this, [this] { OnEdited(true); });
    connect(m_c.y, &QLineEdit::textEdited, this, [this] { OnEdited(false); });
}

int CSizeEdits::Number(const QLineEdit* edit) {
    bool ok = false;
    const int number = edit->text().trimmed().toInt(&ok);
    return ok ? number : 0;
}

int CSizeEdits::SizeIn(bool axisX) {
    if (!Edit(axisX)->hasAcceptableInput()) {
        // A field left empty or at 0 means the size in use, not a blank wall.
        Show(axisX, axisX ? m_s.Xnum : m_s.Ynum);
    }
    return Number(Edit(axisX));
}

void CSizeEdits::ShowSize(int x, int y) {
    // Both numbers first: showing X is an edit change that reads the Y edit.
    Show(true, x);
    OnEdited(true);
    Show(false, y);
    OnEdited(false);
}

void CSizeEdits::Show(bool axisX, int number) {
    Edit(axisX)->setText(QString::number(number));
}

void CSizeEdits::Apply(const SizeResult& result) {
    if (result.armGridTimer) {
        m_timers.SetTimer(TimerId::Grid, GridTimerMs);
    }
    if (result.stopGridTimer) {
        m_timers.KillTimer(TimerId::Grid);
    }
    if (result.message != 0) {
        m_showMessage(result.message);
    }
}

void CSizeEdits::OnStep(bool axisX, int delta) {
    const SizeResult result =
        OnSizeStep(m_s, axisX ? GridAxis::X : GridAxis::Y, delta, Number(m_c.x), Number(m_c.y));
    if (result.showInEdit) {
        // A new number in the edit is an edit change, which arms timer 1.
        Show(axisX, *result.showInEdit);
        OnEdited(axisX);
    }
    Apply(result);
}

void CSizeEdits::OnEdited(bool axisX) {
    const SizeResult result =
        OnSizeEdit(m_s, axisX ? GridAxis::X : GridAxis::Y, Number(m_c.x), Number(m_c.y));
    if (result.showInEdit) {
        // Putting the old number back is not a change of its own: it would
        // check the other, still wrong, edit again and again.
        Show(axisX, *result.showInEdit);
    }
    Apply(result);
}

} // namespace novu
