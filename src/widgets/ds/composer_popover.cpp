#include "src/widgets/ds/composer_popover.h"

#include "src/design/theme/active_theme.h"
#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/box_shadow.h"
#include "src/widgets/ds/ds_animation.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/focus_handover.h"
#include "src/widgets/ds/focus_spot.h"
#include "src/widgets/ds/kit_colors.h"
#include "src/widgets/ds/popover_panel.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>

#include <algorithm>

namespace {

bool isTextField(const QWidget *w)
{
    return w && (w->inherits("QLineEdit") || w->inherits("QTextEdit") || w->inherits("QPlainTextEdit") || w->inherits("QAbstractSpinBox"));
}

} // namespace

// The transparent layer over the whole window. It swallows clicks outside the popover (and
// closes it), owns the keyboard while it is open (Escape closes it; the arrows, Tab and Return
// drive a menu of rows that does not take the keys itself, or walk hung content's controls),
// paints the panel's shadow and runs the pop-in.
class ComposerPopover::Layer : public QWidget {
public:
    Layer(QWidget *window, QWidget *anchor, std::function<void()> dismiss)
        : QWidget(window), m_anchor(anchor), m_returnFocus(QApplication::focusWidget()), m_dismiss(std::move(dismiss))
    {
        setGeometry(window->rect());
        setFocusPolicy(Qt::NoFocus);
        focus_handover::holdsKeysItself(this);
        window->installEventFilter(this);
        ds::repaintOnThemeChange(this);
        m_keepingKeyboard = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { keepKeyboard(now); });
    }

    // The keyboard moves as its controls go with it: no longer this layer's to keep by then.
    ~Layer() override { disconnect(m_keepingKeyboard); }

    void place(QWidget *content, const QRectF &target, bool above)
    {
        m_content = content;
        m_target = target;
        m_above = above;
        content->setParent(this);
        content->setGeometry(target.toAlignedRect());
        m_effect = new QGraphicsOpacityEffect(content);
        m_effect->setOpacity(0);
        content->setGraphicsEffect(m_effect);

        auto *animation = new QVariantAnimation(this);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        animation->setDuration(ds::popoverMs);
        animation->setEasingCurve(ds::cubic(0.2, 0.0, 0.2, 1.0));
        connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { step(v.toReal()); });
        connect(animation, &QVariantAnimation::finished, this, [this] {
            step(1);
            if (m_content)
                m_content->setGraphicsEffect(nullptr); // opaque from here on
            m_effect = nullptr;
        });
        step(0);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }

    // Hung content (Options::hang): at its place at once, its own entrance its own, following
    // the anchor.
    void hang(QWidget *content, const QRectF &target)
    {
        m_content = content;
        m_target = target;
        m_above = false;
        m_hang = true;
        m_t = 1;
        content->setParent(this);
        content->setGeometry(target.toAlignedRect());
        content->installEventFilter(this);
    }

    // Closed: the layer follows nothing any more while it waits to be deleted.
    void retire()
    {
        m_replace = nullptr;
        m_hang = false;
        m_retired = true;
    }

