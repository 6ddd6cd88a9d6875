// The BIC control dialog against the wall simulator over loopback TCP: a
// deterioration and a soft start written in the dialog read back, and a
// phosphor update from a file in the user's data folder reaches the unit as
// ten register writes in order.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include "../ui/test_main_support.h"
#include "WallSimProcess.h"
#include "engine/MessageCatalog.h"
#include "ui/lcd/CBicModeDlg.h"
#include "ui/main/ToolDialogOwner.h"

using namespace novu;
using namespace novu::test;

namespace {

// Clicks near the left edge because a QRadioButton takes clicks only on its indicator and label;
// the default click at the widget's centre can miss both when the button is wider than its text.
void ClickRadio(QRadioButton* button) {
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

// The simulator's lines that name a register of unit 1, from mark on.
QStringList RegisterLines(const WallSim& sim, qsizetype mark) {
    QStringList lines;
    for (const QString& line : sim.Lines().mid(mark)) {
        // The longer prefix picks the line, but only "unit 1: " is cut off, so "unit 1: register
        // 0x14 read 1024" is kept as "register 0x14 read 1024".
        if (line.startsWith(QStringLiteral("unit 1: register"))) {
            lines << line.mid(QStringLiteral("unit 1: ").size());
        }
    }
    return lines;
}

} // namespace

class TestE2eBic : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<WallSim> m_sim;
    std::unique_ptr<Console> m_c;
    CBicModeDlg* m_dlg = nullptr;

    template <typename T> T* Find(const char* name) const {
        return m_dlg->findChild<T*>(QString::fromLatin1(name));
    }

  private slots:
    void init() {
        // m_dir outlives a single test, so an ini file left by the previous one has to go before
        // the Console is built on that path.
        QFile::remove(m_dir.filePath(QStringLiteral("NOVU.ini")));
        m_sim =
            std::make_unique<WallSim>(QStringList{QStringLiteral("--tcp"), QStringLiteral("0"),
                                                  QStringLiteral("--size"), QStringLiteral("2x2")});
        QVERIFY(m_sim->Started());
        const QString where = m_sim->Where();
        QVERIFY2(where.startsWith(QStringLiteral("127.0.0.1:")), qPrintable(where));

        m_c = std::make_unique<Console>(m_dir.filePath(QStringLiteral("NOVU.ini")));
        m_c->state.IPaddress = "127.0.0.1";
        m_c->state.LanPort = uint16_t(where.section(QLatin1Char(':'), 1).toInt());
        m_c->state.ComPort = 0;
        m_c->window->OnMenuConnect();
        QCOMPARE(m_c->state.Connected, 1);
        // The start-up query's answer selects the input of the whole (one-unit) wall first.
        QTRY_VERIFY2_WITH_TIMEOUT(m_sim->UnitsWith(QStringLiteral(": input ")) == QList<int>{1},
                                  qPrintable(m_sim->Output()), 20000);
        // The dialog opens only once the start-up exchange is over, so its own commands don't meet
        // a busy protocol.
        QTRY_VERIFY_WITH_TIMEOUT(m_c->state.ProtocolBusy == 0, 20000);

        m_c->window->OpenBicControl();
        m_dlg = m_c->window->Tools().Get<CBicModeDlg>(ToolDialog::Bic);
        QVERIFY(m_dlg != nullptr);
    }
    void cleanup() {
        // The dialog pointer goes first, then the console that holds the dialog, and last the
        // simulator the console is connected to.
        m_dlg = nullptr;
        m_c.reset();
        m_sim.reset();
        // Done here and not at the end of the test that sets it, because a failed QVERIFY returns
        // from the test early.
        qunsetenv("XDG_DATA_HOME");
    }

