#include "src/features/agent/widgets/transcript_view.h"

#include "src/widgets/ds/ds_animation.h"
#include "src/widgets/ds/focus_handover.h"
#include "src/widgets/ds/item_keys.h"
#include "src/widgets/ds/page_focus.h"
#include "src/widgets/ds/scroll_area_keys.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <cmath>

TranscriptView::TranscriptView(Factory factory, Updater updater, QWidget *parent)
    : QAbstractScrollArea(parent), m_factory(std::move(factory)), m_updater(std::move(updater))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(40);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { onScrolled(); });
    m_jump = new QVariantAnimation(this);
    m_jump->setDuration(280);
    m_jump->setEasingCurve(ds::cubic(0.2, 0.0, 0.2, 1.0));
    connect(m_jump, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { verticalScrollBar()->setValue(v.toInt()); });
    // Rows measured on the way down move the newest end: the jump goes on to where it is now,
    // and stays there.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
        if (m_jump->state() == QAbstractAnimation::Running)
            m_jump->setEndValue(max);
    });
    connect(m_jump, &QVariantAnimation::finished, this, [this] {
        m_stick = true;
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    });
    m_idleWork = new QTimer(this);
    m_idleWork->setSingleShot(true);
    m_idleWork->setInterval(0);
    connect(m_idleWork, &QTimer::timeout, this, [this] { prepareNearbyOnIdle(); });
    // Its rows' controls are the Tab stops, not the view; the keyboard's control is scrolled
    // into view, as rows above and below the view are built and can take the keyboard. The view
    // takes the keyboard only to hold it for a row that left the band.
    setFocusPolicy(Qt::NoFocus);
    item_keys::ringWhileFocused(this, 8);
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        if (m_handingBack)
            return;
        if (now != this) {
            // The keyboard went elsewhere: nothing is held for it any more.
            m_parked.reset();
            m_typedWhileParked.clear();
        }
        // Tabbed in from outside onto a row beyond the view's edge: the control in view instead.
        if (m_tabbing != 0 && old != this && !(old && viewport()->isAncestorOf(old))) {
            if (QWidget *inView = entryInView(now, m_tabbing > 0)) {
                inView->setFocus(m_tabbing > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                return;
            }
        }
        revealFocus(now);
    });
    qApp->installEventFilter(this);
}

bool TranscriptView::eventFilter(QObject *watched, QEvent *event)
{
    // Which way the keyboard is moving while a Tab is handled (wherever the keyboard is), for the
    // focus change it may lead to.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() && static_cast<QWidget *>(watched)->hasFocus()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            && isVisible()) {
            const bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
            m_tabbing = back ? -1 : 1;
            QTimer::singleShot(0, this, [this] { m_tabbing = 0; });
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

QWidget *TranscriptView::entryInView(QWidget *arrived, bool forward) const
{
    if (!arrived || !viewport()->isAncestorOf(arrived))
        return nullptr;
    // What a cover over the view's edge (a header, a fade) hides is not in view.
    const QRect view = scroll_area_keys::uncovered(this);
    const auto inView = [this, &view](const QWidget *w) {
        return QRect(w->mapTo(viewport(), QPoint()), w->size()).intersects(view);
    };
    if (inView(arrived))
        return nullptr;
    QWidget *found = nullptr;
    for (QWidget *stop : page_focus::stopsInReadingOrder(viewport())) {
        if (!stop->isVisible() || !stop->isEnabled() || !inView(stop))
            continue;
        found = stop;
        if (forward)
            break;
    }
    return found;
}

// The window may move the keyboard while the widget underneath is torn down: not to this view.
TranscriptView::~TranscriptView()
{
    disconnect(m_focusWatch);
}

void TranscriptView::placeAmongRows(int index, QWidget *widget)
{
    // Rows never overlap, so the stacking this changes shows nowhere.
    for (qsizetype i = index + 1; i < m_rows.size(); ++i) {
        if (QWidget *next = m_widgets.value(m_rows.at(i).key); next && next != widget) {
            widget->stackUnder(next);
            return;
        }
    }
}

void TranscriptView::revealFocus(QWidget *focus)
{
    if (!focus || !viewport()->isAncestorOf(focus))
        return;
    const int margin = m_revealMargin;
    const QRect rect(focus->mapTo(viewport(), QPoint(0, 0)), focus->size());
    // A holder of the keyboard that is no stop (a proposal's card keeping it while its buttons are
    // rebuilt) stays where it is as long as some of it shows.
    if (focus->focusPolicy() == Qt::NoFocus && rect.intersects(scroll_area_keys::uncovered(this)))
        return;
    scrollToShow(rect, margin);
}

void TranscriptView::keepHolderInView()
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus || focus == this || focus->focusPolicy() != Qt::NoFocus || !viewport()->isAncestorOf(focus))
        return;
    const int margin = m_revealMargin;
    const QRect rect(focus->mapTo(viewport(), QPoint(0, 0)), focus->size());
    if (!scroll_area_keys::uncovered(this).adjusted(0, margin, 0, -margin).contains(rect))
        scrollToShow(rect, margin);
}

