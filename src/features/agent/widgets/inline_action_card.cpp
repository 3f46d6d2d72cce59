/*
 * Shows one proposed action as an editable proposal or, once it is decided, as a receipt, and
 * carries the person's edits and decision to the run service. setAction, the picker callbacks and
 * the coroutines change state and then call rebuild, which derives the child from m_action,
 * m_edits, m_integrations and the busy flags. An approval runs in two steps: changed fields are
 * saved first, and the decision is sent only if that succeeds. Replies of the service never alter
 * m_action here; a new lifecycle arrives through setAction. The card may be deleted while a
 * coroutine waits, so each holds a QPointer to it and checks that before touching members again.
 */
#include "src/features/agent/widgets/inline_action_card.h"

#include "src/features/agent/models/action_failure.h"
#include "src/features/agent/widgets/action_proposal.h"
#include "src/features/agent/services/agent_run_service.h"
#include "src/features/agent/widgets/action_receipt.h"
#include "src/features/integrations/services/integration_service.h"
#include "src/widgets/ds/ds_animation.h"
#include "src/widgets/ds/focus_handover.h"
#include "src/widgets/ds/item_keys.h"
#include "src/widgets/ds/page_focus.h"
#include "src/widgets/ds/typed_drafts.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace {

// Queued and executing do not count as decided: in those states the proposal stays on screen,
// shown busy, and the receipt waits for a final outcome.
bool isDecided(ActionLifecycle lifecycle)
{
    return lifecycle == ActionLifecycle::completed || lifecycle == ActionLifecycle::rejected
        || lifecycle == ActionLifecycle::failed;
}

// Folds an empty string into no value, so that a blank id does not pass for a selection where
// callers test for one.
std::optional<QString> nonEmpty(const std::optional<QString> &value)
{
    return value && !value->isEmpty() ? value : std::nullopt;
}

// id and name are pointers to members, so one template turns account, pixel and conversion
// options, whose fields have different names, into the same kind of list, in the same order.
template <typename Option, typename Id>
QList<AgentChoice> choicesOf(const QList<Option> &options, Id id, Id name)
{
    QList<AgentChoice> out;
    for (const Option &o : options)
        out << AgentChoice{o.*id, o.*name};
    return out;
}

// A choice stays only while one of the options still has it.
std::optional<QString> amongOptions(const QList<AgentChoice> &options, const std::optional<QString> &choice)
{
    if (!choice)
        return std::nullopt;
    for (const AgentChoice &o : options) {
        if (o.id == *choice)
            return choice;
    }
    // Callers fall back to the action's own selection on no match. The stored choice is not
    // erased, so it counts again if its option comes back with a later record.
    return std::nullopt;
}

} // namespace

// ---- pure pieces ----

QString InlineActionCard::fmtAmount(std::optional<double> amount)
{
    if (!amount)
        return {};
    // This text is also what typed budgets are compared with in followAction, hasChangedUnder and
    // resolve, so a change of format here could make an unchanged budget look changed to a kept
    // draft.
    if (*amount == std::trunc(*amount))
        return QString::number(qint64(*amount));
    return QString::number(*amount, 'f', 2);
}

// Compares what the fields show with the action and returns only real differences in fields the
// action lets be edited. With a budget of 50, the text " 50.0 " parses to 50 and adds nothing,
// while "60" adds budgetAmount 60. An empty map makes save succeed without a call.
QVariantMap InlineActionCard::pendingEdits(const AgentAction &action, const QString &nameText, const QString &budgetText,
                                           const std::optional<QString> &objectiveChoice)
{
    const QStringList editable = action.editableFields();
    QVariantMap edits;
    const QString name = nameText.trimmed();
    // A name cleared to blanks is not an edit; the action keeps the one it has.
    if (editable.contains(QLatin1String("name")) && !name.isEmpty() && name != action.name.value_or(QString()))
        edits.insert(QStringLiteral("name"), name);
    bool ok = false;
    const double budget = budgetText.trimmed().toDouble(&ok);
    if (editable.contains(QLatin1String("budgetAmount")) && ok && std::isfinite(budget)
        && (!action.budgetAmount || *action.budgetAmount != budget))
        edits.insert(QStringLiteral("budgetAmount"), budget);
    if (editable.contains(QLatin1String("objective")) && objectiveChoice && *objectiveChoice != action.objective.value_or(QString()))
        edits.insert(QStringLiteral("objective"), *objectiveChoice);
    return edits;
}