protected:
    void step(qreal t)
    {
        m_t = t;
        if (!m_content)
            return;
        // Slides towards its place from the anchor's side: from below when it opens above.
        const qreal offset = (m_above ? 4 : -4) * (1 - t);
        m_content->move(m_target.topLeft().toPoint() + QPoint(0, qRound(offset)));
        if (m_effect)
            m_effect->setOpacity(t);
        update();
    }

    void paintEvent(QPaintEvent *) override
    {
        if (!m_content || !qobject_cast<PopoverPanel *>(m_content.data()))
            return;
        QPainter p(this);
        p.setOpacity(m_t);
        paintBoxShadows(p, QRectF(m_content->geometry()), PopoverPanel::radius,
                        KitColors::of(ds::theme(this)).smallPanelShadow);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        event->accept();
        // A press on the popover's own empty parts reaches here too; only outside closes.
        if (m_content && m_content->geometry().contains(event->position().toPoint()))
            return;
        if (m_dismiss)
            m_dismiss();
    }

    bool event(QEvent *event) override
    {
        // No shortcut of the window or of a dialog under the menu acts while the menu is open:
        // each key comes to the menu as a key press.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        return QWidget::event(event);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        // Keys the content left to its parent end here, whatever they are: nothing under the
        // menu sees them.
        event->accept();
        switch (event->key()) {
        case Qt::Key_Escape:
            if (m_dismiss)
                m_dismiss();
            return;
        case Qt::Key_Down:
        case Qt::Key_Up:
            // A menu's rows, else hung content's controls (a text field keeps its own arrows).
            if (!rows().isEmpty())
                stepCursor(event->key() == Qt::Key_Down ? 1 : -1);
            else if (m_hang && !isTextField(QApplication::focusWidget()))
                moveAmongControls(event->key() == Qt::Key_Down);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (!event->isAutoRepeat())
                chooseCursor();
            return;
        default:
            return;
        }
    }

    bool focusNextPrevChild(bool next) override
    {
        // Tab stays in the menu: it moves the cursor when the layer drives the rows; in hung
        // content it walks the content's controls.
        if (hasFocus() && !rows().isEmpty())
            stepCursor(next ? 1 : -1);
        else if (m_hang)
            moveAmongControls(next);
        return true;
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (watched == m_content.data()) {
            // Hung content grew or shrank: once its layout is done, its new size at its corner.
            if (type == QEvent::LayoutRequest && m_hang && !m_resizeQueued) {
                m_resizeQueued = true;
                QMetaObject::invokeMethod(this, [this] {
                    m_resizeQueued = false;
                    if (!m_content || !m_hang)
                        return;
                    m_content->adjustSize();
                    replace();
                }, Qt::QueuedConnection);
            }
            return false;
        }
        const bool moved = type == QEvent::Resize || type == QEvent::Move;
        if (watched == parentWidget() && type == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        if (m_hang && watched != parentWidget()) {
            // Hung from the anchor: it goes along at once, and shows only while the anchor does.
            if (type == QEvent::Show || type == QEvent::Hide)
                followAnchor();
            else if (moved)
                replace();
        }
        // The anchor or one of its parents moved (the window changed size and laid itself out):
        // once the layouts are done, the popover goes where the anchor now is.
        if (moved && m_replace && !m_replaceQueued) {
            m_replaceQueued = true;
            QMetaObject::invokeMethod(this, [this] {
                m_replaceQueued = false;
                replace();
            }, Qt::QueuedConnection);
        }
        return false;
    }

public:
    QWidget *anchor() const { return m_anchor; }

    // Gives the keyboard to the menu (the layer, until content that takes the keys itself asks
    // for it).
    void takeFocus()
    {
        if (!isAncestorOf(QApplication::focusWidget()))
            setFocus(Qt::PopupFocusReason);
    }

    // As the layer goes: the keyboard goes back to the control that had it when the menu opened,
    // else to the anchor, else to the control nearest the anchor that nothing lies over, unless
    // something else took it meanwhile. (A page's view holding it then is no control to go back
    // to, nor one under a tray that stays.)
    void returnFocus(bool hadFocus)
    {
        QWidget *now = QApplication::focusWidget();
        if (!hadFocus && now && now->isVisible())
            return;
        // What lies under the layer is judged as it is once the layer has gone.
        m_returning = true;
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        focus_handover::giveBack(m_returnFocus, m_anchor);
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
        m_returning = false;
    }

    // Computes the popover's box again when the window changes size (the anchor moves with it).
    std::function<std::optional<std::pair<QRectF, bool>>()> m_replace;
    bool m_replaceQueued = false;

private:
    QList<PopoverRow *> rows() const
    {
        QList<PopoverRow *> rows;
        if (!m_content)
            return rows;
        for (PopoverRow *row : m_content->findChildren<PopoverRow *>()) {
            if (row->isVisibleTo(this) && row->isEnabled())
                rows << row;
        }
        return rows;
    }

    void stepCursor(int step)
    {
        const QList<PopoverRow *> all = rows();
        if (all.isEmpty())
            return;
        int at = -1;
        for (int i = 0; i < all.size(); ++i) {
            if (all[i]->isHighlighted())
                at = i;
            all[i]->setHighlighted(false);
        }
        const int count = int(all.size());
        const int next = at < 0 ? (step > 0 ? 0 : count - 1) : ((at + step) % count + count) % count;
        all[next]->setHighlighted(true);
    }

    void chooseCursor()
    {
        for (PopoverRow *row : rows()) {
            if (row->isHighlighted()) {
                row->activate();
                return;
            }
        }
    }

    // Moves the keyboard to the content's next (or previous) control in reading order, wrapping.
    void moveAmongControls(bool forward)
    {
        if (!m_content)
            return;
        QList<QWidget *> stops;
        for (QWidget *w : m_content->findChildren<QWidget *>()) {
            if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isVisibleTo(m_content) && w->isEnabled() && !w->focusProxy())
                stops.append(w);
        }
        if (stops.isEmpty())
            return;
        // Top to bottom, then left to right.
        std::stable_sort(stops.begin(), stops.end(), [this](QWidget *a, QWidget *b) {
            const QPoint pa = a->mapTo(m_content, QPoint(0, 0));
            const QPoint pb = b->mapTo(m_content, QPoint(0, 0));
            return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
        });
        const qsizetype at = stops.indexOf(QApplication::focusWidget());
        const qsizetype count = stops.size();
        const qsizetype next = at < 0 ? (forward ? 0 : count - 1) : (at + (forward ? 1 : count - 1)) % count;
        stops[next]->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    }

    // While the menu is open the keyboard is its own: whatever gives it to a control the layer
    // lies over (the code of the page under it, Qt passing it on as the control in the menu that
    // had it goes) gives it back to the menu, to the control of it that had it last. What is laid
    // over the layer (a dialog opened from the menu) or another window keeps it.
    void keepKeyboard(QWidget *now)
    {
        if (m_retired || m_returning || m_keeping || !isVisible() || !now)
            return;
        if (now == this || isAncestorOf(now)) {
            if (now != this)
                m_lastInside = now;
            return;
        }
        QWidget *top = window();
        if (now->window() != top)
            return;
        QWidget *over = top->childAt(now->mapTo(top, now->rect().center()));
        if (!over || (over != this && !isAncestorOf(over)))
            return;
        m_keeping = true;
        if (m_lastInside && m_lastInside->isVisible() && m_lastInside->isEnabled() && isAncestorOf(m_lastInside))
            m_lastInside->setFocus(Qt::PopupFocusReason);
        else
            setFocus(Qt::PopupFocusReason);
        m_keeping = false;
    }

    // Hung content shows while its anchor does; the keyboard leaves with it, back where it was.
    void followAnchor()
    {
        const bool shown = m_anchor && m_anchor->isVisible();
        if (shown == isVisible())
            return;
        if (!shown) {
            if (hasFocus() || isAncestorOf(QApplication::focusWidget()))
                returnFocus(true);
            hide();
            return;
        }
        show();
        raise();
        replace();
        if (window()->isActiveWindow())
            takeFocus();
    }

    void replace()
    {
        if (!m_content || !m_replace)
            return;
        const auto placed = m_replace();
        if (!placed)
            return;
        m_target = placed->first;
        m_above = placed->second;
        m_content->setGeometry(m_target.toAlignedRect());
        step(m_t);
    }

