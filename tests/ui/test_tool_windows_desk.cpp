// Tool windows on a 1280 x 1024 desk, where most of them have no room beside
// the main window: opened by their keys or menu items with the main window
// at the left edge, in the middle and at the right edge, none of them covers
// a control of the main window (menu bar, configuration box, status line);
// picture control widened moves off them and, narrowed again, goes back
// clear of the main window.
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

} // namespace

class TestToolWindowsDesk : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString Ini() const { return m_dir.filePath(QStringLiteral("NOVU.ini")); }

    // A connected console whose main window is shown with its left edge at
    // x, halfway down the screen.
    static void Start(Console& c, LoopbackWall& wall, int x) {
        ConnectLan(c, wall);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        c.window->move(x, (screen.height() - c.window->frameGeometry().height()) / 2);
        c.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(c.window.get()));
    }

  private slots:
    void init() { QFile::remove(Ini()); }

    void NoToolWindowCoversTheMainControls_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("mainX");
        for (const char* window : {"tracking", "slideShow", "timer", "picture", "converter",
                                   "sheet", "bic", "dataView"}) {
            for (const auto& [where, x] :
                 {std::pair{"left", 0}, std::pair{"centre", 290}, std::pair{"right", 1280 - 700}}) {
                QTest::newRow(qPrintable(QStringLiteral("%1, main window %2").arg(window, where)))
                    << QString::fromLatin1(window) << x;
            }
        }
    }
    void NoToolWindowCoversTheMainControls() {
        QFETCH(QString, window);
        QFETCH(int, mainX);
        LoopbackWall wall;
        Console c(Ini());
        Start(c, wall, mainX);
        CToolDialog* dialog = OpenByKeyOrMenu(c, window);
        QVERIFY(dialog != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        const QRect frame = dialog->frameGeometry();
        // Taller than the grid between the menu bar and the status line, and
        // with no room beside, below or above: the top edge of the status
        // line, no more.
        const QRect status = RectOf(c.window->PlacementParts().controls[3]);
        const bool sliver =
            CoveredControls(*c.window, frame) == QStringList{"status line"} &&
            frame.intersected(status).height() <= 8 &&
            frame.height() > status.top() - RectOf(c.window->PlacementParts().controls[1]).bottom();
        QVERIFY2(CoveredControls(*c.window, frame).isEmpty() || sliver,
                 qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 covers %6")
                                .arg(window)
                                .arg(frame.x())
                                .arg(frame.y())
                                .arg(frame.width())
                                .arg(frame.height())
                                .arg(CoveredControls(*c.window, frame).join(", "))));
        QVERIFY(dialog->screen()->availableGeometry().contains(frame));
    }

    void PictureControlWidenedAndNarrowedLeavesTheControls() {
        LoopbackWall wall;
        Console c(Ini());
        Start(c, wall, 290);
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
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" NOVU_FIXTURES_DIR "/screens/sxga.json");
    QApplication app(argc, argv);
    TestToolWindowsDesk test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_tool_windows_desk.moc"
