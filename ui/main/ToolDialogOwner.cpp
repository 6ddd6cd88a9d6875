#include "ui/main/ToolDialogOwner.h"

#include <QApplication>
#include <QResizeEvent>
#include <QWidget>

#include "ui/common/FramePlacement.h"
#include "ui/common/ReadingTabOrder.h"

namespace novu {

namespace {
// After the link comes back: the start-up of a new connection has its query
// answered well within this.
constexpr int ReadAfterLinkMs = 1000;
// Used both as the wait while the engine is busy and as the gap between two dialogs' reads.
constexpr int ReadLookAgainMs = 200;

// The key names of each dialog's place in the store.
const char* PlaceName(ToolDialog id) {
    // Remembered places are found by these strings, so changing one loses the place stored under
    // it.
    switch (id) {
    case ToolDialog::DataView:
        return "DataView";
    case ToolDialog::SlideShow:
        return "SlideShow";
    case ToolDialog::Picture:
        return "PictureControl";
    case ToolDialog::Sheet:
        return "LcdControl";
    case ToolDialog::Bic:
        return "BicControl";
    case ToolDialog::Tracking:
        return "Tracking";
    case ToolDialog::Timer:
        return "TimerControl";
    case ToolDialog::Converter:
        return "Converter";
    }
    return "Tool";
}

} // namespace

bool ToolDialogOwner::LocksWithoutLink(ToolDialog id) {
    // The data view is the console's own record: its log is saved and
    // captured whether or not the wall is there, after a loss most of all.
    return id != ToolDialog::DataView;
}

ToolDialogOwner::ToolDialogOwner(SessionState& state, QWidget* mainWindow, IKeyValueStore* store)
    : QObject(mainWindow), m_s(state), m_mainWindow(mainWindow), m_store(store) {
    m_readTimer.setSingleShot(true);
    connect(&m_readTimer, &QTimer::timeout, this, &ToolDialogOwner::ReadNextOwed);
}

ToolDialogOwner::~ToolDialogOwner() {
    // The dialogs are children of the main window and go with it; their
    // flags must not outlive them.
    for (auto& [id, entry] : m_entries) {
        if (entry.window) {
            QObject::disconnect(entry.window, nullptr, this, nullptr);
        }
        if (entry.flag != nullptr) {
            m_s.*entry.flag = 0;
        }
    }
}

// A null flag means that no session field follows this dialog. Registering an id again replaces
// its settings but leaves an open window alone.
void ToolDialogOwner::Register(ToolDialog id, OpenFlag flag, Factory create, Placement placement) {
    Entry& entry = m_entries[id];
    entry.flag = flag;
    entry.create = std::move(create);
    entry.placement = placement;
}

CToolDialog* ToolDialogOwner::Open(ToolDialog id) {
    auto it = m_entries.find(id);
    if (it == m_entries.end() || !it->second.create) {
        return nullptr;
    }
    Entry& entry = it->second;
    if (entry.window) {
        entry.window->raise();
        entry.window->activateWindow();
        return entry.window;
    }
    // The flag goes up before the dialog initialises: its first refresh
    // already counts as an open dialog's.
    if (entry.flag != nullptr) {
        m_s.*entry.flag = 1;
    }
    CToolDialog* window = entry.create(m_mainWindow);
    if (window == nullptr) {
        if (entry.flag != nullptr) {
            m_s.*entry.flag = 0;
        }
        return nullptr;
    }
    entry.window = window;
    std::optional<DockPoint> placed;
    if (entry.placement == Placement::BesideMainWindow) {
        placed = Place(id, window);
        window->installEventFilter(this);
        connect(window, &CToolDialog::placeBackWanted, this,
                [this, id, window] { Place(id, window, false); });
    }
    connect(window, &CToolDialog::closed, this, [this, id, window] {
        // Where the operator left it, while its frame is still there.
        if (auto it = m_entries.find(id); it != m_entries.end() && it->second.window == window) {
            RememberPlace(id, it->second);
        }
        Forget(id, window);
    });
    connect(window, &QObject::destroyed, this, [this, id, window] { Forget(id, window); });
    window->show();
    if (placed && IsFramed(window)) {
        // Framed at once, by other borders than the main window's: placed
        // again with the frame it really has.
        Place(id, window);
    }
    SetReadingTabOrder(window);
    if (LocksWithoutLink(id)) {
        window->SetLinked(m_linked);
    }
    emit opened(id);
    return window;
}

MainWindowParts ToolDialogOwner::MainParts() const {
    if (m_mainParts) {
        return m_mainParts();
    }
    return MainWindowParts{FrameOf(m_mainWindow), {}};
}

std::vector<ScreenRect> ToolDialogOwner::OthersThan(const QWidget* window) const {
    // Clear of every window of the console that is open (the data view, the
    // other tool dialogs, a message), not only of the main window.
    std::vector<ScreenRect> taken;
    for (QWidget* other : QApplication::topLevelWidgets()) {
        if (other != window && other != m_mainWindow && other->isVisible()) {
            taken.push_back(FrameOf(other));
        }
    }
    return taken;
}

std::optional<DockPoint> ToolDialogOwner::Place(ToolDialog id, CToolDialog* window,
                                                bool remembered) {
    if (m_mainWindow == nullptr) {
        return std::nullopt;
    }
    const std::vector<ScreenRect> screens = ScreensFor(m_mainWindow);
    const QSize size = FrameSizeOf(window, m_mainWindow);
    const MainWindowParts main = MainParts();
    const std::vector<ScreenRect> taken = OthersThan(window);
    DockPoint place;
    if (const auto left = remembered && m_store != nullptr
                              ? LoadWindowPlace(*m_store, PlaceName(id))
                              : std::nullopt) {
        place = PlaceRemembered(*left, size.width(), size.height(), main, taken, screens);
    } else {
        place = PlaceTool(main, size.width(), size.height(), taken, screens);
    }
    MoveFrameTo(window, place, m_mainWindow);
    return place;
}

void ToolDialogOwner::PlaceResized(CToolDialog* window) {
    if (m_mainWindow == nullptr || !window->isVisible()) {
        return;
    }
    const QSize size = FrameSizeOf(window, m_mainWindow);
    const QPoint at = window->frameGeometry().topLeft();
    const ScreenRect frame{at.x(), at.y(), size.width(), size.height()};
    if (const auto place =
            novu::PlaceResized(frame, MainParts(), OthersThan(window), ScreensFor(m_mainWindow))) {
        MoveFrameTo(window, *place, m_mainWindow);
    }
}

bool ToolDialogOwner::eventFilter(QObject* watched, QEvent* event) {
    // A change of size, not the first one a new window gets: the place it
    // opened at (or was left at by the operator) stands until it changes.
    const auto* resize =
        event->type() == QEvent::Resize ? static_cast<QResizeEvent*>(event) : nullptr;
    if (resize != nullptr && resize->oldSize().isValid() && resize->oldSize() != resize->size()) {
        // After the dialog's own reaction to its new size (a move back onto
        // the screen): the place is settled once that is done.
        QPointer<CToolDialog> window = qobject_cast<CToolDialog*>(watched);
        QTimer::singleShot(0, this, [this, window] {
            if (window) {
                PlaceResized(window);
            }
        });
    }
    return QObject::eventFilter(watched, event);
}

void ToolDialogOwner::RememberPlace(ToolDialog id, const Entry& entry) {
    if (m_store == nullptr || entry.placement != Placement::BesideMainWindow || !entry.window ||
        !entry.window->isVisible()) {
        return;
    }
    // The frame's corner is stored, title bar included, because MoveFrameTo positions the frame.
    // The inner corner would shift the dialog each time it is reopened.
    const QPoint frame = entry.window->frameGeometry().topLeft();
    SaveWindowPlace(*m_store, PlaceName(id), DockPoint{frame.x(), frame.y()});
}

void ToolDialogOwner::RememberPlaces() {
    for (const auto& [id, entry] : m_entries) {
        RememberPlace(id, entry);
    }
}

// Runs for both closed and destroyed, so it has to cope with a dialog that is already forgotten.
void ToolDialogOwner::Forget(ToolDialog id, CToolDialog* window) {
    auto it = m_entries.find(id);
    if (it == m_entries.end()) {
        return;
    }
    Entry& entry = it->second;
    // A late signal of a window that was replaced must not clear the new one.
    if (entry.window != nullptr && entry.window.data() != window) {
        return;
    }
    // Read before the fields are cleared. When a dialog is destroyed without closing, its pointer
    // may already be null, and the raised flag still tells that it was open.
    const bool wasOpen = entry.flag == nullptr || m_s.*entry.flag != 0 || entry.window;
    entry.window = nullptr;
    if (entry.flag != nullptr) {
        m_s.*entry.flag = 0;
    }
    // The entry is already free at this point, so a handler of dialogClosed can open the same
    // dialog again.
    if (wasOpen) {
        if (m_mainWindow != nullptr) {
            m_mainWindow->activateWindow();
        }
        emit dialogClosed(id);
    }
}

CToolDialog* ToolDialogOwner::Find(ToolDialog id) const {
    auto it = m_entries.find(id);
    return it == m_entries.end() ? nullptr : it->second.window.data();
}

void ToolDialogOwner::Refresh(ToolDialog id) {
    if (CToolDialog* window = Find(id)) {
        window->Refresh();
    }
}

// Locking always passes, but unlocking is ignored while the link is down for a dialog that needs
// it. Otherwise the end of some operation could free controls that have no wall to talk to.
void ToolDialogOwner::Lock(ToolDialog id, bool lock) {
    if (!lock && !m_linked && LocksWithoutLink(id)) {
        return;
    }
    if (CToolDialog* window = Find(id)) {
        window->Lock(lock);
    }
}

void ToolDialogOwner::LockAll(bool lock) {
    for (auto& [id, entry] : m_entries) {
        if (entry.window && (lock || m_linked || !LocksWithoutLink(id))) {
            entry.window->Lock(lock);
        }
    }
}

void ToolDialogOwner::UnitOutcome(int unit, bool answered) {
    for (auto& [id, entry] : m_entries) {
        if (entry.window) {
            entry.window->UnitOutcome(unit, answered);
        }
    }
}

void ToolDialogOwner::SelectedUnitChanged() {
    for (auto& [id, entry] : m_entries) {
        if (entry.window) {
            entry.window->SelectedUnitChanged();
        }
    }
}

void ToolDialogOwner::SetLinked(bool linked) {
    // Repeating the same state must not restart the reads or their timer.
    if (linked == m_linked) {
        return;
    }
    m_linked = linked;
    // Reads still owed from an earlier link are void; after a loss the list stays empty and the
    // timer stopped.
    m_readsOwed.clear();
    m_readTimer.stop();
    for (auto& [id, entry] : m_entries) {
        if (entry.window && LocksWithoutLink(id)) {
            entry.window->SetLinked(linked);
            if (linked) {
                m_readsOwed.push_back(id);
            }
        }
    }
    if (!m_readsOwed.empty()) {
        m_readTimer.start(ReadAfterLinkMs);
    }
}

// Lets one dialog read per timer tick, so that their queries do not all start together. With three
// dialogs owed and the engine idle each time, they read about 1000, 1200 and 1400 ms after the
// link came up.
void ToolDialogOwner::ReadNextOwed() {
    if (!m_linked) {
        m_readsOwed.clear();
        return;
    }
    // Without an m_engineIdle callback the engine is taken as idle.
    if (m_engineIdle && !m_engineIdle()) {
        m_readTimer.start(ReadLookAgainMs);
        return;
    }
    while (!m_readsOwed.empty()) {
        const ToolDialog id = m_readsOwed.front();
        // Taken off the list before ReadAgain, so the entry is gone whatever that call sets off.
        m_readsOwed.erase(m_readsOwed.begin());
        // Dialogs closed in the meantime are skipped without costing a tick.
        if (CToolDialog* window = Find(id)) {
            window->ReadAgain();
            break;
        }
    }
    if (!m_readsOwed.empty()) {
        m_readTimer.start(ReadLookAgainMs);
    }
}

void ToolDialogOwner::CloseAll() {
    for (auto& [id, entry] : m_entries) {
        if (entry.window) {
            // Closing goes through the closed signal, which saves the place and calls Forget.
            // Forget clears fields but removes no entry, so the loop stays valid.
            entry.window->close();
        }
    }
}

// Deletes the dialogs at once and silently: with the signals cut, no place is saved and no
// dialogClosed is sent. Call RememberPlaces first if the places are to be kept. The registrations
// stay, so Open works afterwards.
void ToolDialogOwner::DestroyAll() {
    for (auto& [id, entry] : m_entries) {
        if (entry.window) {
            CToolDialog* window = entry.window;
            QObject::disconnect(window, nullptr, this, nullptr);
            // Pointer and flag are cleared first, so code run by the dialog's destructor already
            // finds it closed.
            entry.window = nullptr;
            if (entry.flag != nullptr) {
                m_s.*entry.flag = 0;
            }
            delete window;
        }
    }
}

std::vector<QWidget*> ToolDialogOwner::Windows() const {
    std::vector<QWidget*> windows;
    for (const auto& [id, entry] : m_entries) {
        if (entry.window) {
            windows.push_back(entry.window);
        }
    }
    return windows;
}

} // namespace novu
