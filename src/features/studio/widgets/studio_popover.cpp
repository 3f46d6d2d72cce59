#include "src/features/studio/widgets/studio_popover.h"

#include "src/design/theme/active_theme.h"
#include "src/design/theme/app_theme.h"
#include "src/features/studio/widgets/studio_palette.h"
#include "src/widgets/ds/box_shadow.h"
#include "src/widgets/ds/ds_animation.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/rounded_clip.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

// ---- StudioAnchoredPopover --------------------------------------------------------------------

StudioAnchoredPopover::StudioAnchoredPopover(QWidget *anchor, Builder builder, std::function<void()> onClose,
                                             Options options)
    : QObject(anchor), m_anchor(anchor), m_builder(std::move(builder)), m_onClose(std::move(onClose)),
      m_options(options)
{
    // One look after the first turn, as after every change of the flag.
    scheduleSync();
}

StudioAnchoredPopover::~StudioAnchoredPopover()
{
    qApp->removeEventFilter(this);
    watchAnchorChain(false);
    delete m_content.data();
}

void StudioAnchoredPopover::setOpen(bool open)
{
    if (open == m_open)
        return;
    m_open = open;
    scheduleSync();
}

bool StudioAnchoredPopover::isShowing() const
{
    return m_content && m_content->isVisible();
}

void StudioAnchoredPopover::scheduleSync()
{
    if (m_syncPending)
        return;
    m_syncPending = true;
    // Never while the owner is inside its own update: the overlay changes after this turn.
    QTimer::singleShot(0, this, [this] { sync(); });
}

void StudioAnchoredPopover::sync()
{
    m_syncPending = false;
    if (!m_anchor)
        return;
    if (m_open && !m_content)
        show();
    else if (!m_open && m_content)
        hide();
}

QPoint StudioAnchoredPopover::placement(const QRect &anchor, const QSize &frame, bool alignRight, QPoint offset)
{
    const int top = anchor.top() + anchor.height();
    const int left = alignRight ? anchor.left() + anchor.width() - frame.width() : anchor.left();
    return QPoint(left, top) + offset;
}

void StudioAnchoredPopover::show()
{
    QWidget *window = m_anchor->window();
    if (!m_builder || !window)
        return;
    QWidget *content = m_builder(window);
    if (!content)
        return;
    m_content = content;
    m_returnFocus = QApplication::focusWidget();
    content->setParent(window);
    // The content lives beside the anchor's subtree: keep a brightness pinned there, if any.
    const Brightness brightness = AppTheme::of(m_anchor).brightness;
    if (brightness != ActiveTheme::theme().brightness)
        AppTheme::pinBrightness(content, brightness);
    content->ensurePolished();
    content->adjustSize();
    content->installEventFilter(this);
    watchAnchorChain(true);
    qApp->installEventFilter(this);
    place();
    content->setVisible(m_anchor->isVisible());
    content->raise();
    if (content->focusPolicy() == Qt::NoFocus)
        content->setFocusPolicy(Qt::ClickFocus);
    content->setFocus(Qt::PopupFocusReason);
}

void StudioAnchoredPopover::hide()
{
    watchAnchorChain(false);
    if (!m_swallowRelease)
        qApp->removeEventFilter(this);
    QWidget *content = m_content;
    m_content = nullptr;
    if (content) {
        if (keyboardInside(content))
            giveKeyboardBack();
        content->hide();
        // Later: this may run from inside an event handler of the content.
        content->deleteLater();
    }
    m_returnFocus = nullptr;
    if (m_anchor && m_anchor->window() && m_anchor->window()->isActiveWindow() && !m_anchor->window()->focusWidget())
        m_anchor->window()->setFocus();
}

void StudioAnchoredPopover::place()
{
    if (!m_anchor || !m_content)
        return;
    QWidget *window = m_content->parentWidget();
    const QRect anchorRect(m_anchor->mapTo(window, QPoint(0, 0)), m_anchor->size());
    const QMargins margins = m_content->contentsMargins();
    const QSize frame = m_content->size().shrunkBy(margins);
    const QPoint at = placement(anchorRect, frame, m_options.alignRight, m_options.offset);
    m_content->move(at - QPoint(margins.left(), margins.top()));
}

void StudioAnchoredPopover::watchAnchorChain(bool watch)
{
    for (const QPointer<QWidget> &w : std::as_const(m_watched)) {
        if (w)
            w->removeEventFilter(this);
    }
    m_watched.clear();
    if (!watch || !m_anchor)
        return;
    for (QWidget *w = m_anchor; w; w = w->parentWidget()) {
        w->installEventFilter(this);
        m_watched.append(w);
        if (w->isWindow())
            break;
    }
}

bool StudioAnchoredPopover::isInsideContent(QObject *object) const
{
    if (!m_content)
        return false;
    for (QObject *o = object; o; o = o->parent()) {
        if (o == m_content)
            return true;
    }
    return false;
}

void StudioAnchoredPopover::requestClose()
{
    // The owner closes the popover through its state; copy the callback, the owner may delete us.
    const auto onClose = m_onClose;
    if (onClose)
        onClose();
}

