#include "ui/main/CLinkHandlers.h"

#include <QMessageBox>

#include "engine/ProtocolEngine.h"
#include "transport/LinkSession.h"
#include "ui/common/MessagePresenter.h"
#include "ui/main/LinkStateLine.h"

namespace novu {

CLinkHandlers::CLinkHandlers(LinkSession& links, Targets targets)
    : m_links(links), m_t(std::move(targets)) {
    // The links report on this thread (the session queues what the watch
    // thread learns), like every other touch of the state.
    LinkSession::Handlers handlers;
    handlers.lanData = [this](const uint8_t* received, std::size_t count) {
        m_t.engine.OnLanData(received, count);
    };
    handlers.serialData = [this](ReceiveRing& ring) { m_t.engine.OnSerialData(ring); };
    handlers.status = [this](const LinkStatus& status) { OnStatus(status); };
    handlers.serialError = [this](const std::string& text) { m_t.presenter.ShowMessageBox(text); };
    handlers.buffFull = [this](const std::string& text) { ShowBuffFullBox(text); };
    m_links.SetHandlers(std::move(handlers));
    m_t.timers.SetHandler([this](int id) {
        m_t.engine.OnEngineTimer(id);
        // A command started after the link went for good ends at its first
        // tick instead of retrying every unit into nothing.
        if (LinkClosedForGood(m_links.Status().phase)) {
            m_t.engine.OnLinkClosed();
        }
    });
    OnStatus(m_links.Status());
}

CLinkHandlers::~CLinkHandlers() {
    m_t.timers.SetHandler(nullptr);
    m_links.SetHandlers({});
}

void CLinkHandlers::OnStatus(const LinkStatus& status) {
    // The status line follows the link; a link closed for good ends the
    // command that is still running.
    m_t.stateLine.ShowLink(status);
    if (LinkClosedForGood(status.phase)) {
        m_t.engine.OnLinkClosed();
    }
    m_t.linkChanged();
}

QWidget* CLinkHandlers::BuffFullBox() const {
    return m_buffFullBox.data();
}

void CLinkHandlers::CloseBuffFullBox() {
    if (m_buffFullBox) {
        m_buffFullBox->close();
    }
}

void CLinkHandlers::ShowBuffFullBox(const std::string& text) {
    if (m_buffFullBox) {
        return;
    }
    QMessageBox* box = NewPlainMessageBox(text, m_t.window);
    box->setObjectName(QStringLiteral("buffFullBox"));
    box->setWindowModality(Qt::NonModal);
    // The operator's keys stay with the main window.
    box->setAttribute(Qt::WA_ShowWithoutActivating);
    connect(box, &QDialog::finished, this, [this, box] {
        m_buffFullBox = nullptr;
        box->deleteLater();
        OnBuffFullClosed();
    });
    m_buffFullBox = box;
    box->show();
}

void CLinkHandlers::OnBuffFullClosed() {
    // What the box stood for goes into the traffic log.
    m_t.console.AppendTraffic(CSerialLink::OverflowText(m_links.AcknowledgeBuffFull()),
                              ColourSettings);
}

} // namespace novu
