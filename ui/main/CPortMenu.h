// The port items of the Communication menu: one checkable item per COM port
// the probe finds, then the LAN item with the peer's address. At most one
// item carries the mark: the port in use, or the one the next connect takes.
#pragma once

#include <QObject>

#include <string>
#include <vector>

#include "engine/Seams.h"
#include "transport/ComPorts.h"

class QAction;
class QActionGroup;
class QMenu;

namespace novu {

// Command numbers of the port items.
constexpr int ComItemBase = 33000; // "COM" n is ComItemBase + n
constexpr int LanItemCommand = 33031;

class CPortMenu : public QObject {
    Q_OBJECT
  public:
    CPortMenu(QMenu* menu, QObject* parent);

    // Probes the COM ports and adds their items and the LAN item. Returns the
    // COM number to use from storedPort: kept when it was found or is the LAN
    // (0), else the first port found (0, the LAN, when there is none).
    int Build(IKeyValueStore& store, const DeviceProbe& probe, int storedPort);
    QAction* Item(int command) const;
    // Marks the item of command; a port that is not in the menu carries no mark.
    void Mark(int command);
    void RelabelLan(const std::string& address);
    const std::vector<std::string>& Found() const { return m_found; }

  signals:
    // The operator picked the item of command.
    void chosen(int command);

  private:
    QMenu* m_menu;
    QActionGroup* m_group;
    std::vector<QAction*> m_items;
    QAction* m_lanItem = nullptr;
    std::vector<std::string> m_found;
};

} // namespace novu
