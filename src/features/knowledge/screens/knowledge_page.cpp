/*
 * Shows one client's knowledge cards and rebuilds the scrolled content whenever a card list, the
 * search text or the chosen area changes. The two stream callbacks store what they receive and
 * queue a single redraw, while a new search or area redraws at once. A rebuild first works out the
 * empty and error flags, because the content builder branches on them and refills the lists of
 * what is visible. Buttons and menus never edit those lists; they start controller calls, and the
 * next snapshot redraws the page. Dialogs are awaited in coroutines during which the page can be
 * destroyed, so code that uses the page afterwards checks a QPointer first.
 */
#include "src/features/knowledge/screens/knowledge_page.h"

#include "src/core/text/bidi_isolate.h"
#include "src/design/brisko_button.h"
#include "src/design/brisko_type.h"
#include "src/features/knowledge/controllers/knowledge_controller.h"
#include "src/features/knowledge/services/knowledge_service.h"
#include "src/features/knowledge/widgets/knowledge_bootstrap_actions.h"
#include "src/features/knowledge/widgets/knowledge_card_editor.h"
#include "src/features/knowledge/widgets/knowledge_card_grid.h"
#include "src/features/knowledge/widgets/knowledge_import_dialogs.h"
#include "src/features/knowledge/widgets/knowledge_tiles.h"
#include "src/widgets/ds/arrival_guard.h"
#include "src/widgets/ds/campaign_palette.h"
#include "src/widgets/ds/composer_popover.h"
#include "src/widgets/ds/confirm_delete_dialog.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/focus_handover.h"
#include "src/widgets/ds/popover_panel.h"
#include "src/widgets/ds/scroll_place.h"
#include "src/widgets/ds/workspace_kit.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Added by hand after the error row, the suggestions and each group, because the content column
// itself has zero spacing.
constexpr int kGroupGap = 22;

// The style is passed as a function, not a finished TextStyle, so the colours are looked up from
// the palette that applies to the label whenever it asks for its style. The label has to exist
// before the function is set, since the function captures it.
DsText *paletteText(const QString &text, std::function<TextStyle(const CampaignPalette &)> style, QWidget *parent)
{
    auto *label = new DsText(text, {}, parent);
    label->setStyleFn([label, style](const Theme &) { return style(CampaignPalette::of(label)); });
    return label;
}

// A small fixed-size icon that asks for its colour on each paint and stores only the function, so
// a changed palette shows at the next repaint without anyone updating the icon.
class Icon : public QWidget {
public:
    Icon(QString name, std::function<QColor(const CampaignPalette &)> color, QWidget *parent)
        : QWidget(parent), m_name(std::move(name)), m_color(std::move(color))
    {
        setFixedSize(16, 16);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        ds::drawIcon(p, QRectF(rect()), m_name, 14, m_color(CampaignPalette::of(this)));
    }

private:
    QString m_name;
    std::function<QColor(const CampaignPalette &)> m_color;
};

// A section of the list: its header row (an optional icon, the label, the count and room for
// actions at the right) above the content the caller adds to its column. Returns the header
// row, for those actions.
QHBoxLayout *addSection(QWidget *section, const QString &icon, const QString &label, qsizetype count)
{
    // This becomes the section's own layout, which is why callers can later reach the column
    // through section->layout() to put their grid under the header.
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    if (!icon.isEmpty())
        header->addWidget(new Icon(icon, [](const CampaignPalette &p) { return p.accent(); }, section));
    header->addWidget(paletteText(label, [](const CampaignPalette &p) { return BriskoType::sans(700, 13.5, {.color = p.ink()}); }, section));
    header->addWidget(paletteText(QString::number(count),
                                  [](const CampaignPalette &p) { return BriskoType::mono(12, {.color = p.muted(), .weight = 600}); }, section));
    // The stretch follows the label and the count, so a widget the caller adds to the returned row
    // afterwards lands at the right edge.
    header->addStretch(1);
    column->addLayout(header);
    return header;
}

