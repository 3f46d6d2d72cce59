/*
 * Shows, for one chat, a pill counting the actions that await approval and a scrolling stack of
 * research cards. setChat clears the state and starts the message stream; each snapshot picks the
 * latest replies and opens an action and a research stream for each. Their lists land in maps
 * keyed by message id, and rebuild derives the pill and the cards from those maps. The cards call
 * back into draft and dismissResearch, which pass the work to the run service.
 */
#include "src/features/agent/widgets/composer_action_shelf.h"

#include "src/design/brisko_type.h"
#include "src/features/agent/models/action_failure.h"
#include "src/features/agent/models/chat_drafts.h"
#include "src/features/agent/services/agent_run_service.h"
#include "src/features/agent/services/chat_service.h"
#include "src/features/agent/widgets/audience_research_panel.h"
#include "src/widgets/ds/agent/agent_chat_tokens.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/item_keys.h"
#include "src/widgets/ds/focus_handover.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A widget cannot paint outside its own rectangle, so the pill and the card frames are larger than
// their shapes by these margins, which hold the shadows.
constexpr int kPillShadow = 12;
constexpr int kCardShadow = 16;

// The shelf follows an action list's ids and lifecycles, and a research list's ids and row counts.
bool actionsEqual(const QList<AgentAction> &a, const QList<AgentAction> &b)
{
    // An action that changes in neither id nor lifecycle counts as unchanged, which is enough for
    // the pill: it counts lifecycles and shows nothing else of an action.
    return std::ranges::equal(a, b, [](const AgentAction &x, const AgentAction &y) {
        return x.id == y.id && x.lifecycle == y.lifecycle;
    });
}

bool researchEqual(const QList<AudienceResearchArtifact> &a, const QList<AudienceResearchArtifact> &b)
{
    return std::ranges::equal(a, b, [](const AudienceResearchArtifact &x, const AudienceResearchArtifact &y) {
        return x.id == y.id && x.results.size() == y.results.size();
    });
}

// Whether a kept card already shows these rows (ids and names, in order).
bool sameRows(const AudienceResearchArtifact &shown, const AudienceResearchArtifact &latest)
{
    return shown.query == latest.query
        && std::ranges::equal(shown.results, latest.results, [](const AudienceResearchRow &x, const AudienceResearchRow &y) {
               return x.id == y.id && x.name == y.name;
           });
}

// A research card on a radius-12 shape that casts the floating shadows.
class FloatingFrame : public QWidget {
public:
    FloatingFrame(QWidget *child, QWidget *parent) : QWidget(parent)
    {
        auto *l = new QVBoxLayout(this);
        // 8 pixels between cards; the shadow's lower reach stays inside that gap.
        l->setContentsMargins(kCardShadow, 2, kCardShadow, 8);
        // The frame owns the card from here on, so retiring the frame takes the panel with it.
        child->setParent(this);
        l->addWidget(child);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The insets repeat the layout margins above, so the shadow follows the card's edge;
        // change both together.
        paintBoxShadows(p, QRectF(rect()).adjusted(kCardShadow, 2, -kCardShadow, -8), 12,
                        AgentChatTokens::of(this).shadowFloating);
    }
};

} // namespace

// ---- WaitingPill ----

WaitingPill::WaitingPill(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    ds::repaintOnThemeChange(this);
}

void WaitingPill::setCount(int count)
{
    // The width depends on the digits of the count, so the layout has to ask for the size again as
    // well as repaint.
    m_count = count;
    setAccessibleName(text());
    updateGeometry();
    update();
}

QString WaitingPill::text() const { return QString::number(m_count) + QStringLiteral(" waiting"); }

QSize WaitingPill::sizeHint() const
{
    // Adds up the same steps paintEvent walks: inset, icon, gap, text, gap, icon, inset. A text 60
    // wide gives 118, plus 24 for the shadow margins = 142 wide, and 28 + 24 = 52 high.
    const QFontMetricsF metrics(BriskoType::sans(600, 12.5).font());
    return {int(std::ceil(12 + 12 + 6 + metrics.horizontalAdvance(text()) + 4 + 12 + 12)) + 2 * kPillShadow, 28 + 2 * kPillShadow};
}

