// The converter window as the program wires it, against the wall simulator's
// converter on a loopback port: a setting made in the window or a page is
// what the converter then reports, on that page and on the Status page, and
// each channel keeps its own.
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "../ui/test_main_support.h"
#include "WallSimProcess.h"
#include "ui/converter/CDVIPictureControlPageDlg.h"
#include "ui/converter/CDVIPropertySheetDlg.h"
#include "ui/converter/CDVIStatusPageDlg.h"
#include "ui/main/ToolDialogOwner.h"

using namespace novu;
using namespace novu::test;

namespace {

// ShowTab() passes these to setCurrentIndex(), so they must match the order of the pages in
// tabPages; index 2 has no name because no test here opens that page.
constexpr int TabStatus = 0;
constexpr int TabPip = 1;
constexpr int TabTracking = 3;
constexpr int TabPicture = 4;
// Bounds the long waits. It must stay well above the three seconds that pass after auto tracking
// before its page reads again.
constexpr int WaitMs = 10000;

} // namespace

class TestE2eConverter : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<WallSim> m_sim;
    std::unique_ptr<Console> m_console;
    CDVIPropertySheetDlg* m_dlg = nullptr;

    template <class T> T* W(const char* name) {
        T* w = m_dlg->findChild<T*>(QString::fromLatin1(name));
        // Puts the missing widget's name in the log, since the callers use the pointer straight
        // away.
        if (w == nullptr) {
            qWarning("no widget %s", name);
        }
        return w;
    }
    void ChooseChannel(int index) {
        auto* box = W<QComboBox>("comboCmnd");
        box->setCurrentIndex(index);
        // setCurrentIndex() alone never emits activated(), which QComboBox keeps for a choice by
        // the user, so the helper emits it to act like one.
        emit box->activated(index);
    }
    void ClickRadio(const char* name) {
        auto* radio = W<QRadioButton>(name);
        QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(6, radio->height() / 2));
    }
    // Makes a page read its values again while it is already showing; the click lands near the
    // bottom right corner.
    void RightClick(QWidget* page) {
        QTest::mouseClick(page, Qt::RightButton, {}, QPoint(page->width() - 4, page->height() - 4));
    }
    // Choosing the tab that is already current does nothing, so a second read needs another tab in
    // between or RightClick().
    void ShowTab(int tab) { W<QTabWidget>("tabPages")->setCurrentIndex(tab); }
    // Every converter command the simulator applied, in order.
    QStringList ConverterLines() const {
        QStringList lines;
        for (const QString& line : m_sim->Lines()) {
            if (line.startsWith(QStringLiteral("converter "))) {
                lines << line;
            }
        }
        return lines;
    }
    // Compares whole lines over everything since the simulator started, so an awaited line must be
    // one that the test hasn't caused before.
    bool Applied(const QString& line) const { return ConverterLines().contains(line); }

  private slots:
    void init() {
        QFile::remove(m_dir.filePath(QStringLiteral("NOVU.ini")));
        m_sim =
            std::make_unique<WallSim>(QStringList{QStringLiteral("--tcp"), QStringLiteral("0"),
                                                  QStringLiteral("--size"), QStringLiteral("1x1")});
        QVERIFY(m_sim->Started());
        const QString where = m_sim->Where();
        QVERIFY2(where.startsWith(QStringLiteral("127.0.0.1:")), qPrintable(where));
        m_console = std::make_unique<Console>(m_dir.filePath(QStringLiteral("NOVU.ini")));
        Console& c = *m_console;
        // The shortcuts used below are matched by Qt only for a visible window.
        c.window->show();
        c.state.IPaddress = "127.0.0.1";
        c.state.LanPort = uint16_t(where.section(QLatin1Char(':'), 1).toInt());
        c.state.ComPort = 0;
        QTest::keyClick(c.window.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(c.state.Connected, 1);
        // Idle flags alone could be seen before the start-up exchange begins, so its two lines are
        // awaited first and the flags after them.
        QTRY_VERIFY_WITH_TIMEOUT(m_sim->Output().contains(QStringLiteral("start-up query")),
                                 WaitMs);
        // The start-up answer sets the wall's input; the converter's turn comes after.
        QTRY_VERIFY_WITH_TIMEOUT(m_sim->Output().contains(QStringLiteral(": input ")), WaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(c.state.ProtocolBusy == 0 && c.state.SequenceActive == 0, WaitMs);
        QTest::keyClick(c.window.get(), Qt::Key_V, Qt::ControlModifier);
        m_dlg = c.window->Tools().Get<CDVIPropertySheetDlg>(ToolDialog::Converter);
        QVERIFY(m_dlg != nullptr);
        // Shows that the first status read has arrived; the tests start from channel 1 with DVI as
        // its input.
        QTRY_COMPARE_WITH_TIMEOUT(W<QLabel>("valueInputSource")->text(), QStringLiteral("DVI"),
                                  WaitMs);
    }
    void cleanup() {
        // The console goes before the simulator it is connected to, and takes the dialog with it,
        // so m_dlg must not be used from here on.
        m_console.reset();
        m_sim.reset();
        m_dlg = nullptr;
    }

    void InputSetOnAChannelShowsOnItsStatusPage() {
        // Index 1 is the simulator's "ch 2" and index 0 its "ch 1".
        ChooseChannel(1); // "   DVIC2"
        ClickRadio("rbtnInputVideo");
        QTest::mouseClick(W<QPushButton>("btnInputSet"), Qt::LeftButton);
        QTRY_VERIFY2_WITH_TIMEOUT(Applied(QStringLiteral("converter 1 ch 2: input VIDEO")),
                                  qPrintable(m_sim->Output()), WaitMs);
        // The command has been applied, but the sequence that sent it may still be running; the
        // status read waits for its end.
        QTRY_COMPARE_WITH_TIMEOUT(m_console->state.SequenceActive, 0, WaitMs);

        RightClick(m_dlg->StatusPage());
        QTRY_COMPARE_WITH_TIMEOUT(W<QLabel>("valueInputSource")->text(), QStringLiteral("VIDEO"),
                                  WaitMs);
        // No wait here: the resolution has to be filled in together with the input source.
        QCOMPARE(W<QLabel>("valueInputResolution")->text(), QStringLiteral("NTSC"));
        QTRY_VERIFY(W<QRadioButton>("rbtnInputVideo")->isChecked());

        // The other channel kept its own input.
        ChooseChannel(0);
        RightClick(m_dlg->StatusPage());
        // The label last showed VIDEO, so DVI can appear only after the change of channel.
        QTRY_COMPARE_WITH_TIMEOUT(W<QLabel>("valueInputSource")->text(), QStringLiteral("DVI"),
                                  WaitMs);
        QTRY_VERIFY(W<QRadioButton>("rbtnInputDvi")->isChecked());
    }

    void PipPositionAndPictureValueAreReadBack() {
        ShowTab(TabPip);
        QTRY_VERIFY_WITH_TIMEOUT(Applied(QStringLiteral("converter 1 ch 1: PIP data sent")),
                                 WaitMs);
        // A single picture has no position to set; "PIP" gives it one and
        // the page reads the PIP data again.
        QTRY_VERIFY(!m_dlg->ActivePage()->Waiting());
        QVERIFY(W<QRadioButton>("rbtnNormal")->isChecked());
        QVERIFY(!W<QLineEdit>("editH")->isEnabled());
        ClickRadio("rbtnPip");
        QTRY_VERIFY_WITH_TIMEOUT(Applied(QStringLiteral("converter 1 ch 1: PIP mode PIP")), WaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(W<QLineEdit>("editH")->text(), QStringLiteral("0"), WaitMs);
        QVERIFY(W<QLineEdit>("editH")->isEnabled());
        auto* edit = W<QLineEdit>("editH");
        edit->setFocus();
        // Selected so that typing replaces the 0; otherwise the digits would be added to it.
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("37"));
        QTest::keyClick(edit, Qt::Key_Return);
        QTRY_VERIFY2_WITH_TIMEOUT(Applied(QStringLiteral("converter 1 ch 1: PIP horizontal 37")),
                                  qPrintable(m_sim->Output()), WaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_console->state.SequenceActive, 0, WaitMs);

        // The Status page reports the mode, the PIP page the position.
        ShowTab(TabStatus);
        QTRY_COMPARE_WITH_TIMEOUT(W<QLabel>("valuePipMode")->text(), QStringLiteral("PIP"), WaitMs);
        // Cleared while the Status page is in front, so the 37 below has to come from a new read
        // when the PIP page opens.
        edit->setText(QString());
        ShowTab(TabPip);
        QTRY_COMPARE_WITH_TIMEOUT(edit->text(), QStringLiteral("37"), WaitMs);
        QVERIFY(edit->isEnabled());

        ShowTab(TabPicture);
        QTRY_COMPARE_WITH_TIMEOUT(W<QLineEdit>("editBrightness")->text(), QStringLiteral("50"),
                                  WaitMs);
        QTRY_VERIFY(W<QPushButton>("btnBrightnessPlus")->isEnabled());
        QTest::mouseClick(W<QPushButton>("btnBrightnessPlus"), Qt::LeftButton);
        QTRY_VERIFY2_WITH_TIMEOUT(Applied(QStringLiteral("converter 1 ch 1: brightness 51")),
                                  qPrintable(m_sim->Output()), WaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_console->state.SequenceActive, 0, WaitMs);
        W<QLineEdit>("editBrightness")->setText(QString());
        // The Picture page is already in front, so ShowTab() would not start a read.
        RightClick(m_dlg->PicturePage());
        QTRY_COMPARE_WITH_TIMEOUT(W<QLineEdit>("editBrightness")->text(), QStringLiteral("51"),
                                  WaitMs);
    }

    void AutoTrackingReadsWhatTheConverterFound() {
        ShowTab(TabTracking);
        QTRY_VERIFY_WITH_TIMEOUT(Applied(QStringLiteral("converter 1 ch 1: tracking values sent")),
                                 WaitMs);
        QTRY_VERIFY(!m_dlg->ActivePage()->Waiting());
        auto* button = W<QPushButton>("btnAutoTracking");
        QVERIFY(button->isEnabled());
        // Fixes the start value, so the 31 checked at the end must come from the tracking.
        QCOMPARE(W<QLineEdit>("editPhase")->text(), QStringLiteral("0"));
        QElapsedTimer sinceClick;
        // Started before the click, so the measured time can't come out shorter than the page's
        // own wait.
        sinceClick.start();
        QTest::mouseClick(button, Qt::LeftButton);
        // Checked right after the click: were the button still enabled, the wait below would pass
        // at once and measure nothing.
        QVERIFY(!button->isEnabled());
        QVERIFY(!W<QLineEdit>("editPhase")->isEnabled());
        QVERIFY(m_dlg->ActivePage()->Settling());
        // The converter gets three seconds before the page reads again: the
        // button stays locked until the read that follows them.
        QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), WaitMs);
        QVERIFY2(sinceClick.elapsed() >= 3000, qPrintable(QString::number(sinceClick.elapsed())));
        // Compared without a wait, so the page has to fill in the new phase no later than it
        // unlocks the button.
        QCOMPARE(W<QLineEdit>("editPhase")->text(), QStringLiteral("31"));
        QVERIFY(button->isEnabled());
        QVERIFY(W<QLineEdit>("editPhase")->isEnabled());
    }
};

QTEST_MAIN(TestE2eConverter)
#include "test_e2e_converter.moc"
