// What the console's start does differently from a plain Qt program must not
// show: its style draws as Fusion draws, and a window shown frame first ends
// up as a window shown at once.
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyleFactory>
#include <QStyleOption>
#include <QVBoxLayout>
#include <QtTest>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <memory>

#include "ui/common/AfterFirstPaint.h"
#include "ui/common/ConsoleStyle.h"
#include "ui/common/ShowBuiltChildren.h"

using namespace novu;

Q_DECLARE_METATYPE(QStyle::StandardPixmap)
Q_DECLARE_METATYPE(Qt::LayoutDirection)

namespace {

using WidgetFactory = std::function<QWidget*()>;
// Makes a window and shows it one way or another.
using WindowShow = std::function<std::unique_ptr<QMainWindow>()>;

QImage Shot(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// The largest difference of one colour channel between two pictures of one
// size; INT_MAX when their sizes differ.
int LargestDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) {
        return INT_MAX;
    }
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest =
                std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

QWidget* GroupBox(const QString& title, QSize size, bool checkable, bool flat) {
    auto* box = new QGroupBox(title);
    box->setCheckable(checkable);
    box->setFlat(flat);
    box->resize(size);
    return box;
}

// A main window as the console's is made: menus, a status bar with labels,
// a central widget whose boxes hold controls, one of them hidden on purpose,
// and a laid-out group of radio buttons in a font of their own.
void BuildConsoleLike(QMainWindow* window) {
    window->setFixedSize(420, 260);
    for (const char* title : {"&File", "&Communication", "C&ontrol"}) {
        window->menuBar()->addMenu(QString::fromLatin1(title))->addAction(QStringLiteral("Item"));
    }
    window->statusBar()->addWidget(new QLabel(QStringLiteral("Not connected")));
    window->statusBar()->addPermanentWidget(new QLabel(QStringLiteral("idle")));
    auto* central = new QWidget;
    auto* box = new QGroupBox(QStringLiteral("Configuration"), central);
    box->setGeometry(8, 4, 200, 180);
    auto* edit = new QLineEdit(QStringLiteral("1"), box);
    edit->setGeometry(10, 24, 60, 24);
    auto* hidden = new QPushButton(QStringLiteral("hidden"), box);
    hidden->setObjectName(QStringLiteral("hiddenOnPurpose"));
    hidden->setGeometry(80, 24, 80, 24);
    hidden->hide();
    auto* inputs = new QWidget(box);
    inputs->setGeometry(10, 60, 170, 100);
    auto* layout = new QVBoxLayout(inputs);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(15);
    font.setWeight(QFont::Black);
    for (const char* text : {"DVI", "PC", "VIDEO"}) {
        auto* radio = new QRadioButton(QString::fromLatin1(text));
        radio->setFont(font);
        layout->addWidget(radio);
    }
    window->setCentralWidget(central);
    window->menuBar()->addAction(QStringLiteral("Help"));
}

std::unique_ptr<QMainWindow> ConsoleLikeWindow() {
    auto window = std::make_unique<QMainWindow>();
    BuildConsoleLike(window.get());
    return window;
}

// The same window shown at its size first, its widgets made after.
std::unique_ptr<QMainWindow> ConsoleLikeWindowBuiltWhileShown() {
    auto window = std::make_unique<QMainWindow>();
    window->setFixedSize(420, 260);
    window->show();
    BuildConsoleLike(window.get());
    ShowBuiltChildren(*window);
    return window;
}

// Counts the paints a widget gets.
class PaintCount : public QObject {
  public:
    explicit PaintCount(QWidget& widget) { widget.installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
    int paints = 0;
};

} // namespace

class TestCommonStartup : public QObject {
    Q_OBJECT

  private slots:
    void extensionArrowIsFusions_data() {
        QTest::addColumn<QStyle::StandardPixmap>("which");
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::newRow("horizontal")
            << QStyle::SP_ToolBarHorizontalExtensionButton << Qt::LeftToRight;
        QTest::newRow("horizontal, right to left")
            << QStyle::SP_ToolBarHorizontalExtensionButton << Qt::RightToLeft;
        QTest::newRow("vertical") << QStyle::SP_ToolBarVerticalExtensionButton << Qt::LeftToRight;
    }

