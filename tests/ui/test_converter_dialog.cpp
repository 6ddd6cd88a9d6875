// The DVI converter window driven through its widgets, with the test as the
// converter on a loopback port: what each control sends, how the pages show
// the answers, and that no page stays locked and nothing of the window runs
// once it is closed.
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <vector>

#include "engine/MessageCatalog.h"
#include "engine/ProtocolEngine.h"
#include "fixtures/ConverterStatusData.h"
#include "protocol/ConverterAnswers.h"
#include "protocol/FrameCodec.h"
#include "service_support.h"
#include "test_main_support.h"
#include "ui/converter/CDVIControlPageDlg.h"
#include "ui/converter/CDVIPatternPageDlg.h"
#include "ui/converter/CDVIPictureControlPageDlg.h"
#include "ui/converter/CDVIPropertySheetDlg.h"
#include "ui/converter/CDVITrackingPageDlg.h"
#include "ui/main/ToolDialogOwner.h"
#include "ui/model/ConverterPanel.h"

using namespace novu;
using namespace novu::test;

namespace {

// Positions in tabPages, handed to setCurrentIndex by ShowTab and the tests; they have to follow
// the order in which the window adds its pages.
constexpr int TabStatus = 0;
constexpr int TabPip = 1;
constexpr int TabPattern = 2;
constexpr int TabTracking = 3;
constexpr int TabPicture = 4;

// The converter frames among everything the console wrote (display frames
// address units, never 101..109).
std::vector<QByteArray> ConverterFrames(const QByteArray& bytes) {
    // The order of arrival is kept and nothing is merged, resent copies included, which is what
    // lets Rig use a count of frames as a position in this list.
    std::vector<QByteArray> frames;
    for (const QByteArray& frame : Frames(bytes)) {
        const int address = uchar(frame[3]);
        // The address byte is the converter ID plus 100, so IDs 1 to 9 give 101 to 109. Six bytes
        // is the shortest command: Stx, code, length, address, channel, Etx.
        if (frame.size() >= 6 && address >= 101 && address <= 109) {
            frames.push_back(frame);
        }
    }
    return frames;
}

// A status answer of converter 1, channel byte 1.
QByteArray StatusAnswer(uint8_t input, uint8_t output, uint8_t aspect = 1, uint8_t keyLock = 2) {
    // The default aspect and key lock differ from the 2 and 1 that
    // StatusAnswerSetsTheWindowsControls passes to move the boxes to " 4:3" and " On". Fields not
    // set here keep the values of the fixture.
    test::ConverterStatusSample sample;
    sample.channel = 1;
    sample.input = input;
    sample.inputResolution = 13;
    sample.outputResolution = output;
    sample.pictureMode = 1;
    sample.aspect = aspect;
    sample.keyLock = keyLock;
    return AnswerFrame(AnswerStatus, test::ConverterStatusData(sample));
}

// The frame the console sends for a command: 6 bytes, or 7 with a value.
QByteArray Command(uint8_t code, uint8_t channel, int value = -1) {
    // Zero is a possible value byte, so "no value" has to be negative. The third byte counts what
    // lies between it and Etx: 2 for address and channel, 3 with a value. The address is fixed at
    // 101, so this fits converter 1 only; a test with another ID must spell out its bytes.
    if (value < 0) {
        return Bytes({Stx, code, 2, 101, channel, Etx});
    }
    return Bytes({Stx, code, 3, 101, channel, value, Etx});
}

// A radio reacts to a click on its circle or its text, not beside them.
void ClickRadio(QRadioButton* radio) {
    // QTest clicks the centre of a widget by default, which can lie right of the text when the
    // layout stretches the radio. Six pixels from the left edge, at half the height, lands on the
    // circle.
    QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(6, radio->height() / 2));
}

// A text that is not in the list fails the test before the box is touched, but the macro returns
// only from this helper: the caller runs on with the old choice.
void Choose(QComboBox* box, const QString& text) {
    const int index = box->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    // What the drop-down does when the operator picks an item.
    box->setCurrentIndex(index);
    // setCurrentIndex never emits activated, which Qt keeps for choices of the user, so a slot
    // connected to it would not run without this line.
    emit box->activated(index);
}

// The texts are taken as they are, leading blanks included, since the tests compare them exactly
// and in order.
QStringList Items(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) {
        items << box->itemText(i);
    }
    return items;
}

// One console connected to a loopback converter, with the window open.
struct Rig {
    // RtyNum is set before the link comes up, so it holds from the first command on. Tests that
    // wait for an unanswered read to be given up pass 3, or lower it later, instead of sitting
    // through 20.
    explicit Rig(const QString& ini, uint8_t rtyNum = 20) : c(ini, Time::Virtual) {
        c.state.RtyNum = rtyNum;
        ConnectLan(c, wall);
        // Tests compare the whole message list, so the one from connecting must not be in it.
        c.presenter.messages.clear(); // "LAN Connected!"
    }
    // Opens the window the way the operator does, with Ctrl+V in the main window, then looks it
    // up. Closing the window does not reset dlg, so after a close neither dlg nor W may be used
    // until Open has run again.
    CDVIPropertySheetDlg* Open() {
        QTest::keyClick(c.window.get(), Qt::Key_V, Qt::ControlModifier);
        dlg = c.window->Tools().Get<CDVIPropertySheetDlg>(ToolDialog::Converter);
        return dlg;
    }
    // findChild searches the whole tree below the window, so controls inside the pages are found
    // by object name too. A wrong name or a wrong type gives null; the warning then names the
    // culprit before the caller dereferences it. Needs Open first.
    template <class T> T* W(const char* name) const {
        T* w = dlg->findChild<T*>(QString::fromLatin1(name));
        if (w == nullptr) {
            qWarning("no widget %s", name);
        }
        return w;
    }
    // Built anew from all bytes received so far at each call. Inside Rig this name hides the free
    // Frames, so the filtering has to go through ConverterFrames.
    std::vector<QByteArray> Frames() const { return ConverterFrames(wall.received); }
    // The number of frames so far is also the index of the next one: with three frames received
    // Mark gives 3, and a search from 3 skips all the old ones. Take it before the action under
    // test.
    int Mark() const { return int(Frames().size()); }
    // The first converter frame after mark with the given code, waiting for it.
    QByteArray FrameAfter(int mark, uint8_t code, int timeoutMs = 3000) {
        // Stays empty when the time runs out. That is why the result of Until can be dropped:
        // callers see the empty frame, and a comparison with the expected bytes then fails and
        // shows it.
        QByteArray found;
        static_cast<void>(Until(
            c, wall,
            [&] {
                const auto frames = Frames();
                for (std::size_t i = std::size_t(mark); i < frames.size(); ++i) {
                    // QByteArray holds plain char, which may be signed: without the cast a code
                    // such as 0xA5 would read as -91 and never match.
                    if (uchar(frames[i][1]) == code) {
                        found = frames[i];
                        return true;
                    }
                }
                return false;
            },
            timeoutMs));
        return found;
    }
    // Looks only at what has already arrived and does not wait. To prove that something was not
    // sent, let the bytes under way land first, with AllArrived or a longer wait, or the check
    // passes too early.
    bool SentAfter(int mark, uint8_t code) {
        const auto frames = Frames();
        for (std::size_t i = std::size_t(mark); i < frames.size(); ++i) {
            if (uchar(frames[i][1]) == code) {
                return true;
            }
        }
        return false;
    }
    // Shows a tab, waits for its read and answers it.
    void ShowTab(int tab, uint8_t readCode, const QByteArray& answer) {
        // The mark comes before the switch because showing the tab is what starts the read. A
        // frame of the same code from an earlier visit is thus not taken for the new one.
        const int mark = Mark();
        W<QTabWidget>("tabPages")->setCurrentIndex(tab);
        QVERIFY(!FrameAfter(mark, readCode).isEmpty());
        // An empty answer leaves the read open. With an answer, the page may still show it a
        // little later, so callers wait for a control to change before they check the rest. A
        // failure in here ends only this helper, not the calling test.
        if (!answer.isEmpty()) {
            QVERIFY(AnswerTaken(c, wall, answer));
        }
    }

