/*
 * Builds the two cards of the knowledge screens, accepted knowledge and suggestions awaiting a
 * decision, from palette-styled labels, glyphs and a framing WorkspaceCard. Neither changes its
 * card data: a click, key or menu row calls a callback supplied by the owner. In the accepted
 * tile, pointer, focus and menu changes all lead to refreshHover, which decides whether the pin or
 * the "more" button shows. An open menu counts as activity there, so the menu handle has to be
 * stored before that check runs. Both cards take their height from the frame's layout, because
 * wrapped text makes it depend on the width.
 */
#include "src/features/knowledge/widgets/knowledge_tiles.h"

#include "src/core/text/bidi_isolate.h"
#include "src/design/brisko_type.h"
#include "src/widgets/ds/campaign_palette.h"
#include "src/widgets/ds/composer_popover.h"
#include "src/widgets/ds/ds_icon_button.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/popover_panel.h"
#include "src/widgets/ds/workspace_kit.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// A small glyph in a palette colour, with a tooltip.
class Glyph : public QWidget {
public:
    Glyph(QString icon, int size, std::function<QColor(const CampaignPalette &)> color, QWidget *parent)
        : QWidget(parent), m_icon(std::move(icon)), m_size(size), m_color(std::move(color))
    {
        // Two pixels more than the icon leave one on each side, so a 13 px pin sits in a 15 px
        // box.
        setFixedSize(size + 2, size + 2);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The colour is asked for at each paint, so the glyph follows the palette in force then.
        ds::drawIcon(p, QRectF(rect()), m_icon, m_size, m_color(CampaignPalette::of(this)));
    }

private:
    QString m_icon;
    int m_size;
    std::function<QColor(const CampaignPalette &)> m_color;
};

// Makes a label whose style a function works out from the label's own palette instead of being
// fixed here. The function captures the label by plain pointer, which holds because it is the
// label itself that is given the function.
DsText *paletteText(const QString &text, std::function<TextStyle(const CampaignPalette &)> style, QWidget *parent)
{
    auto *label = new DsText(text, {}, parent);
    label->setStyleFn([label, style](const Theme &) { return style(CampaignPalette::of(label)); });
    return label;
}

// Asks the frame's layout for the height at this width, as wrapped labels grow taller when it
// narrows. A frame without a layout falls back to its size hint, which ignores the width.
int frameHeightFor(QWidget *frame, int width)
{
    return frame->layout() ? frame->layout()->totalHeightForWidth(width) : frame->sizeHint().height();
}

} // namespace

// Month names are English whatever the system's language, like the fixed labels around them. The
// year is left out, so 8 November of two different years reads "Nov 8" both times.
QString knowledgeShortDate(const QDateTime &dateTime)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(dateTime, QStringLiteral("MMM d"));
}

// ---- accepted card ----------------------------------------------------------------------------

