#include "src/features/campaigns/screens/campaign_approvals_rail.h"

#include "src/design/brisko_type.h"
#include "src/design/theme/app_theme.h"
#include "src/features/agent/models/action_failure.h"
#include "src/features/agent/widgets/action_proposal.h"
#include "src/features/campaigns/services/campaign_action_service.h"
#include "src/widgets/ds/agent/agent_proposal.h"
#include "src/widgets/ds/arrival_guard.h"
#include "src/widgets/ds/brisko_banner.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/item_keys.h"
#include "src/widgets/shell/busy_spinner.h"

#include "cloud/cloud_error.h"

#include <QHBoxLayout>
#include <QEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The compact line of an action the server is applying:
//   ┌───────────────────────────────────────┐
//   │ ◌  title (up to two lines)   APPLYING │  radius 8, 1 px outline
//   └───────────────────────────────────────┘
class ApplyingLine : public QWidget {
public:
    ApplyingLine(const QString &title, QWidget *parent) : QWidget(parent)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(10);
        row->addWidget(new BusySpinner(13, this), 0, Qt::AlignVCenter);
        auto *text = new DsText(title, [](const Theme &t) {
            return t.text.bodySmall.withWeight(600).withColor(t.scheme.onSurface);
        }, this);
        text->setMaxLines(2);
        row->addWidget(text, 1);
        auto *word = new DsText(QStringLiteral("APPLYING"), [](const Theme &t) { return t.eyebrow; }, this);
        row->addWidget(word, 0, Qt::AlignVCenter);
        // The fill and outline are read from the theme at paint time, so a theme change needs a
        // repaint to show.
        ds::repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Theme &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(t.scheme.outlineVariant.isValid() ? t.scheme.outlineVariant : t.scheme.outline, 1));
        p.setBrush(t.scheme.surface);
        // A 1 px pen is centred on its path, so the path is drawn in by half a pixel to keep the
        // stroke inside the widget: at 240×48 the path runs from 0.5 to 239.5 and the stroke
        // covers 0 to 240.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

// A 16 px icon in the muted on-surface colour.
class IconGlyph : public QWidget {
public:
    IconGlyph(QString icon, QWidget *parent) : QWidget(parent), m_icon(std::move(icon))
    {
        setFixedSize(16, 18);
        ds::repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        ds::drawIcon(p, QRectF(0, 1, 16, 16), m_icon, 16, AppTheme::of(this).scheme.onSurfaceVariant);
    }

private:
    QString m_icon;
};

// A line of text in the small body style with a leading icon (or none).
QWidget *messageRow(const QString &icon, const QString &text, bool error, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(8);
    if (!icon.isEmpty())
        row->addWidget(new IconGlyph(icon, box), 0, Qt::AlignTop);
    auto *label = new DsText(text, [error](const Theme &t) {
        return t.text.bodySmall.withColor(error ? t.scheme.error : t.scheme.onSurfaceVariant);
    }, box);
    label->setMaxLines(6);
    row->addWidget(label, 1);
    return box;
}

// Takes an entry off the rail at once and deletes it once control is back in the event loop:
// the entry may be the one whose button (the notice's "Dismiss", a card's decision) is still
// being handled.
void retire(QWidget *entry, QVBoxLayout *column)
{
    // Null is accepted, so refresh() can retire its optional entries without testing each one.
    if (!entry)
        return;
    // Leaving the layout does not hide a widget; without hide() it would stay painted where it was
    // until the deferred delete. Callers drop their own pointer too, since the object is still
    // alive when this returns.
    column->removeWidget(entry);
    entry->hide();
    entry->deleteLater();
}

// Where an unbuilt card stands in until it is measured: a proposal, or the compact line.
constexpr int kProposalHeightGuess = 260;
constexpr int kApplyingHeightGuess = 48;

// Decides between the two faces of a card, and so also which height guess an unbuilt card starts
// from and which average it takes later.
bool isApplying(const AgentAction &action)
{
    return action.lifecycle == ActionLifecycle::queued || action.lifecycle == ActionLifecycle::executing;
}

// Compares by position, so the same accounts in another order count as a change, and so do lists
// of different lengths.
bool sameChoices(const QList<ActionAccountOption> &a, const QList<ActionAccountOption> &b)
{
    return std::ranges::equal(a, b, [](const ActionAccountOption &x, const ActionAccountOption &y) {
        return x.accountId == y.accountId && x.accountName == y.accountName;
    });
}

