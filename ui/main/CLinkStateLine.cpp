#include "ui/main/CLinkStateLine.h"

#include <QLabel>
#include <QStatusBar>

namespace novu {

CLinkStateLine::CLinkStateLine(QStatusBar* bar)
    : m_link(new QLabel(bar)), m_silent(new QLabel(bar)) {
    m_link->setObjectName(QStringLiteral("labelLinkState"));
    m_silent->setObjectName(QStringLiteral("labelSilentUnits"));
    m_link->setContentsMargins(4, 0, 0, 0);
    m_silent->setContentsMargins(0, 0, 8, 0);
    bar->addWidget(m_link, 1);
    bar->addPermanentWidget(m_silent);
}

void CLinkStateLine::ShowLink(const LinkStatus& status) {
    m_link->setText(QString::fromStdString(LinkStatusText(status)));
    // The words are short; the peer and the reason the link gave stay at hand.
    m_link->setToolTip(QString::fromStdString(
        status.reason.empty() ? status.peer : status.peer + ": " + status.reason));
    const Rgb colour = LinkToneColour(LinkToneOf(status.phase));
    QPalette palette = m_link->palette();
    palette.setColor(QPalette::WindowText, QColor(colour.r, colour.g, colour.b));
    m_link->setPalette(palette);
}

void CLinkStateLine::ShowSilent(const SessionState& s, const SilentUnits& silent) {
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

} // namespace novu