void TranscriptView::scrollToShow(const QRect &rect, int margin)
{
    // Clear of what covers the view's edges as well as of the edges.
    const QRect open = scroll_area_keys::uncovered(this);
    int delta = 0;
    if (rect.top() < open.top() + margin)
        delta = rect.top() - open.top() - margin;
    else if (rect.bottom() > open.bottom() - margin)
        delta = std::min(rect.bottom() - open.bottom() + margin, rect.top() - open.top() - margin);
    if (delta == 0)
        return;
    m_jump->stop();
    verticalScrollBar()->setValue(verticalScrollBar()->value() + delta);
}

void TranscriptView::setInsets(const QMargins &insets)
{
    if (insets == m_insets)
        return;
    m_insets = insets;
    std::fill(m_measured.begin(), m_measured.end(), false);
    relayout();
}

int TranscriptView::rowWidth() const { return std::max(1, viewport()->width() - m_insets.left() - m_insets.right()); }

namespace {

// A row's widget may reach out of the column by its contents margins (a reply's chart actions
// hang to the left of the text): its contents line up with the column.
int heightOf(const QWidget *row, int width)
{
    const QMargins reach = row->contentsMargins();
    const int outer = width + reach.left() + reach.right();
    return std::max(0, row->hasHeightForWidth() ? row->heightForWidth(outer) : row->sizeHint().height());
}

} // namespace

int TranscriptView::contentHeight() const
{
    if (m_rows.isEmpty())
        return m_insets.top() + m_insets.bottom();
    return m_tops.back() + m_heights.back() + m_insets.bottom();
}

int TranscriptView::offsetFromBottom() const
{
    QScrollBar *bar = verticalScrollBar();
    return bar->maximum() - bar->value();
}

