#include "src/features/dashboard/widgets/approval_rows.h"

#include "src/design/brisko_type.h"
#include "src/design/platform_visuals.h"
#include "src/features/campaigns/services/campaign_action_service.h"
#include "src/features/dashboard/widgets/dash_controls.h"
#include "src/features/dashboard/widgets/dash_kit.h"
#include "src/features/dashboard/widgets/dash_shimmer.h"
#include "src/features/dashboard/widgets/dash_tokens.h"
#include "src/widgets/ds/ds_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

bool ApprovalRow::needsDock(const AgentAction &action)
{
    return (action.accountOptions.size() > 1 && !action.selectedAccountId) || action.pixelOptions.size() > 1
        || action.conversionOptions.size() > 1;
}

std::optional<QString> ApprovalRow::decidedAccount(const AgentAction &action)
{
    if (action.selectedAccountId)
        return action.selectedAccountId;
    if (action.accountOptions.size() == 1)
        return action.accountOptions.first().accountId;
    return std::nullopt;
}

QString ApprovalRow::successNotice(const QVariantMap &reply, const QString &decision)
{
    const QVariant status = reply.value(QStringLiteral("status"));
    const QString text = status.typeId() == QMetaType::QString ? status.toString() : QString();
    return QStringLiteral("Action ") + (text.isEmpty() ? decision : text);
}

ApprovalRow::ApprovalRow(AgentAction action, QString projectId, DashHost host, QWidget *parent)
    : QWidget(parent), m_action(std::move(action)), m_projectId(std::move(projectId)), m_host(std::move(host))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    build();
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
    line->setContentsMargins(24, 0, 0, 0);
    line->setSpacing(6);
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
        setDeciding(false);
    }
    line->addStretch(1);
    if (!m_action.estimateText.isEmpty()) {
        DsText *estimate = dashText(m_action.estimateText, [](const DashTokens &t) { return BriskoType::mono(10.5, {.color = t.good()}); });
        estimate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        estimate->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        line->addWidget(estimate, 1);
    }
    column->addLayout(line);
}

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
    setDeciding(true);
    // The notice goes over this window even when the row has left the screen meanwhile.
    QPointer<QWidget> anchor = window();
    QPointer<ApprovalRow> self(this);
    const auto notice = m_host.notice;
    CampaignActionService *service = m_host.actions;
    const QString projectId = m_projectId;
    const QString actionId = m_action.id;
    const std::optional<QString> account = decidedAccount(m_action);
    QString text;
    try {
        const QVariantMap reply = co_await service->decide(projectId, actionId, decision, account);
        text = successNotice(reply, decision);
    } catch (...) {
        text = QStringLiteral("Failed: ") + dashFailureMessage(std::current_exception());
    }
    if (anchor && notice)
        notice(anchor, text);
    if (self)
        self->setDeciding(false);
}

void ApprovalRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(QPen(DashTokens::of(this).grid(), 1));
    p.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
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

void ApprovalsBody::setPending(std::optional<QList<AgentAction>> pending)
{
    m_pending = std::move(pending);
    rebuild();
}

QList<ApprovalRow *> ApprovalsBody::rows() const
{
    QList<ApprovalRow *> out;
    for (ApprovalRow *row : findChildren<ApprovalRow *>()) {
        if (!row->isHidden())
            out.append(row);
    }
    return out;
}

void ApprovalsBody::rebuild()
{
    QLayout *column = layout();
    while (QLayoutItem *item = column->takeAt(0)) {
        if (item->widget()) {
            item->widget()->hide();
            item->widget()->deleteLater();
        }
        delete item;
    }
    if (!m_pending) {
        column->addWidget(new DashLoading(3));
        return;
    }
    if (m_pending->isEmpty()) {
        column->addWidget(new DashEmpty(QStringLiteral("Nothing waiting. Agent actions queue here before they touch a live account."),
                                        QStringLiteral("inbox")));
        return;
    }
    for (qsizetype i = 0; i < std::min<qsizetype>(3, m_pending->size()); ++i)
        column->addWidget(new ApprovalRow(m_pending->at(i), m_projectId, m_host));
}
