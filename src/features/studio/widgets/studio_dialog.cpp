/*
 * Builds the studio's modal dialogs: a painted card on the overlay with a title row, a body and an
 * action row in one column. The constructor lays out that column, the caller fills the body and
 * the actions, and openOn sizes the card and shows it. While the dialog is open, layoutCard places
 * the card by hand, and event runs it again when the content asks for another size. The free
 * functions make ready parts for the body and the action row.
 */
#include "src/features/studio/widgets/studio_dialog.h"

#include "src/design/theme/app_theme.h"
#include "src/features/studio/widgets/studio_marks.h"
#include "src/features/studio/widgets/studio_palette.h"
#include "src/features/studio/widgets/studio_tap.h"
#include "src/features/studio/widgets/studio_text.h"
#include "src/widgets/ds/ds_paint.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr qreal kBarrierOpacity = 0.54;

// The body asks for its own size even when it may shrink below it.
class DialogBody : public QWidget {
public:
    // The size is kept in the members as well as set as a fixed size, because letBodyShrinkTo
    // later loosens the limits and sizeHint must still answer the size first asked for.
    DialogBody(int width, std::optional<int> height, QWidget *parent) : QWidget(parent), m_width(width), m_height(height)
    {
        setFixedWidth(width);
        if (height)
            setFixedHeight(*height);
    }
    QSize sizeHint() const override { return QSize(m_width, m_height.value_or(QWidget::sizeHint().height())); }

private:
    int m_width;
    std::optional<int> m_height;
};

} // namespace

StudioDialogCard::StudioDialogCard(QWidget *parent) : QWidget(parent) { ds::repaintOnThemeChange(this); }

void StudioDialogCard::paintEvent(QPaintEvent *)
{
    const StudioPalette &palette = StudioPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette.divider, 1));
    p.setBrush(palette.surface);
    // Half a pixel of inset centres the 1 px border on the outermost pixels, so it stays sharp and
    // is not cut off at the widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

StudioDialog::StudioDialog(QWidget *anchor, const QString &title, int width, std::optional<int> height)
    : ModalOverlay(anchor, ThemeTokens::withOpacity(AppTheme::of(anchor).scheme.scrim, kBarrierOpacity))
{
    auto *card = new StudioDialogCard(this);
    setCard(card);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(0);
    m_titleRow = new QHBoxLayout;
    m_titleRow->setSpacing(8);
    m_title = studioText(title, [](const StudioPalette &p) { return studioSans(700, p.ink, 17); }, card);
    m_titleRow->addWidget(m_title, 1);
    column->addLayout(m_titleRow);
    column->addSpacing(16);
    m_body = new DialogBody(width, height, card);
    column->addWidget(m_body, 1);
    column->addSpacing(16);
    m_actions = new QHBoxLayout;
    m_actions->setSpacing(8);
    m_actions->addStretch(1);
    column->addLayout(m_actions);
}

// Replaces the fixed size with a range. When no height was given, the upper limit is the content's
// size hint at this moment, so the body must be filled before the call.
void StudioDialog::letBodyShrinkTo(QSize minimum)
{
    const QSize own = m_body->sizeHint();
    // boundedTo keeps the minimum from passing the maximum set next: a minimum of 400x500 for a
    // 480x320 body becomes 400x320.
    m_body->setMinimumSize(minimum.boundedTo(own));
    m_body->setMaximumSize(own);
}

// The card becomes the action's parent and so its owner. The stretch at the start of the row
// pushes the actions right, and each new one lands to the right of the last.
void StudioDialog::addAction(QWidget *action)
{
    action->setParent(card());
    m_actions->addWidget(action);
}

void StudioDialog::openOn(QWidget *focus)
{
    card()->adjustSize();
    open(focus ? focus : card());
}

bool StudioDialog::event(QEvent *event)
{
    // The card's content changed its size (a chip, a line or an error came or went) after the
    // card was last placed.
    if (event->type() == QEvent::LayoutRequest && isOpen())
        layoutCard();
    return ModalOverlay::event(event);
}

void StudioDialog::layoutCard()
{
    QWidget *c = card();
    // The card keeps its size while it fits the window, and shrinks to the window otherwise.
    const QSize wanted = c->sizeHint().expandedTo(c->minimumSizeHint());
    // Leaves at least 12 px on each side. A 480 px body makes a 528 px card with its margins; in a
    // 500 px window the card gets 476 px and sits at x = 12.
    const QSize size(std::min(wanted.width(), width() - 24), std::min(wanted.height(), height() - 24));
    c->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

StudioTap *studioTextButton(const QString &label, std::function<void()> onTap, QWidget *parent)
{
    auto *text = studioText(label, [](const StudioPalette &p) { return studioSans(600, p.inkSoft, 13); });
    text->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Has to be read before onTap is moved into the button, since the content of a moved-from
    // std::function is unspecified.
    const bool enabled = bool(onTap);
    auto *button = new StudioTap(text, {.onTap = std::move(onTap), .radius = 8, .padding = QMargins(12, 0, 12, 0), .height = 34},
                                 parent);
    // The cast holds only while StudioTap lays out its child in a QVBoxLayout.
    static_cast<QVBoxLayout *>(button->layout())->setAlignment(text, Qt::AlignCenter);
    button->setAccessibleName(label);
    if (!enabled) {
        auto *dim = new QGraphicsOpacityEffect(button);
        dim->setOpacity(0.45);
        button->setGraphicsEffect(dim);
    }
    return button;
}

QWidget *studioDialogEmpty(const QString &text, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(24, 0, 24, 0);
    column->addStretch(1);
    auto *line = studioText(text, [](const StudioPalette &p) { return studioSans(400, p.inkSoft, 13, {.height = 1.5}); }, box, 4);
    line->setAlignment(Qt::AlignCenter);
    line->setObjectName(QStringLiteral("studio-dialog-empty"));
    column->addWidget(line);
    column->addStretch(1);
    return box;
}

QWidget *studioDialogSpinner(QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->addStretch(1);
    auto *spinner = new StudioSpinner(18, box);
    spinner->setObjectName(QStringLiteral("studio-dialog-spinner"));
    column->addWidget(spinner, 0, Qt::AlignCenter);
    column->addStretch(1);
    return box;
}