KnowledgeTile::KnowledgeTile(const KnowledgeCard &card, Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_card(card)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("knowledge-tile"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    auto *title = paletteText(card.title, [](const CampaignPalette &p) { return BriskoType::sans(700, 13.5, {.color = p.ink()}); }, content);
    // The title takes the spare width, which keeps the pin and the button at the right edge.
    top->addWidget(title, 1);
    if (card.pinned) {
        m_pin = new Glyph(QStringLiteral("pin"), 13, [](const CampaignPalette &p) { return p.accent(); }, content);
        m_pin->setToolTip(QStringLiteral("Always applied"));
        top->addWidget(m_pin, 0, Qt::AlignVCenter);
    }
    m_more = new DsIconButton(QStringLiteral("ellipsis"), 16, QStringLiteral("More"), content);
    m_more->setBoxSize(QSize(24, 24));
    m_more->hide();
    top->addWidget(m_more, 0, Qt::AlignVCenter);
    column->addLayout(top);
    auto *summary = paletteText(card.summary, [](const CampaignPalette &p) {
        return BriskoType::sans(500, 12.5, {.color = p.muted(), .height = 1.45});
    }, content);
    summary->setMaxLines(3);
    column->addWidget(summary);
    // Spare height goes above the footer, so it stays at the bottom when the tile is taller than
    // its text.
    column->addStretch(1);
    auto *footer = new QHBoxLayout;
    footer->setSpacing(6);
    footer->addWidget(new Glyph(card.source == KnowledgeSource::ai ? QStringLiteral("sparkles") : QStringLiteral("user-round"), 12,
                                [](const CampaignPalette &p) { return p.faint(); }, content));
    const QString who = card.source == KnowledgeSource::ai ? QStringLiteral("Learned by agent") : QStringLiteral("Added by you");
    footer->addWidget(paletteText(who + QStringLiteral(" · ") + knowledgeShortDate(card.updatedAt),
                                  [](const CampaignPalette &p) { return BriskoType::sans(500, 11.5, {.color = p.faint()}); }, content), 1);
    column->addLayout(footer);

    m_frame = new WorkspaceCard(content, {.onTap = [this] { if (m_actions.edit) m_actions.edit(); },
                                          .onMenu = [this] { openMenuFromKeyboard(); },
                                          .insets = QMargins(14, 12, 14, 12)}, this);
    // The "more" button shows while the card or the button has the keyboard, as under the pointer.
    m_frame->installEventFilter(this);
    m_more->installEventFilter(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    connect(m_more, &QAbstractButton::clicked, this, [this] { openMenu(); });
}

// The menu's rows call back into this tile through a plain pointer, so an open menu must not
// outlive it. Closing it in the destructor's body comes while the members that refreshHover reads
// still exist.
KnowledgeTile::~KnowledgeTile()
{
    if (m_menu)
        m_menu->close();
}

int KnowledgeTile::heightForWidth(int width) const
{
    return frameHeightFor(m_frame, width);
}

void KnowledgeTile::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    refreshHover();
}

void KnowledgeTile::leaveEvent(QEvent *)
{
    m_hovered = false;
    refreshHover();
}

// Only listens to the frame and the button: the event still goes on to them. The queued call has
// the tile as its context, so Qt drops it if the tile is destroyed first.
bool KnowledgeTile::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        // After the move is complete: hiding the button while Tab moves onto it would strand the
        // keyboard.
        QMetaObject::invokeMethod(this, [this] { refreshHover(); }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void KnowledgeTile::openMenuFromKeyboard()
{
    // The button may still be hidden and without a current place, so it is shown first, then laid
    // out, and only then used as the menu's anchor.
    m_more->show();
    if (QLayout *layout = m_more->parentWidget()->layout())
        layout->activate(); // the menu is placed by the button, so it needs its place now
    openMenu();
    refreshHover();
}

// Shows either the button or the pin, never both. When the pointer leaves for the open menu,
// m_hovered turns false but menuOpen keeps the button visible; once the menu closes with no focus
// here, a pinned card shows its pin again.
void KnowledgeTile::refreshHover()
{
    const bool menuOpen = m_menu && m_menu->isOpen();
    const bool active = m_hovered || menuOpen || m_frame->hasFocus() || m_more->hasFocus();
    m_more->setVisible(active);
    if (m_pin)
        m_pin->setVisible(!active);
}

QStringList KnowledgeTile::openMenu()
{
    struct Entry {
        QString label;
        bool danger;
        std::function<void()> run;
    };
    // The state at opening fixes both the label and the value sent: a pinned card offers "Stop
    // always applying" and calls setPinned(false).
    const bool pinned = m_card.pinned;
    const QList<Entry> entries{
        {QStringLiteral("Edit"), false, m_actions.edit},
        {pinned ? QStringLiteral("Stop always applying") : QStringLiteral("Always apply"), false,
         [this, pinned] { if (m_actions.setPinned) m_actions.setPinned(!pinned); }},
        {QStringLiteral("Delete"), true, m_actions.remove},
    };
    QStringList labels;
    for (const Entry &entry : entries)
        labels << entry.label;
    // A second call while the menu is open leaves it alone but still returns the labels.
    if (m_menu && m_menu->isOpen())
        return labels;
    QPointer<KnowledgeTile> self(this);
    m_menu = ComposerPopover::open(m_more, [entries](QWidget *parent, ComposerPopover::CloseFn close) {
        auto *list = new QWidget;
        auto *column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        for (const Entry &entry : entries) {
            const bool danger = entry.danger;
            auto *label = paletteText(entry.label, [danger](const CampaignPalette &p) {
                return BriskoType::sans(500, 12.5, {.color = danger ? p.err() : p.ink()});
            }, nullptr);
            // The row gets its own copy of the action, as the loop's reference does not outlast
            // this builder. The menu is closed before the action runs, so an action that leads to
            // this tile's removal does not start under an open menu.
            const auto run = entry.run;
            column->addWidget(new PopoverRow(label, [close, run] {
                close();
                if (run)
                    run();
            }));
        }
        return new PopoverPanel(list, QMargins(4, 4, 4, 4), parent);
    }, 200, {.alignRight = true, .onClosed = [self] { if (self) self->refreshHover(); }});
    // Runs after m_menu is set, otherwise the new menu would not count as open.
    refreshHover();
    return labels;
}

// Goes straight to the callbacks without opening or closing a menu. Both pin labels end in the
// last branch, as does any text other than "Edit" and "Delete", so pass only a label that openMenu
// returned.
void KnowledgeTile::chooseMenuEntry(const QString &label)
{
    if (label == QLatin1String("Edit")) {
        if (m_actions.edit)
            m_actions.edit();
    } else if (label == QLatin1String("Delete")) {
        if (m_actions.remove)
            m_actions.remove();
    } else if (m_actions.setPinned) {
        m_actions.setPinned(!m_card.pinned);
    }
}

// ---- suggestion -------------------------------------------------------------------------------

KnowledgeSuggestionCard::KnowledgeSuggestionCard(const KnowledgeCard &card, const QString &dimensionLabel, Actions actions,
                                                 QWidget *parent)
    : QWidget(parent)
    , m_card(card)
{
    setObjectName(QStringLiteral("knowledge-suggestion"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(new WorkspaceChip(dimensionLabel, {}, false, content));
    // A source "Team chat" gives "From Team chat · Nov 8"; a blank one leaves only the date. The
    // name is isolated so that right-to-left letters in it cannot reorder the separator and the
    // date.
    QStringList from;
    if (!card.evidenceSource.trimmed().isEmpty())
        from << QStringLiteral("From ") + bidi::isolate(card.evidenceSource.trimmed());
    from << knowledgeShortDate(card.createdAt);
    auto *origin = paletteText(from.join(QStringLiteral(" · ")), [](const CampaignPalette &p) {
        return BriskoType::sans(500, 11.5, {.color = p.faint()});
    }, content);
    origin->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    top->addWidget(origin, 1);
    column->addLayout(top);
    auto *title = paletteText(card.title, [](const CampaignPalette &p) { return BriskoType::sans(700, 13.5, {.color = p.ink()}); }, content);
    title->setMaxLines(3);
    column->addWidget(title);
    auto *summary = paletteText(card.summary, [](const CampaignPalette &p) {
        return BriskoType::sans(500, 12.5, {.color = p.muted(), .height = 1.45});
    }, content);
    // Far above the tile's three lines, so the text can be read before it is remembered, yet still
    // bounded.
    summary->setMaxLines(40);
    column->addWidget(summary);
    column->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addStretch(1);
    // The callbacks go straight to the buttons; the card keeps no copy of them.
    buttons->addWidget(new WorkspaceSmallButton(QStringLiteral("Dismiss"), {}, actions.dismiss, WorkspaceButtonKind::ghost, content));
    buttons->addWidget(new WorkspaceSmallButton(QStringLiteral("Edit"), {}, actions.edit, WorkspaceButtonKind::outline, content));
    buttons->addWidget(new WorkspaceSmallButton(QStringLiteral("Remember"), QStringLiteral("check"), actions.remember,
                                                WorkspaceButtonKind::ink, content));
    column->addLayout(buttons);
    auto *frame = new WorkspaceCard(content, {.borderColor = ThemeTokens::withOpacity(CampaignPalette::of(this).accent(), 0.45),
                                              .insets = QMargins(14, 12, 14, 12)}, this);
    m_frame = frame;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
}

int KnowledgeSuggestionCard::heightForWidth(int width) const
{
    return frameHeightFor(m_frame, width);
}

// Searches the whole widget tree below the card, since the buttons sit inside the frame's content.
// The text must match exactly, case included; otherwise the result is null, which callers have to
// check.
WorkspaceSmallButton *KnowledgeSuggestionCard::button(const QString &label) const
{
    for (WorkspaceSmallButton *button : findChildren<WorkspaceSmallButton *>()) {
        if (button->text() == label)
            return button;
    }
    return nullptr;
}
