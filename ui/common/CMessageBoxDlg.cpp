#include "ui/common/CMessageBoxDlg.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTimer>
#include <algorithm>

#include "engine/MessageCatalog.h"
#include "engine/SessionState.h"
#include "ui/common/CommonArtwork.h"
#include "ui_CMessageBoxDlg.h"

namespace novu {

namespace {
constexpr QPoint PicturePos{1, 1};
constexpr QPoint TextPos{55, 22};
constexpr int TextPixelHeight = 16;
// Room left between the end of the longest text and the dialog's edge.
constexpr int TextRightMargin = 12;
constexpr int TextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip;

QFont MessageFont(const QFont& base) {
    QFont font = base;
    font.setPixelSize(TextPixelHeight);
    font.setBold(true);
    return font;
}

// The catalog's texts were laid out for a narrower face than the default
// fonts of a Linux desktop. Rather than squeeze them, the dialog is made wide
// enough for the widest of them (and for the text it shows), so that every
// message is as wide as every other and each is shown whole.
int DialogWidthFor(const SessionState& s, const QFont& font, const QString& shown,
                   int templateWidth) {
    const QFontMetrics metrics(font);
    const auto textWidth = [&metrics](const QString& text) {
        return metrics.boundingRect(QRect(0, 0, 4096, 64), TextFlags, text).width();
    };
    int widest = textWidth(shown);
    for (int index = 1; index <= LastCatalogIndex; ++index) {
        if (const auto text = CatalogText(index, s)) {
            widest = std::max(widest, textWidth(QString::fromStdString(*text)));
        }
    }
    return std::max(templateWidth, TextPos.x() + widest + TextRightMargin);
}
} // namespace

CMessageBoxDlg::CMessageBoxDlg(SessionState& state, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::CMessageBoxDlg>()), m_s(state),
      m_closeTimer(new QTimer(this)) {
    m_ui->setupUi(this);

    const int index = m_s.MessageIndex;
    ApplyMessage(m_s, index);
    const QString text = QString::fromStdString(m_s.MessageText);
    setFixedSize(DialogWidthFor(m_s, MessageFont(font()), text, width()), height());
    setWindowTitle(QString::fromStdString(MessageTitle(index)));
    // The label is not shown: the text is painted over the picture instead.
    m_ui->labelText->setText(text);
    m_ui->labelText->hide();
    m_picture = MessagePicture(MessageBitmapId(index), width() - 2 * PicturePos.x());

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
    p.setFont(MessageFont(font()));
    p.setPen(Qt::black);
    p.setBackgroundMode(Qt::TransparentMode);
    p.drawText(textRect, TextFlags, text);
}

void CMessageBoxDlg::OnTimer() {
    m_closeTimer->stop();
    accept();
}

} // namespace novu