QList<AgentChoice> InlineActionCard::accountOptions(const AgentAction &action, const QList<Integration> &integrations)
{
    // An empty result also tells sentChoices that no account picker is shown, so that it sends the
    // action's own selection instead.
    if (!action.isCreateCampaign())
        return {};
    if (!action.accountOptions.isEmpty())
        return choicesOf(action.accountOptions, &ActionAccountOption::accountId, &ActionAccountOption::accountName);
    QList<AgentChoice> out;
    const AdPlatform platform = adPlatformFromId(action.platform);
    for (const Integration &i : integrations) {
        if (i.platform == platform && i.status == IntegrationStatus::connected)
            out << AgentChoice{i.accountId, i.displayName()};
    }
    return out;
}

InlineActionCard::Choices InlineActionCard::sentChoices(const AgentAction &action, const QList<AgentChoice> &accounts,
                                                        const Choices &choices)
{
    // Starts from the same options and selections as proposalOptions, so that a decision carries
    // what the pickers show even if nobody touched them. A change to the rules in one of the two
    // methods needs the same change in the other.
    Choices sent;
    // Account: the picker shows whenever there are options.
    const std::optional<QString> selectedAccount = nonEmpty(choices.account) ? choices.account : nonEmpty(action.selectedAccountId);
    // Unlike the pixel and the conversion, the account is not passed through amongOptions first;
    // effectiveChoice alone settles it against the list.
    sent.account = accounts.isEmpty() ? nonEmpty(action.selectedAccountId) : AgentProposal::effectiveChoice(accounts, selectedAccount);
    // Conversion: the picker shows whenever there are options.
    const QList<AgentChoice> conversions = choicesOf(action.conversionOptions, &ActionConversionOption::key, &ActionConversionOption::label);
    // A kept choice that has left the options gives way to the action's key: with options a and c,
    // a kept choice b and the action's key a, the selection handed on is a.
    const std::optional<QString> conversion = amongOptions(conversions, choices.conversion) ? choices.conversion : action.selectedConversionKey;
    sent.conversion = conversions.isEmpty() ? nonEmpty(action.selectedConversionKey)
                                            : AgentProposal::effectiveChoice(conversions, conversion);
    // Pixel: the picker shows with two pixels or more and no conversion choice.
    const QList<AgentChoice> pixels = choicesOf(action.pixelOptions, &ActionPixelOption::pixelId, &ActionPixelOption::pixelName);
    const std::optional<QString> pixel = amongOptions(pixels, choices.pixel) ? choices.pixel : action.selectedPixelId;
    // With a single pixel, or with any conversion options, there is no pixel picker, and the
    // action's own pixel is sent even if an earlier pick is still kept in the edits.
    const bool pixelPickerShown = pixels.size() >= 2 && conversions.isEmpty();
    sent.pixel = pixelPickerShown ? AgentProposal::effectiveChoice(pixels, pixel) : nonEmpty(action.selectedPixelId);
    return sent;
}

// ---- the card ----

ActionReceipt *InlineActionCard::receipt() const { return m_receipt; }