// One row of the import menu: the action it starts and its two lines of text. The texts are plain
// literals, decoded as UTF-8 when the menu is built.
struct ImportEntry {
    KnowledgeBootstrapAction action;
    const char *title;
    const char *line;
};

// The menu shows its rows in this order. A new entry needs no other change in the menu code,
// because each row hands its own action to runBootstrap().
const ImportEntry kImportMenu[] = {
    {KnowledgeBootstrapAction::website, "Website", "Read the brand site"},
    {KnowledgeBootstrapAction::clientBrief, "Client brief", "Goals, customers, rules"},
    {KnowledgeBootstrapAction::paste, "Paste notes", "Discovery call or deck"},
    {KnowledgeBootstrapAction::constraints, "Constraints", "Never-say, legal, exclusions"},
    {KnowledgeBootstrapAction::promo, "Promo calendar", "Launches and sale windows"},
};

} // namespace

// Builds the parts that stay for the page's whole life: header, health strip and scroll area. Only
// the widget inside the scroll area is replaced later. The service and the controller are kept as
// references, so both must outlive the page.
KnowledgePage::KnowledgePage(KnowledgeService &service, KnowledgeController &controller, QString projectId,
                             QString projectName, NoticeShower notice, QWidget *parent)
    : QWidget(parent)
    , m_service(service)
    , m_controller(controller)
    , m_projectId(std::move(projectId))
    , m_projectName(std::move(projectName))
    , m_notice(std::move(notice))
{
    setObjectName(QStringLiteral("knowledge-page"));
    m_search = new WorkspaceSearchField(QStringLiteral("Search knowledge"), [this](const QString &text) { setQuery(text); }, 220);
    m_import = new BriskoButton(nullptr, QStringLiteral("Import"), ButtonVariant::Secondary);
    m_import->setIconName(QStringLiteral("import"));
    connect(m_import, &QAbstractButton::clicked, this, &KnowledgePage::toggleImportMenu);
    m_add = new BriskoButton(nullptr, QStringLiteral("Add card"), ButtonVariant::Primary);
    m_add->setIconName(QStringLiteral("plus"));
    connect(m_add, &QAbstractButton::clicked, this, &KnowledgePage::add);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The client name can run right to left; isolating it keeps it from reordering the English
    // words and punctuation around it.
    auto *header = new WorkspaceHeader(QStringLiteral("Knowledge"),
                                       QStringLiteral("What the agent remembers about ") + bidi::isolate(m_projectName)
                                           + QStringLiteral(". Only accepted cards are used."),
                                       {m_search, m_import, m_add}, false, this);
    header->setSubtitleMaxLines(2); // its last sentence says which cards count
    column->addWidget(header);
    m_strip = new KnowledgeHealthStrip([this](std::optional<KnowledgeHealthDimension> d) { selectDimension(d); }, this);
    column->addWidget(m_strip);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so it wraps instead of scrolling sideways; that is
    // what allows the horizontal bar to be switched off.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without its own fill the viewport lets the background behind the page show through.
    m_scroll->viewport()->setAutoFillBackground(false);
    // The cards are built again as they change: the one at the top of the view stays there.
    new ScrollPlace(m_scroll);
    column->addWidget(m_scroll, 1);

    // These come last because rebuild() writes to the search field, the strip and the scroll area
    // made above. A stream callback only queues a redraw, so even one that fired during
    // subscribe() would not draw ahead of this first build.
    subscribe();
    rebuild();
}

// The import menu may still be open when the page goes away. Its rows tolerate a missing page, but
// the popover has to be closed here so that it does not stay on screen.
KnowledgePage::~KnowledgePage()
{
    if (m_importMenu)
        m_importMenu->close();
}

