#include "ui/common/ConsoleStyle.h"

#include <QApplication>
#include <QGroupBox>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QStyleFactory>
#include <QStyleOption>
#include <qdrawutil.h>

#include <algorithm>

#include <utility>

namespace novu {

namespace {

const QString FusionName = QStringLiteral("fusion");
const QString GroupBoxPicture =
    QStringLiteral(":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png");
// The picture's corners and edges, as Fusion cuts it.
constexpr QMargins GroupBoxEdges(6, 6, 6, 6);
// Fusion's space above the frame of a box without title or check box; a
// box with either has its frame start below the taller of the two.
constexpr int GroupBoxTopSpace = 3;

// Qt's own pictures, the ones its common style adds for these arrows, read
// when the icon is first drawn or asked about: the menu bar shows its arrow
// only when the menus do not fit, which they do.
class LazyPngIconEngine final : public QIconEngine {
  public:
    LazyPngIconEngine(QString pattern, QList<int> sizes)
        : m_pattern(std::move(pattern)), m_sizes(std::move(sizes)) {}

    QIconEngine* clone() const override { return new LazyPngIconEngine(m_pattern, m_sizes); }
    QString key() const override { return QStringLiteral("novu-lazy-png"); }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        return Icon().pixmap(size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return Icon().availableSizes(mode, state);
    }
    bool isNull() override { return Icon().isNull(); }

  private:
    const QIcon& Icon() {
        if (!m_loaded) {
            for (const int size : m_sizes) {
                const QImage image = ReadPng(m_pattern.arg(size));
                if (!image.isNull()) {
                    m_icon.addPixmap(QPixmap::fromImage(image));
                }
            }
            m_loaded = true;
        }
        return m_icon;
    }

    QString m_pattern;
    QList<int> m_sizes;
    bool m_loaded = false;
    QIcon m_icon;
};

QIcon PngIcon(const QString& pattern, QList<int> sizes) {
    return QIcon(new LazyPngIconEngine(pattern, std::move(sizes)));
}

} // namespace

QImage ReadPng(const QString& path) {
    QImageReader reader(path, "png");
    // Even with the format named, the reader asks every image plugin first
    // unless it is told not to guess.
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

ConsoleStyle::ConsoleStyle(QStyle* base) : QProxyStyle(base) {}

QIcon ConsoleStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                 const QWidget* widget) const {
    const QString images = QStringLiteral(":/qt-project.org/styles/commonstyle/images/");
    switch (icon) {
    case SP_ToolBarHorizontalExtensionButton: {
        const bool rtl = option != nullptr ? option->direction == Qt::RightToLeft
                                           : QGuiApplication::isRightToLeft();
        return PngIcon(images + (rtl ? QStringLiteral("toolbar-ext-h-rtl-%1.png")
                                     : QStringLiteral("toolbar-ext-h-%1.png")),
                       {8, 16, 32});
    }
    case SP_ToolBarVerticalExtensionButton:
        return PngIcon(images + QStringLiteral("toolbar-ext-v-%1.png"), {5, 10, 20});
    default:
        return QProxyStyle::standardIcon(icon, option, widget);
    }
}

void ConsoleStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) const {
    if (element != PE_FrameGroupBox || option == nullptr || GroupBoxFrame().isNull()) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    int top = GroupBoxTopSpace;
    const auto* box = qobject_cast<const QGroupBox*>(widget);
    if (box == nullptr || box->isCheckable() || !box->title().isEmpty()) {
        top += std::max(baseStyle()->pixelMetric(PM_ExclusiveIndicatorHeight),
                        option->fontMetrics.height());
    }
    const QPixmap& frame = GroupBoxFrame();
    qDrawBorderPixmap(painter, option->rect.adjusted(0, top, 0, 0), GroupBoxEdges, frame,
                      frame.rect(), GroupBoxEdges, QTileRules(Qt::RepeatTile));
}

const QPixmap& ConsoleStyle::GroupBoxFrame() const {
    if (!m_groupBoxFrameRead) {
        m_groupBoxFrame = QPixmap::fromImage(ReadPng(GroupBoxPicture));
        m_groupBoxFrameRead = true;
    }
    return m_groupBoxFrame;
}

void UseConsoleStyle() {
    if (QApplication::style()->name().compare(FusionName, Qt::CaseInsensitive) != 0) {
        return;
    }
    QStyle* fusion = QStyleFactory::create(FusionName);
    if (fusion != nullptr) {
        QApplication::setStyle(new ConsoleStyle(fusion));
    }
}

} // namespace novu