// The edits are looked up in the draft store by the action's id, so a card made again for the same
// action finds what was typed before; without a store the card makes its own record. m_context is
// declared before m_edits and is therefore ready here, while the context parameter has already
// been moved from and must not be read.
InlineActionCard::InlineActionCard(ActionCardContext context, const AgentAction &action, QWidget *parent)
    : QWidget(parent), m_context(std::move(context)), m_action(action),
      m_edits(m_context.edits ? m_context.edits->record<ProposalEdits>(proposalDraftKey(action.id)) : std::make_shared<ProposalEdits>())
{
    setObjectName(QStringLiteral("action-") + action.id);
    // Not a Tab stop: the card holds the keyboard only while the control that had it is rebuilt
    // away (Approve pressed by key), with the kit's ring round it, and Tab goes on from it.
    setFocusPolicy(Qt::NoFocus);
    item_keys::ringWhileFocused(this, 12);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The incoming child fades in while rising from 2 % of its height below its place.
    m_switch = new QVariantAnimation(this);
    m_switch->setDuration(180);
    m_switch->setEasingCurve(ds::cubic(0.2, 0.0, 0.2, 1.0));
    m_switch->setStartValue(0.0);
    m_switch->setEndValue(1.0);
    // The child is looked up on each tick and not captured, because a rebuild may swap it while
    // the animation runs. A child 200 pixels high starts 4 pixels low and reaches 0 as t reaches
    // 1.
    connect(m_switch, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        QWidget *child = m_proposal ? static_cast<QWidget *>(m_proposal) : static_cast<QWidget *>(m_receipt);
        if (!child)
            return;
        const qreal t = value.toReal();
        if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(child->graphicsEffect()))
            effect->setOpacity(t);
        this->layout()->setContentsMargins(0, int(std::round(child->height() * 0.02 * (1 - t))), 0, 0);
    });
    // Removing the effect also deletes it, so the settled child is painted directly and not
    // through an offscreen copy.
    connect(m_switch, &QVariantAnimation::finished, this, [this] {
        QWidget *child = m_proposal ? static_cast<QWidget *>(m_proposal) : static_cast<QWidget *>(m_receipt);
        if (child)
            child->setGraphicsEffect(nullptr);
        this->layout()->setContentsMargins(0, 0, 0, 0);
    });

    // Linked accounts are fetched only where accountOptions would use them and a decision is still
    // open. The returned task is dropped on purpose: a QCoro task starts at once and runs on
    // without its handle, as it also does for runDecide and runObjective.
    if (m_action.isCreateCampaign() && m_action.accountOptions.isEmpty()
        && m_action.lifecycle == ActionLifecycle::awaitingApproval && m_context.integrations)
        loadIntegrations();
    // Edits kept while the card was away follow what the action became meanwhile.
    followAction();
    rebuild();
}

InlineActionCard::~InlineActionCard() = default;

// Joins the card's own calls in flight with the queued and executing states of the record, so an
// action set going elsewhere also switches the controls off here. approve, reject and
// changeObjective do nothing while it holds.
bool InlineActionCard::isBusy() const
{
    return m_deciding || m_saving || m_action.lifecycle == ActionLifecycle::queued
        || m_action.lifecycle == ActionLifecycle::executing;
}

void InlineActionCard::setAction(const AgentAction &action)
{
    const AgentAction old = m_action;
    m_action = action;
    // A new objective on record makes the person's pick out of date, whatever it was, so it is
    // dropped and the record's value shows. Name and budget go through followAction instead, which
    // can leave typed text standing.
    if (action.objective != old.objective)
        m_edits->choices.objective.reset();
    // followAction compares with m_action, so the new record has to be in place before this call.
    followAction();
    rebuild();
}

void InlineActionCard::followAction()
{
    m_edits->name.follow(m_action.name.value_or(QString()));
    // Drafts hold text, not numbers, so the budget is compared in the form its field shows.
    m_edits->budget.follow(fmtAmount(m_action.budgetAmount));
}

// While this is true, proposalOptions leaves onApprove unset and approve returns at once; resolve
// is the person's way out of it.
bool InlineActionCard::hasChangedUnder() const
{
    return m_edits->name.changedUnder(m_action.name.value_or(QString()))
        || m_edits->budget.changedUnder(fmtAmount(m_action.budgetAmount));
}

void InlineActionCard::resolve(const QString &field, bool keepMine)
{
    // Any field other than "name" is taken to be the budget, so a third typed field would need a
    // branch of its own here and on the next line.
    TypedField &typed = field == QLatin1String("name") ? m_edits->name : m_edits->budget;
    const QString current = field == QLatin1String("name") ? m_action.name.value_or(QString()) : fmtAmount(m_action.budgetAmount);
    if (keepMine)
        typed.keep(current);
    else
        typed.clear();
    // This brings onApprove back once no field is left in conflict.
    rebuild();
}