// Opens both streams and clears both failure flags, but leaves the card lists alone, so a retry
// keeps showing the earlier cards until new ones arrive.
void KnowledgePage::subscribe()
{
    m_suggestedFailed = false;
    m_acceptedFailed = false;
    QPointer self(this);
    // A stream that fails keeps what it showed and says so; "Try again" opens it anew.
    m_suggestedStream = m_service.watchSuggested(m_projectId, [this](const QList<KnowledgeCard> &cards) {
        // A snapshot replaces the whole list, so a card that no longer has this status drops out
        // without separate handling.
        m_suggested = cards;
        // Data clears only this stream's flag. If the accepted stream has failed as well, the
        // error row stays until that one recovers too.
        m_suggestedFailed = false;
        scheduleRebuild();
    }, [this](const cloud::Error &error) {
        qWarning().noquote() << "[knowledge] the suggestions stream failed:" << error.code() << error.message();
        m_suggestedFailed = true;
        scheduleRebuild();
    });
    m_acceptedStream = m_service.watchAccepted(m_projectId, [this](const QList<KnowledgeCard> &cards) {
        m_accepted = cards;
        m_acceptedFailed = false;
        scheduleRebuild();
    }, [this](const cloud::Error &error) {
        qWarning().noquote() << "[knowledge] the accepted cards stream failed:" << error.code() << error.message();
        m_acceptedFailed = true;
        scheduleRebuild();
    });
}

// Opens both streams again even if only one failed. The direct rebuild() takes the error row away
// at once, because subscribe() has just cleared the flags; a new failure brings it back.
void KnowledgePage::retry()
{
    subscribe();
    rebuild();
}

void KnowledgePage::scheduleRebuild()
{
    // Both lists often change in one turn: draw once.
    if (m_rebuildPending)
        return;
    // While this is set, further changes ride along with the redraw already queued: suggestions
    // and accepted cards arriving in one turn cause one rebuild, not two.
    m_rebuildPending = true;
    // A zero delay runs the redraw when control returns to the event loop. Passing the page as
    // context makes Qt drop the call if the page is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Reset before rebuilding, so that a change reported during the rebuild queues another one
        // instead of being lost.
        m_rebuildPending = false;
        rebuild();
    });
}

// The query is looked for as one phrase, ignoring case and outer blanks, not word by word: "brand
// tone" finds "Our brand tone" but not "Tone of the brand".
bool KnowledgePage::matches(const KnowledgeCard &card, const QString &query)
{
    const QString q = query.trimmed().toLower();
    if (q.isEmpty())
        return true;
    // Title and summary are searched as one text, so a phrase may run across the two: title
    // "Launch" with summary "in May" is found by "launch in".
    const QString haystack = card.title.toLower() + u' ' + card.summary.toLower();
    return haystack.contains(q);
}

// Ignores the search and the chosen area, and keeps the order of m_accepted. rebuild() uses it for
// the counts and buildContent() as the starting point for each group.
QList<KnowledgeCard> KnowledgePage::acceptedOf(KnowledgeHealthDimension dimension) const
{
    QList<KnowledgeCard> cards;
    for (const KnowledgeCard &card : m_accepted) {
        if (dimensionOf(card) == dimension)
            cards << card;
    }
    return cards;
}

// The text is stored as typed; blanks are trimmed only where it is compared. Setting the same text
// again does nothing, which spares a full rebuild.
void KnowledgePage::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    rebuild();
}

// No value means all areas. The choice filters suggestions and accepted cards alike.
void KnowledgePage::selectDimension(std::optional<KnowledgeHealthDimension> dimension)
{
    m_selected = dimension;
    rebuild();
}

// This and showsLoadError() give the state as of the last rebuild; a snapshot whose redraw is
// still queued is not reflected yet.
bool KnowledgePage::showsEmptyIntro() const
{
    return m_emptyIntro;
}

bool KnowledgePage::showsLoadError() const
{
    return m_loadError;
}

QList<std::pair<QString, QList<KnowledgeCard>>> KnowledgePage::shownGroups() const
{
    return m_groups;
}

