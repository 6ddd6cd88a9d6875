// The main window's three input radios, each drawn on the colour the grid
// uses for units on that input, so that they double as the grid's legend.
#pragma once

#include <QBrush>
#include <QRadioButton>

#include "engine/SessionState.h"

namespace novu {

class CColorRbtn : public QRadioButton {
    Q_OBJECT

  public:
    QColor BackgroundColour() const { return m_brush.color(); }

  protected:
    CColorRbtn(Rgb colour, const QString& text, QWidget* parent);
    void paintEvent(QPaintEvent* event) override;

  private:
    QBrush m_brush;
};

class CColorRbtnDVI1 : public CColorRbtn {
    Q_OBJECT

  public:
    explicit CColorRbtnDVI1(QWidget* parent = nullptr) : CColorRbtnDVI1(QString(), parent) {}
    explicit CColorRbtnDVI1(const QString& text, QWidget* parent = nullptr)
        : CColorRbtn(ColourDvi1, text, parent) {}
};

class CColorRbtnDVI2 : public CColorRbtn {
    Q_OBJECT

  public:
    explicit CColorRbtnDVI2(QWidget* parent = nullptr) : CColorRbtnDVI2(QString(), parent) {}
    explicit CColorRbtnDVI2(const QString& text, QWidget* parent = nullptr)
        : CColorRbtn(ColourDvi2, text, parent) {}
};

class CColorRbtnVIDEO : public CColorRbtn {
    Q_OBJECT

  public:
    explicit CColorRbtnVIDEO(QWidget* parent = nullptr) : CColorRbtnVIDEO(QString(), parent) {}
    explicit CColorRbtnVIDEO(const QString& text, QWidget* parent = nullptr)
        : CColorRbtn(ColourVideo, text, parent) {}
};

} // namespace novu
