/*
 * Keeps a live view of the accounts found for one project and user. The constructor shows the
 * waiting row and then subscribes through the service; each delivery, and a stream failure as an
 * empty list, goes to showAccounts, which throws the old body away and builds a new one. A click
 * on "Link" only starts the service call and changes nothing here: the cards follow the stream
 * alone, so a card goes when a later delivery no longer holds its account.
 */
#include "src/features/integrations/widgets/discovered_list.h"

#include "src/design/brisko_button.h"
#include "src/design/theme/app_theme.h"
#include "src/features/integrations/services/platform_oauth_services.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/focus_handover.h"
#include "src/widgets/ds/workspace_kit.h"
#include "src/widgets/shell/busy_spinner.h"

#include <QCoroTask>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The account and ids are taken by value because the coroutine outlives the click that started it.
// It never touches the list, which may be gone before the call ends; the service is held by
// pointer and must last until then. Catching here matters because nobody awaits the task.
QCoro::Task<> linkQuietly(PlatformConnectionService *service, DiscoveredAccount account, QString projectId, QString uid)
{
    try {
        co_await service->linkDiscovered(account, projectId, uid);
    } catch (const std::exception &error) {
        // The card stays; nothing else is shown.
        qWarning().noquote() << "[integrations] linking a found account failed:" << error.what();
    }
}

} // namespace

DiscoveredList::Texts DiscoveredList::textsFor(AdPlatform platform)
{
    const QString ad = QStringLiteral("AD ACCOUNTS FOUND");
    switch (platform) {
    case AdPlatform::meta: return {QStringLiteral("Waiting for Facebook authorisation…"), ad};
    case AdPlatform::google: return {QStringLiteral("Waiting for Google authorisation…"), ad};
    case AdPlatform::tiktok: return {QStringLiteral("Waiting for TikTok authorisation…"), QStringLiteral("ADVERTISER ACCOUNTS FOUND")};
    case AdPlatform::pinterest: return {QStringLiteral("Waiting for Pinterest authorisation…"), ad};
    case AdPlatform::linkedin:
        return {QStringLiteral("Waiting for LinkedIn authorisation… If your browser showed an error instead, fix what it "
                               "describes and use Re-open LinkedIn."),
                ad};
    case AdPlatform::shopify: break;
    }
    // Shopify leaves the switch by break and ends here, which also gives a value for one outside
    // the enum. The false turns scrolling off.
    return {QStringLiteral("Waiting for the code to be entered in Shopify…"), QStringLiteral("STORE FOUND"), false};
}

// Account "123" with currency "USD" gives "123 · USD"; without a currency it is just "123".
QString DiscoveredList::subtitle(const DiscoveredAccount &account)
{
    QString text = account.accountId;
    if (!account.currency.isEmpty())
        text += QStringLiteral(" · ") + account.currency;
    if (account.isViewOnly())
        text += QStringLiteral(" · View only — reports work, edits won't");
    return text;
}

DiscoveredList::DiscoveredList(PlatformConnectionService &service, QString projectId, QString uid, QWidget *parent)
    : QWidget(parent)
    , m_service(service)
    , m_projectId(std::move(projectId))
    , m_uid(std::move(uid))
    , m_texts(textsFor(service.platform()))
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // Builds the waiting row at once, so the widget has a body before the stream first answers.
    showAccounts({});
    // The callbacks may run after the widget is destroyed; the QPointer is null by then and they
    // leave it alone.
    QPointer self(this);
    m_registration = m_service.watchDiscovered(
        m_projectId, m_uid, [self](const QList<DiscoveredAccount> &accounts) {
            if (self)
                self->showAccounts(accounts);
        },
        [self](const cloud::Error &error) {
            // The failure goes only to the log. Cards shown so far are dropped and the waiting row
            // returns.
            qWarning().noquote() << "[integrations] found accounts stream failed:" << error.message();
            if (self)
                self->showAccounts({});
        });
}

// Rebuilds the whole body on each call instead of comparing old and new accounts, so no widget
// pointer into the body may be kept across calls.
void DiscoveredList::showAccounts(const QList<DiscoveredAccount> &accounts)
{
    // The keyboard in what is made again here goes on to its like in the new build.
    focus_handover::Handover handover(this);
    m_accounts = accounts;
    // Null only on the first call, from the constructor. Taking the old body out of the layout
    // first keeps it from holding space beside the new one.
    if (m_body) {
        m_layout->removeWidget(m_body);
        focus_handover::retire(m_body);
    }
    m_body = new QWidget(this);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    if (accounts.isEmpty()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(new BusySpinner(14, m_body), 0, Qt::AlignTop);
        auto *waiting = new DsText(m_texts.waiting, [](const Theme &t) { return t.text.bodySmall.withColor(t.colors.mutedText); }, m_body);
        waiting->setObjectName(QStringLiteral("waiting"));
        waiting->setMaxLines(3);
        row->addWidget(waiting, 1);
        column->addLayout(row);
        m_layout->addWidget(m_body);
        return;
    }

    auto *heading = new DsText(m_texts.heading, [](const Theme &t) { return t.eyebrow.withColor(t.colors.mutedText); }, m_body);
    heading->setObjectName(QStringLiteral("heading"));
    column->addWidget(heading);

    // Made without a parent, because the scroll area or m_body takes it over only at the end; each
    // path below must do so or the cards leak.
    auto *cards = new QWidget;
    auto *cardColumn = new QVBoxLayout(cards);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(8);
    for (const DiscoveredAccount &account : accounts) {
        auto *inner = new QWidget;
        auto *row = new QHBoxLayout(inner);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *name = new DsText(account.name, [](const Theme &t) { return t.text.bodyMedium.withWeight(600); }, inner);
        texts->addWidget(name);
        auto *detail = new DsText(subtitle(account), [](const Theme &t) { return t.text.bodySmall.withColor(t.colors.mutedText); }, inner);
        detail->setMaxLines(2);
        texts->addWidget(detail);
        row->addLayout(texts, 1);
        auto *link = new BriskoButton(inner, QStringLiteral("Link"), ButtonVariant::Secondary);
        link->setObjectName(QStringLiteral("link-") + account.id);
        row->addWidget(link, 0, Qt::AlignVCenter);
        // The account is captured by value: the loop's reference ends with this call, while the
        // click comes later.
        connect(link, &QAbstractButton::clicked, this, [this, account] { this->link(account); });
        cardColumn->addWidget(new WorkspaceCard(inner, WorkspaceCard::Options{.insets = QMargins(14, 10, 14, 10)}, cards));
    }
    if (m_texts.scrolls) {
        auto *scroll = new QScrollArea(m_body);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(cards);
        scroll->setMaximumHeight(240);
        // The area is as high as its cards up to 240: cards needing 130 get a minimum of 130 and
        // show in full, while cards needing 600 stop at 240 and scroll.
        scroll->setMinimumHeight(std::min(240, cards->sizeHint().height()));
        column->addWidget(scroll);
    } else {
        cards->setParent(m_body);
        column->addWidget(cards);
    }
    m_layout->addWidget(m_body);
}

// The returned task is dropped on purpose; the coroutine has started already and runs on to its
// end by itself.
void DiscoveredList::link(const DiscoveredAccount &account)
{
    linkQuietly(&m_service, account, m_projectId, m_uid);
}