// Replaces the whole content widget and does not patch it. The flags must be set before
// buildContent() runs, since that method reads them to choose what to show.
void KnowledgePage::rebuild()
{
    // The keyboard in what is made again here goes on to its like in the new build.
    focus_handover::Handover handover(this);
    // The counts cover all accepted cards of each area, whatever is searched or chosen: with three
    // cards in an area and a search that hides two, the strip still gets 3.
    QList<int> counts;
    for (KnowledgeHealthDimension dimension : allHealthDimensions())
        counts << int(acceptedOf(dimension).size());
    m_strip->setState(counts, m_selected);

    // Judged on the unfiltered lists, so a search without hits does not count as empty and the
    // search field stays available to change it.
    const bool empty = m_suggested.isEmpty() && m_accepted.isEmpty();
    m_loadError = m_suggestedFailed || m_acceptedFailed;
    // After a failure, empty lists may only mean that nothing was loaded, so the page does not
    // claim that the client has no knowledge.
    m_emptyIntro = empty && !m_loadError;
    m_search->setVisible(!empty);

    QWidget *next = buildContent();
    if (QWidget *shown = m_scroll->widget())
        shown->hide();
    // The old content is taken out first because setWidget() would delete it on the spot. The
    // rebuild can start from a button inside it, as "Try again" does through retry(), so it must
    // survive until that click has been handled; deleteLater() sees to that.
    QWidget *old = m_scroll->takeWidget();
    m_scroll->setWidget(next);
    m_content = next;
    if (old)
        old->deleteLater();
}

// Makes the content for the current flags, search and area, and refills m_visibleSuggestions and
// m_groups in the same pass, so these always describe the widgets just built. Both stay empty when
// it returns early.
QWidget *KnowledgePage::buildContent()
{
    m_visibleSuggestions.clear();
    m_groups.clear();
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("knowledge-content"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);
    if (m_loadError) {
        column->addWidget(buildLoadError(page));
        column->addSpacing(kGroupGap);
    }
    if (m_emptyIntro) {
        column->addWidget(buildEmptyIntro(page));
        column->addStretch(1);
        return page;
    }
    // With the intro ruled out above, two empty lists here mean that a stream failed, so the error
    // row stands alone and no "Nothing here yet." appears under it.
    if (m_suggested.isEmpty() && m_accepted.isEmpty()) {
        column->addStretch(1);
        return page;
    }

    for (const KnowledgeCard &card : m_suggested) {
        if ((!m_selected || dimensionOf(card) == *m_selected) && matches(card, m_query))
            m_visibleSuggestions << card;
    }
    if (!m_visibleSuggestions.isEmpty()) {
        column->addWidget(buildSuggested(page));
        column->addSpacing(kGroupGap);
    }

    bool added = false;
    for (KnowledgeHealthDimension dimension : allHealthDimensions()) {
        // With an area chosen only that one is considered; with none chosen the loop takes them
        // all, in the order allHealthDimensions() gives.
        if (m_selected && *m_selected != dimension)
            continue;
        QList<KnowledgeCard> cards;
        for (const KnowledgeCard &card : acceptedOf(dimension)) {
            if (matches(card, m_query))
                cards << card;
        }
        if (!cards.isEmpty()) {
            // Records the same label and the same filtered cards the group is drawn from, so
            // shownGroups() cannot differ from the screen.
            m_groups.append({dimensionLabel(dimension), cards});
            column->addWidget(buildGroup(dimensionLabel(dimension), cards, page));
            column->addSpacing(kGroupGap);
            added = true;
        } else if (m_selected == dimension && m_query.trimmed().isEmpty()) {
            // Only the chosen area gets this box, and only without a search. While a search is on,
            // the area may well hold cards that the search hides, so saying the agent has nothing
            // on it could be false. Empty areas that were not chosen are simply left out.
            column->addWidget(buildMissing(dimension, page));
            added = true;
        }
    }
    if (!added) {
        // With a blank query this comes up when no area is chosen and no accepted card fell into
        // one; a chosen area would already have drawn its group or its missing box.
        const QString text = m_query.trimmed().isEmpty()
            ? QStringLiteral("Nothing here yet.")
            : QStringLiteral("No knowledge matches “") + m_query + QStringLiteral("”.");
        column->addSpacing(40);
        auto *line = paletteText(text, [](const CampaignPalette &p) { return BriskoType::sans(500, 13, {.color = p.muted()}); }, page);
        line->setObjectName(QStringLiteral("knowledge-no-match"));
        line->setAlignment(Qt::AlignCenter);
        column->addWidget(line);
        column->addSpacing(40);
    }
    // Takes up the spare height, so short content stays at the top of the view and is not spread
    // over it.
    column->addStretch(1);
    return page;
}