bool sameDiff(const QList<ActionDiffLine> &a, const QList<ActionDiffLine> &b)
{
    return std::ranges::equal(a, b, [](const ActionDiffLine &x, const ActionDiffLine &y) {
        return x.label == y.label && x.value == y.value && x.isAddition == y.isAddition;
    });
}

} // namespace

// ---- ApprovalCard ----

AgentProposal *ApprovalCard::proposal() const { return m_proposal; }

// The account a card starts with: the action's own choice, else the first option, else none. An
// empty id counts as no choice. This is read only in the constructor, so later deliveries through
// setAction() leave the user's pick in place.
std::optional<QString> ApprovalCard::initialAccount(const AgentAction &action)
{
    if (action.selectedAccountId && !action.selectedAccountId->isEmpty())
        return action.selectedAccountId;
    if (!action.accountOptions.isEmpty())
        return action.accountOptions.first().accountId;
    return std::nullopt;
}

// Tells setAction() whether a redraw is needed. A field that the card starts to show has to be
// added here, otherwise its change is stored but the card keeps its old look.
bool ApprovalCard::sameShown(const AgentAction &a, const AgentAction &b)
{
    return a.id == b.id && a.lifecycle == b.lifecycle && a.title == b.title && a.confidenceLabel == b.confidenceLabel
        && a.estimateText == b.estimateText && a.tool == b.tool && a.entityName == b.entityName
        && a.entityLevel == b.entityLevel && a.platform == b.platform && a.explicitPlatformLabel == b.explicitPlatformLabel
        && a.reversible == b.reversible && sameChoices(a.accountOptions, b.accountOptions) && sameDiff(a.diff, b.diff);
}

// Makes only the empty layout and the guard; the visible content waits for build(). The height
// guess follows the action's lifecycle, 48 for one being applied and 260 for a proposal, so the
// column has a plausible length before anything is measured.
ApprovalCard::ApprovalCard(ApprovalsRailDeps &deps, QString projectId, const AgentAction &action, QWidget *anchor,
                           QWidget *parent)
    : QWidget(parent), m_deps(deps), m_projectId(std::move(projectId)), m_action(action),
      m_estimatedHeight(isApplying(action) ? kApplyingHeightGuess : kProposalHeightGuess),
      m_selectedAccountId(initialAccount(action)), m_anchor(anchor), m_guard(new ArrivalGuard(this, deps.clock))
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
}

void ApprovalCard::build()
{
    if (m_built)
        return;
    // Set before the call, because rebuild() returns at once on a card that is not built.
    m_built = true;
    rebuild();
}

void ApprovalCard::setEstimatedHeight(int height)
{
    // The rail may call this on each scroll step; returning on an equal height avoids a new layout
    // pass when nothing moved.
    if (height == m_estimatedHeight)
        return;
    m_estimatedHeight = height;
    if (!m_built)
        updateGeometry();
}

// The rail calls this to work out positions without waiting for a layout pass. Until the card is
// built the width plays no part and the estimate is returned.
int ApprovalCard::heightForWidth(int width) const
{
    if (!m_built)
        return m_estimatedHeight;
    return m_layout->hasHeightForWidth() ? m_layout->totalHeightForWidth(width) : m_layout->totalSizeHint().height();
}

QSize ApprovalCard::sizeHint() const
{
    return m_built ? QWidget::sizeHint() : QSize(240, m_estimatedHeight);
}

void ApprovalCard::setAction(const AgentAction &action)
{
    if (sameShown(m_action, action)) {
        // The new record is kept even when it looks the same, so that action() and the next
        // decision use the latest delivery, while the widgets stay untouched.
        m_action = action;
        return;
    }
    m_action = action;
    rebuild();
}