void TranscriptView::setRows(const QList<Row> &rows)
{
    // The usual change (a streaming delta, a new message at the foot) keeps every earlier row in
    // its place: compare in order and update only the rows whose version moved.
    const qsizetype kept = std::min(rows.size(), m_rows.size());
    bool samePrefix = rows.size() >= m_rows.size();
    for (qsizetype i = 0; samePrefix && i < kept; ++i)
        samePrefix = rows.at(i).key == m_rows.at(i).key;
    if (samePrefix) {
        QList<int> changedRows;
        for (qsizetype i = 0; i < kept; ++i) {
            if (rows.at(i).version != m_rows.at(i).version) {
                m_measured[size_t(i)] = false;
                changedRows << int(i);
            }
        }
        for (qsizetype i = kept; i < rows.size(); ++i) {
            m_heights.push_back(rows.at(i).estimate);
            m_measured.push_back(false);
        }
        m_rows = rows;
        for (int i : std::as_const(changedRows)) {
            if (QWidget *w = m_widgets.value(m_rows.at(i).key))
                m_updater(i, w);
        }
        relayout();
        return;
    }

    QHash<QString, int> previous;
    for (int i = 0; i < m_rows.size(); ++i)
        previous.insert(m_rows.at(i).key, i);
    std::vector<int> heights(size_t(rows.size()));
    std::vector<bool> measured(size_t(rows.size()), false);
    QList<QString> changed;
    for (int i = 0; i < rows.size(); ++i) {
        const Row &row = rows.at(i);
        const auto it = previous.constFind(row.key);
        if (it != previous.constEnd()) {
            heights[size_t(i)] = m_heights[size_t(it.value())];
            measured[size_t(i)] = m_measured[size_t(it.value())] && m_rows.at(it.value()).version == row.version;
            if (m_rows.at(it.value()).version != row.version)
                changed << row.key;
            previous.remove(row.key);
        } else {
            heights[size_t(i)] = row.estimate;
        }
    }
    // Widgets of rows that are gone.
    for (auto it = previous.cbegin(); it != previous.cend(); ++it) {
        if (QWidget *w = m_widgets.take(it.key()))
            w->deleteLater();
    }
    m_rows = rows;
    m_heights = std::move(heights);
    m_measured = std::move(measured);
    // Rows whose content changed are brought up to date in place.
    for (const QString &key : std::as_const(changed)) {
        if (QWidget *w = m_widgets.value(key)) {
            for (int i = 0; i < m_rows.size(); ++i) {
                if (m_rows.at(i).key == key) {
                    m_updater(i, w);
                    break;
                }
            }
        }
    }
    relayout();
}

int TranscriptView::indexAt(int y) const
{
    // The last row whose top is at or above y.
    const auto it = std::upper_bound(m_tops.begin(), m_tops.end(), y);
    return std::max(0, int(it - m_tops.begin()) - 1);
}

void TranscriptView::updateScrollRange()
{
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, std::max(0, contentHeight() - viewport()->height()));
}

