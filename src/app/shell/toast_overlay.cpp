/*
 * Shows one notice at the foot of a window, as a direct child of it. show() deletes the notice
 * already there, builds the new one and puts it below an open dialog. The constructor fills the
 * row, starts the timer and places the notice; a window resize or a theme change places it again.
 * The timer, the close button and the action button all end in leave(). The widget is larger than
 * the visible box by the room of its shadow, so sizes are converted wherever the two meet.
 */
#include "src/app/shell/toast_overlay.h"

#include "src/design/theme/active_theme.h"
#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/box_shadow.h"
#include "src/widgets/ds/confirm_delete_dialog.h"
#include "src/widgets/ds/ds_icon_button.h"
#include "src/widgets/ds/focus_spot.h"
#include "src/widgets/ds/notice_clearance.h"
#include "src/widgets/shell/modal_overlay.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// The constructor sets this name and shownOver() searches by it, so both have to use the same
// constant.
constexpr char kObjectName[] = "toast-notice";

// Elevation 8 as one soft shadow under the box.
const QList<BoxShadow> &noticeShadow()
{
    static const QList<BoxShadow> shadow{{QColor(0, 0, 0, 46), QPointF(0, 4), 12, 0}};
    return shadow;
}

int shadowRoom()
{
    // Rounded up, so a fractional extent is not cut off at the widget's edge.
    return static_cast<int>(std::ceil(shadowExtent(noticeShadow())));
}

// The notice's text button in the theme's action colour.
class NoticeAction : public QAbstractButton {
public:
    NoticeAction(const QString &label, QWidget *parent) : QAbstractButton(parent)
    {
        setText(label);
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("toast-action"));
    }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        return {fm.horizontalAdvance(text()) + 20, 32};
    }

protected:
    void enterEvent(QEnterEvent *e) override { m_hovered = true; update(); QAbstractButton::enterEvent(e); }
    void leaveEvent(QEvent *e) override { m_hovered = false; update(); QAbstractButton::leaveEvent(e); }
    void paintEvent(QPaintEvent *) override
    {
        const Theme &theme = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_hovered || isDown()) {
            QColor fill = theme.notice.action;
            // Alpha out of 255: about 18% of the action colour while pressed, about 10% under the
            // pointer. Pressed wins when both hold.
            fill.setAlpha(isDown() ? 46 : 26);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(QRectF(rect()), 6, 6);
        }
        QFont f = theme.notice.content.font();
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(theme.notice.action);
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool m_hovered = false;
};

} // namespace

ToastOverlay *ToastOverlay::show(QWidget *anchor, const QString &text, int ms)
{
    return show(anchor, text, ms, {}, {});
}

ToastOverlay *ToastOverlay::show(QWidget *anchor, const QString &text, int ms, const QString &actionLabel,
                                 std::function<void()> action)
{
    if (!anchor)
        return nullptr;
    QWidget *window = anchor->window();
    // Deleted at once and not with deleteLater(), so the old notice no longer carries the name
    // when the new one is built, and shownOver() cannot find it in its place.
    if (ToastOverlay *shown = shownOver(window))
        delete shown;
    auto *toast = new ToastOverlay(window, text, ms, actionLabel, std::move(action));
    // Qualified because the static show() overloads hide the one inherited from QWidget.
    toast->QWidget::show();
    toast->raise();
    // A dialog open over the window dims the notice with the page: a notice that comes while it
    // is open (a save answered late) goes under the lowest one, as one shown before it already is.
    for (QObject *child : window->children()) {
        auto *modal = qobject_cast<ModalOverlay *>(child);
        auto *question = qobject_cast<ConfirmDeleteDialog *>(child);
        // Qt keeps children() in stacking order from the bottom up, so the first open dialog met
        // is the lowest and the search can stop there.
        if ((modal && modal->isOpen()) || (question && question->isOpen())) {
            toast->stackUnder(static_cast<QWidget *>(child));
            break;
        }
    }
    return toast;
}

ToastOverlay *ToastOverlay::shownOver(const QWidget *window)
{
    if (!window)
        return nullptr;
    // Only direct children count, so a notice over a dialog nested in this window is not taken for
    // the window's own.
    return window->findChild<ToastOverlay *>(QLatin1String(kObjectName), Qt::FindDirectChildrenOnly);
}

bool ToastOverlay::isTimed() const
{
    return m_timer && m_timer->isActive();
}

ToastOverlay::ToastOverlay(QWidget *window, const QString &text, int ms, const QString &actionLabel,
                           std::function<void()> action)
    : QWidget(window)
    , m_window(window)
{
    setObjectName(QLatin1String(kObjectName));
    setAttribute(Qt::WA_TranslucentBackground);

    const int room = shadowRoom();
    auto *row = new QHBoxLayout(this);
    // The shadow's room is added on each side, so 16 pixels at the left and 6 elsewhere remain
    // inside the visible box.
    row->setContentsMargins(room + 16, room + 6, room + 6, room + 6);
    row->setSpacing(8);
    m_label = new QLabel(text, this);
    m_label->setObjectName(QStringLiteral("toast-text"));
    m_label->setWordWrap(true);
    // Without this the label would guess the format, and text that looks like markup would be
    // rendered instead of shown as it stands.
    m_label->setTextFormat(Qt::PlainText);
    row->addWidget(m_label, 1);
    if (!actionLabel.isEmpty()) {
        auto *button = new NoticeAction(actionLabel, this);
        connect(button, &QAbstractButton::clicked, this, [this, action = std::move(action)] {
            // leave() only queues the deletion, so the notice still exists when the action starts.
            // Focus is handed over first, so an action that sets the focus itself has the last
            // word.
            leave();
            if (action)
                action();
        });
        row->addWidget(button, 0, Qt::AlignVCenter);
        m_action = button;
    }
    m_close = new DsIconButton(QStringLiteral("x"), 16, QStringLiteral("Close"), this);
    m_close->setObjectName(QStringLiteral("toast-close"));
    m_close->setIconColor([](const Theme &theme) { return theme.notice.closeIcon; });
    row->addWidget(m_close, 0, Qt::AlignVCenter);
    connect(m_close, &QAbstractButton::clicked, this, &ToastOverlay::leave);

    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &ToastOverlay::leave);
    // A notice without a time (0 or less) stays until it is closed or replaced.
    if (ms > 0)
        m_timer->start(ms);

    connect(&ActiveTheme::instance(), &ActiveTheme::changed, this, [this] {
        // The font comes before the placing, because place() asks the layout for a height that
        // depends on it.
        applyTheme();
        place();
    });
    // The window does not lay out the notice, so its resizes have to be watched from here.
    window->installEventFilter(this);
    applyTheme();
    place();
}

