// The message dialog: title, picture and close time by group, the text it
// shows, and that it really closes itself.
#include <QLabel>
#include <QTimer>
#include <QtTest>

#include "core/MessageCatalog.h"
#include "core/SessionState.h"
#include "ui/common/CMessageBoxDlg.h"
#include "ui/common/CommonArtwork.h"
#include "ui/common/MessagePresenter.h"

using namespace novu;

class TestCommonMessageBox : public QObject {
    Q_OBJECT

  private slots:
    void ShowsItsGroup_data();
    void ShowsItsGroup();
    void ClosesItselfWithOk_data();
    void ClosesItselfWithOk();
    void IndexWithoutTextShowsThePreviousMessage();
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
    auto* timer = dialog.findChild<QTimer*>("timerClose");
    QVERIFY(timer);
    QVERIFY(timer->isActive());
    QVERIFY(timer->isSingleShot());
    QCOMPARE(timer->interval(), closeMs);

    auto* label = dialog.findChild<QLabel*>("labelText");
    QVERIFY(label);
    QCOMPARE(label->text(), text);
    QCOMPARE(QString::fromStdString(s.MessageText), text);

    // The picture of the group sits at (1, 1); a corner well away from the text tells the groups
    // apart.
    dialog.show();
    QVERIFY(!label->isVisible());
    const QImage shown = dialog.grab().toImage();
    const QImage picture = MessagePicture(bitmapId).toImage();
    const QImage other =
        MessagePicture(bitmapId == ErrorBitmapId ? InformationBitmapId : ErrorBitmapId).toImage();
    const QPoint probe(270, 55);
    QCOMPARE(shown.pixelColor(probe + QPoint(1, 1)), picture.pixelColor(probe));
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
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 6000);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void TestCommonMessageBox::IndexWithoutTextShowsThePreviousMessage() {
    SessionState s;
    s.MessageIndex = MsgSerialConnectError;
    { CMessageBoxDlg first(s); }
    s.MessageIndex = 24;
    CMessageBoxDlg again(s);
    QCOMPARE(again.findChild<QLabel*>("labelText")->text(),
             QStringLiteral("        Serial Connect Error!"));
    QCOMPARE(again.windowTitle(), QStringLiteral("Error Message Dialog"));
}

void TestCommonMessageBox::PresenterReturnsWhenTheDialogClosed() {
    SessionState s;
    DialogPresenter presenter(s, nullptr);
    presenter.ShowMessage(MsgSerialConnected);
    QCOMPARE(int(s.MessageIndex), MsgSerialConnected);
    QCOMPARE(QString::fromStdString(s.MessageText), QStringLiteral("         Serial Connected!"));
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

QTEST_MAIN(TestCommonMessageBox)
#include "test_common_messagebox.moc"
