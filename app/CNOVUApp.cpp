#include "app/CNOVUApp.h"

#include <QDesktopServices>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QUrl>

#include "ui/common/AfterFirstPaint.h"
#include "ui/common/ConsoleStyle.h"

namespace novu {

CNOVUApp::CNOVUApp(int& argc, char** argv)
    : m_app(argc, argv), m_links(m_state, m_fdWatcher, m_ownerThread, &m_store, &m_log),
      m_presenter(m_state, nullptr) {
    QApplication::setOrganizationName(QString::fromLatin1(SettingsOrganisation));
    QApplication::setApplicationName(QString::fromLatin1(SettingsApplication));
    // Lets the desktop (Wayland above all) match the windows to novu.desktop
    // and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("novu"));
    UseConsoleStyle();
}

namespace {

// The window icon: the sizes a title bar and a task switcher ask for, read as
// PNG without asking the other image plugins.
QIcon WindowIcon() {
    QIcon icon;
    for (const int size : {16, 32, 48}) {
        const QImage image = ReadPng(QStringLiteral(":/novu/icons/%1.png").arg(size));
        if (!image.isNull()) {
            icon.addPixmap(QPixmap::fromImage(image));
        }
    }
    return icon;
}

} // namespace

CNOVUApp::~CNOVUApp() {
    // The window goes before the links it sends on.
    m_mainDlg.reset();
}

int CNOVUApp::Run() {
    CNOVUDlg::Services services{m_store, m_presenter, SerialDeviceExists,
                                [](const QUrl& url) { QDesktopServices::openUrl(url); }, QString()};
    services.log = &m_log;
    // Mapped before its widgets are made: the window manager frames it while
    // they are, and the first paint, in the event loop, has them all.
    m_mainDlg = std::make_unique<CNOVUDlg>(m_state, m_links, std::move(services), nullptr,
                                           CNOVUDlg::Showing::MappedFirst);
    m_presenter.SetParent(m_mainDlg.get());
    // Set once the window is on screen: decoding and sending the icon is no
    // reason for the operator to wait for the window's contents (at the
    // first turn of the event loop it came before the first paint).
    AfterFirstPaint(*m_mainDlg, [] { QApplication::setWindowIcon(WindowIcon()); });
    // The window's close path saves the store and tells the operator when it
    // could not; nothing is written behind its back here. A save that failed
    // at exit shows in the exit status as well.
    const int result = m_app.exec();
    return result == 0 && !m_mainDlg->LastSaveSucceeded() ? 1 : result;
}

} // namespace novu