QString ToastOverlay::text() const
{
    return m_label->text();
}

QRect ToastOverlay::boxGeometry() const
{
    const int room = shadowRoom();
    return geometry().marginsRemoved(QMargins(room, room, room, room));
}

QRect ToastOverlay::placement(const QSize &window, int boxHeight, const QMargins &insets)
{
    const int width = std::max(0, window.width() - insets.left() - insets.right());
    // The height is measured up from the bottom inset: in a window 800 high, with an inset of 24
    // and a box of 48, the top is at 728.
    return {insets.left(), window.height() - insets.bottom() - boxHeight, width, boxHeight};
}

QRect ToastOverlay::placement(const QSize &window, int boxHeight, const QMargins &insets, const QList<QRect> &keepClear)
{
    constexpr int gap = 12;
    QRect box = placement(window, boxHeight, insets);
    // Each move leaves the box clear of the box it met; a few rounds settle boxes side by side.
    for (int round = 0; round < 4; ++round) {
        const auto met = std::find_if(keepClear.begin(), keepClear.end(), [&box](const QRect &r) { return r.intersects(box); });
        // Four rounds are the limit: where the boxes leave no clear spot, the last position tried
        // is returned.
        if (met == keepClear.end())
            break;
        const int right = met->left() - gap;
        // QRect::right() is the last pixel inside, hence the + 1 to get the new left edge. With a
        // left inset of 16, a box 400 wide that meets one starting at 600 gets right 588 and left
        // 189, and moves beside it. If the other box starts at 200, the left edge would be -211,
        // so the notice goes above.
        if (right - box.width() + 1 >= std::min(insets.left(), 16))
            box.moveRight(right);
        else
            box.moveBottom(met->top() - gap);
    }
    return box;
}

void ToastOverlay::leave()
{
    focus_handover::slidingShut(this, true);
    // Deferred because leave() runs inside a signal of the timer or of a button, and these are
    // children that would be destroyed with the notice.
    deleteLater();
}

void ToastOverlay::applyTheme()
{
    const Theme &theme = AppTheme::of(this);
    const TextStyle &style = theme.notice.content;
    m_label->setFont(style.font());
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, style.colorOr(theme.scheme.onSurface));
    m_label->setPalette(palette);
    update();
}

void ToastOverlay::place()
{
    if (!m_window)
        return;
    const QSize size = m_window->size();
    // The inset in effect is the theme's for the window's current width.
    const QMargins insets = AppTheme::withToastInset(AppTheme::of(this), size.width()).notice.insets;
    const int room = shadowRoom();
    const int boxWidth = std::max(0, size.width() - insets.left() - insets.right());
    // The layout's margins contain the shadow's room, so it is added to the width asked about and
    // taken off the height returned. With a room of 16 and a box 400 wide, the question is for
    // 432, and an answer of 92 gives a box 60 high. Anything below 48 becomes 48.
    const int boxHeight = std::max(48, layout()->heightForWidth(boxWidth + 2 * room) - 2 * room);
    QList<QRect> keepClear;
    for (const QWidget *widget : m_window->findChildren<QWidget *>()) {
        // The search covers widgets at every depth, so their corners are mapped to window
        // coordinates before they are compared with the box. Hidden ones take no room.
        if (notice_clearance::keepsClear(widget) && widget->isVisible())
            keepClear << QRect(widget->mapTo(m_window, QPoint(0, 0)), widget->size());
    }
    // placement() deals in the visible box; the shadow's room is put round it only now, and
    // boxGeometry() takes it off again.
    setGeometry(placement(size, boxHeight, insets, keepClear).marginsAdded(QMargins(room, room, room, room)));
}

void ToastOverlay::paintEvent(QPaintEvent *)
{
    const Theme &theme = AppTheme::of(this);
    const NoticeStyle &notice = theme.notice;
    const int room = shadowRoom();
    const QRectF box = QRectF(rect()).adjusted(room, room, -room, -room);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintBoxShadows(p, box, notice.radius, noticeShadow());
    // A pen is centred on its path, so the path moves in by half the border: a width of 1 shifts
    // it by 0.5 and the line stays inside the box.
    const qreal half = notice.borderWidth / 2;
    p.setPen(QPen(notice.border, notice.borderWidth));
    p.setBrush(notice.background);
    p.drawRoundedRect(box.adjusted(half, half, -half, -half), notice.radius, notice.radius);
}

bool ToastOverlay::eventFilter(QObject *watched, QEvent *event)
{
    // The window already has its new size when this event arrives. The event is only observed: the
    // base class returns false and the window still handles it.
    if (watched == m_window && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}