// One row serves both streams and does not say which of them failed. Cards already received are
// still drawn below it.
QWidget *KnowledgePage::buildLoadError(QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("knowledge-load-error"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new Icon(QStringLiteral("triangle-alert"), [](const CampaignPalette &p) { return p.err(); }, box));
    row->addWidget(paletteText(QStringLiteral("The knowledge cards could not be loaded."),
                               [](const CampaignPalette &p) { return BriskoType::sans(600, 13, {.color = p.err()}); }, box), 1);
    row->addWidget(new WorkspaceSmallButton(QStringLiteral("Try again"), QStringLiteral("refresh-cw"), [this] { retry(); },
                                            WorkspaceButtonKind::outline, box));
    return box;
}

// The suggestions are built again with the page; their guard is the page's, scoped to them, so
// the search field and the rest of the page take a click at once after a decision.
const QStringList kSuggestedScope{QStringLiteral("knowledge-suggested")};

QWidget *KnowledgePage::buildSuggested(QWidget *parent)
{
    auto *section = new QWidget(parent);
    // This name must stay equal to the one in kSuggestedScope, which ties the click guard to this
    // section.
    section->setObjectName(QStringLiteral("knowledge-suggested"));
    QHBoxLayout *header = addSection(section, QStringLiteral("sparkles"), QStringLiteral("Suggested by the agent"), m_visibleSuggestions.size());
    if (m_visibleSuggestions.size() > 1) {
        // The button keeps its own copy of what is on screen, because m_visibleSuggestions is
        // refilled by each build. It accepts only the filtered cards: with eight suggestions and a
        // search that leaves three, those three.
        const QList<KnowledgeCard> visible = m_visibleSuggestions;
        header->addWidget(new WorkspaceSmallButton(QStringLiteral("Accept all"), {}, [this, visible] { acceptAll(visible); },
                                                   WorkspaceButtonKind::ghost, section));
    }
    QList<QWidget *> cards;
    for (const KnowledgeCard &card : m_visibleSuggestions) {
        // The id and the controller's address are copied so that the decisions below hold what
        // they need and do not read it from the page when clicked.
        const QString projectId = m_projectId;
        KnowledgeController *controller = &m_controller;
        // A decided suggestion leaves the grid and the next one moves into its place, under the
        // pointer: the rest of a double-click does not decide that one too.
        cards << new KnowledgeSuggestionCard(
            card, dimensionLabel(dimensionOf(card)),
            {.dismiss = removal_guard::guarded(this, [controller, projectId, id = card.id] { controller->reject(projectId, id); }, kSuggestedScope),
             .edit = [this, card] { edit(card); },
             .remember = removal_guard::guarded(this, [controller, projectId, id = card.id] { controller->accept(projectId, id); }, kSuggestedScope)});
    }
    section->layout()->addWidget(new KnowledgeCardGrid(320, cards, section));
    return section;
}

// Expects cards that are already filtered, so the number in the header is what is shown: with five
// accepted cards of which two match the search, it says 2 while the strip still counts 5. Pinning
// takes effect directly, but removing goes through confirmDelete() first.
QWidget *KnowledgePage::buildGroup(const QString &label, const QList<KnowledgeCard> &cards, QWidget *parent)
{
    auto *group = new QWidget(parent);
    group->setObjectName(QStringLiteral("knowledge-group"));
    addSection(group, {}, label, cards.size());
    QList<QWidget *> tiles;
    for (const KnowledgeCard &card : cards) {
        const QString projectId = m_projectId;
        KnowledgeController *controller = &m_controller;
        tiles << new KnowledgeTile(card, {.edit = [this, card] { edit(card); },
                                          .setPinned = [controller, projectId, id = card.id](bool pinned) { controller->setPinned(projectId, id, pinned); },
                                          .remove = [this, card] { confirmDelete(card); }});
    }
    group->layout()->addWidget(new KnowledgeCardGrid(280, tiles, group));
    return group;
}

