// Tool windows that read from the wall as they open, opened while another
// read holds the line: their request is refused, and they wait for no
// answer. Once the read that held the line has its answer and has ended,
// nothing is left armed, so an idle console does not wake up for them.
#include <QLabel>
#include <QLineEdit>

#include <functional>

#include "engine/PictureRows.h"
#include "fixtures/StatusAnswerData.h"
#include "protocol/StatusAnswer.h"
#include "service_support.h"
#include "ui/common/CValueRow.h"
#include "ui/lcd/CPStatusPageDlg.h"
#include "ui/lcd/CPictureControlDlg.h"
#include "ui/lcd/CPropertySheetDlg.h"
#include "ui/lcd/CTrackingDlg.h"
#include "ui/main/ToolDialogOwner.h"

using namespace novu;
using namespace novu::test;

namespace {

// Opens a tool window by the operator's keys.
using Opener = std::function<void(Console&)>;
// What the refused window shows at once; empty when right.
using Shown = std::function<QString(Console&)>;

void OpenSheet(Console& c) {
    for (char letter : CNOVUDlg::SequenceB) {
        QTest::keyClick(c.window.get(), Qt::Key(Qt::Key_A + (letter - 'A')));
    }
}

void OpenPicture(Console& c) {
    QTest::keyClick(c.window.get(), Qt::Key_P, Qt::ControlModifier);
}

void OpenTracking(Console& c) {
    QTest::keyClick(c.window.get(), Qt::Key_T, Qt::ControlModifier);
}

QByteArray StatusAnswer() {
    return AnswerFrame(0x87, StatusAnswerData({.id = 1, .power = 1, .input = 11}));
}

QByteArray PictureAnswer() {
    std::vector<uint8_t> data(PictureAnswerLength, 0);
    data[0] = 1;
    return AnswerFrame(PictureRequestCode, data);
}

bool EngineIdle(Console& c) {
    const ProtocolEngine& engine = c.window->Engine();
    return !engine.Running() && engine.ArmedSequence() == 0 && c.state.ProtocolBusy == 0 &&
           c.state.SequenceActive == 0;
}

} // namespace

class TestIdleWindows : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString Ini() const { return m_dir.filePath(QStringLiteral("NOVU.ini")); }

  private slots:
    void refusedReadWaitsForNothing_data() {
        QTest::addColumn<Opener>("holder");
        QTest::addColumn<int>("heldBy");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<Opener>("refused");
        QTest::addColumn<Shown>("shown");

        QTest::newRow("LCD sheet's status, while the picture is read")
            << Opener(OpenPicture) << int(PictureRequestCode) << PictureAnswer()
            << Opener(OpenSheet) << Shown([](Console& c) {
                   auto* sheet = c.window->Tools().Get<CPropertySheetDlg>(ToolDialog::Sheet);
                   const QString text = sheet->StatusPage()->Value(StatusField::QuvaId)->text();
                   // What a wait that found no answer ends with, not the
                   // word that says an answer is on its way.
                   const std::string expected =
                       StatusNoAnswerTexts()[static_cast<int>(StatusField::QuvaId)];
                   return text.toStdString() == expected && !sheet->StatusPage()->IsWaiting()
                              ? QString()
                              : text;
               });
        QTest::newRow("picture control, while the status is read")
            << Opener(OpenSheet) << 0x87 << StatusAnswer() << Opener(OpenPicture)
            << Shown([](Console& c) {
                   auto* picture = c.window->Tools().Get<CPictureControlDlg>(ToolDialog::Picture);
                   QLineEdit* edit = picture->Row(1)->Edit();
                   // The operator's to use again at once; no value read.
                   if (!edit->isEnabled()) {
                       return QStringLiteral("row locked");
                   }
                   return edit->text() == QLatin1String(NotKnownText) ? QString() : edit->text();
               });
        QTest::newRow("tracking of a unit on PC, while the status is read")
            << Opener(OpenSheet) << 0x87 << StatusAnswer() << Opener(OpenTracking)
            << Shown([](Console& c) {
                   auto* tracking = c.window->Tools().Get<CTrackingDlg>(ToolDialog::Tracking);
                   return tracking->Row(1)->Edit()->isEnabled() ? QString()
                                                                : QStringLiteral("row locked");
               });
    }

    void refusedReadWaitsForNothing() {
        QFETCH(Opener, holder);
        QFETCH(int, heldBy);
        QFETCH(QByteArray, answer);
        QFETCH(Opener, refused);
        QFETCH(Shown, shown);

        LoopbackWall wall;
        Console c(Ini(), Time::Virtual);
        ConnectLan(c, wall);
        QVERIFY(Until(c, wall, [&] { return EngineIdle(c); }));
        c.state.Displays[1].State = InputDvi2; // tracking reads only a unit on PC
        holder(c);
        QVERIFY(Until(c, wall, [&] { return FramesOf(wall, uint8_t(heldBy)).size() == 1; }));

        const unsigned refusals = c.window->Engine().Refusals();
        refused(c);
        QCOMPARE(c.window->Engine().Refusals(), refusals + 1);
        QCOMPARE(shown(c), QString());

        QVERIFY(AnswerTaken(c, wall, answer));
        QVERIFY(Until(c, wall, [&] { return EngineIdle(c); }));
        // What the engine's end step and the answered window still had
        // armed runs out; the refused window arms nothing of its own.
        QVERIFY(Until(
            c, wall, [&] { return c.clock->ArmedCount() == 0; }, 1000));
        QCOMPARE(shown(c), QString());
    }

    void readCutOffStopsLooking_data() {
        QTest::addColumn<Opener>("open");
        QTest::addColumn<int>("code");
        QTest::newRow("LCD sheet's status") << Opener(OpenSheet) << 0x87;
        QTest::newRow("picture control") << Opener(OpenPicture) << int(PictureRequestCode);
        QTest::newRow("tracking") << Opener(OpenTracking) << 0x4B;
    }

    // The operator stops the read before the wall has answered: the read has
    // ended, so the window stops looking for its answer at its next look
    // instead of for as long as every resend would have taken.
    void readCutOffStopsLooking() {
        QFETCH(Opener, open);
        QFETCH(int, code);
        LoopbackWall wall;
        Console c(Ini(), Time::Virtual);
        ConnectLan(c, wall);
        QVERIFY(Until(c, wall, [&] { return EngineIdle(c); }));
        c.state.Displays[1].State = InputDvi2;
        c.state.RtyNum = 20;
        open(c);
        QVERIFY(Until(c, wall, [&] { return FramesOf(wall, uint8_t(code)).size() == 1; }));
        QVERIFY(c.window->Engine().Cancel());
        QVERIFY(Until(c, wall, [&] { return EngineIdle(c); }));
        QVERIFY(Until(
            c, wall, [&] { return c.clock->ArmedCount() == 0; }, 1000));
    }
};

QTEST_MAIN(TestIdleWindows)
#include "test_idle_windows.moc"
