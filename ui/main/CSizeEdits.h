// The X and Y size edits of the main window with their "-" and "+" buttons.
// What the operator types or steps goes through the grid's size rules: an
// accepted size arms the grid timer, a refused one puts the number back and
// says why.
#pragma once

#include <QObject>

#include <functional>

#include "engine/Seams.h"
#include "engine/SessionState.h"

class QLineEdit;
class QPushButton;

namespace novu {

class CSizeEdits : public QObject {
    Q_OBJECT
  public:
    struct Controls {
        QLineEdit* x;
        QLineEdit* y;
        QPushButton* xMinus;
        QPushButton* xPlus;
        QPushButton* yMinus;
        QPushButton* yPlus;
    };

    // timers: the main window's, where the grid timer lives; showMessage
    // shows a catalog message.
    CSizeEdits(SessionState& state, Controls controls, ITimerHost& timers,
               std::function<void(int)> showMessage, QObject* parent);

    // The number in the X or Y edit for a layout; an edit that holds no size
    // shows Xnum or Ynum again and that is used.
    int SizeIn(bool axisX);
    // A loaded design's size, taken as if it had been typed.
    void ShowSize(int x, int y);

  private:
    void OnStep(bool axisX, int delta);
    void OnEdited(bool axisX);
    void Apply(const struct SizeResult& result);
    void Show(bool axisX, int number);
    QLineEdit* Edit(bool axisX) const { return axisX ? m_c.x : m_c.y; }
    static int Number(const QLineEdit* edit);

    SessionState& m_s;
    Controls m_c;
    ITimerHost& m_timers;
    std::function<void(int)> m_showMessage;
};

} // namespace novu
