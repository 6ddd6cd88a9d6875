// The small shared controls: the coloured input radios and the rolling clock.
#include <QStyle>
#include <QStyleOptionButton>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>

#include "engine/Seams.h"
#include "ui/common/CColorRbtn.h"
#include "ui/common/CRollingClk.h"
#include "ui/model/RollingClock.h"

using namespace novu;

namespace {

using RadioFactory = std::function<QRadioButton*(const QString&)>;

class FixedClock : public IClock {
  public:
    TimeOfDay Now() override { return now; }
    TimeOfDay now;
};

// Timers that fire only when the test says so.
class ManualTimers : public ITimerHost {
  public:
    void SetTimer(int id, int ms) override { armed[id] = ms; }
    void KillTimer(int id) override { armed.erase(id); }
    bool IsArmed(int id) const override { return armed.count(id) == 1; }
    void Pause(int) override {}
    void SetHandler(std::function<void(int)> h) override { handler = std::move(h); }
    void Fire(int id) {
        QVERIFY2(armed.count(id) == 1, "timer fired while not armed");
        armed.erase(id);
        handler(id);
    }
    std::map<int, int> armed;
    std::function<void(int)> handler;
};

constexpr QSize ClockSize(100, 30);

struct ClockRig {
    FixedClock clock;
    ManualTimers timers;
    CRollingClk face;

    explicit ClockRig(TimeOfDay t) {
        clock.now = t;
        face.resize(ClockSize);
        face.Start(&clock, &timers);
    }
    QImage Shot() { return face.grab().toImage(); }
};

} // namespace

Q_DECLARE_METATYPE(RadioFactory)

class TestCommonControls : public QObject {
    Q_OBJECT

  private slots:
    void RadioIsDrawnOnItsColour_data();
    void RadioIsDrawnOnItsColour();
    void DisabledCaptionStaysReadable_data();
    void DisabledCaptionStaysReadable();
    void ClockStartsBothTimers();
    void WipeEndsOnTheNextMinute_data();
    void WipeEndsOnTheNextMinute();
    void NothingMovesBeforeSecond59();
};

void TestCommonControls::RadioIsDrawnOnItsColour_data() {
    QTest::addColumn<RadioFactory>("make");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("DVI 1") << RadioFactory([](const QString& t) { return new CColorRbtnDVI1(t); })
                           << QColor(255, 255, 210);
    QTest::newRow("DVI 2") << RadioFactory([](const QString& t) { return new CColorRbtnDVI2(t); })
                           << QColor(200, 255, 190);
    QTest::newRow("VIDEO") << RadioFactory([](const QString& t) { return new CColorRbtnVIDEO(t); })
                           << QColor(180, 180, 180);
}

void TestCommonControls::RadioIsDrawnOnItsColour() {
    QFETCH(RadioFactory, make);
    QFETCH(QColor, colour);
    std::unique_ptr<QRadioButton> radio(make(QStringLiteral("DVI 1")));
    radio->resize(120, 24);
    const QImage shot = radio->grab().toImage();
    // Far right of the button: past the text, only the background is there.
    QCOMPARE(shot.pixelColor(shot.width() - 2, shot.height() / 2), colour);
    QCOMPARE(shot.pixelColor(shot.width() - 2, 1), colour);
}

