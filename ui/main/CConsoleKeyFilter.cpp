#include "ui/main/CConsoleKeyFilter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "engine/ProtocolEngine.h"
#include "ui/main/ConsoleCommands.h"
#include "ui/main/ConsoleKeyEvents.h"
#include "ui/main/ConsoleToolDialogs.h"
#include "ui/main/UpdateHistory.h"

namespace novu {

CConsoleKeyFilter::CConsoleKeyFilter(SessionState& state, Targets targets)
    : m_s(state), m_t(std::move(targets)) {
    qApp->installEventFilter(this);
}

CConsoleKeyFilter::~CConsoleKeyFilter() {
    qApp->removeEventFilter(this);
}

bool CConsoleKeyFilter::IsConsoleWindow(const QWidget* window) const {
    if (window == m_t.mainWindow) {
        return true;
    }
    // Modal dialogs (setup, messages, about) answer their own keys, and a
    // popup (a menu, a list) belongs to the control that opened it.
    if (window == nullptr || window->isModal() || window->windowType() == Qt::Popup) {
        return false;
    }
    for (const QWidget* owner = window->parentWidget(); owner != nullptr;
         owner = owner->parentWidget()) {
        if (owner == m_t.mainWindow) {
            return true;
        }
    }
    return false;
}

bool CConsoleKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    // Inside a delivery started below every receiver is left alone: the
    // press has been counted once already.
    if (event->type() != QEvent::KeyPress || m_keyDelivery > 0 || !watched->isWidgetType()) {
        return QObject::eventFilter(watched, event);
    }
    auto* widget = static_cast<QWidget*>(watched);
    QWidget* window = widget->window();
    if (!IsConsoleWindow(window)) {
        return QObject::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    const ConsoleKey pressed = ConsoleKeyOf(*key);
    if (QWidget* box = m_t.buffFullBox(); box != nullptr && window == box) {
        // The Buff Full box keeps its own Enter, Esc and Space; the
        // console's shortcuts work from it as well.
        if ((key->modifiers() & Qt::ControlModifier) && widget == window) {
            return RunConsoleKey(pressed).swallowed;
        }
        return QObject::eventFilter(watched, event);
    }
    // The first sight of a press is at the widget it was sent to; Qt hands
    // a key that widget ignores on to its parents, and an application filter
    // would see it again at each one. So the press is routed here once and
    // delivered whole, up the parents, while this filter stands aside.
    switch (ConsoleKeys::Route(pressed, FocusOf(widget), m_s)) {
    case KeyRoute::TextField:
        // Straight to the field: the window around it might read Ctrl+X as
        // its own exit, and nothing but the text is meant.
        static_cast<QObject*>(widget)->event(event);
        break;
    case KeyRoute::Window: {
        // A tool window and its controls handle their keys first; what none
        // of them takes is the console's.
        event->accept();
        ++m_keyDelivery;
        QApplication::instance()->notify(widget, event);
        --m_keyDelivery;
        if (!event->isAccepted()) {
            RunConsoleKey(pressed, true);
        }
        break;
    }
    case KeyRoute::Console:
        // The main window's controls see the key after the console.
        if (RunConsoleKey(pressed).swallowed) {
            break;
        }
        ++m_keyDelivery;
        QApplication::instance()->notify(widget, event);
        --m_keyDelivery;
        break;
    }
    event->accept(); // the delivery above went all the way up already
    return true;
}

KeyFocus CConsoleKeyFilter::FocusOf(const QWidget* widget) const {
    const bool text = IsTextField(widget);
    if (widget->window() == m_t.mainWindow) {
        return text ? KeyFocus::MainText : KeyFocus::Main;
    }
    return text ? KeyFocus::ToolText : KeyFocus::Tool;
}

bool CConsoleKeyFilter::CancelOnEscape(const ConsoleKey& key) {
    if (key.code != KeyCode::Escape || key.modifiers != 0) {
        return false;
    }
    return m_t.engine.Cancel();
}

ConsoleKeyResult CConsoleKeyFilter::RunConsoleKey(ConsoleKey key, bool leftByTool) {
    if (CancelOnEscape(key)) {
        return ConsoleKeyResult{true, ConsoleCommand::None};
    }
    const ConsoleKeyResult result =
        leftByTool ? m_keys.PressLeftByTool(key, m_s) : m_keys.Press(key, m_s);
    switch (result.command) {
    case ConsoleCommand::None:
        break;
    case ConsoleCommand::DataView:
        m_t.tools.OpenDataView();
        break;
    case ConsoleCommand::Exit:
        m_t.mainWindow->close();
        break;
    case ConsoleCommand::Connect:
        m_t.commands.Connect();
        break;
    case ConsoleCommand::Disconnect:
        m_t.commands.Disconnect();
        break;
    case ConsoleCommand::SlideShow:
        m_t.tools.OpenSlideShow();
        break;
    case ConsoleCommand::Tracking:
        m_t.tools.OpenTracking();
        break;
    case ConsoleCommand::Setup:
        m_t.commands.Setup();
        break;
    case ConsoleCommand::Picture:
        m_t.tools.OpenPicture();
        break;
    case ConsoleCommand::TrackingAuto:
        m_t.engine.SendCommandFrame(TrackingAutoRequest, sizeof TrackingAutoRequest);
        break;
    case ConsoleCommand::SendDesign:
        m_t.commands.SendDesign();
        break;
    case ConsoleCommand::Converter:
        m_t.tools.OpenConverter();
        break;
    case ConsoleCommand::Timer:
        m_t.tools.OpenTimer();
        break;
    case ConsoleCommand::UpdateHistory:
        m_t.history.Show();
        break;
    case ConsoleCommand::LcdSheet:
        m_t.tools.OpenSheet();
        break;
    }
    return result;
}

} // namespace novu