private:
    QPointer<QWidget> m_anchor;
    QMetaObject::Connection m_keepingKeyboard;
    QPointer<QWidget> m_returnFocus;
    std::function<void()> m_dismiss;
    QPointer<QWidget> m_content;
    QGraphicsOpacityEffect *m_effect = nullptr;
    QRectF m_target;
    bool m_above = false;
    qreal m_t = 0;
    bool m_hang = false;
    bool m_resizeQueued = false;
    bool m_retired = false;   // closed, waiting to be deleted
    bool m_returning = false; // giving the keyboard back
    bool m_keeping = false;   // taking it back into the menu
    QPointer<QWidget> m_lastInside; // the control of the menu that had the keyboard last
};

std::shared_ptr<ComposerPopover> ComposerPopover::open(QWidget *anchor, const Builder &builder, int width,
                                                       Options options)
{
    if (!anchor || !builder || !anchor->isVisible() || anchor->width() <= 0 || anchor->height() <= 0)
        return nullptr;
    QWidget *window = anchor->window();
    if (!window || window->width() <= 0 || window->height() <= 0)
        return nullptr;

    std::shared_ptr<ComposerPopover> popover(new ComposerPopover);
    popover->m_onClosed = std::move(options.onClosed);
    std::weak_ptr<ComposerPopover> weak = popover;
    // The layer holds the popover alive while it is shown; the caller's handle may go earlier.
    auto dismiss = [popover]() { popover->dismiss(); };

    const QRectF anchorRect(anchor->mapTo(window, QPoint(0, 0)), QSizeF(anchor->size()));
    if (!options.hang)
        popover->m_placement = PopoverPlacement::compute(anchorRect, window->size(), width, options.alignRight,
                                                         options.maxHeight);
    auto *layer = new Layer(window, anchor, dismiss);
    popover->m_layer = layer;
    // The layer lives beside the anchor's subtree: keep the brightness pinned there, if any.
    const Brightness brightness = AppTheme::of(anchor).brightness;
    if (brightness != ActiveTheme::theme().brightness)
        AppTheme::pinBrightness(layer, brightness);

    QWidget *content = builder(layer, [weak] {
        if (auto self = weak.lock())
            self->dismiss();
    });
    if (!content) {
        delete layer;
        return nullptr;
    }
    popover->m_content = content;
    content->setParent(layer);
    // Placed: the layer follows the anchor's moves and takes the keyboard.
    const auto shown = [&] {
        for (QWidget *w = anchor; w && w != window; w = w->parentWidget())
            w->installEventFilter(layer);
        layer->show();
        layer->raise();
        content->show();
        layer->takeFocus();
        return popover;
    };
    if (options.hang) {
        const QPoint offset = *options.hang;
        const bool alignRight = options.alignRight;
        // Where the content's contents rectangle hangs, for the content's size now.
        const auto hungRect = [alignRight, offset](const QWidget *anchor, const QWidget *window, const QWidget *content) {
            const QRect anchorRect(anchor->mapTo(window, QPoint(0, 0)), anchor->size());
            const QMargins margins = content->contentsMargins();
            const QPoint at = hangingAt(anchorRect, content->size().shrunkBy(margins), alignRight, offset);
            return QRectF(QRect(at - QPoint(margins.left(), margins.top()), content->size()));
        };
        content->ensurePolished();
        content->adjustSize();
        layer->hang(content, hungRect(anchor, window, content));
        layer->m_replace = [weak, anchor = QPointer<QWidget>(anchor), window = QPointer<QWidget>(window),
                            hungRect]() -> std::optional<std::pair<QRectF, bool>> {
            const auto self = weak.lock();
            if (!self || !anchor || !window || !self->m_content)
                return std::nullopt;
            return std::pair{hungRect(anchor, window, self->m_content), false};
        };
        return shown();
    }
    content->setFixedWidth(width);
    content->ensurePolished();
    const int wanted = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
    const QRectF target = popover->m_placement.rect(width, wanted);
    content->setMaximumHeight(popover->m_placement.heightLimit);
    layer->place(content, target, popover->m_placement.above);
    layer->m_replace = [weak, anchor = QPointer<QWidget>(anchor), window = QPointer<QWidget>(window), width,
                        alignRight = options.alignRight, maxHeight = options.maxHeight,
                        wanted]() -> std::optional<std::pair<QRectF, bool>> {
        const auto self = weak.lock();
        if (!self || !anchor || !window || !anchor->isVisible())
            return std::nullopt;
        const QRectF anchorRect(anchor->mapTo(window, QPoint(0, 0)), QSizeF(anchor->size()));
        self->m_placement = PopoverPlacement::compute(anchorRect, window->size(), width, alignRight, maxHeight);
        if (self->m_content)
            self->m_content->setMaximumHeight(self->m_placement.heightLimit);
        return std::pair{self->m_placement.rect(width, wanted), self->m_placement.above};
    };
    return shown();
}

