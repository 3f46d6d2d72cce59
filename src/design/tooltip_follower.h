#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

class QWidget;

// Keeps a shown tooltip with the pointer: while the pointer moves over the widget it was shown
// for, the tooltip moves along by the same distance; once the pointer leaves that widget, the
// tooltip hides. (On its own the toolkit leaves it where it first appeared until it times out.)
// Installed on the application by BriskoStyle.
class TooltipFollower : public QObject {
    Q_OBJECT
public:
    explicit TooltipFollower(QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void pointerMoved(const QPoint &globalPos);

    QPointer<QWidget> m_tip;
    QPointer<QWidget> m_owner;
    QPoint m_anchor; // the pointer's global position the tooltip is placed from
};
