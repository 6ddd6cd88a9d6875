// Every window of the console as its operator opens it (by its key, while
// connected), checked for what a person sees: no text cut or touching its
// neighbour, no two controls over each other, no maximize box on a window of
// fixed size. Each page of a sheet and each layout of a window that has two
// is checked as it is shown.
#include <QTabWidget>

#include "layout_check.h"
#include "service_support.h"
#include "ui/common/CDataViewDlg.h"
#include "ui/lcd/CBicModeDlg.h"
#include "ui/lcd/CPictureControlDlg.h"
#include "ui/lcd/CPropertySheetDlg.h"
#include "ui/main/ToolDialogOwner.h"

using namespace novu;
using namespace novu::test;

class TestLayout : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<LoopbackWall> m_wall;
    std::unique_ptr<Console> m_console;

    CToolDialog* Tool(ToolDialog id) { return m_console->window->Tools().Find(id); }

    // The window a row names, opened as the operator opens it and shown in
    // the state the row names.
    QWidget* Shown(const QString& row) {
        Console& c = *m_console;
        CNOVUDlg* main = c.window.get();
        const auto ctrl = [main](Qt::Key key) { QTest::keyClick(main, key, Qt::ControlModifier); };
        if (row == QLatin1String("main")) {
            return main;
        }
        if (row == QLatin1String("dataView")) {
            if (main->DataView() == nullptr) {
                ctrl(Qt::Key_F12);
            }
            return main->DataView();
        }
        if (row.startsWith(QLatin1String("sheet"))) {
            if (Tool(ToolDialog::Sheet) == nullptr) {
                TypeLetters(main, CNOVUDlg::SequenceB);
            }
            auto* sheet = qobject_cast<CPropertySheetDlg*>(Tool(ToolDialog::Sheet));
            if (sheet != nullptr) {
                sheet->Tabs()->setCurrentIndex(row == QLatin1String("sheetControl") ? 1 : 0);
            }
            return sheet;
        }
        if (row.startsWith(QLatin1String("picture"))) {
            ctrl(Qt::Key_P);
            auto* picture = qobject_cast<CPictureControlDlg*>(Tool(ToolDialog::Picture));
            if (picture != nullptr && row == QLatin1String("pictureWide") && !picture->IsWide()) {
                // The loopback wall does not answer the picture request; the
                // edits are unlocked as an answer would, and the letters typed
                // where the operator types them, in one of the edits.
                picture->Lock(false);
                auto* edit = picture->findChild<QWidget*>(QStringLiteral("editUserBrightness"));
                edit->setFocus();
                TypeLetters(edit, "WHBAL");
                if (!picture->IsWide()) {
                    return nullptr;
                }
            }
            return picture;
        }
        if (row.startsWith(QLatin1String("bic"))) {
            main->OpenBicControl();
            CToolDialog* bic = Tool(ToolDialog::Bic);
            if (bic != nullptr && row == QLatin1String("bicFull")) {
                bic->Lock(false);
                QWidget* focus = bic->focusWidget() != nullptr ? bic->focusWidget() : bic;
                TypeLetters(focus, "BIC");
            }
            return bic;
        }
        if (row == QLatin1String("tracking")) {
            ctrl(Qt::Key_T);
            return Tool(ToolDialog::Tracking);
        }
        if (row == QLatin1String("slideShow")) {
            ctrl(Qt::Key_S);
            return Tool(ToolDialog::SlideShow);
        }
        if (row == QLatin1String("timer")) {
            ctrl(Qt::Key_M);
            return Tool(ToolDialog::Timer);
        }
        if (row.startsWith(QLatin1String("converter"))) {
            ctrl(Qt::Key_V);
            CToolDialog* converter = Tool(ToolDialog::Converter);
            auto* tabs = converter != nullptr
                             ? converter->findChild<QTabWidget*>(QStringLiteral("tabPages"))
                             : nullptr;
            if (tabs == nullptr) {
                return nullptr;
            }
            tabs->setCurrentIndex(row.back().digitValue());
            return converter;
        }
        return nullptr;
    }

  private slots:
    void initTestCase() {
        m_wall = std::make_unique<LoopbackWall>();
        m_console = std::make_unique<Console>(m_dir.filePath(QStringLiteral("NOVU.ini")));
        ConnectLan(*m_console, *m_wall);
        m_console->window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_console->window.get()));
    }
    void cleanupTestCase() {
        m_console.reset();
        m_wall.reset();
    }

    void EveryWindowShowsItsTextsWholeAndApart_data() {
        QTest::addColumn<QString>("window");
        for (const char* row :
             {"main", "dataView", "sheetStatus", "sheetControl", "pictureNarrow", "pictureWide",
              "tracking", "bicReduced", "bicFull", "slideShow", "timer", "converter0", "converter1",
              "converter2", "converter3", "converter4"}) {
            QTest::newRow(row) << QString::fromLatin1(row);
        }
    }
    void EveryWindowShowsItsTextsWholeAndApart() {
        QFETCH(QString, window);
        QWidget* shown = Shown(window);
        QVERIFY2(shown != nullptr, qPrintable(window));
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        const QStringList faults = LayoutFaults(shown);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n    "))));
    }
};

QTEST_MAIN(TestLayout)
#include "test_layout.moc"
