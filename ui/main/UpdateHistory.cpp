#include "ui/main/UpdateHistory.h"

#include <QDebug>
#include <QDir>
#include <QFile>

#include "engine/MessageCatalog.h"

namespace novu {

namespace {

const QString HistoryFileName = QStringLiteral("NOVU(v7.0)for QUVA.txt");
const char* const HistoryClosedText = "Update Contents File NOVU(v7.0)for QUVA.txt Closed";
const char* const ProgramFinishedText = "NOVU(v7.0)for QUVA Program Finished!\n";
constexpr int HistoryBlockSize = 1024;

// The change history the short hidden sequence writes out.
const char* const HistoryText = "NOVU(v7.0) for QUVA - update history\n"
                                "\n"
                                "v7.0  Runs natively on Linux (Qt 6).\n"
                                "      LAN link reconnects by itself after an abort.\n"
                                "      Serial ports are mapped to devices per user.\n"
                                "      Ping Test shows its output in a console window.\n"
                                "v6.2  Tracking Control moved to the Control menu.\n"
                                "      BIC Control removed from the menu.\n"
                                "v6.0  DVI converter pages: PIP, Pattern, Tracking,\n"
                                "      Picture Control.\n"
                                "v5.1  Timer control: up to 10 on/off times.\n"
                                "v5.0  Slide show with slide data files (.ssd).\n"
                                "v4.3  Picture data files (.pdt), service columns.\n"
                                "v4.0  Drag groups (multi-screen) on the grid.\n"
                                "v3.0  Broadcast command mode.\n"
                                "v2.0  LAN link next to the serial line.\n"
                                "v1.0  First release: power, input, status.\n";

} // namespace

UpdateHistory::UpdateHistory(const QString& dir, QWidget* owner,
                             std::function<void(int)> showMessage)
    : m_path(QDir(dir).filePath(HistoryFileName)), m_owner(owner),
      m_showMessage(std::move(showMessage)) {}

UpdateHistory::~UpdateHistory() {
    if (m_view) {
        // Cuts the connection made in Show(), so that a viewer destroyed after this point no
        // longer logs the "closed" line.
        QObject::disconnect(m_view, nullptr, m_owner, nullptr);
        qDebug().noquote() << ProgramFinishedText;
    }
}

QByteArray UpdateHistory::Block() {
    QByteArray block(HistoryText);
    // The text and at least one terminating zero fit in the block.
    block.truncate(HistoryBlockSize - 1);
    // Fills up to exactly 1024 bytes: a text of 700 bytes gets 324 zeros, one of 2000 is cut to
    // 1023 and gets one.
    block.append(QByteArray(HistoryBlockSize - block.size(), '\0'));
    return block;
}

void UpdateHistory::Show() {
    QFile file(m_path);
    // A file that exists is left as it is. If it cannot be created, nothing is said here; Load()
    // below then fails and gives the message.
    if (!file.exists() && file.open(QIODevice::WriteOnly)) {
        file.write(Block());
        file.close();
    }
    if (m_view) {
        m_showMessage(MsgUpdateFileAlreadyOpen);
        return;
    }
    auto* viewer = new CHistoryViewDlg(m_owner);
    viewer->setObjectName(QStringLiteral("historyView"));
    // A viewer that fails to load is deleted before it is connected or stored, so nothing is
    // logged as closed and m_view stays null for the next try.
    if (!viewer->Load(m_path)) {
        delete viewer;
        m_showMessage(MsgUpdateFileOpenFailed);
        return;
    }
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(viewer, &QObject::destroyed, m_owner,
                     [] { qDebug().noquote() << HistoryClosedText; });
    m_view = viewer;
    viewer->show();
}

} // namespace novu