// Measures the rows near the viewport and places their widgets; the others keep their height.
// A change of height above the viewport keeps the first visible row where it was, unless the
// view sticks to the bottom.
void TranscriptView::relayout()
{
    if (m_inLayout)
        return;
    m_inLayout = true;
    const int width = rowWidth();
    if (width != m_measuredWidth) {
        std::fill(m_measured.begin(), m_measured.end(), false);
        m_measuredWidth = width;
    }
    QScrollBar *bar = verticalScrollBar();
    const bool stick = m_stick;

    // Anchor: the first row in view and its distance from the viewport's top.
    int anchor = -1;
    int anchorOffset = 0;
    if (!stick && !m_tops.empty() && int(m_tops.size()) == m_rows.size()) {
        anchor = indexAt(bar->value());
        // The view's top in the gap under a row: the row below is the first one seen.
        if (m_tops[size_t(anchor)] + m_heights[size_t(anchor)] < bar->value() && anchor + 1 < m_rows.size())
            ++anchor;
        anchorOffset = m_tops[size_t(anchor)] - bar->value();
    }

    const auto computeTops = [this] {
        m_tops.resize(size_t(m_rows.size()));
        int y = m_insets.top();
        for (int i = 0; i < m_rows.size(); ++i) {
            m_tops[size_t(i)] = y;
            y += m_heights[size_t(i)] + (i + 1 < m_rows.size() ? rowGap : 0);
        }
        // Built from the bottom: a transcript shorter than the view stands at its foot.
        if (const int slack = viewport()->height() - (y + m_insets.bottom()); slack > 0) {
            for (int &top : m_tops)
                top += slack;
        }
    };
    computeTops();

    // The rows near the view that keep (or get) a widget, and whether any row near it has none.
    QList<int> placed;
    bool unbuiltNearby = false;
    for (int pass = 0; pass < 4; ++pass) {
        updateScrollRange();
        if (stick)
            bar->setValue(bar->maximum());
        else if (anchor >= 0)
            bar->setValue(m_tops[size_t(anchor)] - anchorOffset);
        const int viewTop = bar->value();
        const int viewBottom = viewTop + viewport()->height();
        placed.clear();
        unbuiltNearby = false;
        bool heightsChanged = false;
        if (!m_rows.isEmpty()) {
            for (int i = indexAt(std::max(0, viewTop - overscan)); i < m_rows.size() && m_tops[size_t(i)] <= viewBottom + overscan;
                 ++i) {
                const QString &key = m_rows.at(i).key;
                QWidget *w = m_widgets.value(key);
                if (!w) {
                    // Only a row in view is built here; the others wait for an idle turn.
                    const bool inView = m_tops[size_t(i)] <= viewBottom && m_tops[size_t(i)] + m_heights[size_t(i)] >= viewTop;
                    if (!inView) {
                        unbuiltNearby = true;
                        continue;
                    }
                    w = m_factory(i, viewport());
                    m_widgets.insert(key, w);
                    placeAmongRows(i, w);
                    m_measured[size_t(i)] = false;
                }
                placed.append(i);
                if (!m_measured[size_t(i)]) {
                    const int h = heightOf(w, width);
                    m_measured[size_t(i)] = true;
                    if (h != m_heights[size_t(i)]) {
                        m_heights[size_t(i)] = h;
                        heightsChanged = true;
                    }
                }
            }
        }
        if (!heightsChanged)
            break;
        computeTops();
    }

    QSet<QString> wanted;
    wanted.reserve(placed.size());
    for (int i : std::as_const(placed))
        wanted.insert(m_rows.at(i).key);
    for (auto it = m_widgets.begin(); it != m_widgets.end();) {
        if (!wanted.contains(it.key())) {
            // Before it hides: Qt would hand the keyboard to a control of another row.
            if (QWidget *focus = QApplication::focusWidget(); focus && it.value()->isAncestorOf(focus))
                park(it.key(), it.value(), focus);
            it.value()->deleteLater();
            it.value()->hide();
            it = m_widgets.erase(it);
        } else {
            ++it;
        }
    }
    const int value = bar->value();
    for (int i : std::as_const(placed)) {
        QWidget *w = m_widgets.value(m_rows.at(i).key);
        const QMargins reach = w->contentsMargins();
        const QRect geometry(m_insets.left() - reach.left(), m_tops[size_t(i)] - value, width + reach.left() + reach.right(),
                             m_heights[size_t(i)]);
        if (w->geometry() != geometry)
            w->setGeometry(geometry);
        if (!w->isVisible())
            w->show();
    }
    if (unbuiltNearby)
        m_idleWork->start();
    m_inLayout = false;
    onScrolled();
    handBackInView();
}

namespace {

// A key that types into a field: text, or Backspace and Delete, without Ctrl, Alt or Meta.
bool typesText(const QKeyEvent *event)
{
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)
        return true;
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint();
}

} // namespace

void TranscriptView::park(const QString &key, QWidget *row, QWidget *focus)
{
    const auto *edit = qobject_cast<const QLineEdit *>(focus);
    m_parked = Parked{key, focus_handover::pathOf(row, focus), edit ? edit->cursorPosition() : -1};
    setFocus(Qt::OtherFocusReason);
}

QWidget *TranscriptView::parkedControl() const
{
    QWidget *row = m_parked ? m_widgets.value(m_parked->row) : nullptr;
    QWidget *control = row ? focus_handover::findPath(row, m_parked->path) : nullptr;
    return control && control->isEnabled() && control->isVisible() ? control : nullptr;
}