//  ( ⏱ 2 waiting ↓ )   28 high, 12 inset, surface with a border and the raised shadow
void WaitingPill::paintEvent(QPaintEvent *)
{
    const AgentChatTokens &t = AgentChatTokens::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = QRectF(rect()).adjusted(kPillShadow, kPillShadow, -kPillShadow, -kPillShadow);
    paintBoxShadows(p, pill, 14, t.shadowRaised);
    p.setPen(QPen(t.border, 1));
    p.setBrush(t.surface);
    // The half pixel inset puts the 1 pixel border on whole pixels instead of across two.
    p.drawRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    qreal x = pill.left() + 12;
    ds::drawIcon(p, QRectF(x, pill.top(), 12, pill.height()), QStringLiteral("clock-arrow-up"), 12, t.accent);
    x += 12 + 6;
    const QFont font = BriskoType::sans(600, 12.5).font();
    const qreal w = QFontMetricsF(font).horizontalAdvance(text());
    p.setFont(font);
    p.setPen(t.text);
    p.drawText(QRectF(x, pill.top(), w + 1, pill.height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    x += w + 4;
    ds::drawIcon(p, QRectF(x, pill.top(), 12, pill.height()), QStringLiteral("arrow-down"), 12, t.textFaint);
    if (hasFocus())
        item_keys::paintFocusRing(p, pill, 14, this);
}

void WaitingPill::mouseReleaseEvent(QMouseEvent *event)
{
    // Letting go outside the widget cancels the click. The rectangle includes the shadow margin,
    // so a release there still counts.
    if (rect().contains(event->position().toPoint()))
        emit clicked();
}

void WaitingPill::keyPressEvent(QKeyEvent *event)
{
    // Other keys go to the base class, which leaves them unaccepted so that a parent widget can
    // handle them.
    if (item_keys::actionOf(event) != item_keys::Action::open) {
        QWidget::keyPressEvent(event);
        return;
    }
    // A held key clicks once; its repeats are swallowed here.
    if (!event->isAutoRepeat())
        emit clicked();
}

// ---- ComposerActionShelf ----

ComposerActionShelf::ComposerActionShelf(ShelfDeps deps, QWidget *parent) : QWidget(parent), m_deps(std::move(deps))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_pillRow = new QWidget(this);
    // With a shadow margin of 12 the bottom margin below comes out as max(0, 8 - 12) = 0; without
    // the max it would be negative.
    auto *pillLayout = new QHBoxLayout(m_pillRow);
    // The pill's own shadow margin stands in for part of the 8 pixels below it.
    pillLayout->setContentsMargins(0, 0, 0, std::max(0, 8 - kPillShadow));
    m_pill = new WaitingPill(m_pillRow);
    pillLayout->addStretch(1);
    pillLayout->addWidget(m_pill);
    pillLayout->addStretch(1);
    connect(m_pill, &WaitingPill::clicked, this, [this] {
        if (m_deps.jumpToLatest)
            m_deps.jumpToLatest();
    });
    column->addWidget(m_pillRow);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the viewport's width, so its cards rewrap with the shelf and fitCards can
    // derive the height from the width.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setFocusPolicy(Qt::NoFocus); // its cards' controls are the stops
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    m_cards = new QVBoxLayout(content);
    m_cards->setContentsMargins(0, 0, 0, 0);
    m_cards->setSpacing(0);
    // The scroll area takes ownership of the content. Qt wants the content's layout set before
    // this call, or the content would not show.
    m_scroll->setWidget(content);
    // A card that collapses, expands or rewraps gives its room back.
    content->installEventFilter(this);
    column->addWidget(m_scroll);
    // The size hint is the upper limit for the height, so the shelf does not take spare room from
    // its neighbours.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // With nothing tracked yet, this hides both the pill row and the card area.
    rebuild();
}

ComposerActionShelf::~ComposerActionShelf() { teardown(); }

// Lets go of the streams and the data of a chat but leaves the cards on screen. A caller that
// keeps the shelf must call rebuild afterwards, which finds no items and retires them.
void ComposerActionShelf::teardown()
{
    m_messagesSub = {};
    m_actionSubs.clear();
    m_researchSubs.clear();
    m_actions.clear();
    m_research.clear();
    m_tracked.clear();
    m_dismissed.clear();
}

void ComposerActionShelf::setChat(const QString &projectId, const std::optional<QString> &chatId)
{
    // The generation is 0 until the first call, so that call goes through even when its arguments
    // equal the initial members.
    if (projectId == m_projectId && chatId == m_chatId && m_generation > 0)
        return;
    teardown();
    // Marks a campaign load still under way for the previous chat as out of date; prefetch
    // compares this number when it resumes.
    ++m_generation;
    m_projectId = projectId;
    m_chatId = chatId;
    m_campaigns.reset();
    rebuild();
    if (!chatId || !m_deps.runs)
        return;
    // Without a chat service of its own, the host delivers the chat's messages.
    if (m_deps.chats)
        m_messagesSub = m_deps.chats->watchMessages(
            projectId, *chatId, [this](const QList<Message> &messages) { applyMessages(messages); },
            [](const cloud::Error &error) { qWarning().noquote() << "[agent] the shelf's message stream failed:" << error.code(); });
    // The task is not awaited: it runs on by itself and delivers through applyCampaigns.
    prefetch(projectId, m_generation);
}

void ComposerActionShelf::setAtBottom(bool atBottom)
{
    if (atBottom == m_atBottom)
        return;
    m_atBottom = atBottom;
    showPill();
}

void ComposerActionShelf::showPill()
{
    const bool shown = isPillShown();
    // The pill pressed by key has brought the reader down and goes: the keyboard goes on below.
    if (!shown && m_pill->hasFocus() && m_deps.keyboardBelow)
        m_deps.keyboardBelow();
    // Hidden after the hand-over above, because Qt moves the focus away by itself when a focused
    // widget is hidden.
    m_pillRow->setVisible(shown);
}

// Can be called again for the same reply: a stream already open is kept. A stream error is
// ignored, so the last list received stays in use.
void ComposerActionShelf::ensureSubscriptions(const QString &messageId)
{
    if (!m_deps.runs || !m_chatId)
        return;
    if (m_actionSubs.find(messageId) == m_actionSubs.end())
        m_actionSubs.emplace(messageId, m_deps.runs->watchActions(
                                            m_projectId, *m_chatId, messageId,
                                            [this, messageId](const QList<AgentAction> &list) { applyActions(messageId, list); },
                                            [](const cloud::Error &) {}));
    if (m_researchSubs.find(messageId) == m_researchSubs.end())
        m_researchSubs.emplace(messageId, m_deps.runs->watchResearch(
                                              m_projectId, *m_chatId, messageId,
                                              [this, messageId](const QList<AudienceResearchArtifact> &list) {
                                                  applyResearch(messageId, list);
                                              },
                                              [](const cloud::Error &) {}));
}

void ComposerActionShelf::applyMessages(const QList<Message> &messages)
{
    QStringList tracked;
    for (const Message &m : messages) {
        if (m.role != MessageRole::user)
            tracked << m.id;
    }
    // Keeps the end of the list: with a limit of 3 and five replies, mid(2) leaves the last three.
    if (tracked.size() > kFollowedReplies)
        tracked = tracked.mid(tracked.size() - kFollowedReplies);
    const QSet<QString> keep(tracked.cbegin(), tracked.cend());
    // ensureSubscriptions opens both streams of a reply together, so walking the action streams
    // finds the research streams to drop as well. The action entry goes last, since the key used
    // for the other maps lives in it.
    for (auto it = m_actionSubs.begin(); it != m_actionSubs.end();) {
        if (keep.contains(it->first)) {
            ++it;
            continue;
        }
        m_researchSubs.erase(it->first);
        m_actions.remove(it->first);
        m_research.remove(it->first);
        it = m_actionSubs.erase(it);
    }
    // Built from the snapshot alone, so it replaces the ids that dismissResearch added locally
    // with the stored ones.
    QHash<QString, QSet<QString>> dismissed;
    for (const Message &m : messages) {
        if (keep.contains(m.id) && !m.dismissedResearchIds.isEmpty())
            dismissed.insert(m.id, m.dismissedResearchIds);
    }
    for (const QString &id : std::as_const(tracked))
        ensureSubscriptions(id);
    // Snapshots that change just the text of a message end here and leave the cards untouched.
    if (tracked == m_tracked && dismissed == m_dismissed)
        return;
    m_tracked = tracked;
    m_dismissed = dismissed;
    rebuild();
}

void ComposerActionShelf::applyActions(const QString &messageId, const QList<AgentAction> &actions)
{
    // A reply's first list passes even when it is empty, since there is no entry to compare it
    // with.
    const auto it = m_actions.constFind(messageId);
    if (it != m_actions.cend() && actionsEqual(*it, actions))
        return;
    m_actions.insert(messageId, actions);
    rebuild();
}

void ComposerActionShelf::applyResearch(const QString &messageId, const QList<AudienceResearchArtifact> &research)
{
    const auto it = m_research.constFind(messageId);
    if (it != m_research.cend() && researchEqual(*it, research))
        return;
    m_research.insert(messageId, research);
    rebuild();
}

// Stored for cards made later and handed to the ones already shown; no rebuild is needed, as the
// campaigns do not decide which cards exist.
void ComposerActionShelf::applyCampaigns(const QList<Campaign> &campaigns)
{
    m_campaigns = campaigns;
    for (AudienceResearchPanel *panel : std::as_const(m_panels))
        panel->setCampaigns(campaigns);
}

// Sums over the tracked replies: two waiting in one and one in another give 3. A reply whose
// stream has not delivered yet adds nothing.
int ComposerActionShelf::waitingCount() const
{
    int count = 0;
    for (const QString &id : m_tracked) {
        for (const AgentAction &a : m_actions.value(id))
            count += a.lifecycle == ActionLifecycle::awaitingApproval ? 1 : 0;
    }
    return count;
}

bool ComposerActionShelf::isPillShown() const { return !m_atBottom && waitingCount() > 0; }

// Derives everything shown from the stored state, so it can be called after any change. Frames are
// added or retired when the keys or their order changed; otherwise the existing cards are just
// brought up to date.
void ComposerActionShelf::rebuild()
{
    ++m_rebuilds;
    m_pill->setCount(waitingCount());
    showPill();

    // Cards: every tracked reply's research with rows and not dismissed; newest reply first, and
    // within one reply in the reverse of the stream's order.
    struct Item {
        // Holds the reply's id too, so equal artifact ids under two replies give two cards. The
        // folded state is remembered under the same key.
        QString key;
        QString messageId;
        // Points into m_research, so that map must not change while the items are in use.
        const AudienceResearchArtifact *artifact;
    };
    QList<Item> items;
    for (const QString &messageId : std::as_const(m_tracked)) {
        const auto it = m_research.constFind(messageId);
        if (it == m_research.cend())
            continue;
        const QSet<QString> dismissed = m_dismissed.value(messageId);
        for (const AudienceResearchArtifact &artifact : *it) {
            if (artifact.results.isEmpty() || dismissed.contains(artifact.id))
                continue;
            items.append({QStringLiteral("research_") + messageId + QLatin1Char('_') + artifact.id, messageId, &artifact});
        }
    }
    // Reply A with r1 and r2, followed by reply B with r3, comes out as r3, r2, r1.
    std::reverse(items.begin(), items.end());

    QStringList keys;
    for (const Item &item : std::as_const(items))
        keys << item.key;
    if (keys != m_cardKeys) {
        // A card going with the keyboard in it (Dismiss pressed by key) hands it to the card now
        // in its place, else to the one above it, else to what follows the shelf.
        focus_handover::Handover handover(m_scroll->widget(), nullptr, focus_handover::Handover::Otherwise::inPlace);
        handover.setBeyond(m_deps.keyboardBelow);
        // Panels keep their state with their key as cards come and go.
        QHash<QString, QWidget *> frames;
        QHash<QString, AudienceResearchPanel *> panels;
        // A kept card is moved out of the old maps into the new ones, so what remains in m_frames
        // after this loop are the cards that go.
        for (const Item &item : std::as_const(items)) {
            if (QWidget *frame = m_frames.take(item.key)) {
                frames.insert(item.key, frame);
                panels.insert(item.key, m_panels.take(item.key));
                continue;
            }
            // Copies for the callbacks below, which live as long as the card, while the item and
            // its pointer end with this call.
            const QString messageId = item.messageId;
            const AudienceResearchArtifact artifact = *item.artifact;
            AgentRunService *runs = m_deps.runs;
            const QString projectId = m_projectId;
            ResearchPanelDeps deps;
            // An ordinary function that returns the service's task, not a coroutine, so its
            // exception is thrown at the call itself.
            deps.loadAdGroups = [runs, projectId](Campaign campaign) -> QCoro::Task<QList<AdGroup>> {
                if (!runs)
                    throw std::runtime_error("Ad sets cannot be loaded here.");
                return runs->loadAdGroups(projectId, campaign.id);
            };
            // The artifact is the one the card was made with. draft reads its platform and
            // category; the chosen rows come from the panel, so later row changes are not lost.
            deps.apply = [this, messageId, artifact](QString mode, QList<QVariantMap> rows, AudienceApplyResult result) {
                return draft(messageId, artifact, std::move(mode), std::move(rows), std::move(result));
            };
            deps.dismiss = [this, messageId, id = artifact.id] { dismissResearch(messageId, id); };
            deps.notice = m_deps.notice;
            if (TypedDrafts *drafts = m_deps.drafts)
                deps.collapsedChanged = [drafts, key = item.key](bool collapsed) { chat_drafts::setFolded(*drafts, key, collapsed); };
            // The campaign list is empty while the load is still under way; applyCampaigns fills
            // it in later.
            auto *panel = new AudienceResearchPanel(artifact, m_campaigns.value_or(QList<Campaign>()), std::move(deps));
            // A card folded on an earlier screen of the chat comes back folded.
            if (m_deps.drafts && chat_drafts::isFolded(*m_deps.drafts, item.key))
                panel->setCollapsed(true);
            auto *frame = new FloatingFrame(panel, m_scroll->widget());
            // Known by its card across rebuilds: a control of a card gone is not one of another.
            focus_handover::setKey(frame, item.key);
            frames.insert(item.key, frame);
            panels.insert(item.key, panel);
        }
        for (QWidget *gone : std::as_const(m_frames)) {
            // Hidden now, deleted once the event that led here is done: a card's own link
            // (Dismiss) may be what is running.
            focus_handover::retire(gone);
        }
        m_frames = std::move(frames);
        m_panels = std::move(panels);
        // Deleting a layout item leaves its widget alive, so the kept frames can be added again in
        // the new order. The old stretch goes the same way.
        while (QLayoutItem *item = m_cards->takeAt(0))
            delete item;
        for (const QString &key : std::as_const(keys))
            m_cards->addWidget(m_frames.value(key));
        m_cards->addStretch(1);
        m_cardKeys = keys;
        // Comes last, when the new cards are in the layout and the old ones retired, so the
        // keyboard can land on a card that stays.
        handover.land();
    }
    // A kept card follows its research: the same artifact may come back with more or fewer rows.
    for (const Item &item : std::as_const(items)) {
        AudienceResearchPanel *panel = m_panels.value(item.key);
        if (panel && !sameRows(panel->artifact(), *item.artifact))
            panel->setArtifact(*item.artifact);
    }
    m_scroll->setVisible(!keys.isEmpty());
    fitCards();
}

void ComposerActionShelf::fitCards()
{
    // At most 380 high; shorter content takes only its height at the width it is shown at.
    QWidget *content = m_scroll->widget();
    // The width can be 0 before the first layout; 1 keeps the height calculation on a valid width.
    const int width = std::max(1, m_scroll->width());
    const int height = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
    // Content 120 high gets 120; content 500 high gets 380 and scrolls.
    const int fitted = std::min(kMaxCardsHeight, std::max(0, height));
    // Fixing the height causes further layout passes that lead back here; stopping when nothing
    // changed ends that circle.
    if (m_scroll->minimumHeight() == fitted && m_scroll->maximumHeight() == fitted)
        return;
    m_scroll->setFixedHeight(fitted);
    updateGeometry();
}

// A new width can rewrap the cards, which changes the height they need.
void ComposerActionShelf::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitCards();
}