void ApprovalCard::rebuild()
{
    // A card outside the view can receive new actions through setAction(); they are only stored,
    // and build() draws the latest one.
    if (!m_built)
        return;
    if (isApplying(m_action)) {
        delete m_proposal;
        if (!m_applying) {
            m_applying = new ApplyingLine(m_action.title, this);
            m_layout->addWidget(m_applying);
            m_applying->show(); // measured at once, not when the layout's deferred show comes round
        }
        return;
    }
    // The card shows one face at a time, so each branch deletes the other's widget before making
    // its own; deleting a null pointer does nothing.
    delete m_applying;
    AgentProposalOptions o = proposalOptionsFor(m_action);
    for (const ActionAccountOption &option : m_action.accountOptions)
        o.accountOptions << AgentChoice{option.accountId, option.accountName};
    // The choice is held by the card, as the options are made anew on each rebuild; runDecide()
    // sends this same value.
    o.selectedAccount = m_selectedAccountId;
    o.onAccountChange = [this](const QString &id) {
        m_selectedAccountId = id;
        rebuild();
    };
    o.onApprove = [this] { decide(true); };
    o.onReject = [this] { decide(false); };
    o.busy = m_busy;
    o.approveLabel = QStringLiteral("Approve");
    o.busyLabel = QStringLiteral("Applying");
    // An existing proposal takes the new options in place. Its Approve and Reject callbacks reach
    // this point while they are still running, through decide() and runDecide(), so replacing the
    // widget here would delete it under its own handler.
    if (m_proposal) {
        m_proposal->setOptions(std::move(o));
    } else {
        m_proposal = new AgentProposal(std::move(o), this);
        m_layout->addWidget(m_proposal);
        m_proposal->show();
    }
}

void ApprovalCard::decide(bool approve)
{
    // A second press is dropped here. This works because the coroutine runs at once up to its
    // first co_await and sets m_busy before that, so the flag is up when the first press returns.
    if (m_busy)
        return;
    runDecide(approve);
}

QCoro::Task<> ApprovalCard::runDecide(bool approve)
{
    // The card can be deleted while the reply is awaited, so its survival is tracked here and the
    // values needed are copied into locals. After the co_await no member may be touched until self
    // has been tested.
    QPointer<ApprovalCard> self(this);
    QPointer<QWidget> anchor = m_anchor;
    CampaignActionService &service = m_deps.actions;
    const auto notice = m_deps.notice;
    QString projectId = m_projectId, actionId = m_action.id;
    QString decision = approve ? QStringLiteral("approve") : QStringLiteral("reject");
    std::optional<QString> account = m_selectedAccountId;
    m_busy = true;
    // The busy card turns its buttons off: the keyboard on them stays on this card, not on the
    // next card's, where another Space would decide an action nobody chose.
    ArrivalGuard::parkFocus(this, this);
    rebuild();
    try {
        const QVariantMap reply = co_await service.decide(projectId, actionId, decision, account);
        // Told while the rail is shown, also when the stream has already taken the card away.
        if (anchor && notice) {
            // Only a non-empty string is used as the outcome; the type test keeps a number from
            // being turned into text. A status of "queued" gives "Action queued", while a missing
            // status after an approval gives "Action approve".
            const QVariant status = reply.value(QStringLiteral("status"));
            const QString text = status.typeId() == QMetaType::QString && !status.toString().isEmpty() ? status.toString() : decision;
            notice(anchor, QStringLiteral("Action ") + text, 4000);
        }
    } catch (const std::exception &e) {
        const QString text = action_failure::decisionNotice(e, QStringLiteral("Failed: "), QStringLiteral("[approvals] decision failed:"));
        if (anchor && notice)
            notice(anchor, text, 4000);
    }
    // The notice above uses only locals and can be given without the card; the lines below write
    // members, so they need it alive.
    if (!self)
        co_return;
    // Reached after success and failure alike: the buttons come back, and a failed decision can be
    // tried again. The card itself goes only when a delivery arrives without its action.
    m_busy = false;
    rebuild();
}

// ---- CampaignApprovalsRail ----

CampaignApprovalsRail::Arrangement CampaignApprovalsRail::arrange(const std::optional<QList<AgentAction>> &delivered,
                                                                  const std::optional<QString> &linkedId)
{
    Arrangement out;
    out.actions = delivered.value_or(QList<AgentAction>());
    if (!linkedId)
        return out;
    // With a, b, c delivered and c linked, at is 2 and the order becomes c, a, b; with a linked it
    // is 0 and nothing moves. A linked id that is not in the list leaves -1 and asks for the
    // notice, but only once a list has been delivered, since before that its absence says nothing.
    qsizetype at = -1;
    for (qsizetype i = 0; i < out.actions.size(); ++i) {
        if (out.actions.at(i).id == *linkedId) {
            at = i;
            break;
        }
    }
    if (at > 0)
        out.actions.move(at, 0);
    else if (at < 0 && delivered)
        out.decidedNotice = true;
    return out;
}

