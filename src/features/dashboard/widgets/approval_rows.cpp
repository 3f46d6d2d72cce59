/*
 * Shows the agent actions that wait for a decision and sends the user's approval or rejection to
 * the service. ApprovalsBody takes the pending list, turns at most its first three actions into
 * rows and reuses the rows whose action is unchanged. A row's click leads to decide(), which
 * claims the action's key in the process-wide DecisionsInFlight registry, awaits the service,
 * releases the key and then shows a notice. The registry's changed signal is what switches the
 * buttons, so rows showing the same action elsewhere follow too. A row may be deleted while its
 * decision is still running, so the outcome must not depend on it.
 */
#include "src/features/dashboard/widgets/approval_rows.h"

#include "src/design/brisko_type.h"
#include "src/design/platform_visuals.h"
#include "src/features/campaigns/services/campaign_action_service.h"
#include "src/features/dashboard/widgets/dash_controls.h"
#include "src/features/dashboard/widgets/dash_kit.h"
#include "src/features/dashboard/widgets/dash_shimmer.h"
#include "src/features/dashboard/widgets/dash_tokens.h"
#include "src/widgets/ds/arrival_guard.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/item_keys.h"

#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

DecisionsInFlight &DecisionsInFlight::instance()
{
    static DecisionsInFlight registry;
    return registry;
}

// The project is part of the key so that equal action ids in two projects stay apart: project "p1"
// and action "a7" give "p1/a7".
QString DecisionsInFlight::keyOf(const QString &projectId, const QString &actionId)
{
    return projectId + QLatin1Char('/') + actionId;
}

// True goes only to the caller that added the key, and that caller owes the matching end(). The
// key is inserted before the signal because the rows' slots ask contains() for the new state.
bool DecisionsInFlight::begin(const QString &key)
{
    if (m_keys.contains(key))
        return false;
    m_keys.insert(key);
    emit changed(key);
    return true;
}

void DecisionsInFlight::end(const QString &key)
{
    if (m_keys.remove(key))
        emit changed(key);
}

// True while a choice is open that a row has no control for. Two accounts with none selected need
// the dock, and with one selected they do not; two pixels or two conversions need it even then.
bool ApprovalRow::needsDock(const AgentAction &action)
{
    return (action.accountOptions.size() > 1 && !action.selectedAccountId) || action.pixelOptions.size() > 1
        || action.conversionOptions.size() > 1;
}

// An explicit selection wins, then a sole option. With no options or several unselected ones there
// is no account, which a rejection can still meet since it skips needsDock().
std::optional<QString> ApprovalRow::decidedAccount(const AgentAction &action)
{
    if (action.selectedAccountId)
        return action.selectedAccountId;
    if (action.accountOptions.size() == 1)
        return action.accountOptions.first().accountId;
    return std::nullopt;
}

// A status of "queued" reads "Action queued"; a missing, empty or non-string status falls back on
// the decision's own word.
QString ApprovalRow::successNotice(const QVariantMap &reply, const QString &decision)
{
    const QVariant status = reply.value(QStringLiteral("status"));
    const QString text = status.typeId() == QMetaType::QString ? status.toString() : QString();
    return QStringLiteral("Action ") + (text.isEmpty() ? decision : text);
}

ApprovalRow::ApprovalRow(AgentAction action, QString projectId, DashHost host, QWidget *parent)
    : QWidget(parent), m_action(std::move(action)), m_projectId(std::move(projectId)), m_host(std::move(host))
{
    // Built from the members, since the parameters have already been moved from.
    m_key = DecisionsInFlight::keyOf(m_projectId, m_action.id);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const auto now = m_host.now;
    m_guard = new ArrivalGuard(this, now ? ArrivalGuard::Clock([now] { return now().toMSecsSinceEpoch(); }) : ArrivalGuard::Clock());
    build();
    // With the row as context object, Qt drops the connection when the row is destroyed. The
    // registry speaks for every action, hence the test of the key.
    connect(&DecisionsInFlight::instance(), &DecisionsInFlight::changed, this, [this](const QString &key) {
        if (key == m_key)
            setDeciding(DecisionsInFlight::instance().contains(key));
    });
}

