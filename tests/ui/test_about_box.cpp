// The About box: its build and licence lines say what they must and are not
// cut off by their labels.
#include <QFontMetrics>
#include <QLabel>
#include <QTest>

#include "ui/main/CAboutDlg.h"

#include "NovuBuildInfo.h"

using namespace novu;

// Checks the two text lines of the About box: each must have its exact wording, the version and
// date coming from the build constants, and must lie whole inside the window without touching the
// other.
class TestAboutBox : public QObject {
    Q_OBJECT

  private slots:
    void BuildAndLicenceLinesFitTheirLabels() {
        CAboutDlg about{QIcon()};
        const auto* build = about.findChild<QLabel*>(QStringLiteral("labelBuild"));
        const auto* licence = about.findChild<QLabel*>(QStringLiteral("labelLicence"));
        QVERIFY(build != nullptr);
        QVERIFY(licence != nullptr);
        QCOMPARE(build->text(), QStringLiteral("Version %1, built %2")
                                    .arg(QLatin1String(ProgramVersion), QLatin1String(BuildDate)));
        QCOMPARE(licence->text(), QStringLiteral("Licensed under Apache-2.0"));
        for (const QLabel* label : {build, licence}) {
            // Measured in the label's own font: a longer version string could pass the wording
            // check and still be cut off.
            QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(),
                     qPrintable(label->text()));
            QVERIFY(about.rect().contains(label->geometry()));
        }
        QVERIFY(!build->geometry().intersects(licence->geometry()));
    }
};

QTEST_MAIN(TestAboutBox)
#include "test_about_box.moc"