CampaignApprovalsRail::CampaignApprovalsRail(ApprovalsRailDeps deps, QString projectId, QWidget *parent)
    : QWidget(parent), m_deps(std::move(deps)), m_projectId(std::move(projectId))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Where the keyboard waits when its card was decided and went, the last one too (Return
    // pressed twice decides nothing more, and closes nothing): the ring says so.
    item_keys::ringWhileFocused(m_scroll, 8);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(12, 12, 12, 12);
    m_column->setSpacing(10);
    // The stretch stays last and keeps a short list at the top; entries are inserted by index
    // ahead of it.
    m_column->addStretch(1);
    m_scroll->setWidget(content);
    outer->addWidget(m_scroll);
    // A taller or newly shown view uncovers cards without any scrolling, so the viewport's events
    // are watched as well as the scroll bar.
    m_scroll->viewport()->installEventFilter(this);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { buildCardsNearView(); });
    m_nearBuild.setSingleShot(true);
    // A zero interval fires once the pending events have been handled, so input and painting get
    // their turn between two builds.
    m_nearBuild.setInterval(0);
    connect(&m_nearBuild, &QTimer::timeout, this, [this] { buildNearCard(); });

    if (m_deps.subscribe)
        m_shellConnection = m_deps.subscribe(this, [this] { refresh(); });
    // Started after the widgets exist, because both callbacks end in refresh(), which uses the
    // scroll area and the column.
    m_listener = m_deps.actions.watchPending(
        m_projectId, [this](const QList<AgentAction> &actions) { applyActions(actions); },
        [this](const cloud::Error &error) {
            qWarning().noquote() << "[approvals] the pending queue failed:" << error.code() << error.message();
            applyError(error.message().isEmpty() ? error.code() : error.message());
        });
    refresh();
}

CampaignApprovalsRail::~CampaignApprovalsRail()
{
    // The callback captures this rail. QObject's own destructor would cut connections only after
    // the members here are gone, so this one is cut first.
    disconnect(m_shellConnection);
}

void CampaignApprovalsRail::applyActions(const QList<AgentAction> &actions)
{
    // A delivered list ends the error state; refresh() tests m_error before it looks at the
    // actions.
    m_error.reset();
    m_delivered = actions;
    refresh();
}

void CampaignApprovalsRail::applyError(const QString &message)
{
    // The last delivered list is kept, but while the error stands refresh() shows the message
    // alone.
    m_error = message;
    refresh();
}