void ApprovalRow::build()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(6);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    if (const auto platform = adPlatformTryFromId(m_action.platform)) {
        auto *logo = new QLabel;
        logo->setPixmap(PlatformVisuals::logo(*platform, 16, devicePixelRatioF()));
        logo->setFixedSize(16, 18);
        head->addWidget(logo, 0, Qt::AlignTop);
    } else {
        head->addWidget(new DashIcon(QStringLiteral("sparkles"), 14, [](const DashTokens &t) { return t.anomaly(); }), 0, Qt::AlignTop);
    }
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(dashText(m_action.title, [](const DashTokens &t) {
        return BriskoType::sans(600, 12.5, {.color = t.strongInk(), .height = 1.4});
    }, 2));
    titles->addWidget(dashText(QStringLiteral("AGENT · ") + m_action.confidenceLabel.toUpper(),
                               [](const DashTokens &t) { return BriskoType::mono(10.5, {.color = t.muted()}); }));
    head->addLayout(titles, 1);
    column->addLayout(head);

    auto *line = new QHBoxLayout;
    // The indent lines the buttons up with the title: 16 for the logo plus 8 of spacing gives 24.
    line->setContentsMargins(24, 0, 0, 0);
    line->setSpacing(6);
    // An action already queued or executing gets no buttons, so m_approve stays unset and
    // setDeciding() has nothing to switch.
    const bool applying = m_action.lifecycle == ActionLifecycle::queued || m_action.lifecycle == ActionLifecycle::executing;
    if (applying) {
        line->addWidget(dashText(QStringLiteral("APPLYING…"), [](const DashTokens &t) {
            return BriskoType::mono(10.5, {.color = t.softInk(), .weight = 600});
        }));
    } else {
        m_approve = new DashButton(QStringLiteral("Approve"), {}, {.primary = true, .height = 26});
        m_edit = new DashButton(QStringLiteral("Edit"), {}, {.height = 26});
        m_reject = new DashLink(QStringLiteral("Reject"), {});
        line->addWidget(m_approve);
        line->addWidget(m_edit);
        line->addWidget(m_reject);
        if (m_host.openApprovals) {
            const auto open = m_host.openApprovals;
            m_edit->setAction([open] { open(); });
        }
        // A row built while its action is being decided has missed the changed signal, so it asks
        // the registry for the current state.
        setDeciding(DecisionsInFlight::instance().contains(m_key));
    }
    line->addStretch(1);
    if (!m_action.estimateText.isEmpty()) {
        DsText *estimate = dashText(m_action.estimateText, [](const DashTokens &t) { return BriskoType::mono(10.5, {.color = t.good()}); });
        estimate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Ignoring the width hint keeps a long estimate from widening the row; the text takes what
        // space is left.
        estimate->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        line->addWidget(estimate, 1);
    }
    column->addLayout(line);
}

// Gives or takes the actions of Approve and Reject; Edit keeps its own in both states. The flag is
// stored even without buttons because decide() tests it.
void ApprovalRow::setDeciding(bool deciding)
{
    m_deciding = deciding;
    if (!m_approve)
        return;
    if (deciding) {
        m_approve->setAction({});
        m_reject->setAction({});
    } else {
        m_approve->setAction([this] { approve(); });
        m_reject->setAction([this] { reject(); });
    }
}

// An action with an open choice goes to the approvals view without claiming its key, so it stays
// decidable there. If the host offers no such view, nothing happens.
void ApprovalRow::approve()
{
    if (needsDock(m_action)) {
        if (m_host.openApprovals)
            m_host.openApprovals();
        return;
    }
    decide(QStringLiteral("approve"));
}

void ApprovalRow::reject()
{
    decide(QStringLiteral("reject"));
}

QCoro::Task<> ApprovalRow::decide(QString decision)
{
    if (m_deciding || !m_host.actions)
        co_return;
    const QString key = m_key;
    if (!DecisionsInFlight::instance().begin(key)) // makes every row of this action inert
        co_return;
    // The notice goes over this window even when the row has left the screen meanwhile.
    QPointer<QWidget> anchor = window();
    // From here to the await, all that is needed later is copied into locals, which live in the
    // coroutine's frame. After the await no member may be read: a refresh can have deleted the
    // row.
    QPointer<ApprovalRow> self(this);
    const auto notice = m_host.notice;
    CampaignActionService *service = m_host.actions;
    const QString projectId = m_projectId;
    const QString actionId = m_action.id;
    const std::optional<QString> account = decidedAccount(m_action);
    QString text;
    // Every exception is turned into text here so that end() is reached on failure as well; a key
    // left behind would keep this action's rows inert.
    try {
        const QVariantMap reply = co_await service->decide(projectId, actionId, decision, account);
        text = successNotice(reply, decision);
    } catch (...) {
        text = QStringLiteral("Failed: ") + dashFailureMessage(std::current_exception());
    }
    DecisionsInFlight::instance().end(key);
    if (anchor && notice)
        notice(anchor, text);
}

void ApprovalRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(QPen(DashTokens::of(this).grid(), 1));
    // Centred on 0.5, a line one unit wide covers exactly the top pixel row instead of straddling
    // two.
    p.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
    if (hasFocus())
        item_keys::paintFocusRing(p, QRectF(rect()).adjusted(4, 4, -4, -4), 8, this);
}

bool ApprovalRow::event(QEvent *event)
{
    // The focus ring is drawn in paintEvent, so a change of focus has to ask for a repaint.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        update();
    return QWidget::event(event);
}