QWidget *ComposerPopover::anchorOf(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (const auto *layer = dynamic_cast<const Layer *>(w); layer && layer->isVisible())
            return layer->anchor();
    }
    return nullptr;
}

bool ComposerPopover::isOpenOver(const QWidget *window)
{
    if (!window)
        return false;
    for (const QObject *child : window->children()) {
        if (const auto *layer = dynamic_cast<const Layer *>(child); layer && layer->isVisible())
            return true;
    }
    return false;
}

QPoint ComposerPopover::hangingAt(const QRect &anchor, const QSize &frame, bool alignRight, QPoint offset)
{
    const int top = anchor.top() + anchor.height();
    const int left = alignRight ? anchor.left() + anchor.width() - frame.width() : anchor.left();
    return QPoint(left, top) + offset;
}

ComposerPopover::~ComposerPopover() = default;

QWidget *ComposerPopover::content() const
{
    return m_closed ? nullptr : m_content.data();
}

void ComposerPopover::close()
{
    if (m_closed)
        return;
    m_closed = true;
    if (m_layer) {
        auto *layer = static_cast<Layer *>(m_layer.data());
        m_layer = nullptr;
        layer->retire();
        const bool hadFocus = layer->isAncestorOf(QApplication::focusWidget()) || layer->hasFocus();
        // Back before the layer hides: hiding first would pass the keyboard through the window's
        // next control on the way.
        layer->returnFocus(hadFocus);
        layer->hide();
        // Later, not now: the call may come from inside an event handler of the content.
        layer->deleteLater();
    }
}

void ComposerPopover::dismiss()
{
    if (m_closed)
        return;
    close();
    if (m_onClosed)
        m_onClosed();
}