    // Declared before the console so that it is built first and destroyed last: the console never
    // outlives the port it is connected to.
    LoopbackWall wall;
    Console c;
    CDVIPropertySheetDlg* dlg = nullptr;
};

} // namespace

// Each test builds its own Rig, so wall, console and window are new every time. The only thing
// shared is the directory with the ini file, which init clears.
class TestConverterDialog : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString Ini() const { return m_dir.filePath(QStringLiteral("NOVU.ini")); }

  private slots:
    // Qt Test calls this before every test function and every data row, so no console starts with
    // settings left by the one before.
    void init() { QFile::remove(Ini()); }

    void OpensBesideTheMainWindowWithItsDefaults() {
        Rig r(Ini());
        r.c.window->move(40, 30);
        // Set to something other than 1 before opening, so that the check further down proves that
        // opening puts the ID back to 1 in the state as well as in the edit.
        r.c.state.ConverterId = 7;
        QVERIFY(r.Open() != nullptr);
        QCOMPARE(r.dlg->windowTitle(), QStringLiteral("DVI converter"));
        // frameGeometry includes title bar and borders, so the frames of the two windows must not
        // overlap either.
        QVERIFY(!r.dlg->frameGeometry().intersects(r.c.window->frameGeometry()));
        QCOMPARE(int(r.c.state.ConverterId), 1);
        QCOMPARE(r.W<QLineEdit>("editId")->text(), QStringLiteral("1"));
        QCOMPARE(Items(r.W<QComboBox>("comboCmnd")),
                 (QStringList{"   DVIC1", "   DVIC2", " ALL DVIC"}));
        QCOMPARE(r.W<QComboBox>("comboResolution")->currentText(), QStringLiteral(" 640 x 480"));
        QCOMPARE(Items(r.W<QComboBox>("comboRate")), (QStringList{" 60Hz", " 85Hz"}));
        QCOMPARE(r.W<QComboBox>("comboAspect")->currentText(), QStringLiteral(" 16:9"));
        QCOMPARE(r.W<QComboBox>("comboKeyLock")->currentText(), QStringLiteral(" Off"));
        QVERIFY(r.W<QRadioButton>("rbtnInputDvi")->isChecked());
        auto* tabs = r.W<QTabWidget>("tabPages");
        QCOMPARE(tabs->count(), 5);
        QCOMPARE(tabs->tabText(4), QStringLiteral("PictureControl"));
        QCOMPARE(tabs->currentIndex(), TabStatus);
        // The Status page reads at once, with the channel of the CMND box.
        QCOMPARE(r.FrameAfter(0, Dvi::CurrentStateGet), Command(Dvi::CurrentStateGet, 1));
        // At most one window.
        QTest::keyClick(r.c.window.get(), Qt::Key_V, Qt::ControlModifier);
        // A second Ctrl+V has to lead to the very same object, not to a fresh window in its place.
        QCOMPARE(r.c.window->Tools().Get<CDVIPropertySheetDlg>(ToolDialog::Converter), r.dlg);
    }

    void CmndBoxShowsTheChannelThePagesUse() {
        // The channel is kept between openings; the box must not claim
        // another one than the pages then send with.
        Rig r(Ini());
        // Has to be set before Open, which fills the box from it. The position in the list is not
        // the channel: the first item, DVIC1, is channel 1, the second, DVIC2, is channel 0, and
        // ALL DVIC is 2.
        r.c.state.ConverterChannel = 0;
        r.Open();
        QCOMPARE(r.W<QComboBox>("comboCmnd")->currentText(), QStringLiteral("   DVIC2"));
        QCOMPARE(r.FrameAfter(0, Dvi::CurrentStateGet), Command(Dvi::CurrentStateGet, 0));
    }

    void IdEdit_data() {
        // Each entry of "typed" goes in on its own, because the edit judges the text after every
        // key. In the second row "1" is taken, then "10" is past 9 and the edit falls back to "1";
        // 9 is the upper end and stays.
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("id");
        QTest::newRow("0 puts the ID back") << QStringList{"0"} << "1" << 1;
        QTest::newRow("1 then 0 makes 10") << QStringList{"1", "0"} << "1" << 1;
        QTest::newRow("3 then 0 keeps 3") << QStringList{"3", "0"} << "3" << 3;
        QTest::newRow("9") << QStringList{"9"} << "9" << 9;
    }
    void IdEdit() {
        QFETCH(QStringList, typed);
        QFETCH(QString, shown);
        QFETCH(int, id);
        Rig r(Ini());
        r.Open();
        auto* edit = r.W<QLineEdit>("editId");
        // The edit already shows "1". With it selected the first key replaces it; otherwise "3"
        // would make 13 and test another case.
        edit->selectAll();
        for (const QString& keys : typed) {
            QTest::keyClicks(edit, keys);
        }
        QCOMPARE(edit->text(), shown);
        QCOMPARE(int(r.c.state.ConverterId), id);
    }

    void IdArrowsStayInOneToNine() {
        Rig r(Ini());
        r.Open();
        auto* edit = r.W<QLineEdit>("editId");
        // Already at the lower end: the arrow must not lead to 0 or wrap round to 9.
        QTest::mouseClick(r.W<QToolButton>("btnIdDown"), Qt::LeftButton);
        QCOMPARE(edit->text(), QStringLiteral("1"));
        QTest::mouseClick(r.W<QToolButton>("btnIdUp"), Qt::LeftButton);
        QCOMPARE(int(r.c.state.ConverterId), 2);
        // Set from code, not typed, yet the window must take it over: the frame sent below carries
        // address 109, which is 100 plus this 9.
        edit->setText(QStringLiteral("9"));
        QTest::mouseClick(r.W<QToolButton>("btnIdUp"), Qt::LeftButton);
        QCOMPARE(edit->text(), QStringLiteral("9"));
        // The ID travels in every frame.
        const int mark = r.Mark();
        // Command always writes address 101, so the expected bytes for ID 9 are spelled out in the
        // comparison below.
        QTest::mouseClick(r.W<QPushButton>("btnOsdSet"), Qt::LeftButton);
        QCOMPARE(r.FrameAfter(mark, Dvi::OsdMenuSet),
                 Bytes({Stx, Dvi::OsdMenuSet, 2, 109, 1, Etx}));
    }

    void OutputResolution_data() {
        // The codes are those of the set command. The status answer counts differently: it reports
        // 17 for 1706 x 960 at 60 Hz, while 16 is sent here to select it. The two must not be
        // mixed.
        QTest::addColumn<QString>("resolution");
        QTest::addColumn<QString>("rate"); // empty: the rate list is not touched
        QTest::addColumn<QStringList>("rates");
        QTest::addColumn<int>("code");
        QTest::newRow("1706 x 960") << " 1706 x 960"
                                    << "" << QStringList{" 60Hz"} << 16;
        QTest::newRow("800 x 600, first rate") << " 800 x 600"
                                               << "" << QStringList{" 50Hz", " 60Hz", " 85Hz"} << 3;
        QTest::newRow("1920 x 1080p, 60 Hz") << " 1920 x 1080p"
                                             << " 60Hz" << QStringList{" 50Hz", " 60Hz"} << 18;
    }
    void OutputResolution() {
        QFETCH(QString, resolution);
        QFETCH(QString, rate);
        QFETCH(QStringList, rates);
        QFETCH(int, code);
        Rig r(Ini());
        r.Open();
        Choose(r.W<QComboBox>("comboResolution"), resolution);
        auto* rateBox = r.W<QComboBox>("comboRate");
        QCOMPARE(Items(rateBox), rates);
        // Picking a resolution refills the rate list and starts it at the first item. A row
        // without a rate relies on this: 800 x 600 is then sent as 50 Hz, code 3.
        QCOMPARE(rateBox->currentIndex(), 0);
        if (!rate.isEmpty()) {
            Choose(rateBox, rate);
        }
        // Taken after the choices, so only a frame caused by the "Set" button can satisfy the
        // comparison.
        const int mark = r.Mark();
        QTest::mouseClick(r.W<QPushButton>("btnOutputSet"), Qt::LeftButton);
        QCOMPARE(r.FrameAfter(mark, Dvi::OutputResolutionSelect),
                 Command(Dvi::OutputResolutionSelect, 1, code));
    }

    void OutputSetWithTypedOverListsSendsNothing() {
        Rig r(Ini());
        r.Open();
        auto* rate = r.W<QComboBox>("comboRate");
        // Both boxes are editable, so their text may match no item and then has no code to send.
        rate->setEditText(QStringLiteral(" 75Hz"));
        int mark = r.Mark();
        QTest::mouseClick(r.W<QPushButton>("btnOutputSet"), Qt::LeftButton);
        // SentAfter does not wait, so whatever the click may have sent has to arrive before the
        // check means anything.
        QVERIFY(AllArrived(r.c, r.wall));
        QVERIFY(!r.SentAfter(mark, Dvi::OutputResolutionSelect));
        // An unknown rate is passed over in silence. An unknown resolution, tried next, puts up a
        // box with the name of the handler.
        QVERIFY(r.c.presenter.boxes.empty());

        r.W<QComboBox>("comboResolution")->setEditText(QStringLiteral("2048 x 1536"));
        mark = r.Mark();
        QTest::mouseClick(r.W<QPushButton>("btnOutputSet"), Qt::LeftButton);
        QVERIFY(AllArrived(r.c, r.wall));
        QVERIFY(!r.SentAfter(mark, Dvi::OutputResolutionSelect));
        QCOMPARE(r.c.presenter.boxes,
                 std::vector<std::string>{"OnBnClickedDvibtnoutputmodeset()_2"});
    }

    void StatusAnswerSetsTheWindowsControls_data() {
        // Both rows start from 1024 x 768 at 85 Hz. The first must move the two lists; the second
        // must leave them and put up a box, although the label on the Status page does have a text
        // for code 2.
        QTest::addColumn<int>("output");
        QTest::addColumn<QString>("resolution");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("17 is 1706 x 960") << 17 << " 1706 x 960"
                                          << " 60Hz"
                                          << "1706x960x60" << QStringList{};
        // The operator's choice stays when the code has no items.
        QTest::newRow("2 is 800x600x56") << 2 << " 1024 x 768"
                                         << " 85Hz"
                                         << "800x600x56" << QStringList{"Sheet Data 7 Error"};
    }
    void StatusAnswerSetsTheWindowsControls() {
        QFETCH(int, output);
        QFETCH(QString, resolution);
        QFETCH(QString, rate);
        QFETCH(QString, shown);
        QFETCH(QStringList, boxes);
        Rig r(Ini());
        r.Open();
        Choose(r.W<QComboBox>("comboResolution"), QStringLiteral(" 1024 x 768"));
        Choose(r.W<QComboBox>("comboRate"), QStringLiteral(" 85Hz"));
        // The answer has to follow the read that opening the window starts; sent earlier it would
        // answer nothing.
        QVERIFY(!r.FrameAfter(0, Dvi::CurrentStateGet).isEmpty());
        // Input 7 is shown as VIDEO, aspect 2 as 4:3 and key lock 1 as On. All three differ from
        // what the window opens with, so each control checked below has to change.
        QVERIFY(AnswerTaken(r.c, r.wall, StatusAnswer(7, uint8_t(output), 2, 1)));
        QVERIFY(Until(r.c, r.wall,
                      [&] { return r.W<QLabel>("valueOutputResolution")->text() == shown; }));
        QCOMPARE(r.W<QLabel>("valueOutputResolution")->text(), shown);
        QCOMPARE(r.W<QLabel>("valueInputSource")->text(), QStringLiteral("VIDEO"));
        // StatusAnswer sets neither version, so these two texts come from the defaults of the
        // fixture and change with them.
        QCOMPARE(r.W<QLabel>("valueFirmware")->text(), QStringLiteral("102345.6"));
        QCOMPARE(r.W<QLabel>("valueNovuVersion")->text(), QStringLiteral("110929"));
        // The window's own controls follow 100 ms later (main-window timer 5).
        QVERIFY(
            Until(r.c, r.wall, [&] { return r.W<QRadioButton>("rbtnInputVideo")->isChecked(); }));
        // The input radio opens on DVI, so VIDEO being checked shows that the delayed update has
        // run. Only then do the unchanged lists of the second row prove anything.
        QCOMPARE(r.W<QComboBox>("comboResolution")->currentText(), resolution);
        QCOMPARE(r.W<QComboBox>("comboRate")->currentText(), rate);
        QCOMPARE(r.W<QComboBox>("comboAspect")->currentText(), QStringLiteral(" 4:3"));
        QCOMPARE(r.W<QComboBox>("comboKeyLock")->currentText(), QStringLiteral(" On"));
        QStringList shownBoxes;
        for (const std::string& box : r.c.presenter.boxes) {
            shownBoxes << QString::fromStdString(box);
        }
        // The whole list is compared, so the first row also proves that no box came up.
        QCOMPARE(shownBoxes, boxes);
    }

    void StatusPageWithoutAnswerShowsUnknown() {
        // With RtyNum at 3 the unanswered read is given up soon enough for the test to wait for
        // it.
        Rig r(Ini(), 3);
        r.Open();
        // The labels hold this text from opening until the read ends, by an answer or by giving
        // up.
        QCOMPARE(r.W<QLabel>("valuePipMode")->text(), QStringLiteral("RcvData"));
        QVERIFY(Until(r.c, r.wall, [&] {
            return r.W<QLabel>("valuePipMode")->text() == QStringLiteral("Unknown");
        }));
        QCOMPARE(r.W<QLabel>("valuePipMode")->text(), QStringLiteral("Unknown"));
        QCOMPARE(r.W<QLabel>("valueNovuVersion")->text(), QStringLiteral("Unknown"));
    }

    void PipAnswerShowsOnlyPositionsInRange() {
        Rig r(Ini());
        r.Open();
        // After address and channel come mode 2 for PIP, H position 120, V position 40 and sub
        // input 3 for HDSDI. Only the H position is out of range, so only its row may stay locked
        // while the rest of the page opens.
        r.ShowTab(TabPip, Dvi::PipDataGet, AnswerFrame(AnswerPipData, {101, 1, 2, 120, 40, 3, 1}));
        QVERIFY(Until(r.c, r.wall, [&] { return r.W<QRadioButton>("rbtnPip")->isChecked(); }));
        QVERIFY(!r.W<QRadioButton>("rbtnNormal")->isChecked());
        QVERIFY(!r.W<QPushButton>("btnHPlus")->isEnabled());
        QVERIFY(!r.W<QLineEdit>("editH")->isEnabled());
        QCOMPARE(r.W<QLineEdit>("editH")->text(), QString()); // the old text
        QVERIFY(r.W<QLineEdit>("editV")->isEnabled());
        QVERIFY(r.W<QPushButton>("btnVMinus")->isEnabled());
        QCOMPARE(r.W<QLineEdit>("editV")->text(), QStringLiteral("40"));
        QCOMPARE(r.W<QComboBox>("comboSubInput")->currentText(), QStringLiteral("  HDSDI"));
        QVERIFY(r.W<QComboBox>("comboSubInput")->isEnabled());
        QVERIFY(r.W<QPushButton>("btnSwapOn")->isEnabled());

        // The row steps from what the converter reported.
        const int mark = r.Mark();
        QTest::mouseClick(r.W<QPushButton>("btnVPlus"), Qt::LeftButton);
        // One up from the reported 40, not from a start value of the page.
        QCOMPARE(r.FrameAfter(mark, Dvi::PipVPosition), Command(Dvi::PipVPosition, 1, 41));
        // Steps of the PIP position are not quiet commands, unlike those of the tracking and
        // picture rows.
        QCOMPARE(r.c.state.QuietCommand, 0);

        // A new output resolution ends the picture-in-picture.
        QTest::mouseClick(r.W<QPushButton>("btnOutputSet"), Qt::LeftButton);
        // Resolution and rate are untouched, so this is 640 x 480 at 60 Hz, code 1.
        QCOMPARE(r.FrameAfter(mark, Dvi::OutputResolutionSelect),
                 Command(Dvi::OutputResolutionSelect, 1, 1));
        // No answer was given to the new resolution: the page goes back to Normal, and locks what
        // belongs to the PIP, on the sending alone.
        QVERIFY(r.W<QRadioButton>("rbtnNormal")->isChecked());
        QVERIFY(!r.W<QLineEdit>("editV")->isEnabled());
        QVERIFY(!r.W<QComboBox>("comboSubInput")->isEnabled());
        QVERIFY(!r.W<QPushButton>("btnSwapOn")->isEnabled());
    }

    void PipModeButtonLocksAndReadsAgain() {
        Rig r(Ini());
        r.Open();
        // Both positions are in range this time, so editH being enabled is the sign that the page
        // has taken the answer and is open.
        r.ShowTab(TabPip, Dvi::PipDataGet, AnswerFrame(AnswerPipData, {101, 1, 2, 10, 20, 1, 1}));
        QVERIFY(Until(r.c, r.wall, [&] { return r.W<QLineEdit>("editH")->isEnabled(); }));
        const int mark = r.Mark();
        // The answer with mode 2 has already checked this radio. Clicking it again must send the
        // mode all the same.
        ClickRadio(r.W<QRadioButton>("rbtnPip"));
        QCOMPARE(r.FrameAfter(mark, Dvi::PipMode), Command(Dvi::PipMode, 1, 2));
        // Locked as soon as the mode is sent, before any answer, so no step can start from a
        // position that may no longer hold.
        QVERIFY(!r.W<QLineEdit>("editH")->isEnabled());
        QVERIFY(!r.W<QComboBox>("comboSubInput")->isEnabled());
        QVERIFY(AnswerTaken(r.c, r.wall, AnswerFrame(Dvi::PipMode, {101, 1, 2})));
        // 500 ms later the page reads the PIP data again.
        QVERIFY(!r.FrameAfter(mark, Dvi::PipDataGet).isEmpty());
        // The answer to the mode does not unlock the controls; the data of this second read does.
        QVERIFY(AnswerTaken(r.c, r.wall, AnswerFrame(AnswerPipData, {101, 1, 2, 10, 20, 1, 1})));
        QVERIFY(Until(r.c, r.wall, [&] { return r.W<QLineEdit>("editH")->isEnabled(); }));
    }

    void PatternAnswerWithUnknownCode() {
        Rig r(Ini());
        r.Open();
        // Pattern code 9 matches no radio, while the lock mode 1 after it is valid. The page has
        // to report the first and still show the second.
        r.ShowTab(TabPattern, Dvi::PatternGet, AnswerFrame(AnswerPattern, {101, 1, 9, 1}));
        QVERIFY(Until(r.c, r.wall, [&] {
            return r.c.presenter.boxes == std::vector<std::string>{"Pattern RcvData Error!"};
        }));
        QCOMPARE(r.c.presenter.boxes, std::vector<std::string>{"Pattern RcvData Error!"});
        auto* page = r.dlg->PatternPage();
        for (QRadioButton* radio : page->findChildren<QRadioButton*>()) {
            // The box about the bad code must not keep the page from being unlocked again.
            QVERIFY2(radio->isEnabled(), qPrintable(radio->objectName()));
            if (radio->objectName() != QStringLiteral("rbtnLock")) {
                QVERIFY2(!radio->isChecked(), qPrintable(radio->objectName()));
            }
        }
        QVERIFY(r.W<QRadioButton>("rbtnLock")->isChecked());
        QVERIFY(r.W<QPushButton>("btnPatternSet")->isEnabled());
        // With no pattern checked "Set" names itself and sends nothing.
        const int mark = r.Mark();
        QTest::mouseClick(r.W<QPushButton>("btnPatternSet"), Qt::LeftButton);
        QCOMPARE(r.c.presenter.boxes.back(), std::string("OnBnClickedDvipbtnpatternset"));
        QVERIFY(AllArrived(r.c, r.wall));
        QVERIFY(!r.SentAfter(mark, Dvi::TestPatternMode));
        // A pattern and the lock mode are sent by their own "Set".
        ClickRadio(r.W<QRadioButton>("rbtnWhite10"));
        QTest::mouseClick(r.W<QPushButton>("btnPatternSet"), Qt::LeftButton);
        // The mark from before the refused click still serves, since no frame with this code was
        // sent in between. White10 goes out as 7.
        QCOMPARE(r.FrameAfter(mark, Dvi::TestPatternMode), Command(Dvi::TestPatternMode, 1, 7));
        ClickRadio(r.W<QRadioButton>("rbtnFreeRun"));
        QTest::mouseClick(r.W<QPushButton>("btnSyncSet"), Qt::LeftButton);
        // Six bytes, without a value: the code alone says which sync mode is meant.
        QCOMPARE(r.FrameAfter(mark, Dvi::FreeRunMode), Command(Dvi::FreeRunMode, 1));
    }

    void PictureControlFollowsTheInputSet() {
        Rig r(Ini());
        r.Open();
        int mark = r.Mark();
        ClickRadio(r.W<QRadioButton>("rbtnInputHdmi"));
        QTest::mouseClick(r.W<QPushButton>("btnInputSet"), Qt::LeftButton);
        // The input is chosen by the code, not by a value byte: 0xA4 for DVI, 0xA5 for HDMI, 0xAB
        // for VIDEO.
        QCOMPARE(r.FrameAfter(mark, 0xA5), Command(0xA5, 1));
        // Already noted before the answer arrives. The picture page goes by this value to decide
        // which rows to open.
        QCOMPARE(int(r.c.state.ConverterInput), 2);
        QVERIFY(AnswerTaken(r.c, r.wall, AnswerFrame(0xA5, {101, 1})));
        // Any frame counts as the answer: let this one land before the next read.
        QVERIFY(Until(r.c, r.wall, [&] { return r.c.state.SequenceActive == 0; }));
        QCOMPARE(r.c.state.SequenceActive, 0);

        // In the order of the checks below: brightness 60, contrast 70, sharpness 29, colour 80.
        // Sharpness ends at 28, so it alone is not taken over.
        r.ShowTab(TabPicture, Dvi::TotalDataGet,
                  AnswerFrame(AnswerTotalPicture, {101, 1, 60, 70, 29, 80, 30}));
        QVERIFY(Until(r.c, r.wall, [&] {
            return r.W<QLineEdit>("editBrightness")->text() == QStringLiteral("60");
        }));
        QCOMPARE(r.W<QLineEdit>("editBrightness")->text(), QStringLiteral("60"));
        QCOMPARE(r.W<QLineEdit>("editContrast")->text(), QStringLiteral("70"));
        QCOMPARE(r.W<QLineEdit>("editSharpness")->text(), QStringLiteral("0")); // 29 is past 28
        QCOMPARE(r.W<QLineEdit>("editColor")->text(), QStringLiteral("80"));
        QVERIFY(r.W<QLineEdit>("editBrightness")->isEnabled());
        QVERIFY(r.W<QPushButton>("btnFirmwareDefault")->isEnabled());
        // With HDMI the colour and tint rows stay locked, but the reported colour of 80 is still
        // shown and kept.
        QVERIFY(!r.W<QLineEdit>("editColor")->isEnabled());
        QVERIFY(!r.W<QPushButton>("btnTintPlus")->isEnabled());

        mark = r.Mark();
        ClickRadio(r.W<QRadioButton>("rbtnInputVideo"));
        QTest::mouseClick(r.W<QPushButton>("btnInputSet"), Qt::LeftButton);
        QCOMPARE(r.FrameAfter(mark, 0xAB), Command(0xAB, 1));
        // The rows open with the input command itself. The tab is neither changed nor read again.
        QVERIFY(r.W<QLineEdit>("editColor")->isEnabled());
        QVERIFY(r.W<QPushButton>("btnTintPlus")->isEnabled());

        // Picture rows are quiet commands.
        QTest::mouseClick(r.W<QPushButton>("btnColorMinus"), Qt::LeftButton);
        // Checked straight after the click, before the console runs on and can finish the command.
        QCOMPARE(r.c.state.QuietCommand, 1);
        // One down from the 80 that was reported while the row was still locked.
        QCOMPARE(r.FrameAfter(mark, Dvi::Color), Command(Dvi::Color, 1, 79));
    }

    void AllDvicSendsToChannelZeroThenOne() {
        Rig r(Ini());
        r.Open();
        Choose(r.W<QComboBox>("comboCmnd"), QStringLiteral(" ALL DVIC"));
        // 2 stands for both converters and never goes on the wire as a channel byte; the command
        // goes out twice instead, with 0 and then 1.
        QCOMPARE(int(r.c.state.ConverterChannel), 2);
        const int mark = r.Mark();
        QTest::mouseClick(r.W<QPushButton>("btnOsdUp"), Qt::LeftButton);
        QVERIFY(Until(r.c, r.wall, [&] { return r.Mark() > mark; }));
        QCOMPARE(r.Frames()[std::size_t(mark)], Command(Dvi::OsdMenuUp, 0));
        // The second frame follows only once the first has its answer, so channel 0 is answered
        // here before channel 1 is waited for.
        QVERIFY(AnswerTaken(r.c, r.wall, AnswerFrame(Dvi::OsdMenuUp, {101, 0})));
        QVERIFY(
            Until(r.c, r.wall, [&] { return r.Frames().back() == Command(Dvi::OsdMenuUp, 1); }));
        QVERIFY(AnswerTaken(r.c, r.wall, AnswerFrame(Dvi::OsdMenuUp, {101, 1})));
        QVERIFY(Until(r.c, r.wall, [&] { return r.c.state.SequenceActive == 0; }));
        QCOMPARE(r.c.state.SequenceActive, 0);
        // Resent copies are allowed, but no other command may slip in between or after the two
        // halves.
        for (std::size_t i = std::size_t(mark); i < r.Frames().size(); ++i) {
            QCOMPARE(uchar(r.Frames()[i][1]), uchar(Dvi::OsdMenuUp));
        }
        // Byte 4 is the place of the channel. Once the sequence is over the console's own frame
        // holds 0 again, although the last one sent carried 1.
        QCOMPARE(int(r.c.state.TxFrame[4]), 0);
    }

    void TypedOverCmndNamesTheHandler_data() {
        // The box shows the handler text exactly as listed here, with or without brackets. Input
        // Set expects 0xA4 because DVI is the input checked at opening.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("handler");
        QTest::addColumn<int>("code");
        QTest::newRow("Down") << "btnOsdDown"
                              << "OnBnClickedDvibtnosddown" << int(Dvi::OsdMenuDown);
        QTest::newRow("Right") << "btnOsdRight"
                               << "OnBnClickedDvibtnosdright" << int(Dvi::OsdMenuRight);
        QTest::newRow("Info") << "btnOsdInfo"
                              << "OnBnClickedDvibtninfo" << int(Dvi::Information);
        QTest::newRow("Input Set") << "btnInputSet"
                                   << "OnBnClickedDvibtninputmodeset()" << 0xA4;
    }
    void TypedOverCmndNamesTheHandler() {
        QFETCH(QString, button);
        QFETCH(QString, handler);
        QFETCH(int, code);
        Rig r(Ini());
        // Not the usual 1, so that a 0 in the frame proves the channel was kept and not replaced
        // by a default.
        r.c.state.ConverterChannel = 0;
        r.Open();
        r.W<QComboBox>("comboCmnd")->setEditText(QStringLiteral("  DVIC9"));
        const int mark = r.Mark();
        QTest::mouseClick(r.W<QPushButton>(qPrintable(button)), Qt::LeftButton);
        // Exactly one box: the click reports the unknown text once.
        QCOMPARE(r.c.presenter.boxes, std::vector<std::string>{handler.toStdString()});
        // It still sends, with the channel it had.
        QCOMPARE(r.FrameAfter(mark, uint8_t(code)), Command(uint8_t(code), 0));
    }

    void TrackingRowsRefuseStepsPastTheirRange() {
        Rig r(Ini());
        r.Open();
        // Tracking values are signed but travel in an unsigned byte, offset by 127: 50 is sent as
        // 177, 30 as 157, -23 as 104. Frequency 50 and line start -23 are each at an end of their
        // range.
        r.ShowTab(TabTracking, Dvi::TrackingManualGet,
                  AnswerFrame(AnswerTracking, {101, 1, 127 + 50, 127 + 30, 127 - 23, 127}));
        QVERIFY(Until(r.c, r.wall, [&] {
            return r.W<QLineEdit>("editFrequency")->text() == QStringLiteral("50");
        }));
        QCOMPARE(r.W<QLineEdit>("editFrequency")->text(), QStringLiteral("50"));
        QVERIFY(r.W<QPushButton>("btnAutoTracking")->isEnabled());
        QCOMPARE(r.W<QLineEdit>("editLineStart")->text(), QStringLiteral("-23"));
        const int mark = r.Mark();
        QTest::mouseClick(r.W<QPushButton>("btnFrequencyPlus"), Qt::LeftButton);
        QTest::mouseClick(r.W<QPushButton>("btnLineStartMinus"), Qt::LeftButton);
        // One message for each refused click, and no box.
        QCOMPARE(r.c.presenter.messages, (std::vector<int>{MsgOutOfRange, MsgOutOfRange}));
        QCOMPARE(r.W<QLineEdit>("editFrequency")->text(), QStringLiteral("50"));
        // Typed and entered: the edit goes back to the kept value.
        auto* phase = r.W<QLineEdit>("editPhase");
        phase->setFocus();
        // Without the selection the keys would be added to the "30" already there.
        phase->selectAll();
        // One past the upper end of 63, which is tried as a valid value further down.
        QTest::keyClicks(phase, QStringLiteral("64"));
        QTest::keyClick(phase, Qt::Key_Return);
        // The two refused clicks and this entry, one message each.
        QCOMPARE(r.c.presenter.messages.size(), std::size_t(3));
        QCOMPARE(phase->text(), QStringLiteral("30"));
        QVERIFY(AllArrived(r.c, r.wall));
        QVERIFY(!r.SentAfter(mark, Dvi::TrackingManualFrequency));
        QVERIFY(!r.SentAfter(mark, Dvi::TrackingManualPhase));
        // One inside the range is sent offset by 127, quietly.
        phase->selectAll();
        QTest::keyClicks(phase, QStringLiteral("63"));
        QTest::keyClick(phase, Qt::Key_Return);
        QCOMPARE(r.c.state.QuietCommand, 1);
        // 63 is sent as 190. The mark still holds, since the refused 64 sent no frame with this
        // code.
        QCOMPARE(r.FrameAfter(mark, Dvi::TrackingManualPhase),
                 Command(Dvi::TrackingManualPhase, 1, 127 + 63));
        QVERIFY(r.dlg->isVisible()); // Enter did not close the window
    }

    void AStepTheConsoleRefusesKeepsTheConvertersValue() {
        Rig r(Ini());
        r.Open();
        r.ShowTab(TabTracking, Dvi::TrackingManualGet,
                  AnswerFrame(AnswerTracking, {101, 1, 127 + 50, 127 + 30, 127 - 23, 127}));
        QVERIFY(Until(r.c, r.wall, [&] {
            return r.W<QLineEdit>("editFrequency")->text() == QStringLiteral("50");
        }));
        QCOMPARE(r.W<QLineEdit>("editFrequency")->text(), QStringLiteral("50"));
        // The console has to be free first, or the busy state seen after the INFO click could be
        // left from the tracking read.
        QVERIFY(Until(r.c, r.wall, [&] { return r.c.state.ProtocolBusy == 0; }));
        QCOMPARE(r.c.state.ProtocolBusy, 0);
        // INFO to the silent wall holds the console while it resends.
        QTest::mouseClick(r.c.Find<QPushButton>("btnInfo"), Qt::LeftButton);
        QCOMPARE(r.c.state.ProtocolBusy, 1);
        const int mark = r.Mark();
        // 49 would be in range, so the step can only be refused because the console is busy.
        QTest::mouseClick(r.W<QPushButton>("btnFrequencyMinus"), Qt::LeftButton);
        QCOMPARE(r.W<QLineEdit>("editFrequency")->text(), QStringLiteral("50"));
        // The flag belongs to a step that was sent. Left set by a refused one, it would apply to
        // whatever command comes next.
        QCOMPARE(r.c.state.QuietCommand, 0);
        QVERIFY(Until(r.c, r.wall, [&] { return r.c.state.ProtocolBusy == 0; }));
        QCOMPARE(r.c.state.ProtocolBusy, 0);
        // Checked after the console is free again: the refused step is dropped, not kept back and
        // sent late.
        QVERIFY(!r.SentAfter(mark, Dvi::TrackingManualFrequency));
        QCOMPARE(r.W<QLineEdit>("editFrequency")->text(), QStringLiteral("50"));
    }

    // A page the read locked comes back usable whatever becomes of the answer.
    void PagesNeverStayLocked_data() {
        // Each of the three endings is run on each of the three pages, nine rows in all. "control"
        // is a button the read locks. The PIP page has its own test below, because what it opens
        // depends on the mode shown.
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("read");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("ending");
        for (const char* ending : {"silent", "other frame", "link lost"}) {
            QTest::addRow("Pattern, %s", ending)
                << TabPattern << int(Dvi::PatternGet) << "btnPatternSet" << ending;
            QTest::addRow("Tracking, %s", ending)
                << TabTracking << int(Dvi::TrackingManualGet) << "btnAutoTracking" << ending;
            QTest::addRow("PictureControl, %s", ending)
                << TabPicture << int(Dvi::TotalDataGet) << "btnFirmwareDefault" << ending;
        }
    }
    void PagesNeverStayLocked() {
        QFETCH(int, tab);
        QFETCH(int, read);
        QFETCH(QString, control);
        QFETCH(QString, ending);
        Rig r(Ini());
        r.Open();
        // The read of the Status page is answered first, so the only read left waiting later is
        // the one of the tab under test.
        QVERIFY(AnswerTaken(r.c, r.wall, StatusAnswer(1, 60)));
        QVERIFY(Until(r.c, r.wall, [&] {
            return r.W<QLabel>("valueInputSource")->text() == QStringLiteral("DVI");
        }));
        QCOMPARE(r.W<QLabel>("valueInputSource")->text(), QStringLiteral("DVI"));
        // As a status answer that reported FreeRun would have left it.
        r.c.state.ConverterLock = 2;
        // Lowered only for the row that has to wait until the resending gives up.
        if (ending == QStringLiteral("silent")) {
            r.c.state.RtyNum = 3;
        }
        const int mark = r.Mark();
        r.W<QTabWidget>("tabPages")->setCurrentIndex(tab);
        auto* widget = r.W<QWidget>(qPrintable(control));
        // Checked before the console is run any further: the lock comes with the tab switch, not
        // with the frame.
        QVERIFY(!widget->isEnabled());
        QVERIFY(!r.FrameAfter(mark, uint8_t(read)).isEmpty());
        if (ending == QStringLiteral("other frame")) {
            // Any valid frame ends the engine's resending.
            QVERIFY(AnswerTaken(r.c, r.wall, AnswerFrame(0x96, {101, 1, 1})));
        } else if (ending == QStringLiteral("link lost")) {
            // Without the link the window stays locked and says why; the
            // read it was waiting for is given up.
            QTest::keyClick(r.c.window.get(), Qt::Key_D, Qt::ControlModifier);
            QCOMPARE(r.c.state.Connected, 0);
            QVERIFY(!widget->isEnabled());
            QVERIFY(r.W<QLabel>("labelNotConnected")->isVisible());
            auto* page =
                qobject_cast<CConverterPage*>(r.W<QTabWidget>("tabPages")->currentWidget());
            QVERIFY(!page->Waiting());
            // The checks below expect the page to open again, which it does not do without a link.
            return;
        }
        QVERIFY(Until(r.c, r.wall, [&] { return widget->isEnabled(); }));
        auto* page = qobject_cast<CConverterPage*>(r.W<QTabWidget>("tabPages")->currentWidget());
        // The controls may open before the page has stopped waiting, so the two are waited for one
        // after the other.
        QVERIFY(Until(r.c, r.wall, [&] { return !page->Waiting(); }));
        if (tab == TabPattern) {
            // The read brought no usable pattern answer, so the page falls back on the
            // ConverterLock of 2 set above, which is FreeRun.
            QVERIFY(r.W<QRadioButton>("rbtnFreeRun")->isChecked());
        }
    }

    void PipGiveUpKeepsTheShownMode() {
        Rig r(Ini());
        r.Open();
        // Mode 3 is PBP. The positions 10 and 20 are valid and get shown, but their rows stay
        // locked in this mode, while sub input and swap are open.
        r.ShowTab(TabPip, Dvi::PipDataGet, AnswerFrame(AnswerPipData, {101, 1, 3, 10, 20, 2, 1}));
        QVERIFY(Until(r.c, r.wall, [&] { return r.W<QRadioButton>("rbtnPbp")->isChecked(); }));
        QVERIFY(!r.W<QLineEdit>("editH")->isEnabled());
        QCOMPARE(r.W<QLineEdit>("editH")->text(), QStringLiteral("10"));
        QVERIFY(r.W<QPushButton>("btnSwapOff")->isEnabled());
        // A read that gets no answer must not leave the PBP controls locked.
        r.c.state.RtyNum = 3;
        // A right click on the page itself starts the read again, which locks the controls at
        // once.
        QTest::mouseClick(r.dlg->PipPage(), Qt::RightButton, {}, QPoint(240, 300));
        QVERIFY(!r.W<QPushButton>("btnSwapOff")->isEnabled());
        QVERIFY(Until(r.c, r.wall, [&] { return r.W<QPushButton>("btnSwapOff")->isEnabled(); }));
        QVERIFY(r.W<QComboBox>("comboSubInput")->isEnabled());
        // Giving up must restore what PBP allows and not simply enable everything: the position
        // row stays locked.
        QVERIFY(!r.W<QLineEdit>("editH")->isEnabled());
    }

    void NothingRunsAfterTheWindowClosed_data() {
        // The window is closed at two moments: with the answer shown and the timer for its
        // controls running, or with the read still unanswered.
        QTest::addColumn<bool>("answerFirst");
        QTest::newRow("answer read, status sync pending") << true;
        QTest::newRow("answer still on its way") << false;
    }
    void NothingRunsAfterTheWindowClosed() {
        QFETCH(bool, answerFirst);
        Rig r(Ini());
        r.Open();
        QVERIFY(!r.FrameAfter(0, Dvi::CurrentStateGet).isEmpty());
        // r.dlg keeps its old address after the close, while QPointer turns null when the object
        // is deleted, so only this one can be asked later.
        QPointer<CDVIPropertySheetDlg> watch(r.dlg);
        // A status the window's own controls would complain about (code 2).
        const QByteArray answer = StatusAnswer(1, 2);
        if (answerFirst) {
            QVERIFY(AnswerTaken(r.c, r.wall, answer));
            QVERIFY(Until(r.c, r.wall, [&] {
                return r.W<QLabel>("valueOutputResolution")->text() == QStringLiteral("800x600x56");
            }));
            QCOMPARE(r.W<QLabel>("valueOutputResolution")->text(), QStringLiteral("800x600x56"));
            // Proves that the update is still pending at the close. Had it already run, the check
            // that closing disarms the timer would show nothing.
            QVERIFY(r.c.window->Timers().IsArmed(TimerId::ConverterStatus));
        }
        r.dlg->close();
        QVERIFY(r.c.window->Tools().Find(ToolDialog::Converter) == nullptr);
        QVERIFY(!r.c.window->Timers().IsArmed(TimerId::ConverterStatus));
        if (!answerFirst) {
            // The answer now reaches a console whose converter window is gone.
            QVERIFY(AnswerTaken(r.c, r.wall, answer));
        }
        // Whatever the engine and the window's timers would still have done
        // with the answer is over.
        QVERIFY(Until(r.c, r.wall, [&] {
            return r.c.state.ProtocolBusy == 0 && r.c.state.SequenceActive == 0;
        }));
        // 600 ms of the console's virtual time, well past the 100 ms after which the status update
        // would have run.
        r.c.Advance(600);
        // An update that still ran would have put up "Sheet Data 7 Error" for code 2.
        QVERIFY(r.c.presenter.boxes.empty());
        // Closing deletes the window, it does not just hide it.
        QVERIFY(watch.isNull());
        // Opened again, it starts afresh.
        QVERIFY(r.Open() != nullptr);
        // The placeholder and not the 800x600x56 of before: no answer is carried over into the new
        // window.
        QCOMPARE(r.W<QLabel>("valueOutputResolution")->text(), QStringLiteral("RcvData"));
    }

    void EscPutsTheWindowBackAndKeepsItOpen() {
        Rig r(Ini());
        r.Open();
        const QPoint home = r.dlg->pos();
        r.dlg->move(home + QPoint(60, 80));
        // Makes sure the window really moved, or the check after Esc would pass without Esc doing
        // anything.
        QCOMPARE(r.dlg->pos(), home + QPoint(60, 80));
        QTest::keyClick(r.W<QLineEdit>("editId"), Qt::Key_Escape);
        QCOMPARE(r.dlg->pos(), home);
        QVERIFY(r.c.window->Tools().Find(ToolDialog::Converter) == r.dlg);
        // From inside a page too.
        r.dlg->move(home + QPoint(10, 10));
        // The focus is now in a child of a page, so the key has to find its way up to the window.
        QTest::keyClick(r.W<QPushButton>("btnAutoCalibration"), Qt::Key_Escape);
        QCOMPARE(r.dlg->pos(), home);
    }

    void KeysTheWindowKeeps() {
        Rig r(Ini());
        r.Open();
        auto* box = r.W<QComboBox>("comboCmnd");
        QLineEdit* text = box->lineEdit();
        // The cursor goes to the end with nothing selected, so a letter that got through would be
        // added to the text and seen in the comparison.
        text->end(false);
        const QString before = text->text();
        // The letters of the main window's hidden sequence, while in order,
        // and E and X at any time, never reach the control.
        for (Qt::Key key : {Qt::Key_K, Qt::Key_W, Qt::Key_E, Qt::Key_R, Qt::Key_Q, Qt::Key_X}) {
            QTest::keyClick(box, key);
        }
        QCOMPARE(text->text(), before);
        // Ctrl+X in the box's text cuts it, as in every text field.
        text->selectAll();
        // X alone is swallowed, but with Ctrl it has to reach the edit. The empty text this leaves
        // is what the next checks build on.
        QTest::keyClick(box, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(text->text(), QString());
        // Out of order they are plain letters: K starts the sequence, Z ends it.
        QTest::keyClick(box, Qt::Key_K);
        QTest::keyClick(box, Qt::Key_Z);
        // The box was empty, K was swallowed as the start of the sequence, and Z broke it off and
        // was typed.
        QCOMPARE(text->text(), QStringLiteral("z"));
        QTest::keyClick(box, Qt::Key_W);
        // W was swallowed above because it followed K. After the sequence has been broken off it
        // is typed like any other letter.
        QCOMPARE(text->text(), QStringLiteral("zw"));
        // None of the keys has closed the window or replaced it.
        QVERIFY(r.c.window->Tools().Find(ToolDialog::Converter) == r.dlg);
    }

    void WithoutLinkNothingIsSent() {
        Rig r(Ini());
        r.Open();
        // Ctrl+D in the main window drops the link while the converter window stays open.
        QTest::keyClick(r.c.window.get(), Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(r.c.state.Connected, 0);
        // Disconnecting may leave messages of its own; without them the empty list at the end
        // speaks for the clicks alone.
        r.c.presenter.messages.clear();
        const int mark = r.Mark();
        QTest::mouseClick(r.W<QPushButton>("btnOsdUp"), Qt::LeftButton);
        QTest::mouseClick(r.W<QPushButton>("btnInputSet"), Qt::LeftButton);
        r.W<QTabWidget>("tabPages")->setCurrentIndex(TabPicture);
        // Locked, with the note in the window, rather than buttons that do nothing.
        QVERIFY(!r.W<QPushButton>("btnBrightnessPlus")->isEnabled());
        QVERIFY(r.W<QLabel>("labelNotConnected")->isVisible());
        // A disabled button ignores the mouse, so these two clicks must leave no trace.
        QTest::mouseClick(r.W<QPushButton>("btnBrightnessPlus"), Qt::LeftButton);
        QTest::mouseClick(r.W<QPushButton>("btnBrightnessMinus"), Qt::LeftButton);
        // The link takes no bytes any more, so nothing of the clicks is on its way.
        const uint8_t probe = 0;
        // A write that takes 0 of 1 bytes shows the link is down, so the frame count below can be
        // compared at once, without waiting for arrivals.
        QCOMPARE(r.c.links.LanPort().Write(&probe, 1), std::size_t(0));
        QCOMPARE(r.Mark(), mark);
        QVERIFY(r.c.presenter.messages.empty());
        // Neither picture step may leave the quiet flag behind for the first command after the
        // next connection.
        QCOMPARE(r.c.state.QuietCommand, 0);
    }
};

QTEST_MAIN(TestConverterDialog)
#include "test_converter_dialog.moc"