bool ComposerActionShelf::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees the request before the content has handled it, so the measuring is queued
    // until the layout is up to date. The event itself is passed on.
    if (watched == m_scroll->widget() && event->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, &ComposerActionShelf::fitCards, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

// Hides the card at once and stores the dismissal afterwards. The arguments may belong to the
// card's own callback; they outlast rebuild because the card is retired, not deleted on the spot,
// and runDismiss then takes copies.
void ComposerActionShelf::dismissResearch(const QString &messageId, const QString &researchId)
{
    QSet<QString> set = m_dismissed.value(messageId);
    set.insert(researchId);
    m_dismissed.insert(messageId, set);
    rebuild();
    runDismiss(messageId, researchId);
}

QCoro::Task<> ComposerActionShelf::runDismiss(QString messageId, QString researchId)
{
    // The shelf may be gone or on another chat when the service answers, so what is needed later
    // is copied here and the shelf is watched through a guarded pointer.
    QPointer<ComposerActionShelf> self(this);
    AgentRunService *runs = m_deps.runs;
    const auto notice = m_deps.notice;
    QString projectId = m_projectId, chatId = m_chatId.value_or(QString());
    try {
        // Without a service nothing is stored and no notice is given; the card is hidden on this
        // shelf alone.
        if (!runs)
            co_return;
        co_await runs->dismissResearch(projectId, chatId, messageId, researchId);
    } catch (const std::exception &e) {
        // The card stays hidden until the next messages snapshot brings back the stored state.
        if (self && notice)
            notice(QStringLiteral("Could not dismiss that card: ") + action_failure::messageOf(e, QStringLiteral("[agent] dismiss failed:")));
    }
}

// A failed load is logged and then applied as an empty list, so the cards get an answer either
// way.
QCoro::Task<> ComposerActionShelf::prefetch(QString projectId, int generation)
{
    QPointer<ComposerActionShelf> self(this);
    AgentRunService *runs = m_deps.runs;
    QList<Campaign> campaigns;
    try {
        campaigns = co_await runs->loadCampaigns(projectId);
    } catch (const std::exception &e) {
        qWarning().noquote() << "[agent] the shelf could not load campaigns:" << e.what();
    }
    // The pointer is tested first, because reading m_generation needs a living shelf. A load
    // started in generation 1 is dropped once setChat has moved on to 2.
    if (!self || generation != m_generation)
        co_return;
    applyCampaigns(campaigns);
}

// Turns a card's choice into a request for the run service. As this is a coroutine, its exceptions
// are kept in the task and reach whoever awaits it.
QCoro::Task<> ComposerActionShelf::draft(QString messageId, AudienceResearchArtifact artifact, QString mode,
                                         QList<QVariantMap> rows, AudienceApplyResult result)
{
    AgentRunService *runs = m_deps.runs;
    if (!runs)
        throw std::runtime_error("Drafting is not available here.");
    // Filled in before the wait, with the project and chat of that moment. No member is used after
    // co_await, so the shelf may go while the request runs.
    DraftAudienceApplyRequest request;
    request.projectId = m_projectId;
    request.chatId = m_chatId.value_or(QString());
    request.messageId = messageId;
    request.mode = mode;
    request.platform = artifact.platform;
    request.category = artifact.category;
    request.selected = rows;
    request.campaignId = result.campaignId;
    request.adSetId = result.adSetId;
    request.sourceAdSetId = result.sourceAdSetId;
    request.name = result.name;
    request.budgetAmount = result.budgetAmount;
    // A result without a keyword mode is sent as "add".
    request.keywordMode = result.keywordMode.value_or(QStringLiteral("add"));
    request.location = result.location;
    co_await runs->draftAudienceApply(request);
}