    // Every size a button may ask for, in every mode and state.
    void extensionArrowIsFusions() {
        QFETCH(QStyle::StandardPixmap, which);
        QFETCH(Qt::LayoutDirection, direction);
        std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("fusion")));
        ConsoleStyle console(QStyleFactory::create(QStringLiteral("fusion")));
        QStyleOption option;
        option.direction = direction;
        const QIcon expected = fusion->standardIcon(which, &option);
        const QIcon icon = console.standardIcon(which, &option);
        QVERIFY(!icon.isNull());
        QCOMPARE(icon.availableSizes(), expected.availableSizes());
        for (const QIcon::Mode mode :
             {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
            for (const QIcon::State state : {QIcon::Off, QIcon::On}) {
                for (int side = 2; side <= 64; ++side) {
                    const QSize size(side, side);
                    QCOMPARE(icon.actualSize(size, mode, state),
                             expected.actualSize(size, mode, state));
                    QCOMPARE(icon.pixmap(size, mode, state).toImage(),
                             expected.pixmap(size, mode, state).toImage());
                }
            }
        }
    }

    void drawsAsFusion_data() {
        QTest::addColumn<WidgetFactory>("make");
        // Group box frames are laid in tiles where Fusion stretches: the
        // smooth scaling rounds one level differently here and there.
        QTest::addColumn<int>("tolerance");
        QTest::newRow("menu bar") << WidgetFactory([] {
            auto* bar = new QMenuBar;
            for (const char* title : {"&File", "&Communication", "C&ontrol", "&Device", "&Help"}) {
                bar->addMenu(QString::fromLatin1(title));
            }
            bar->resize(700, 24);
            return static_cast<QWidget*>(bar);
        }) << 0;
        // Too narrow for its menus: the extension arrow shows.
        QTest::newRow("menu bar with its arrow") << WidgetFactory([] {
            auto* bar = new QMenuBar;
            for (const char* title : {"&File", "&Communication", "C&ontrol", "&Device", "&Help"}) {
                bar->addMenu(QString::fromLatin1(title));
            }
            bar->resize(120, 24);
            return static_cast<QWidget*>(bar);
        }) << 0;
        QTest::newRow("group box") << WidgetFactory([] {
            return GroupBox(QStringLiteral("Power Mode"), {176, 62}, false, false);
        }) << 1;
        // The main window's boxes: as tall as the grid.
        QTest::newRow("tall group box") << WidgetFactory([] {
            return GroupBox(QStringLiteral("Screen Configuration"), {479, 352}, false, false);
        }) << 1;
        // Without a title the frame starts higher up.
        QTest::newRow("group box without title") << WidgetFactory([] {
            return GroupBox(QString(), {200, 120}, false, false);
        }) << 1;
        QTest::newRow("group box with check box, no title") << WidgetFactory([] {
            return GroupBox(QString(), {120, 50}, true, false);
        }) << 1;
        QTest::newRow("flat group box") << WidgetFactory([] {
            return GroupBox(QStringLiteral("Flat"), {300, 100}, false, true);
        }) << 1;
        QTest::newRow("group box smaller than its corners") << WidgetFactory([] {
            return GroupBox(QStringLiteral("x"), {13, 13}, false, false);
        }) << 1;
        QTest::newRow("editable combo box") << WidgetFactory([] {
            auto* combo = new QComboBox;
            combo->setEditable(true);
            combo->addItems({QStringLiteral(" ONE LCD"), QStringLiteral(" ALL LCD")});
            combo->resize(176, 26);
            return static_cast<QWidget*>(combo);
        }) << 0;
        QTest::newRow("push button") << WidgetFactory([] {
            auto* button = new QPushButton(QStringLiteral("INFO"));
            button->resize(84, 32);
            return static_cast<QWidget*>(button);
        }) << 0;
    }