void CampaignApprovalsRail::refresh()
{
    QWidget *content = m_scroll->widget();
    if (m_error) {
        for (ApprovalCard *card : std::as_const(m_cards))
            retire(card, m_column);
        m_cards.clear();
        // With the order empty, the cards of the next delivery count as a first fill and are not
        // put through the arrival guard.
        m_order.clear();
        retire(m_notice, m_column);
        retire(m_empty, m_column);
        m_notice = nullptr;
        m_empty = nullptr;
        // The newest error replaces an earlier one.
        const QString text = QStringLiteral("Could not load approvals: ") + *m_error;
        if (DsText *label = m_errorView ? m_errorView->findChild<DsText *>() : nullptr)
            label->setText(text);
        else if (!m_errorView) {
            m_errorView = messageRow(QString(), text, true, content);
            m_column->insertWidget(0, m_errorView);
        }
        return;
    }
    retire(m_errorView, m_column);
    // The retired view lives on until the event loop deletes it, so the pointer is cleared by
    // hand; otherwise errorText() would still report the old message.
    m_errorView = nullptr;

    const Arrangement arrangement = arrange(m_delivered, m_deps.linkedApprovalId ? m_deps.linkedApprovalId() : std::nullopt);
    QStringList order;
    QHash<QString, ApprovalCard *> kept;
    for (const AgentAction &action : arrangement.actions) {
        // A repeated id keeps its first place; a second card under the same key would be lost from
        // the map.
        if (kept.contains(action.id))
            continue;
        // Taking cards out leaves in m_cards just those whose action is gone. With cards a and b
        // and a delivery of b and c, b is reused, c is made, and a remains to be retired below.
        ApprovalCard *card = m_cards.take(action.id);
        if (card)
            card->setAction(action);
        else
            card = new ApprovalCard(m_deps, m_projectId, action, this, content);
        kept.insert(action.id, card);
        order << action.id;
    }
    for (ApprovalCard *card : std::as_const(m_cards)) {
        // Must come before the hide in retire(): Qt passes the focus of a widget being hidden to
        // the next one in the tab chain, which could be a button on another card.
        ArrivalGuard::parkFocus(card, m_scroll);
        retire(card, m_column);
    }
    m_cards = std::move(kept);
    // A card that takes another's place, or joins cards already shown, may be where the pointer
    // is, in the middle of a double-click meant for the card that went.
    if (!m_order.isEmpty()) {
        for (qsizetype i = 0; i < order.size(); ++i) {
            // Compares places in the old and new order. Going from a, b, c to b, c, both b (1 to
            // 0) and c (2 to 1) count as arrived; a new id has the old index -1 and counts too. A
            // card that kept its place is left alone.
            if (m_order.indexOf(order.at(i)) != i)
                m_cards.value(order.at(i))->arrivalGuard()->arrived();
        }
    }

    if (arrangement.decidedNotice && !m_notice) {
        m_notice = new BriskoBanner({.title = QStringLiteral("Already decided"),
                                     .message = QStringLiteral("The approval you were linked to has been actioned. Anything still "
                                                               "waiting is listed below; the Activity tab has the outcome."),
                                     .variant = BriskoBannerVariant::info,
                                     .actionLabel = QStringLiteral("Dismiss"),
                                     .onAction = [this] {
                                         // The button only clears the link; the notice goes when a
                                         // refresh() finds that arrange() no longer asks for it.
                                         if (m_deps.clearLinkedApproval)
                                             m_deps.clearLinkedApproval();
                                     },
                                     .icon = QStringLiteral("circle-check")},
                                    content);
    } else if (!arrangement.decidedNotice && m_notice) {
        // Also from the notice's own "Dismiss", which clears the link.
        retire(m_notice, m_column);
        m_notice = nullptr;
    }
    // The notice counts as content, so it and the empty text are never shown together.
    const bool empty = order.isEmpty() && !m_notice;
    if (empty && !m_empty)
        m_empty = messageRow(QStringLiteral("inbox"),
                             QStringLiteral("No pending approvals. Pause, budget, and targeting edits queue here. New campaigns "
                                            "create immediately (paused)."),
                             false, content);
    else if (!empty && m_empty) {
        retire(m_empty, m_column);
        m_empty = nullptr;
    }

    // Lay the entries out again only when their order changed.
    QList<QWidget *> wanted;
    if (m_empty)
        wanted << m_empty;
    if (m_notice)
        wanted << m_notice;
    for (const QString &id : std::as_const(order))
        wanted << m_cards.value(id);
    // Collects the widgets in their present order; the stretch has no widget and is skipped. Cards
    // made above are not in the column yet, so they make the two lists differ.
    QList<QWidget *> current;
    for (int i = 0; i < m_column->count(); ++i) {
        if (QWidget *w = m_column->itemAt(i)->widget())
            current << w;
    }
    if (current != wanted) {
        // Taking all wanted entries out first leaves only the stretch, so the indexes below match
        // the wanted order exactly. For a widget not yet in the column this does nothing.
        for (QWidget *w : std::as_const(wanted))
            m_column->removeWidget(w);
        for (qsizetype i = 0; i < wanted.size(); ++i) {
            m_column->insertWidget(int(i), wanted.at(i));
            wanted.at(i)->show();
        }
    }
    // Replaced only after the arrival check has used the old order, and before the walk below,
    // which follows m_order.
    m_order = order;
    buildCardsNearView();
}

