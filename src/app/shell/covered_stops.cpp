#include "src/app/shell/covered_stops.h"

#include "src/widgets/ds/page_focus.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>

CoveredStops::CoveredStops(QWidget *region, Covered covered)
    : QObject(region), m_region(region), m_covered(std::move(covered))
{
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { focusChanged(now); });
}

void CoveredStops::focusChanged(QWidget *now)
{
    // A click is the person's own choice; a Tab never lands there (see eventFilter).
    if (!m_active || m_walking || !now || !m_region || !m_region->isAncestorOf(now) || QApplication::mouseButtons() != Qt::NoButton)
        return;
    // Judged once laid out: a page entered as it shows has its place only then (its layout may
    // take a few turns, the page's own content arriving).
    const QPointer<QWidget> control(now);
    for (int after : {0, 60}) {
        QTimer::singleShot(after, this, [this, control] {
            if (control && control->hasFocus())
                passOnIfCovered(control);
        });
    }
}

void CoveredStops::passOnIfCovered(QWidget *control)
{
    if (!m_active || !m_region || !m_covered(control))
        return;
    const QList<QWidget *> stops = page_focus::stopsInReadingOrder(m_region);
    const qsizetype at = stops.indexOf(control);
    const auto takes = [this, control](QWidget *w) { return w != control && page_focus::isControl(w) && !m_covered(w); };
    QWidget *to = nullptr;
    for (qsizetype i = at + 1; at >= 0 && !to && i < stops.size(); ++i) {
        if (takes(stops.at(i)))
            to = stops.at(i);
    }
    for (qsizetype i = at - 1; at >= 0 && !to && i >= 0; --i) {
        if (takes(stops.at(i)))
            to = stops.at(i);
    }
    if (to)
        to->setFocus(Qt::OtherFocusReason);
}

bool CoveredStops::mostlyCovered(const QRect &stop, const QRect &cover)
{
    if (stop.width() <= 0 || cover.isEmpty())
        return false;
    const int across = std::min(stop.right(), cover.right()) - std::max(stop.left(), cover.left()) + 1;
    return 2 * across > stop.width();
}

bool CoveredStops::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_active || m_walking || event->type() != QEvent::KeyPress || !watched->isWidgetType() || !m_region)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if ((key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab)
        || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    // Also from a control of the same window outside the region (a notice floating above it):
    // the walk from there goes on into the region.
    if (widget != QApplication::focusWidget() || widget->window() != m_region->window())
        return false;

    // The covered stops take no Tab while this key is handled (by the window's own walk and
    // whatever passes the keyboard on from where it lands), then take it again.
    struct Held {
        QPointer<QWidget> widget;
        Qt::FocusPolicy policy;
    };
    QList<Held> held;
    for (QWidget *w : m_region->findChildren<QWidget *>()) {
        if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isVisible() && m_covered(w)) {
            held.append({w, w->focusPolicy()});
            w->setFocusPolicy(Qt::FocusPolicy(w->focusPolicy() & ~Qt::TabFocus));
        }
    }
    if (held.isEmpty())
        return false;
    m_walking = true;
    QCoreApplication::sendEvent(widget, event);
    m_walking = false;
    for (const Held &h : std::as_const(held)) {
        if (h.widget)
            h.widget->setFocusPolicy(h.policy);
    }
    return true;
}
