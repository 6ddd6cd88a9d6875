// The message dialog: title, picture and close time by group, the text it
// shows, and that it really closes itself.
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QtTest>

#include "engine/MessageCatalog.h"
#include "engine/SessionState.h"
#include "ui/common/CMessageBoxDlg.h"
#include "ui/common/CommonArtwork.h"
#include "ui/common/MessagePresenter.h"

using namespace novu;

// Each test fills a SessionState with a message index, builds a CMessageBoxDlg from it and checks
// the result through the dialog's named children, its grabbed pixels and the text written back
// into the session. Functions ending in _data supply the rows, and QtTest runs the function of the
// same base name once per row. Pixel tests compare the grabbed dialog with a reference: the
// group's picture, or the same text drawn on a large blank image. The last test goes through
// DialogPresenter instead of building the dialog itself.
class TestCommonMessageBox : public QObject {
    Q_OBJECT

  private slots:
    void ShowsItsGroup_data();
    void ShowsItsGroup();
    void ClosesItselfWithOk_data();
    void ClosesItselfWithOk();
    void IndexWithoutTextShowsThePreviousMessage();
    void EveryCatalogTextShowsWhole_data();
    void EveryCatalogTextShowsWhole();
    void PresenterReturnsWhenTheDialogClosed();
};

void TestCommonMessageBox::ShowsItsGroup_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("closeMs");
    QTest::addColumn<int>("bitmapId");
    QTest::addColumn<QString>("text");
    QTest::newRow("16 out of range") << 16 << "Error Message Dialog" << 2000 << ErrorBitmapId
                                     << "      Warning :  Out Of Range! ";
    QTest::newRow("5 LAN connected")
        << 5 << "Message Dialog" << 1500 << InformationBitmapId << "           LAN Connected!";
    QTest::newRow("11 grid X") << 11 << "Error Message Dialog" << 2000 << ErrorBitmapId
                               << "       X Configuration is 1 ~ 15";
}

void TestCommonMessageBox::ShowsItsGroup() {
    QFETCH(int, index);
    QFETCH(QString, title);
    QFETCH(int, closeMs);
    QFETCH(int, bitmapId);
    QFETCH(QString, text);
    SessionState s;
    s.MessageIndex = uint8_t(index);
    CMessageBoxDlg dialog(s);

    QCOMPARE(dialog.windowTitle(), title);
    // The child is looked up by object name, so renaming it in the dialog breaks this test even if
    // the behaviour stays the same.
    auto* timer = dialog.findChild<QTimer*>("timerClose");
    QVERIFY(timer);
    // The dialog has not been shown yet, so the countdown has to start during construction.
    QVERIFY(timer->isActive());
    QVERIFY(timer->isSingleShot());
    QCOMPARE(timer->interval(), closeMs);

    auto* label = dialog.findChild<QLabel*>("labelText");
    QVERIFY(label);
    QCOMPARE(label->text(), text);
    // Constructing the dialog also stores the text in the session, which is what a later index
    // without text falls back on.
    QCOMPARE(QString::fromStdString(s.MessageText), text);

    // The picture of the group sits at (1, 1); a corner well away from the text tells the groups
    // apart.
    dialog.show();
    // The label only carries the text and stays hidden even while the dialog is shown; what the
    // user sees is painted.
    QVERIFY(!label->isVisible());
    const QImage shown = dialog.grab().toImage();
    const QImage picture = MessagePicture(bitmapId).toImage();
    const QImage other =
        MessagePicture(bitmapId == ErrorBitmapId ? InformationBitmapId : ErrorBitmapId).toImage();
    // In picture coordinates: with the picture at (1, 1), its pixel (270, 55) appears at (271, 56)
    // in the dialog.
    const QPoint probe(270, 55);
    QCOMPARE(shown.pixelColor(probe + QPoint(1, 1)), picture.pixelColor(probe));
    // Without this check, a spot where both pictures have the same colour would let the wrong
    // picture pass.
    QVERIFY(shown.pixelColor(probe + QPoint(1, 1)) != other.pixelColor(probe));
}

void TestCommonMessageBox::ClosesItselfWithOk_data() {
    QTest::addColumn<int>("index");
    QTest::newRow("information") << 5;
    QTest::newRow("error") << 16;
}

