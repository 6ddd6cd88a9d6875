// Tool windows on the desks the console meets (1280 x 1024 by default, 1366 x
// 768 and 1920 x 1080 by NOVU_DESK_SCREEN), where on the smaller ones most of
// them have no room beside the main window: opened by their keys or menu
// items with the main window at the left edge, in the middle and at the
// right edge, none of them covers a control of the main window (title bar,
// menu bar, configuration box, status line, window buttons); picture control
// widened moves off them and, narrowed again, goes back clear of the main
// window.
#include <QAction>
#include <QApplication>
#include <QScreen>

#include "service_support.h"
#include "ui/main/ToolDialogOwner.h"

using namespace novu;
using namespace novu::test;

namespace {

QRect RectOf(const ScreenRect& r) {
    return QRect(r.x, r.y, r.width, r.height);
}

// The main window's controls that frame covers, by their place on the desk.
QStringList CoveredControls(const CNOVUDlg& main, const QRect& frame) {
    QStringList covered;
    const MainWindowParts parts = main.PlacementParts();
    const char* names[] = {"title bar", "menu bar", "configuration box", "status line",
                           "window buttons"};
    for (std::size_t i = 0; i < parts.controls.size() && i < std::size(names); ++i) {
        if (frame.intersects(RectOf(parts.controls[i]))) {
            covered << QString::fromLatin1(names[i]);
        }
    }
    return covered;
}

CToolDialog* OpenByKeyOrMenu(Console& c, const QString& which) {
    CNOVUDlg* main = c.window.get();
    const auto ctrl = [main](Qt::Key key) { QTest::keyClick(main, key, Qt::ControlModifier); };
    if (which == QLatin1String("tracking")) {
        ctrl(Qt::Key_T);
        return main->Tools().Find(ToolDialog::Tracking);
    }
    if (which == QLatin1String("slideShow")) {
        ctrl(Qt::Key_S);
        return main->Tools().Find(ToolDialog::SlideShow);
    }
    if (which == QLatin1String("timer")) {
        ctrl(Qt::Key_M);
        return main->Tools().Find(ToolDialog::Timer);
    }
    if (which == QLatin1String("picture")) {
        ctrl(Qt::Key_P);
        return main->Tools().Find(ToolDialog::Picture);
    }
    if (which == QLatin1String("converter")) {
        ctrl(Qt::Key_V);
        return main->Tools().Find(ToolDialog::Converter);
    }
    if (which == QLatin1String("sheet")) {
        TypeLetters(main, CNOVUDlg::SequenceB);
        return main->Tools().Find(ToolDialog::Sheet);
    }
    if (which == QLatin1String("bic")) {
        main->findChild<QAction*>(QStringLiteral("actBicService"))->trigger();
        return main->Tools().Find(ToolDialog::Bic);
    }
    ctrl(Qt::Key_F12);
    return main->Tools().Find(ToolDialog::DataView);
}

// Picture control opened by its key and widened by its service letters.
CToolDialog* OpenPictureWidened(Console& c) {
    CToolDialog* picture = OpenByKeyOrMenu(c, QStringLiteral("picture"));
    if (picture == nullptr || !QTest::qWaitForWindowExposed(picture)) {
        return nullptr;
    }
    const int narrowWidth = picture->width();
    picture->activateWindow();
    if (!QTest::qWaitForWindowActive(picture)) {
        return nullptr;
    }
    TypeLetters(picture, "WHBAL");
    return QTest::qWaitFor([&] { return picture->width() > narrowWidth; }) ? picture : nullptr;
}

QString Described(const QString& window, const QRect& frame, const QStringList& covered) {
    return QStringLiteral("%1 at %2,%3 %4x%5 covers %6")
        .arg(window)
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height())
        .arg(covered.join(", "));
}

} // namespace