void TranscriptView::handBackInView()
{
    if (!m_parked || !hasFocus())
        return;
    QWidget *control = parkedControl();
    if (!control)
        return;
    // Back in view by the reader's own scroll; or wanted for keys typed meanwhile.
    const bool inView = QRect(control->mapTo(viewport(), QPoint()), control->size()).intersects(scroll_area_keys::uncovered(this));
    if (!inView && m_typedWhileParked.isEmpty())
        return;
    // Both taken first: the keyboard moving to a control not in view lets go of what is held.
    const Parked parked = *std::exchange(m_parked, std::nullopt);
    const QList<TypedKey> typed = std::exchange(m_typedWhileParked, {});
    // Where the reader scrolled stays; a control not in view, or in part under a cover, is revealed.
    m_handingBack = scroll_area_keys::showsUncovered(this, control);
    control->setFocus(Qt::OtherFocusReason);
    m_handingBack = false;
    if (auto *edit = qobject_cast<QLineEdit *>(control); edit && parked.caret >= 0)
        edit->setCursorPosition(parked.caret);
    for (const TypedKey &key : typed) {
        QKeyEvent press(QEvent::KeyPress, key.key, key.modifiers, key.text);
        QCoreApplication::sendEvent(control, &press);
    }
}

void TranscriptView::keyPressEvent(QKeyEvent *event)
{
    if (!m_parked || !hasFocus() || !typesText(event)) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
    int index = -1;
    for (int i = 0; i < m_rows.size() && index < 0; ++i) {
        if (m_rows.at(i).key == m_parked->row)
            index = i;
    }
    if (index < 0) {
        m_parked.reset(); // the row is gone from the chat
        m_typedWhileParked.clear();
        return;
    }
    m_typedWhileParked.append({event->key(), event->modifiers(), event->text()});
    if (!parkedControl()) {
        // The row first, which builds it; its control takes the keys once it is there again (a
        // reply's cards come a moment after the reply).
        m_jump->stop();
        verticalScrollBar()->setValue(std::max(0, m_tops[size_t(index)] - 12));
    }
    handBackInView();
}