QWidget *KnowledgePage::buildMissing(KnowledgeHealthDimension dimension, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("knowledge-missing"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 24, 0, 24);
    column->setSpacing(12);
    // The constraints area needs its own sentence because a card gets there by its "Always apply"
    // mark, which the user has to know to fill it. The other labels are lower-cased since they
    // stand mid-sentence.
    const QString text = dimension == KnowledgeHealthDimension::constraints
        ? QStringLiteral("Hard constraints are cards marked “Always apply”: rules the agent follows in every chat and report.")
        : QStringLiteral("The agent has nothing on ") + dimensionLabel(dimension).toLower() + QStringLiteral(" for this client yet.");
    auto *line = paletteText(text, [](const CampaignPalette &p) { return BriskoType::sans(500, 13, {.color = p.muted()}); }, box);
    line->setMaxLines(3);
    line->setAlignment(Qt::AlignCenter);
    column->addWidget(line);
    auto *button = new BriskoButton(box, QStringLiteral("Add card"), ButtonVariant::Secondary);
    button->setIconName(QStringLiteral("plus"));
    // Opens the same blank editor as the header's button; the area shown here is not passed on.
    connect(button, &QAbstractButton::clicked, this, &KnowledgePage::add);
    column->addWidget(button, 0, Qt::AlignHCenter);
    return box;
}

// Offers the import actions right on the page. They end in runBootstrap(), just as the rows of the
// import menu do.
QWidget *KnowledgePage::buildEmptyIntro(QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("knowledge-empty-intro"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(6);
    column->addWidget(paletteText(QStringLiteral("Teach the agent about this client"),
                                  [](const CampaignPalette &p) { return BriskoType::sans(800, 17, {.color = p.ink()}); }, box));
    auto *line = paletteText(QStringLiteral("Start with a brief or the website. Reports and chats add suggestions here as the agent learns what works."),
                             [](const CampaignPalette &p) { return BriskoType::sans(500, 13, {.color = p.muted()}); }, box);
    line->setMaxLines(3);
    column->addWidget(line);
    column->addSpacing(14);
    column->addWidget(new KnowledgeBootstrapActions([this](KnowledgeBootstrapAction action) { runBootstrap(action); }, box));
    return box;
}

void KnowledgePage::toggleImportMenu()
{
    // The pointer can still refer to a menu that has been closed, so having one is not enough;
    // isOpen() decides whether this click closes the menu or opens a new one.
    if (m_importMenu && m_importMenu->isOpen()) {
        m_importMenu->close();
        return;
    }
    // The rows hold a QPointer, not the bare page, so a row used after the page is gone finds it
    // null and starts nothing.
    QPointer self(this);
    m_importMenu = ComposerPopover::open(m_import, [self](QWidget *parent, ComposerPopover::CloseFn close) {
        auto *list = new QWidget;
        auto *column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        for (const ImportEntry &entry : kImportMenu) {
            auto *texts = new QWidget;
            auto *lines = new QVBoxLayout(texts);
            lines->setContentsMargins(0, 6, 0, 6);
            lines->setSpacing(1);
            lines->addWidget(paletteText(QString::fromUtf8(entry.title),
                                         [](const CampaignPalette &p) { return BriskoType::sans(600, 12.5, {.color = p.ink()}); }, texts));
            lines->addWidget(paletteText(QString::fromUtf8(entry.line),
                                         [](const CampaignPalette &p) { return BriskoType::sans(500, 11.5, {.color = p.muted()}); }, texts));
            const KnowledgeBootstrapAction action = entry.action;
            column->addWidget(new PopoverRow(texts, [self, close, action] {
                // The menu closes before the page is looked at: it goes away even if the page no
                // longer exists, and it is out of the way when the import dialog opens.
                close();
                if (self)
                    self->runBootstrap(action);
            }));
        }
        return new PopoverPanel(list, QMargins(4, 4, 4, 4), parent);
    }, 240, {.alignRight = true});
}

// Narrows the search field to leave the header's title and buttons room: at 760 pixels it is 220
// wide, at 759 it drops to 150.
void KnowledgePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_search->setFixedWidth(width() >= 760 ? 220 : 150);
}

