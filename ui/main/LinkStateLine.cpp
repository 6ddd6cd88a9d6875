#include "ui/main/LinkStateLine.h"

#include <QLabel>
#include <QPushButton>
#include <QStatusBar>

namespace novu {

namespace {

// The room in the status line for a label whose words change with every
// unit a command reaches. Laid out in the line itself, such a label has the
// status bar, and the main window's layout with it, measure its text and
// lay themselves out again each time its text changes: most of what a
// command's progress cost the console. Held here it fills the room the
// line's stretch gives, whatever it says (a text longer than that is cut at
// its end, as it was when the line was full), and a change of its text goes
// no further than this holder, which has no layout to redo.
class LabelRoom final : public QWidget {
  public:
    explicit LabelRoom(QWidget* parent) : QWidget(parent), m_label(new QLabel(this)) {}
    QLabel* Label() const { return m_label; }
    QSize sizeHint() const override { return minimumSizeHint(); }
    QSize minimumSizeHint() const override { return {0, m_label->sizeHint().height()}; }

  protected:
    void resizeEvent(QResizeEvent*) override { m_label->setGeometry(rect()); }

  private:
    QLabel* m_label;
};

QLabel* InRoom(QStatusBar* bar, int stretch) {
    auto* room = new LabelRoom(bar);
    bar->addWidget(room, stretch);
    return room->Label();
}

} // namespace

LinkStateLine::LinkStateLine(QStatusBar* bar, std::function<void()> cancel)
    // Room to grow for both: the link's words change length as it goes.
    : m_link(InRoom(bar, 1)), m_command(InRoom(bar, 3)), m_cancel(new QPushButton(bar)),
      m_silent(new QLabel(bar)) {
    m_link->setObjectName(QStringLiteral("labelLinkState"));
    m_command->setObjectName(QStringLiteral("labelCommand"));
    m_cancel->setObjectName(QStringLiteral("btnCancelCommand"));
    m_silent->setObjectName(QStringLiteral("labelSilentUnits"));
    m_link->setContentsMargins(4, 0, 8, 0);
    m_command->setContentsMargins(0, 0, 4, 0);
    m_silent->setContentsMargins(0, 0, 8, 0);
    m_cancel->setText(QStringLiteral("Cancel"));
    m_cancel->setToolTip(QStringLiteral("Stop the running command (Esc)"));
    // The main window's keys stay where they are when the button is clicked.
    m_cancel->setFocusPolicy(Qt::NoFocus);
    m_cancel->hide();
    QObject::connect(m_cancel, &QPushButton::clicked, m_cancel, [cancel = std::move(cancel)] {
        if (cancel) {
            cancel();
        }
    });
    bar->addPermanentWidget(m_cancel);
    bar->addPermanentWidget(m_silent);
}

void LinkStateLine::ShowLink(const LinkStatus& status) {
    m_link->setText(QString::fromStdString(LinkStatusText(status)));
    // The words are short; the peer and the reason the link gave stay at hand.
    m_link->setToolTip(QString::fromStdString(
        status.reason.empty() ? status.peer : status.peer + ": " + status.reason));
    const Rgb colour = LinkToneColour(LinkToneOf(status.phase));
    QPalette palette = m_link->palette();
    palette.setColor(QPalette::WindowText, QColor(colour.r, colour.g, colour.b));
    m_link->setPalette(palette);
}

void LinkStateLine::ShowSilent(const SessionState& s, const SilentUnits& silent) {
    // A mark of a unit cut off by a smaller wall waits until the wall grows back.
    std::size_t count = 0;
    for (int id = 1; id <= s.UnitCount() && id <= DisplayCount; ++id) {
        count += silent.Find(id) != nullptr ? 1 : 0;
    }
    const QString text =
        s.Connected == 1 ? QString::fromStdString(SilentSummary(count)) : QString();
    if (m_silent->text() != text) {
        m_silent->setText(text);
    }
}

void LinkStateLine::ShowNote(const std::string& text) {
    m_command->setText(QString::fromStdString(text));
}

void LinkStateLine::ClearNote(const std::string& text) {
    if (m_command->text() == QString::fromStdString(text)) {
        m_command->clear();
    }
}

void LinkStateLine::CommandProgressed(const CommandProgress& progress) {
    if (!m_commandRuns) {
        m_refusedMeanwhile.reset();
    }
    m_commandRuns = true;
    m_command->setText(QString::fromStdString(
        m_refusedMeanwhile ? ProgressText(progress, *m_refusedMeanwhile) : ProgressText(progress)));
    m_cancel->show();
}

void LinkStateLine::CommandEnded(const CommandResult& result) {
    m_commandRuns = false;
    m_refusedMeanwhile.reset();
    m_cancel->hide();
    m_command->setText(QString::fromStdString(ResultText(result)));
}

void LinkStateLine::CommandRefused(RefusalReason reason) {
    if (m_commandRuns) {
        m_refusedMeanwhile = reason;
    }
    m_command->setText(QString::fromStdString(RefusalText(reason)));
}

} // namespace novu
