#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

// Takes the controls a panel covers out of the Tab walk while it covers them (the agent dock over
// the work area): a Tab or Shift+Tab pressed in `region` passes over every stop `covered` names
// at that moment, as if it took no Tab, so the keyboard never lands where nobody can see its
// ring. What is covered is asked at each key, so pages built or scrolled since are judged as they
// are now. A covered control given the keyboard otherwise (a page entering its first control, a
// shortcut's field) passes it on, once laid out, to the nearest control in reading order that is
// not covered: after it, else before it. Only while active: with the panel away, a Tab walks
// nothing.
class CoveredStops : public QObject {
public:
    using Covered = std::function<bool(const QWidget *stop)>;
    CoveredStops(QWidget *region, Covered covered);

    // Whether the panel is there to cover anything; not at first.
    void setActive(bool active) { m_active = active; }

    // Whether `cover`, standing over the full height, hides the larger part of `stop` across.
    static bool mostlyCovered(const QRect &stop, const QRect &cover);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void focusChanged(QWidget *now);
    void passOnIfCovered(QWidget *control);

    QPointer<QWidget> m_region;
    Covered m_covered;
    bool m_active = false;
    bool m_walking = false;
};