    void DeteriorationAndSoftStartReadBack() {
        const qsizetype mark = m_sim->Lines().size();
        QLineEdit* percent = m_dlg->findChild<QLineEdit*>(QStringLiteral("editDeterioration"));
        auto* exe = Find<QPushButton>("btnDeteriorationExe");
        ClickRadio(Find<QRadioButton>("rbtnGreen"));
        QTest::mouseClick(exe, Qt::LeftButton);
        // The field is enabled once the unit's value has arrived: 1024 read from register 0x14
        // shows as 100.
        QTRY_VERIFY_WITH_TIMEOUT(percent->isEnabled(), 5000);
        QCOMPARE(percent->text(), QStringLiteral("100"));

        percent->selectAll();
        QTest::keyClicks(percent, QStringLiteral("85"));
        QTest::keyClick(percent, Qt::Key_Return);
        // 100 % is 1024, so 85 % is 1024 * 85 / 100 = 870.4, written as 870.
        QTRY_VERIFY_WITH_TIMEOUT(
            RegisterLines(*m_sim, mark).contains(QStringLiteral("register 0x14 write 870")), 5000);
        // The simulator's line proves that the write arrived, not that the console is done with
        // it; the next click has to wait for that.
        QTRY_VERIFY_WITH_TIMEOUT(m_c->state.ProtocolBusy == 0, 5000);

        // Read again: the unit now holds 85 %.
        percent->setText(QStringLiteral("0"));
        QTest::mouseClick(exe, Qt::LeftButton);
        // Checked straight after the click: if the field were still enabled, the wait below would
        // pass before the answer came.
        QVERIFY(!percent->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(percent->isEnabled(), 5000);
        // 870 * 100 / 1024 is 84.96, so the dialog has to round to the nearest percent; cutting
        // off would show 84. The 0 set above rules out the typed text.
        QCOMPARE(percent->text(), QStringLiteral("85"));
        QCOMPARE(Find<QSlider>("sliderDeterioration")->value(), 85);
        QTRY_VERIFY_WITH_TIMEOUT(m_c->state.ProtocolBusy == 0, 5000);

        m_dlg->ShowFullLayout();
        QLineEdit* softStart = Find<QLineEdit>("editSoftStart");
        softStart->selectAll();
        QTest::keyClicks(softStart, QStringLiteral("75"));
        QTest::mouseClick(Find<QPushButton>("btnSoftStartSet"), Qt::LeftButton);
        // 75 % of 1024 is exactly 768.
        QTRY_VERIFY_WITH_TIMEOUT(
            RegisterLines(*m_sim, mark).contains(QStringLiteral("register 0x34 write 768")), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(m_c->state.ProtocolBusy == 0, 5000);
        // Puts 1024 in place of the written value, so the 768 checked below can't be left over
        // from the write.
        m_c->state.SoftStartValue = 0x400;
        QTest::mouseClick(Find<QPushButton>("btnSoftStartGet"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(softStart->text(), QStringLiteral("75"), 5000);
        QCOMPARE(m_c->state.SoftStartValue, 768);

        // What went to the unit, in order: the pattern aside, only these.
        QCOMPARE(RegisterLines(*m_sim, mark),
                 (QStringList{QStringLiteral("register 0x14 read 1024"),
                              QStringLiteral("register 0x14 write 870"),
                              QStringLiteral("register 0x14 read 870"),
                              QStringLiteral("register 0x34 write 768"),
                              QStringLiteral("register 0x34 read 768")}));
    }

    void PhosphorUpdateFromTheUsersDataFolder() {
        QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("novu")));
        QVERIFY(QFile::copy(QStringLiteral(NOVU_FIXTURES_DIR "/cfg/example.cfg"),
                            home.filePath(QStringLiteral("novu/phosphor.cfg"))));
        // Has to be set before the click that starts the update, or the copied file would not be
        // in the user's data folder.
        qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());

        const qsizetype mark = m_sim->Lines().size();
        // A key press moves the choice by one and emits activated(), which setCurrentIndex() would
        // not.
        QTest::keyClick(Find<QComboBox>("comboPhosphor"), Qt::Key_Down); // " DATA 2"
        QTest::mouseClick(Find<QPushButton>("btnPhosphorExe"), Qt::LeftButton);
        QTRY_VERIFY2_WITH_TIMEOUT(RegisterLines(*m_sim, mark).size() == 10,
                                  qPrintable(m_sim->Output()), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_c->state.ProtocolBusy == 0, 5000);

        const uint32_t coefficients[10] = {0x0102030A, 0x0B0C0D0E, 0x0F101112, 0x13141516,
                                           0x1718191A, 0x1B1C1D1E, 0x1F202122, 0x23242526,
                                           0x2728292A, 0x2B2C2D2E};
        QStringList expected;
        for (int k = 0; k < 10; ++k) {
            // The registers step by four from 0x50 to 0x74 and the values are in decimal: for k =
            // 0 the line is "register 0x50 write 16909066".
            expected << QString::asprintf("register 0x%02X write %u", 0x50 + 4 * k,
                                          coefficients[k]);
        }
        QCOMPARE(RegisterLines(*m_sim, mark), expected);
        QCOMPARE(int(m_c->state.FrameListCount), 0);
        QVERIFY(m_c->presenter.boxes.empty());
    }
};

QTEST_MAIN(TestE2eBic)
#include "test_e2e_bic.moc"