// ---- actions ----------------------------------------------------------------------------------

void KnowledgePage::add()
{
    // The editor is given this same controller, so an error left from an earlier action is cleared
    // before it opens.
    m_controller.clearError();
    // No card means a new one. The task is not awaited: it runs up to its first suspension, then
    // add() returns while the editor is still open.
    openEditor(std::nullopt);
}

void KnowledgePage::edit(const KnowledgeCard &card)
{
    m_controller.clearError();
    openEditor(card);
}

// Takes the card by value because the coroutine outlasts the call; a reference could point into a
// tile that a rebuild deletes while the editor is open. Nothing touches the page after the await,
// so no check is needed here.
QCoro::Task<> KnowledgePage::openEditor(std::optional<KnowledgeCard> card)
{
    co_await KnowledgeCardEditor::show(this, m_controller, m_projectId, card);
}

void KnowledgePage::runBootstrap(KnowledgeBootstrapAction action)
{
    m_controller.clearError();
    importWith(action);
}

// Runs the dialog for one kind of import and then reports the outcome as a notice. The new cards
// themselves arrive through the streams.
QCoro::Task<> KnowledgePage::importWith(KnowledgeBootstrapAction action)
{
    QPointer self(this);
    const std::optional<KnowledgeBootstrapResult> result =
        co_await KnowledgeImportDialog::show(action, this, m_controller, m_projectId, m_notice);
    // The page is checked first because the lines below read its members. An empty result means
    // there is no import to report, so it ends without a notice.
    if (!self || !result)
        co_return;
    const QString text = knowledge_payloads::bootstrapNotice(*result, knowledge_payloads::acceptedNoun(result->createdCount),
                                                             knowledge_payloads::suggestionNoun(result->createdCount));
    // The notice function is optional and empty by default, and calling an empty std::function
    // throws. The text stays for 4000 ms, four seconds.
    if (m_notice)
        m_notice(this, text, 4000);
}

// Returns as soon as the first acceptance is under way; the coroutine carries on with the others.
void KnowledgePage::acceptAll(const QList<KnowledgeCard> &cards)
{
    acceptEach(cards);
}

QCoro::Task<> KnowledgePage::acceptEach(QList<KnowledgeCard> cards)
{
    // One after another; a failed one does not stop the rest. The controller outlives the page.
    KnowledgeController &controller = m_controller;
    // Copied before the first await, because the page's members cannot be read once it is
    // destroyed. If the page closes during the first of three cards, the other two are still
    // accepted.
    const QString projectId = m_projectId;
    for (const KnowledgeCard &card : cards)
        co_await controller.accept(projectId, card.id);
}

void KnowledgePage::confirmDelete(const KnowledgeCard &card)
{
    deleteAfterConfirm(card);
}

// Has its own copy of the card, since the tile that asked may be rebuilt away while the dialog
// waits for an answer.
QCoro::Task<> KnowledgePage::deleteAfterConfirm(KnowledgeCard card)
{
    QPointer self(this);
    const bool confirmed = co_await ConfirmDeleteDialog::show(
        this, QStringLiteral("Delete knowledge?"),
        QStringLiteral("“") + bidi::isolate(card.title) + QStringLiteral("” will be removed from the agent’s memory."));
    // The page may be gone by the time the user answers, and both the controller and the project
    // id below are read from it, so this check must come before them.
    if (!self || !confirmed)
        co_return;
    co_await m_controller.remove(m_projectId, card.id);
}