// ---- ApprovalsBody -------------------------------------------------------------------------

ApprovalsBody::ApprovalsBody(std::optional<QList<AgentAction>> pending, QString projectId, DashHost host, QWidget *parent)
    : QWidget(parent), m_pending(std::move(pending)), m_projectId(std::move(projectId)), m_host(std::move(host))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    rebuild();
}

// No value means still loading and stays distinct from an empty list. Five actions give the first
// three, two give both.
std::optional<QList<AgentAction>> ApprovalsBody::shown(const std::optional<QList<AgentAction>> &pending)
{
    if (!pending)
        return std::nullopt;
    return pending->mid(0, 3);
}

void ApprovalsBody::setPending(std::optional<QList<AgentAction>> pending)
{
    // Refreshes come for many reasons (a range, a filter, a layout echo, a new series): when the
    // rows would show the same actions, they stay as they are.
    const bool same = shown(pending) == shown(m_pending);
    // Stored even when the rows stay, as with a change to the fourth action only. The comparison
    // has to come first, since it needs the old list.
    m_pending = std::move(pending);
    if (!same)
        rebuild();
}

QList<ApprovalRow *> ApprovalsBody::rows() const
{
    QList<ApprovalRow *> out;
    // Rows dropped by rebuild() remain children until the event loop deletes them; they are hidden
    // at once, and that is how they are left out here.
    for (ApprovalRow *row : findChildren<ApprovalRow *>()) {
        if (!row->isHidden())
            out.append(row);
    }
    return out;
}

void ApprovalsBody::rebuild()
{
    // Rows are keyed by action id: an action shown before and unchanged keeps its row (and
    // whatever focus or hover it has); the others are made anew.
    QHash<QString, ApprovalRow *> kept;
    QStringList before; // the actions shown until now, in order
    QList<QWidget *> gone;
    QLayout *column = layout();
    while (QLayoutItem *item = column->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            auto *row = qobject_cast<ApprovalRow *>(w);
            if (row)
                before << row->action().id;
            // While loading no row is kept. Should an id occur twice, the first row is kept and
            // the second goes.
            if (row && m_pending && !kept.contains(row->action().id))
                kept.insert(row->action().id, row);
            else
                gone << w;
        }
        // Deletes only the layout's item; the widget lives on as a child of this body.
        delete item;
    }
    QList<ApprovalRow *> rows;
    if (!m_pending) {
        column->addWidget(new DashLoading(3));
    } else if (m_pending->isEmpty()) {
        column->addWidget(new DashEmpty(QStringLiteral("Nothing waiting. Agent actions queue here before they touch a live account."),
                                        QStringLiteral("inbox")));
    } else {
        // Rows are matched by id, then by position. If a, b, c becomes b, c, d, all three stand in
        // a new place and are guarded; if it becomes a, b, d, only d is. On the first fill nothing
        // was there before, so none is.
        for (qsizetype i = 0; i < std::min<qsizetype>(3, m_pending->size()); ++i) {
            const AgentAction &action = m_pending->at(i);
            ApprovalRow *row = kept.take(action.id);
            // A row builds its contents once, so an action with the same id but, say, a new
            // lifecycle needs a new row.
            if (row && !(row->action() == action)) {
                gone << row;
                row = nullptr;
            }
            if (!row)
                row = new ApprovalRow(action, m_projectId, m_host);
            column->addWidget(row);
            row->show();
            // A row that takes another's place, or joins rows already shown, may be where the
            // pointer is, in the middle of a double-click meant for the row that went.
            if (!before.isEmpty() && before.indexOf(action.id) != i)
                row->arrivalGuard()->arrived();
            rows << row;
        }
    }
    // take() has removed the reused rows, so what remains belongs to actions no longer shown.
    for (ApprovalRow *row : std::as_const(kept))
        gone << row;
    for (QWidget *w : std::as_const(gone)) {
        // The keyboard of a decided row goes to the row now in its place (its text, not its
        // buttons), else to the tile: never to another action's Approve.
        const qsizetype at = before.indexOf(qobject_cast<ApprovalRow *>(w) ? static_cast<ApprovalRow *>(w)->action().id : QString());
        // If c leaves a, b, c, its index 2 is clamped to 1, the row of b. A widget that was no row
        // has index -1 and is clamped to the first row.
        QWidget *neutral = rows.isEmpty() ? static_cast<QWidget *>(this) : rows.at(std::clamp<qsizetype>(at, 0, rows.size() - 1));
        // Focus moves before hide(), because Qt would otherwise pass it to the next widget in the
        // tab order, which could be a button.
        ArrivalGuard::parkFocus(w, neutral);
        w->hide();
        // Deletion waits for the event loop, so a row whose own code is still on the call stack
        // can finish.
        w->deleteLater();
    }
}
