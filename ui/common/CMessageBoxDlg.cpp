#include "ui/common/CMessageBoxDlg.h"

#include <QPainter>
#include <QTimer>

#include "core/MessageCatalog.h"
#include "core/SessionState.h"
#include "ui/common/CommonArtwork.h"
#include "ui_CMessageBoxDlg.h"

namespace novu {

namespace {
constexpr QPoint PicturePos{1, 1};
constexpr QPoint TextPos{55, 22};
constexpr int TextPixelHeight = 16;
} // namespace

CMessageBoxDlg::CMessageBoxDlg(SessionState& state, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::CMessageBoxDlg>()), m_s(state),
      m_closeTimer(new QTimer(this)) {
    m_ui->setupUi(this);
    setFixedSize(size());

    const int index = m_s.MessageIndex;
    ApplyMessage(m_s, index);
    setWindowTitle(QString::fromStdString(MessageTitle(index)));
    // The label is not shown: the text is painted over the picture instead.
    m_ui->labelText->setText(QString::fromStdString(m_s.MessageText));
    m_ui->labelText->hide();
    m_picture = MessagePicture(MessageBitmapId(index));

    m_closeTimer->setObjectName(QStringLiteral("timerClose"));
    m_closeTimer->setSingleShot(true);
    m_closeTimer->setTimerType(Qt::PreciseTimer);
    connect(m_closeTimer, &QTimer::timeout, this, &CMessageBoxDlg::OnTimer);
    m_closeTimer->start(MessageCloseMs(index));
}

CMessageBoxDlg::~CMessageBoxDlg() = default;

void CMessageBoxDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(PicturePos, m_picture);
    const QString text = QString::fromStdString(m_s.MessageText);
    const QRect textRect(TextPos, QPoint(width() - 1, height() - 1));
    p.setFont(FittedBoldFont(font(), TextPixelHeight, text, textRect.width()));
    p.setPen(Qt::black);
    p.setBackgroundMode(Qt::TransparentMode);
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
}

void CMessageBoxDlg::OnTimer() {
    m_closeTimer->stop();
    accept();
}

} // namespace novu