// Builds at most one card per timer turn and restarts the timer after each; the chain ends when
// the walk finds none left within reach.
void CampaignApprovalsRail::buildNearCard()
{
    const QMargins margins = m_column->contentsMargins();
    const QWidget *viewport = m_scroll->viewport();
    const int width = std::max(1, viewport->width() - margins.left() - margins.right());
    // Half the view's height, but at least 200: a 600 px view reaches 300 px beyond each edge, a
    // 300 px view 200 px.
    const int reach = std::max(200, viewport->height() / 2);
    const int top = m_scroll->verticalScrollBar()->value() - reach;
    const int bottom = m_scroll->verticalScrollBar()->value() + viewport->height() + reach;
    int y = margins.top();
    for (QWidget *entry : {static_cast<QWidget *>(m_notice.data()), static_cast<QWidget *>(m_empty.data())}) {
        if (entry)
            y += (entry->hasHeightForWidth() ? entry->heightForWidth(width) : entry->sizeHint().height()) + m_column->spacing();
    }
    for (const QString &id : std::as_const(m_order)) {
        ApprovalCard *card = m_cards.value(id);
        const int h = card->heightForWidth(width);
        // Positions only grow along the order, so the first card past the lower edge ends the
        // search.
        if (y > bottom)
            return;
        if (!card->isBuilt() && y + h >= top) {
            card->build();
            m_nearBuild.start(); // the next one on a later turn
            return;
        }
        y += h + m_column->spacing();
    }
}

bool CampaignApprovalsRail::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        buildCardsNearView();
    return QWidget::eventFilter(watched, event);
}

void CampaignApprovalsRail::buildCardsNearView()
{
    if (m_order.isEmpty())
        return;
    const QMargins margins = m_column->contentsMargins();
    const QWidget *viewport = m_scroll->viewport();
    const int width = std::max(1, viewport->width() - margins.left() - margins.right());
    const int reach = std::max(200, viewport->height() / 2);
    const int shownTop = m_scroll->verticalScrollBar()->value();
    const int shownBottom = shownTop + viewport->height();
    // The entries' places from their heights at the view's width: built ones measured, the
    // others at their stand-in height. Building a card only moves those after it.
    int y = margins.top();
    // Index 0 holds proposals and index 1 applying lines; their heights differ too much for one
    // shared average.
    int measured[2] = {0, 0}, count[2] = {0, 0};
    const auto heightOf = [width](const QWidget *w) {
        return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
    };
    for (QWidget *entry : {static_cast<QWidget *>(m_notice.data()), static_cast<QWidget *>(m_empty.data())}) {
        if (entry)
            y += heightOf(entry) + m_column->spacing();
    }
    bool nearOnes = false;
    for (const QString &id : std::as_const(m_order)) {
        ApprovalCard *card = m_cards.value(id);
        int h = heightOf(card);
        if (!card->isBuilt() && y + h >= shownTop && y <= shownBottom) {
            card->build();
            // Measured again because the real height decides where the next card starts: if the
            // first card turns out 180 high, the second starts at 202 instead of 282 and more
            // cards may fit in the view.
            h = heightOf(card);
        } else if (!card->isBuilt() && y + h >= shownTop - reach && y <= shownBottom + reach) {
            nearOnes = true;
        }
        if (card->isBuilt()) {
            const int kind = card->showsApplyingLine() ? 1 : 0;
            measured[kind] += h;
            ++count[kind];
        }
        y += h + m_column->spacing();
    }
    // Those within half a view of it are built one an event-loop turn while nothing else waits,
    // so that scrolling to them rarely builds one in the frame.
    if (nearOnes && !m_nearBuild.isActive())
        m_nearBuild.start();
    // The cards still standing in take the typical height of those measured, so the scroll
    // bar's range is close to what the built rail will need.
    for (ApprovalCard *card : std::as_const(m_cards)) {
        if (card->isBuilt())
            continue;
        // An unbuilt card has no applying line to ask about, so its kind comes from the action's
        // lifecycle.
        const int kind = isApplying(card->action()) ? 1 : 0;
        // Two measured proposals of 180 and 220 give the unbuilt ones 200. A kind with nothing
        // measured keeps its earlier height, which also avoids dividing by zero.
        if (count[kind] > 0)
            card->setEstimatedHeight(measured[kind] / count[kind]);
    }
}

QStringList CampaignApprovalsRail::shownIds() const { return m_order; }
bool CampaignApprovalsRail::showsDecidedNotice() const { return m_notice != nullptr; }
bool CampaignApprovalsRail::showsEmptyText() const { return m_empty != nullptr; }

QString CampaignApprovalsRail::errorText() const
{
    // The error row is made without an icon and holds a single text, so the first DsText found is
    // the message. Without an error the result is an empty string.
    const DsText *label = m_errorView ? m_errorView->findChild<DsText *>() : nullptr;
    return label ? label->text() : QString();
}