class TestToolWindowsDesk : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString Ini() const { return m_dir.filePath(QStringLiteral("NOVU.ini")); }

    // A connected console whose main window is shown with its frame at the
    // left edge of the screen, in the middle or at the right edge, halfway
    // down.
    static void Start(Console& c, LoopbackWall& wall, const QString& where) {
        ConnectLan(c, wall);
        c.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(c.window.get()));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        const QSize frame = c.window->frameGeometry().size();
        const int room = screen.width() - frame.width();
        const QPoint at(screen.x() + (where == QLatin1String("left")     ? 0
                                      : where == QLatin1String("centre") ? room / 2
                                                                         : room),
                        screen.y() + (screen.height() - frame.height()) / 2);
        c.window->move(at);
        QTRY_COMPARE(c.window->frameGeometry().topLeft(), at);
    }

  private slots:
    void init() { QFile::remove(Ini()); }

    void NoToolWindowCoversTheMainControls_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("where");
        for (const char* window : {"tracking", "slideShow", "timer", "picture", "pictureWidened",
                                   "converter", "sheet", "bic", "dataView"}) {
            for (const char* where : {"left", "centre", "right"}) {
                QTest::newRow(qPrintable(QStringLiteral("%1, main window %2").arg(window, where)))
                    << QString::fromLatin1(window) << QString::fromLatin1(where);
            }
        }
    }
    void NoToolWindowCoversTheMainControls() {
        QFETCH(QString, window);
        QFETCH(QString, where);
        LoopbackWall wall;
        Console c(Ini());
        Start(c, wall, where);
        CToolDialog* dialog = window == QLatin1String("pictureWidened")
                                  ? OpenPictureWidened(c)
                                  : OpenByKeyOrMenu(c, window);
        QVERIFY(dialog != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // A widened window moves once its new size has settled.
        QTRY_VERIFY2(CoveredControls(*c.window, dialog->frameGeometry()).isEmpty(),
                     qPrintable(Described(window, dialog->frameGeometry(),
                                          CoveredControls(*c.window, dialog->frameGeometry()))));
        QVERIFY(dialog->screen()->availableGeometry().contains(dialog->frameGeometry()));
    }

    void PictureControlWidenedAndNarrowedLeavesTheControls() {
        LoopbackWall wall;
        Console c(Ini());
        Start(c, wall, QStringLiteral("centre"));
        CToolDialog* picture = OpenByKeyOrMenu(c, QStringLiteral("picture"));
        QVERIFY(picture != nullptr && QTest::qWaitForWindowExposed(picture));
        const QRect opened = picture->frameGeometry();
        const int narrowWidth = picture->width();
        QVERIFY(!opened.intersects(c.window->frameGeometry()));
        picture->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(picture));
        TypeLetters(picture, "WHBAL");
        QTRY_VERIFY(picture->width() > narrowWidth);
        // The move comes once the new size has settled.
        QTRY_VERIFY2(CoveredControls(*c.window, picture->frameGeometry()).isEmpty(),
                     qPrintable(CoveredControls(*c.window, picture->frameGeometry()).join(", ")));
        QTest::keyClick(picture, Qt::Key_Escape);
        QTRY_COMPARE(picture->width(), narrowWidth);
        QTRY_VERIFY(!picture->frameGeometry().intersects(c.window->frameGeometry()));
    }
};

int main(int argc, char** argv) {
    // "display": the display and window manager the test is started on, to
    // see the frames a desktop draws.
    const QByteArray screen = qEnvironmentVariableIsEmpty("NOVU_DESK_SCREEN")
                                  ? QByteArray("sxga")
                                  : qgetenv("NOVU_DESK_SCREEN");
    if (screen != "display") {
        qputenv("QT_QPA_PLATFORM",
                "offscreen:configfile=" NOVU_FIXTURES_DIR "/screens/" + screen + ".json");
    }
    QApplication app(argc, argv);
    TestToolWindowsDesk test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_tool_windows_desk.moc"
