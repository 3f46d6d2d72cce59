#pragma once

#include <QList>
#include <QWidget>

class DsIconButton;

// Minimise, maximise (restore when maximised) and close of the application's window, in a row
// of square icon buttons of `boxSize`. Without a registered desktop window (previews, tests)
// they act on their own top-level widget.
class WindowButtons : public QWidget {
    Q_OBJECT
public:
    explicit WindowButtons(int boxSize = 32, QWidget *parent = nullptr);

    DsIconButton *minimizeButton() const { return m_minimize; }
    DsIconButton *maximizeButton() const { return m_maximize; }
    DsIconButton *closeButton() const { return m_close; }

    // The shown minimise, maximise or close button of `window` at `point` (in the window), even
    // where a dialog's barrier covers it; none inside `cover` itself.
    static DsIconButton *at(const QWidget *window, const QPoint &point, const QWidget *cover = nullptr);
    // Whether a press at `point` (in the window) is on the window's minimise or maximise button:
    // then that button does its job (the window under a dialog still minimises and maximises)
    // and the press is nobody else's. Otherwise false, and the press is left as it was.
    static bool pressMinimizeOrMaximize(const QWidget *window, const QPoint &point, const QWidget *cover);
    // Where the shown window buttons of `window` stand (in the window), with as much room below
    // them as above: the strip a sheet laid along the window's side leaves free so that they
    // stay in view and do their job. Empty when the window shows none (outside `cover`).
    static QRect stripIn(const QWidget *window, const QWidget *cover = nullptr);

private:
    DsIconButton *m_minimize = nullptr;
    DsIconButton *m_maximize = nullptr;
    DsIconButton *m_close = nullptr;
};

// The 40-high strip at the top of screens shown outside the shell (login, create
// organisation): a drag region over all free width, the screen's own actions, then the
// minimise, maximise and close buttons.
class WindowTitleBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 40;

    explicit WindowTitleBar(const QList<QWidget *> &actions = {}, QWidget *parent = nullptr);

    QWidget *dragRegion() const { return m_dragRegion; }
    DsIconButton *minimizeButton() const { return m_buttons->minimizeButton(); }
    DsIconButton *maximizeButton() const { return m_buttons->maximizeButton(); }
    DsIconButton *closeButton() const { return m_buttons->closeButton(); }

private:
    QWidget *m_dragRegion = nullptr;
    WindowButtons *m_buttons = nullptr;
};