bool TranscriptView::focusNextPrevChild(bool next)
{
    if (!hasFocus())
        return QAbstractScrollArea::focusNextPrevChild(next);
    // From the view itself: into the controls in view, from the top (or, going back, the bottom).
    QWidget *found = nullptr;
    for (QWidget *stop : page_focus::stopsInReadingOrder(viewport())) {
        if (!stop->isVisible() || !stop->isEnabled()
            || !QRect(stop->mapTo(viewport(), QPoint()), stop->size()).intersects(scroll_area_keys::uncovered(this)))
            continue;
        found = stop;
        if (next)
            break;
    }
    if (!found)
        found = page_focus::stopAfter(this, next);
    if (!found)
        return QAbstractScrollArea::focusNextPrevChild(next);
    found->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

// Paints the rows built on earlier idle turns, then builds and measures the rows near the view
// that have no widget yet, nearest first: at least one band or row, then more while the turn is
// within its budget. The layout that follows keeps the rows in view where they are, and asks for
// another turn while rows near the view still wait.
void TranscriptView::prepareNearbyOnIdle()
{
    QElapsedTimer spent;
    spent.start();
    bool worked = false;
    const auto mayWork = [&] { return !worked || spent.elapsed() < idleBudgetMs; };
    if (!isVisible())
        m_unpainted.clear(); // nothing is seen meanwhile: rows are painted when they are shown
    while (!m_unpainted.isEmpty() && mayWork()) {
        Unpainted &next = m_unpainted.first();
        QWidget *w = m_widgets.value(next.key);
        // A row already in view was painted on screen.
        if (!w || w->geometry().intersects(viewport()->rect())) {
            m_unpainted.removeFirst();
            continue;
        }
        next.top = paintOffscreen(w, next.top);
        if (next.top < 0)
            m_unpainted.removeFirst();
        worked = true;
    }

    QList<std::pair<int, int>> waiting; // distance from the view, row
    if (!m_rows.isEmpty() && int(m_tops.size()) == m_rows.size()) {
        const int viewTop = verticalScrollBar()->value();
        const int viewBottom = viewTop + viewport()->height();
        for (int i = indexAt(std::max(0, viewTop - overscan)); i < m_rows.size() && m_tops[size_t(i)] <= viewBottom + overscan;
             ++i) {
            if (m_widgets.contains(m_rows.at(i).key))
                continue;
            const int top = m_tops[size_t(i)];
            const int distance = top > viewBottom ? top - viewBottom : std::max(0, viewTop - (top + m_heights[size_t(i)]));
            waiting.append({distance, i});
        }
        std::sort(waiting.begin(), waiting.end());
    }
    const int width = rowWidth();
    bool built = false;
    for (const auto &[distance, i] : std::as_const(waiting)) {
        if (!mayWork())
            break;
        const QString &key = m_rows.at(i).key;
        QWidget *w = m_factory(i, viewport());
        m_widgets.insert(key, w);
        placeAmongRows(i, w);
        m_unpainted.append({key, 0});
        m_heights[size_t(i)] = heightOf(w, width);
        m_measured[size_t(i)] = true;
        built = worked = true;
    }
    if (built)
        relayout(); // places the new rows, and asks for another turn while rows near the view wait
    else if (!waiting.isEmpty())
        m_idleWork->start();
    if (!m_unpainted.isEmpty())
        m_idleWork->start();
}

// Paints a band of a row into a scratch image the viewport's width, so that what its paint keeps
// (a chart's drawn series, laid-out text) is ready when the row comes into view. A band at a time
// keeps an idle turn short.
int TranscriptView::paintOffscreen(QWidget *row, int top)
{
    constexpr int band = 320;
    if (row->width() <= 0 || top >= row->height())
        return -1;
    const qreal ratio = viewport()->devicePixelRatioF();
    const QSize size = QSize(row->width(), band) * ratio;
    if (m_scratch.size() != size || m_scratch.devicePixelRatio() != ratio) {
        m_scratch = QImage(size, QImage::Format_ARGB32_Premultiplied);
        m_scratch.setDevicePixelRatio(ratio);
    }
    row->render(&m_scratch, QPoint(), QRegion(0, top, row->width(), std::min(band, row->height() - top)), QWidget::DrawChildren);
    return top + band < row->height() ? top + band : -1;
}

void TranscriptView::onScrolled()
{
    if (m_inLayout)
        return;
    const bool atBottom = offsetFromBottom() <= stickDistance;
    m_stick = atBottom;
    if (atBottom != m_atBottom) {
        m_atBottom = atBottom;
        emit atBottomChanged(atBottom);
    }
}

void TranscriptView::scrollContentsBy(int, int)
{
    if (m_inLayout)
        return;
    ++m_readerScrolls;
    onScrolled(); // the reader's own scroll decides whether the view still follows
    relayout();
}

void TranscriptView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

bool TranscriptView::viewportEvent(QEvent *event)
{
    // A row asks for a new height (an expanded step list, a wrapped label): measure it again.
    if (event->type() == QEvent::LayoutRequest) {
        std::fill(m_measured.begin(), m_measured.end(), false);
        relayout();
        keepHolderInView();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void TranscriptView::scrollToBottom(bool force)
{
    if (force)
        m_stick = true;
    // A scroll of the reader's own before the jump runs wins over it.
    QTimer::singleShot(0, this, [this, force, scrolls = m_readerScrolls] {
        if ((!force && !m_stick) || scrolls != m_readerScrolls)
            return;
        QScrollBar *bar = verticalScrollBar();
        if (bar->maximum() - bar->value() > 0.5) {
            m_stick = true;
            bar->setValue(bar->maximum());
        }
    });
}

void TranscriptView::jumpToLatest()
{
    m_jump->stop();
    m_jump->setStartValue(verticalScrollBar()->value());
    m_jump->setEndValue(verticalScrollBar()->maximum());
    m_jump->start();
}