namespace {

// Relative luminance and contrast ratio as the usual accessibility rules
// define them: 4.5 is the least for text that must be read.
double Luminance(QColor c) {
    const auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double Contrast(QColor a, QColor b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The darkest pixel of the caption, right of the indicator.
QColor DarkestCaptionPixel(QRadioButton& radio) {
    QStyleOptionButton option;
    option.initFrom(&radio);
    option.text = radio.text();
    const QRect caption =
        radio.style()->subElementRect(QStyle::SE_RadioButtonContents, &option, &radio);
    const QImage shot = radio.grab().toImage();
    QColor darkest = Qt::white;
    for (int y = caption.top(); y <= caption.bottom(); ++y) {
        for (int x = caption.left(); x <= caption.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (Luminance(c) < Luminance(darkest)) {
                darkest = c;
            }
        }
    }
    return darkest;
}

} // namespace

void TestCommonControls::DisabledCaptionStaysReadable_data() {
    RadioIsDrawnOnItsColour_data();
}

// Locked while a command runs, the input radios are greyed, but their
// captions must stay legible on their fills; greyed still differs from normal.
void TestCommonControls::DisabledCaptionStaysReadable() {
    QFETCH(RadioFactory, make);
    QFETCH(QColor, colour);
    std::unique_ptr<QRadioButton> radio(make(QStringLiteral("VIDEO")));
    QFont font(QStringLiteral("Arial")); // as the main window sets it
    font.setPixelSize(15);
    font.setWeight(QFont::Black);
    radio->setFont(font);
    radio->resize(120, 24);
    const QColor enabled = DarkestCaptionPixel(*radio);
    radio->setEnabled(false);
    const QColor disabled = DarkestCaptionPixel(*radio);
    const QString seen = QStringLiteral("caption %1 enabled, %2 disabled on %3")
                             .arg(enabled.name(), disabled.name(), colour.name());
    QVERIFY2(Contrast(disabled, colour) >= 4.5, qPrintable(seen));
    QVERIFY2(Luminance(disabled) > Luminance(enabled), qPrintable(seen));
}

void TestCommonControls::ClockStartsBothTimers() {
    // The wipe timer runs in second 59 only, the one with something to wipe.
    ClockRig rig({7, 42, 59});
    QCOMPARE(rig.timers.armed, (std::map<int, int>{{0, 1000}, {1, 5}}));
    rig.timers.Fire(0);
    QCOMPARE(rig.timers.armed, (std::map<int, int>{{0, 1000}, {1, 5}}));
    ClockRig early({7, 42, 10});
    QCOMPARE(early.timers.armed, (std::map<int, int>{{0, 1000}}));
}

void TestCommonControls::WipeEndsOnTheNextMinute_data() {
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    QTest::addColumn<int>("nextHour");
    QTest::addColumn<int>("nextMinute");
    QTest::newRow("09:59") << 9 << 59 << 10 << 0;
    QTest::newRow("23:59") << 23 << 59 << 0 << 0;
    QTest::newRow("12:34") << 12 << 34 << 12 << 35;
}

// Half-way through second 59 the face is neither minute; when the wipe has
// climbed the whole height it is exactly the next minute, and stays so.
void TestCommonControls::WipeEndsOnTheNextMinute() {
    QFETCH(int, hour);
    QFETCH(int, minute);
    QFETCH(int, nextHour);
    QFETCH(int, nextMinute);
    ClockRig before({hour, minute, 58});
    ClockRig after({nextHour, nextMinute, 0});
    const QImage oldFace = before.Shot();
    const QImage newFace = after.Shot();
    QVERIFY(oldFace != newFace);

    ClockRig rig({hour, minute, 59});
    QCOMPARE(rig.Shot(), oldFace);
    for (int i = 0; i < ClockSize.height() / 2; ++i) {
        rig.timers.Fire(1);
    }
    const QImage halfWay = rig.Shot();
    QVERIFY(halfWay != oldFace);
    QVERIFY(halfWay != newFace);
    while (rig.timers.armed.count(1) == 1) {
        rig.timers.Fire(1);
    }
    QCOMPARE(rig.Shot(), newFace);
    rig.clock.now = {nextHour, nextMinute, 0};
    rig.timers.Fire(0);
    QCOMPARE(rig.Shot(), newFace);
}

void TestCommonControls::NothingMovesBeforeSecond59() {
    ClockRig rig({12, 34, 58});
    const QImage start = rig.Shot();
    while (rig.timers.armed.count(1) == 1) {
        rig.timers.Fire(1);
    }
    QCOMPARE(rig.Shot(), start);
}

QTEST_MAIN(TestCommonControls)
#include "test_common_controls.moc"