bool InlineActionCard::focusNextPrevChild(bool next)
{
    // Holding the keyboard itself, the card passes it on in reading order: into its controls, or
    // past it when it has none left to take it.
    if (hasFocus()) {
        if (QWidget *stop = page_focus::stopAfter(this, next)) {
            stop->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    // hasFocus is false while a control inside the card holds the keyboard, so that case takes
    // Qt's usual route, as does a card with no stop to move to.
    return QWidget::focusNextPrevChild(next);
}

// The child is shown at once: left to the layout's deferred show, the card would stand empty
// (and its reply shorter) for a moment.
void InlineActionCard::showChild(QWidget *child)
{
    layout()->addWidget(child);
    if (isVisible()) {
        // Nothing to animate on a card that is not on screen yet.
        auto *effect = new QGraphicsOpacityEffect(child);
        // Starting at 0 keeps the child from flashing up in full before the first tick.
        effect->setOpacity(0);
        child->setGraphicsEffect(effect);
        // Stopping a run midway does not emit finished, so the effect just installed is not taken
        // off again; start then begins from 0 for the new child.
        m_switch->stop();
        m_switch->start();
    }
    child->show();
}

void InlineActionCard::rebuild()
{
    // The control with the keyboard may be deleted or switched off here (Approve going busy, the
    // proposal giving way to its receipt): the card holds the keyboard meanwhile, so that Qt does
    // not hand it on to the next control, another proposal's Approve perhaps. It goes back to the
    // control (or its like in the new content) if that is still there to take it; else the card
    // keeps it, ring and all, where Return decides nothing.
    focus_handover::Handover handover(this, this, focus_handover::Handover::Otherwise::hold);
    // The handover has to be made before this call, while the focused control still exists, and
    // landed after it, when the new content is there to receive the keyboard.
    rebuildChild();
    handover.land();
    setAccessibleName(m_proposal ? m_action.title : ActionReceipt::contentOf(m_action).headline);
}

// Brings the single child in line with the lifecycle. A change between proposal and receipt is
// animated through showChild; the first child and a receipt replaced by a newer one are put in
// place without animation.
void InlineActionCard::rebuildChild()
{
    if (isDecided(m_action.lifecycle)) {
        // A decided action needs no drafts any more. The card's own shared pointer keeps the
        // record alive, so m_edits can still be used after this.
        if (m_context.edits)
            m_context.edits->forget(proposalDraftKey(m_action.id));
        if (m_proposal) {
            // The QPointer turns null with the delete, and rebuild, the animation callbacks and
            // the next pass through here rely on that to tell which child is shown.
            delete m_proposal;
            m_receipt = new ActionReceipt(m_action, this);
            showChild(m_receipt);
        } else if (!m_receipt) {
            m_receipt = new ActionReceipt(m_action, this);
            layout()->addWidget(m_receipt);
        } else if (!(m_receipt->content() == ActionReceipt::contentOf(m_action))) {
            // The receipt is remade only when its content differs, so records that change nothing
            // visible leave it alone.
            delete m_receipt;
            m_receipt = new ActionReceipt(m_action, this);
            layout()->addWidget(m_receipt);
            m_receipt->show();
        }
        return;
    }
    // A record can also go back from decided to undecided, in which case the receipt gives way to
    // a fresh proposal.
    if (m_receipt) {
        delete m_receipt;
        m_proposal = new AgentProposal(proposalOptions(), this);
        showChild(m_proposal);
    } else if (!m_proposal) {
        m_proposal = new AgentProposal(proposalOptions(), this);
        layout()->addWidget(m_proposal);
    } else {
        // A proposal already on show takes new options in place, so a picker change or a busy flip
        // does not replace the widget.
        m_proposal->setOptions(proposalOptions());
    }
}

// Turns the card's state into what the proposal displays. A callback left unset means that the
// step is not open now: the pickers lose theirs while busy, and onApprove is missing while a typed
// value is in conflict.
AgentProposalOptions InlineActionCard::proposalOptions()
{
    const AgentAction &a = m_action;
    const bool busy = isBusy();
    AgentProposalOptions o = proposalOptionsFor(a);
    o.accountOptions = accountOptions(a, m_integrations);
    Choices &choices = m_edits->choices;
    o.selectedAccount = nonEmpty(choices.account) ? choices.account : nonEmpty(a.selectedAccountId);
    if (a.isCreateCampaign() && !busy)
        o.onAccountChange = [this](const QString &id) { m_edits->choices.account = id; rebuild(); };
    o.pixelOptions = choicesOf(a.pixelOptions, &ActionPixelOption::pixelId, &ActionPixelOption::pixelName);
    o.selectedPixel = amongOptions(o.pixelOptions, choices.pixel) ? choices.pixel : a.selectedPixelId;
    if (!busy)
        o.onPixelChange = [this](const QString &id) { m_edits->choices.pixel = id; rebuild(); };
    o.conversionOptions = choicesOf(a.conversionOptions, &ActionConversionOption::key, &ActionConversionOption::label);
    o.selectedConversion = amongOptions(o.conversionOptions, choices.conversion) ? choices.conversion : a.selectedConversionKey;
    if (!busy)
        o.onConversionChange = [this](const QString &key) { m_edits->choices.conversion = key; rebuild(); };
    // Approve waits while a typed value stands against one the proposal changed to since.
    if (!hasChangedUnder())
        o.onApprove = [this] { approve(); };
    // Rejecting stays open during such a conflict, because a rejection sends no edits; reject
    // itself checks for busy.
    o.onReject = [this] { reject(); };
    o.busy = busy;
    o.approveLabel = a.isCreateCampaign() ? QStringLiteral("Approve & create") : QStringLiteral("Approve");
    // An approval with edits shows "Saving" first and then "Creating" or "Applying", as m_saving
    // is cleared before m_deciding is set.
    o.busyLabel = m_saving ? QStringLiteral("Saving") : a.isCreateCampaign() ? QStringLiteral("Creating") : QStringLiteral("Applying");
    o.warnings = a.warnings;

    const QStringList editable = a.editableFields();
    if (!editable.isEmpty()) {
        AgentProposalEdits edits;
        if (editable.contains(QLatin1String("name"))) {
            const QString current = a.name.value_or(QString());
            edits.name = nameText();
            // m_action is read when the text is typed, so the draft is tied to the value current
            // at that moment. Typing does not rebuild; approval reads the draft when it starts.
            edits.onNameEdited = [this](const QString &text) { m_edits->name.type(text, m_action.name.value_or(QString())); };
            if (m_edits->name.changedUnder(current))
                edits.nameChanged = current;
        }
        if (editable.contains(QLatin1String("budgetAmount"))) {
            const QString current = fmtAmount(a.budgetAmount);
            edits.budget = budgetText();
            edits.onBudgetEdited = [this](const QString &text) { m_edits->budget.type(text, fmtAmount(m_action.budgetAmount)); };
            // An action that has lost its budget gives an empty text, so "none" stands in as the
            // new value to choose.
            if (m_edits->budget.changedUnder(current))
                edits.budgetChanged = current.isEmpty() ? QStringLiteral("none") : current;
        }
        edits.onResolve = [this](const QString &field, bool keepMine) { resolve(field, keepMine); };
        if (editable.contains(QLatin1String("objective")))
            edits.objective = choices.objective ? choices.objective : (a.objective ? std::optional(a.objective->toLower()) : std::nullopt);
        edits.onObjectiveChange = [this](const QString &value) { changeObjective(value); };
        edits.currencySymbol = a.currencySymbol();
        // Everything but "lifetime", a missing budget type included, is labelled daily and gets
        // the monthly estimate.
        edits.budgetLabel = a.budgetType == QStringLiteral("lifetime") ? QStringLiteral("Lifetime budget") : QStringLiteral("Daily budget");
        edits.showMonthlyEstimate = a.budgetType != QStringLiteral("lifetime");
        o.edits = edits;
    }
    return o;
}

// A typed empty text still counts as typed: the field stays blank and does not spring back to the
// action's name.
QString InlineActionCard::nameText() const { return m_edits->name.text.value_or(m_action.name.value_or(QString())); }

QString InlineActionCard::budgetText() const { return m_edits->budget.text.value_or(fmtAmount(m_action.budgetAmount)); }

void InlineActionCard::approve()
{
    // A typed value the proposal changed under waits for the person's choice: never sent stale.
    if (isBusy() || hasChangedUnder())
        return;
    runDecide(true);
}

void InlineActionCard::reject()
{
    if (isBusy())
        return;
    runDecide(false);
}

void InlineActionCard::changeObjective(const QString &value)
{
    if (isBusy())
        return;
    // The pick is stored and shown before the save starts, and runObjective takes it back if the
    // save fails.
    m_edits->choices.objective = value;
    rebuild();
    runObjective(value);
}

QCoro::Task<> InlineActionCard::loadIntegrations()
{
    QPointer self(this);
    IntegrationService *service = m_context.integrations;
    QString projectId = m_context.projectId;
    try {
        // The card may be gone after this await, so no member is touched before self is checked,
        // and the catch block uses none at all.
        QList<Integration> loaded = co_await service->getIntegrations(projectId);
        if (!self)
            co_return;
        m_integrations = std::move(loaded);
        rebuild();
    } catch (const std::exception &e) {
        // No fallback accounts: the picker stays away unless the action brings options.
        qWarning().noquote() << "[agent] an action card could not load the linked accounts:" << e.what();
    }
}

// The map is taken by value because a coroutine's reference parameter could dangle once it
// suspends. A true result means nothing is left to save, either because the call succeeded or
// because there was nothing to send.
QCoro::Task<bool> InlineActionCard::save(QVariantMap edits)
{
    if (edits.isEmpty())
        co_return true;
    QPointer self(this);
    // Everything the call and its notice need, in case the card goes meanwhile.
    AgentRunService *runs = m_context.runs;
    const auto notice = m_context.notice;
    QString projectId = m_context.projectId, chatId = m_context.chatId, messageId = m_context.messageId, actionId = m_action.id;
    m_saving = true;
    // Switches the controls to busy before the call goes out, so a second press finds isBusy true.
    rebuild();
    bool ok = true;
    try {
        // Thrown inside the try so that a missing service ends in the same notice and the same
        // clean-up as a failed call.
        if (!runs)
            throw std::runtime_error("The agent's services are not available here.");
        co_await runs->reviseAction(projectId, chatId, messageId, actionId, edits);
    } catch (const std::exception &e) {
        ok = false;
        if (notice)
            notice(QStringLiteral("Could not save your edits: ") + action_failure::messageOf(e, QStringLiteral("[agent] revise failed:")));
    }
    if (self) {
        m_saving = false;
        rebuild();
    }
    co_return ok;
}

QCoro::Task<> InlineActionCard::runDecide(bool approve)
{
    QPointer self(this);
    // Edits are saved first so that the approval applies to them. A failed save has already shown
    // its notice and ends the approval here, and so does the card going away meanwhile. A
    // rejection skips all this.
    if (approve) {
        const QVariantMap edits = pendingEdits(m_action, nameText(), budgetText(), m_edits->choices.objective);
        const bool saved = co_await save(edits);
        if (!saved || !self)
            co_return;
    }
    AgentRunService *runs = m_context.runs;
    const auto notice = m_context.notice;
    QString projectId = m_context.projectId, chatId = m_context.chatId, messageId = m_context.messageId, actionId = m_action.id;
    Choices sent;
    // Worked out after the save, from the record as it is by then. A rejection sends no choices.
    if (approve)
        sent = sentChoices(m_action, accountOptions(m_action, m_integrations), m_edits->choices);
    m_deciding = true;
    rebuild();
    try {
        if (!runs)
            throw std::runtime_error("The agent's services are not available here.");
        co_await runs->decideAction(projectId, chatId, messageId, actionId, approve, sent.account, sent.pixel, sent.conversion);
    } catch (const std::exception &e) {
        const QString verb = approve ? QStringLiteral("approve") : QStringLiteral("reject");
        const QString text = action_failure::decisionNotice(e, QStringLiteral("Could not %1 the change: ").arg(verb),
                                                            QStringLiteral("[agent] %1 failed:").arg(verb));
        if (notice)
            notice(text);
    }
    if (self) {
        // Clearing the flag does not decide the card: it stays a proposal until setAction brings a
        // decided lifecycle.
        m_deciding = false;
        rebuild();
    }
}

QCoro::Task<> InlineActionCard::runObjective(QString value)
{
    QPointer self(this);
    const std::shared_ptr<ProposalEdits> kept = m_edits; // the choice is undone even when the card has gone
    // The value is passed in directly, and differing name and budget texts go along in the same
    // save.
    const QVariantMap edits = pendingEdits(m_action, nameText(), budgetText(), value);
    const bool saved = co_await save(edits);
    if (saved)
        co_return;
    // Undone only if it is still this pick; a choice made or reset meanwhile is left as it is.
    if (kept->choices.objective == value)
        kept->choices.objective.reset();
    // save rebuilt the card while the failed pick was still set, so this second rebuild is what
    // puts the action's objective back on screen.
    if (self)
        rebuild();
}
