/*
 * Fills a menu with checkable port items and turns a click on one into the chosen signal with its
 * command number. Build has to run first, since it creates the items that Item, Mark and
 * RelabelLan look up. An exclusive action group holds the COM items and the LAN item together, so
 * a click moves the mark before chosen goes out.
 */
#include "ui/main/CPortMenu.h"

#include <QActionGroup>
#include <QMenu>

#include "ui/main/CSetupDlg.h"

namespace novu {

CPortMenu::CPortMenu(QMenu* menu, QObject* parent)
    : QObject(parent), m_menu(menu), m_group(new QActionGroup(this)) {
    m_group->setExclusive(true);
}

int CPortMenu::Build(IKeyValueStore& store, const DeviceProbe& probe, int storedPort) {
    m_found = ProbeComPorts(store, probe);
    int firstFound = 0;
    bool storedFound = false;
    for (const std::string& name : m_found) {
        const int number = CSetupDlg::PortNumberOf(QString::fromStdString(name));
        // PortNumberOf gives 0 for a name without a number. MaxComPorts must stay below 31,
        // because COM31 would get 33031, the LAN item's command.
        if (number < 1 || number > MaxComPorts) {
            continue;
        }
        QAction* item = m_menu->addAction(QString::fromStdString(name));
        item->setObjectName(QStringLiteral("actCom%1").arg(number));
        item->setCheckable(true);
        item->setData(ComItemBase + number);
        m_group->addAction(item);
        m_items.push_back(item);
        connect(item, &QAction::triggered, this,
                [this, number] { emit chosen(ComItemBase + number); });
        if (firstFound == 0) {
            firstFound = number;
        }
        storedFound = storedFound || number == storedPort;
    }
    m_lanItem = m_menu->addAction(QString());
    m_lanItem->setObjectName(QStringLiteral("actLan"));
    m_lanItem->setCheckable(true);
    m_lanItem->setData(LanItemCommand);
    m_group->addAction(m_lanItem);
    connect(m_lanItem, &QAction::triggered, this, [this] { emit chosen(LanItemCommand); });
    // With 7 stored and COM3 and COM5 found in that order, this returns 3; with nothing found it
    // returns 0.
    return storedPort != 0 && !storedFound ? firstFound : storedPort;
}

QAction* CPortMenu::Item(int command) const {
    if (command == LanItemCommand) {
        return m_lanItem;
    }
    for (QAction* item : m_items) {
        if (item->data().toInt() == command) {
            return item;
        }
    }
    return nullptr;
}

void CPortMenu::Mark(int command) {
    if (QAction* item = Item(command)) {
        // setChecked raises toggled, not triggered, so marking an item from code emits no chosen.
        item->setChecked(true);
    } else if (QAction* checked = m_group->checkedAction()) {
        checked->setChecked(false);
    }
}

void CPortMenu::RelabelLan(const std::string& address) {
    // The LAN item is created without text, so it stays blank until this is called after Build.
    if (m_lanItem) {
        m_lanItem->setText(QStringLiteral("LAN (") + QString::fromStdString(address) +
                           QStringLiteral(")"));
    }
}

} // namespace novu