    void drawsAsFusion() {
        QFETCH(WidgetFactory, make);
        QFETCH(int, tolerance);
        std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("fusion")));
        ConsoleStyle console(QStyleFactory::create(QStringLiteral("fusion")));
        std::unique_ptr<QWidget> plain(make());
        std::unique_ptr<QWidget> styled(make());
        plain->setStyle(fusion.get());
        styled->setStyle(&console);
        if (tolerance == 0) {
            QCOMPARE(Shot(*styled), Shot(*plain));
        } else {
            QCOMPARE_LE(LargestDifference(Shot(*styled), Shot(*plain)), tolerance);
        }
    }

    // Last, as it changes the application's style.
    void fusionBecomesTheConsoleStyleAndOtherStylesStay() {
        QApplication::setStyle(QStringLiteral("windows"));
        UseConsoleStyle();
        QVERIFY(qobject_cast<ConsoleStyle*>(QApplication::style()) == nullptr);
        QCOMPARE(QApplication::style()->name().toLower(), QStringLiteral("windows"));

        QApplication::setStyle(QStringLiteral("fusion"));
        UseConsoleStyle();
        QVERIFY(qobject_cast<ConsoleStyle*>(QApplication::style()) != nullptr);
    }

    // The window icon waits for this: the window is painted first, the job
    // runs once, and a window that goes unpainted takes its job with it.
    void jobRunsOnceAfterTheFirstPaint() {
        QWidget window;
        window.resize(120, 80);
        PaintCount count(window);
        int runs = 0;
        int paintsBefore = -1;
        AfterFirstPaint(window, [&] {
            ++runs;
            paintsBefore = count.paints;
        });
        QCoreApplication::processEvents();
        QCOMPARE(runs, 0);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(runs, 1);
        QVERIFY(paintsBefore >= 1);
        window.repaint();
        window.update();
        QTRY_VERIFY(count.paints > paintsBefore);
        QCoreApplication::processEvents();
        QCOMPARE(runs, 1);

        int orphanRuns = 0;
        auto gone = std::make_unique<QWidget>();
        AfterFirstPaint(*gone, [&] { ++orphanRuns; });
        gone.reset();
        QCoreApplication::processEvents();
        QCOMPARE(orphanRuns, 0);
    }

    void frameFirstEndsAsShowingAtOnce_data() {
        QTest::addColumn<WindowShow>("showOther");
        QTest::newRow("children made after the show")
            << WindowShow(ConsoleLikeWindowBuiltWhileShown);
    }

    // Compared before the event loop runs: what the first paint would see.
    void frameFirstEndsAsShowingAtOnce() {
        QFETCH(WindowShow, showOther);
        const std::unique_ptr<QMainWindow> atOnce = ConsoleLikeWindow();
        atOnce->show();
        const std::unique_ptr<QMainWindow> frameFirst = showOther();
        QVERIFY(frameFirst->isVisible());

        const QList<QWidget*> expected = atOnce->findChildren<QWidget*>();
        const QList<QWidget*> widgets = frameFirst->findChildren<QWidget*>();
        QCOMPARE(widgets.size(), expected.size());
        for (qsizetype i = 0; i < widgets.size(); ++i) {
            const QByteArray what = QByteArray(widgets[i]->metaObject()->className()) + ' ' +
                                    widgets[i]->objectName().toLatin1();
            QVERIFY2(widgets[i]->isVisible() == expected[i]->isVisible(), what);
            // Where a hidden widget would go is nobody's business until it shows.
            if (expected[i]->isVisible()) {
                QVERIFY2(widgets[i]->geometry() == expected[i]->geometry(), what);
            }
        }
        const auto* hidden = frameFirst->findChild<QWidget*>(QStringLiteral("hiddenOnPurpose"));
        QVERIFY(hidden != nullptr && hidden->isHidden());
        QCOMPARE(Shot(*frameFirst), Shot(*atOnce));
    }
};

QTEST_MAIN(TestCommonStartup)
#include "test_common_startup.moc"