bool StudioAnchoredPopover::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();

    // The anchor (or one of its ancestors) moved, resized, appeared or vanished.
    if (m_content && watched != qApp && watched != m_content.data()) {
        for (const QPointer<QWidget> &w : std::as_const(m_watched)) {
            if (w != watched)
                continue;
            if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::LayoutRequest)
                place();
            else if (type == QEvent::Show || type == QEvent::Hide) {
                // The anchor went (its owner is closing the popover): the keyboard goes back now,
                // before the content hides with it and Qt hands the keyboard to the next control.
                if (type == QEvent::Hide && keyboardInside(m_content))
                    giveKeyboardBack();
                m_content->setVisible(m_anchor && m_anchor->isVisible());
                place();
            }
            break;
        }
    }
    if (m_content && watched == m_content.data() && type == QEvent::LayoutRequest) {
        // The content grew or shrank: take its new size at the same corner.
        QTimer::singleShot(0, this, [this] {
            if (!m_content)
                return;
            m_content->adjustSize();
            place();
        });
    }

    if (!watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);

    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        if (!isShowing() || !m_anchor || widget->window() != m_anchor->window() || isInsideContent(widget))
            return false;
        // Outside the content: the press is the popover's alone, and so is its release.
        m_swallowRelease = true;
        requestClose();
        return true;
    }
    case QEvent::MouseMove:
        return m_swallowRelease && static_cast<QMouseEvent *>(event)->buttons() != Qt::NoButton;
    case QEvent::MouseButtonRelease:
        if (!m_swallowRelease)
            return false;
        if (static_cast<QMouseEvent *>(event)->buttons() == Qt::NoButton) {
            m_swallowRelease = false;
            if (!m_content)
                qApp->removeEventFilter(this);
        }
        return true;
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (!isShowing() || !isInsideContent(widget))
            return false;
        if (key->key() != Qt::Key_Escape) {
            if (type != QEvent::KeyPress)
                return false;
            // The keyboard stays inside: Tab walks the content's controls, and the arrows its rows
            // (a text field keeps its own arrows).
            const bool text = widget->inherits("QLineEdit") || widget->inherits("QTextEdit")
                || widget->inherits("QPlainTextEdit") || widget->inherits("QAbstractSpinBox");
            const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
            if ((key->key() == Qt::Key_Tab && mods == Qt::NoModifier) || key->key() == Qt::Key_Backtab)
                return moveFocus(key->key() == Qt::Key_Tab);
            if ((key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) && mods == Qt::NoModifier && !text)
                return moveFocus(key->key() == Qt::Key_Down);
            return false;
        }
        event->accept();
        if (type == QEvent::KeyPress)
            requestClose();
        return true;
    }
    default:
        return false;
    }
}

bool StudioAnchoredPopover::keyboardInside(const QWidget *content)
{
    const QWidget *focus = QApplication::focusWidget();
    return focus && (focus == content || content->isAncestorOf(focus));
}

void StudioAnchoredPopover::giveKeyboardBack()
{
    if (m_returnFocus && m_returnFocus->isVisible() && m_returnFocus->isEnabled())
        m_returnFocus->setFocus(Qt::OtherFocusReason);
}

bool StudioAnchoredPopover::moveFocus(bool forward)
{
    if (!m_content)
        return false;
    QList<QWidget *> stops;
    for (QWidget *w : m_content->findChildren<QWidget *>()) {
        if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isVisibleTo(m_content) && w->isEnabled() && !w->focusProxy())
            stops.append(w);
    }
    if (stops.isEmpty())
        return false;
    // In reading order: top to bottom, then left to right.
    std::stable_sort(stops.begin(), stops.end(), [this](QWidget *a, QWidget *b) {
        const QPoint pa = a->mapTo(m_content, QPoint(0, 0));
        const QPoint pb = b->mapTo(m_content, QPoint(0, 0));
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    const qsizetype at = stops.indexOf(QApplication::focusWidget());
    qsizetype next = 0;
    if (at < 0)
        next = forward ? 0 : stops.size() - 1;
    else
        next = (at + (forward ? 1 : stops.size() - 1)) % stops.size();
    stops[next]->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

// ---- StudioPopoverCard ------------------------------------------------------------------------

StudioPopoverCard::StudioPopoverCard(QWidget *content, std::optional<int> width, const QMargins &padding, QWidget *parent)
    : QWidget(parent), m_content(content)
{
    ds::repaintOnThemeChange(this);
    const int room = int(std::ceil(shadowExtent(StudioPalette::light().popoverShadow())));
    setContentsMargins(room, room, room, room);

    m_frame = new QWidget(this);
    auto *inner = new QVBoxLayout(m_frame);
    inner->setContentsMargins(padding);
    inner->setSpacing(0);
    if (content)
        inner->addWidget(content);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(room, room, room, room);
    outer->setSpacing(0);
    outer->addWidget(m_frame);
    if (width)
        setFixedWidth(*width + 2 * room);
    // The content is clipped to the card's rounded outline.
    new RoundedChildClip(this, radius, room);

    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(entranceMs);
    m_animation->setEasingCurve(ds::cubic(0.2, 0.0, 0.2, 1.0));
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { step(v.toReal()); });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        step(1);
        setGraphicsEffect(nullptr); // opaque from here on
        m_effect = nullptr;
    });
}

void StudioPopoverCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The entrance plays once per appearance.
    m_effect = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(m_effect);
    step(0);
    m_animation->stop();
    m_animation->start();
}

void StudioPopoverCard::step(qreal t)
{
    m_entrance = t;
    if (m_effect)
        m_effect->setOpacity(t);
    // From 4 px above its place down to it.
    const QRect home = contentsRect();
    m_frame->setGeometry(home.translated(0, -int(std::lround(4 * (1 - t)))));
    update();
}

void StudioPopoverCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const StudioPalette &palette = StudioPalette::of(this);
    const QRectF frame(m_frame->geometry());
    paintBoxShadows(p, frame, radius, palette.popoverShadow());
    p.setPen(QPen(palette.divider, 1));
    p.setBrush(palette.surface);
    p.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}