void TestCommonMessageBox::ClosesItselfWithOk() {
    QFETCH(int, index);
    SessionState s;
    s.MessageIndex = uint8_t(index);
    CMessageBoxDlg dialog(s);
    dialog.show();
    QVERIFY(dialog.isVisible());
    // The macro keeps processing events while it waits, which lets the close timer fire; 6000 ms
    // leaves ample slack over the 2000 ms expected for index 16.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 6000);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void TestCommonMessageBox::IndexWithoutTextShowsThePreviousMessage() {
    SessionState s;
    s.MessageIndex = MsgSerialConnectError;
    { CMessageBoxDlg first(s); }
    // The first dialog is already destroyed, so its text can only survive in the session. Index 24
    // supplies none of its own.
    s.MessageIndex = 24;
    CMessageBoxDlg again(s);
    QCOMPARE(again.findChild<QLabel*>("labelText")->text(),
             QStringLiteral("        Serial Connect Error!"));
    QCOMPARE(again.windowTitle(), QStringLiteral("Error Message Dialog"));
}

namespace {

// The box around the dark pixels right of x = left: the painted text.
QRect InkRight(const QImage& image, int left) {
    // A null rectangle united with a pixel becomes that pixel, so the box grows from the first
    // dark one found and stays empty if there is none.
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = left; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 90) {
                ink |= QRect(x, y, 1, 1);
            }
        }
    }
    return ink;
}

} // namespace

void TestCommonMessageBox::EveryCatalogTextShowsWhole_data() {
    QTest::addColumn<int>("index");
    const SessionState s;
    for (int index = 1; index <= LastCatalogIndex; ++index) {
        // Indexes without text get no row, which is why the test may dereference CatalogText
        // directly.
        if (CatalogText(index, s)) {
            QTest::addRow("%d", index) << index;
        }
    }
}

// Painted in the dialog, each text must be exactly as wide and as high as the
// same text painted with room to spare, and stay clear of the dialog's edges.
void TestCommonMessageBox::EveryCatalogTextShowsWhole() {
    QFETCH(int, index);
    SessionState s;
    s.MessageIndex = uint8_t(index);
    CMessageBoxDlg dialog(s);
    dialog.show();
    const QImage shown = dialog.grab().toImage();

    const QString text = QString::fromStdString(*CatalogText(index, s));
    QImage free(2000, 200, QImage::Format_RGB32);
    free.fill(Qt::white);
    {
        // The inner scope ends the painter before the image is measured.
        QPainter p(&free);
        QFont font = dialog.font();
        font.setPixelSize(16);
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::black);
        // The origin (55, 22) matters: left and right edges are compared as absolute positions, so
        // moving the text in the dialog means moving it here too.
        p.drawText(QRect(55, 22, 1900, 100), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
    }
    // Lies 5 pixels left of the drawing origin, so a glyph reaching slightly past its start is
    // still counted.
    constexpr int TextLeft = 50; // right of the picture's badge
    const QRect whole = InkRight(free, TextLeft);
    const QRect inDialog = InkRight(shown, TextLeft);
    QVERIFY(!whole.isEmpty());
    const QString sizes = QStringLiteral("text %1..%2, shown %3..%4 in a dialog %5 wide")
                              .arg(whole.left())
                              .arg(whole.right())
                              .arg(inDialog.left())
                              .arg(inDialog.right())
                              .arg(shown.width());
    // A pixel of give for the picture behind the text's antialiased edges.
    QVERIFY2(qAbs(inDialog.left() - whole.left()) <= 1, qPrintable(sizes));
    QVERIFY2(qAbs(inDialog.right() - whole.right()) <= 1, qPrintable(sizes));
    QVERIFY2(qAbs(inDialog.height() - whole.height()) <= 1, qPrintable(sizes));
    // Uses the unclipped reference, so text cut off by the dialog cannot pass. In a dialog 300
    // wide, the last dark column may be at most 294, as 294 + 4 < 299.
    QVERIFY2(whole.right() + 4 < shown.width() - 1, qPrintable(sizes));
    QVERIFY(whole.bottom() + 4 < shown.height() - 1);
}

void TestCommonMessageBox::PresenterReturnsWhenTheDialogClosed() {
    SessionState s;
    DialogPresenter presenter(s, nullptr);
    // Nothing here closes the dialog, so a blocking call comes back only if the dialog ends by
    // itself; the modal check below catches one left open.
    presenter.ShowMessage(MsgSerialConnected);
    QCOMPARE(int(s.MessageIndex), MsgSerialConnected);
    QCOMPARE(QString::fromStdString(s.MessageText), QStringLiteral("         Serial Connected!"));
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

// Creates the QApplication that widgets need. The moc include follows because a Q_OBJECT class is
// defined in this .cpp.
QTEST_MAIN(TestCommonMessageBox)
#include "test_common_messagebox.moc"
