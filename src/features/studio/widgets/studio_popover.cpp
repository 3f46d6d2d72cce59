#include "src/features/studio/widgets/studio_popover.h"

#include "src/features/studio/widgets/studio_palette.h"
#include "src/widgets/ds/box_shadow.h"
#include "src/widgets/ds/composer_popover.h"
#include "src/widgets/ds/ds_animation.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/rounded_clip.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

// ---- StudioAnchoredPopover --------------------------------------------------------------------

StudioAnchoredPopover::StudioAnchoredPopover(QWidget *anchor, Builder builder, std::function<void()> onClose,
                                             Options options)
    : QObject(anchor), m_anchor(anchor), m_builder(std::move(builder)), m_onClose(std::move(onClose)),
      m_options(options)
{
    // An open flag set while the anchor was not shown yet opens the popover once it is.
    anchor->installEventFilter(this);
}

StudioAnchoredPopover::~StudioAnchoredPopover()
{
    if (!m_popover)
        return;
    // The content goes with the popover, now: nothing of it stays over the window. Deleted
    // before it is closed: closing gives the keyboard back to the anchor, which may be going
    // itself (this popover is its child).
    if (QWidget *content = m_popover->content())
        delete content->parentWidget();
    m_popover->close();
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
    QWidget *content = this->content();
    return content && content->isVisible();
}

QWidget *StudioAnchoredPopover::content() const
{
    return m_popover ? m_popover->content() : nullptr;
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
    if (m_popover && !m_popover->isOpen())
        m_popover.reset();
    if (m_open && !m_popover)
        show();
    else if (!m_open && m_popover)
        hide();
}

void StudioAnchoredPopover::show()
{
    if (!m_builder || !m_anchor->isVisible())
        return; // opens once the anchor shows
    // The kit's popover keeps a brightness pinned on the anchor's subtree for the content too.
    m_popover = ComposerPopover::open(
        m_anchor, [builder = m_builder](QWidget *parent, const ComposerPopover::CloseFn &) { return builder(parent); },
        0, {.alignRight = m_options.alignRight, .onClosed = [self = QPointer(this)] {
                if (self)
                    self->closedByUser();
            },
            .hang = m_options.offset});
}

void StudioAnchoredPopover::hide()
{
    if (m_popover)
        m_popover->close();
    m_popover.reset();
}

void StudioAnchoredPopover::closedByUser()
{
    // Closed already: the flag says so until the owner's state follows (an owner that keeps it
    // set would otherwise never open the popover again).
    m_open = false;
    m_popover.reset();
    // Copy the callback: the owner may delete us.
    const auto onClose = m_onClose;
    if (onClose)
        onClose();
}

bool StudioAnchoredPopover::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_anchor.data() && event->type() == QEvent::Show && m_open && !m_popover)
        scheduleSync();
    return false;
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
