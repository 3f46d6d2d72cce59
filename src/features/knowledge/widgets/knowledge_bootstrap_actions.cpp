/*
 * Builds a small panel of clickable cards from one constant table. The constructor makes a card
 * for each entry, keeps the pointers in m_cards in table order and hands them to a
 * KnowledgeCardGrid, which asks columnsFor for the column count. A click only passes the entry's
 * action to the callback; what the action does is left to the owner of the panel.
 */
#include "src/features/knowledge/widgets/knowledge_bootstrap_actions.h"

#include "src/design/brisko_type.h"
#include "src/features/knowledge/widgets/knowledge_card_grid.h"
#include "src/widgets/ds/campaign_palette.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/workspace_kit.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {

// The icon in its 32-pixel square with a corner radius of 8.
class ActionIcon : public QWidget {
public:
    ActionIcon(QString icon, QWidget *parent) : QWidget(parent), m_icon(std::move(icon)) { setFixedSize(32, 32); }

protected:
    // Reads the palette at each paint instead of storing colours, so a repaint is enough to follow
    // a theme change.
    void paintEvent(QPaintEvent *) override
    {
        const CampaignPalette palette = CampaignPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(palette.softFill());
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        ds::drawIcon(p, QRectF(rect()), m_icon, 16, palette.ink());
    }

private:
    QString m_icon;
};

struct ActionEntry {
    KnowledgeBootstrapAction action;
    const char *icon;
    const char *title;
    const char *line;
};

// The row order must follow the enum's values from 0 up, because card() uses the action's number
// as an index into the cards built from this table.
const ActionEntry kActions[] = {
    {KnowledgeBootstrapAction::website, "globe", "Website", "Scrape brand site → suggested cards"},
    {KnowledgeBootstrapAction::clientBrief, "clipboard-list", "Client brief", "Goals, ICP, rules → accepted memory"},
    {KnowledgeBootstrapAction::paste, "clipboard-paste", "Paste notes", "Discovery call / deck → review"},
    {KnowledgeBootstrapAction::constraints, "shield-alert", "Constraints", "Never-say / legal / exclusions"},
    {KnowledgeBootstrapAction::promo, "calendar", "Promo calendar", "Launches & sales windows"},
};

} // namespace

int KnowledgeBootstrapActions::columnsFor(qreal width)
{
    // The widest limit is tested first. At 700 pixels the result is 3, so the five cards form rows
    // of 3 and 2.
    return width >= 900 ? 5 : width >= 680 ? 3 : width >= 420 ? 2 : 1;
}

KnowledgeBootstrapActions::KnowledgeBootstrapActions(std::function<void(KnowledgeBootstrapAction)> onAction, QWidget *parent)
    : QWidget(parent)
{
    for (const ActionEntry &entry : kActions) {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(new ActionIcon(QString::fromUtf8(entry.icon), content));
        column->addSpacing(10);
        auto *title = new DsText(QString::fromUtf8(entry.title), [content](const Theme &) {
            return BriskoType::sans(700, 13.5, {.color = CampaignPalette::of(content).ink()});
        }, content);
        title->setMaxLines(2);
        column->addWidget(title);
        column->addSpacing(4);
        auto *line = new DsText(QString::fromUtf8(entry.line), [content](const Theme &) {
            return BriskoType::sans(500, 12, {.color = CampaignPalette::of(content).muted()});
        }, content);
        line->setMaxLines(3);
        column->addWidget(line);
        // Cards in a row are stretched to the tallest one; the stretch takes the spare height and
        // keeps icon and texts at the top.
        column->addStretch();
        const KnowledgeBootstrapAction action = entry.action;
        auto *card = new WorkspaceCard(content, {.onTap = [onAction, action] { onAction(action); }, .lift = true});
        // The name comes from the visible title, as in "bootstrap-Website", so rewording a title
        // also renames its card.
        card->setObjectName(QStringLiteral("bootstrap-") + QString::fromUtf8(entry.title));
        card->setCursor(Qt::PointingHandCursor);
        m_cards << card;
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The grid becomes the cards' parent and so owns them; m_cards only keeps pointers for card().
    layout->addWidget(new KnowledgeCardGrid(&KnowledgeBootstrapActions::columnsFor, 12, m_cards, this));
}

QWidget *KnowledgeBootstrapActions::card(KnowledgeBootstrapAction action) const
{
    // QList::value gives a null pointer, not an assertion, for a number outside the list.
    return m_cards.value(int(action));
}
