/*
 * Shows a project's linked accounts and lets the user connect, reconnect or disconnect platforms.
 * IntegrationsPage listens to the live list of accounts; each update rebuilds the banners and
 * headers and hands the accounts, grouped by platform, to the two PlatformGrids, which pass them
 * to their cards. Card actions open a dialog or call the controller, and their result comes back
 * through the live list rather than being applied here. The grid that holds TikTok also fetches a
 * capability report. IntegrationsRoute lays the page over a whole window with a back bar.
 */
#include "src/features/integrations/screens/integrations_page.h"

#include "src/design/theme/app_theme.h"
#include "src/features/integrations/controllers/integration_controller.h"
#include "src/features/integrations/screens/connections_context.h"
#include "src/features/integrations/services/integration_service.h"
#include "src/features/integrations/services/platform_oauth_services.h"
#include "src/features/integrations/widgets/oauth_connect_dialog.h"
#include "src/features/integrations/widgets/platform_card.h"
#include "src/features/integrations/widgets/shopify_connect_dialog.h"
#include "src/widgets/ds/brisko_banner.h"
#include "src/widgets/ds/ds_icon_button.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/focus_handover.h"

#include <QCoroTask>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kMaxWidth = 880;

// Host, platform and project id are held by value because the coroutine can outlive the call that
// started it. The context is only a pointer, so it must live until the dialog is done.
QCoro::Task<> openDialog(QPointer<QWidget> host, ConnectionsContext *context, AdPlatform platform, QString projectId)
{
    if (!host)
        co_return;
    if (platform == AdPlatform::shopify)
        co_await ShopifyConnectDialog::show(host, *context, projectId);
    else
        co_await OAuthConnectDialog::show(host, *context, platform, projectId);
}

} // namespace

PlatformGrid::PlatformGrid(ConnectionsContext &context, AdPlatformCategory category, QString projectId, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_projectId(std::move(projectId))
{
    setObjectName(category == AdPlatformCategory::ads ? QStringLiteral("grid-ads") : QStringLiteral("grid-commerce"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The number of columns depends on the width, so the layout has to ask heightForWidth() for
    // the height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (AdPlatform platform : allAdPlatforms()) {
        // The leading colons reach the global function; the plain name is the constructor's
        // parameter here.
        if (::category(platform) != category)
            continue;
        m_platforms << platform;
        PlatformCard::Actions actions;
        actions.connect = [this, platform] { connectPlatform(platform); };
        // Reconnecting runs the same dialog as a first connection.
        actions.reconnect = actions.connect;
        actions.disconnect = [this](const Integration &account) {
            // The returned task is not awaited: the controller catches a failure and keeps it as
            // its error.
            m_context.controller.disconnect(account.id, m_projectId);
        };
        m_cards << new PlatformCard(platform, actions, this);
    }
    loadTikTokCapabilities();
}

// Fills rows from left to right. A width of 640 still gives one column, 641 gives two. At 880 each
// card is (880 - kGap) / 2 wide; with three cards the third starts the second row. Integer
// division may leave a pixel unused at the right.
QList<QRect> PlatformGrid::cardGeometry(int width, int count, int cardHeight)
{
    const int columns = width > 640 ? 2 : 1;
    const int cardWidth = (width - (columns - 1) * kGap) / columns;
    QList<QRect> rects;
    for (int i = 0; i < count; ++i) {
        const int column = i % columns;
        const int row = i / columns;
        rects << QRect(column * (cardWidth + kGap), row * (cardHeight + kGap), cardWidth, cardHeight);
    }
    return rects;
}

int PlatformGrid::heightForWidth(int width) const
{
    const QList<QRect> rects = cardGeometry(width, int(m_cards.size()), PlatformCard::kHeight);
    // The last card is in the lowest row. QRect::bottom() is the last row of pixels inside the
    // rectangle, hence the added one.
    return rects.isEmpty() ? 0 : rects.last().bottom() + 1;
}

QSize PlatformGrid::sizeHint() const
{
    return {kMaxWidth, heightForWidth(kMaxWidth)};
}

void PlatformGrid::resizeEvent(QResizeEvent *event)
{
    // Uses the same geometry as heightForWidth(), so the cards fit the height the layout was told.
    const QList<QRect> rects = cardGeometry(event->size().width(), int(m_cards.size()), PlatformCard::kHeight);
    for (int i = 0; i < m_cards.size(); ++i)
        m_cards[i]->setGeometry(rects[i]);
}

void PlatformGrid::connectPlatform(AdPlatform platform)
{
    openDialog(QPointer<QWidget>(this), &m_context, platform, m_projectId);
}

// The accounts are stored first, because the capability load counts them. The cards are then
// updated at once with the report in hand; a newer report calls apply() again when it arrives.
void PlatformGrid::setAccounts(const QHash<AdPlatform, QList<Integration>> &accounts)
{
    m_accounts = accounts;
    loadTikTokCapabilities();
    apply();
}

void PlatformGrid::apply()
{
    for (PlatformCard *card : m_cards) {
        const bool tiktok = card->platform() == AdPlatform::tiktok;
        // Cards of other platforms get no capability names and no resolution, whatever the report
        // holds.
        card->setAccounts(m_accounts.value(card->platform()), tiktok ? m_report.capabilityNames() : QStringList{},
                          tiktok ? m_report.resolution : std::nullopt);
    }
}

void PlatformGrid::loadTikTokCapabilities()
{
    if (!m_platforms.contains(AdPlatform::tiktok))
        return;
    const qsizetype count = m_accounts.value(AdPlatform::tiktok).size();
    // The stream can repeat itself often; a request is made only when the number of TikTok
    // accounts differs from the last one seen.
    if (m_tiktokCount == count)
        return;
    m_tiktokCount = count;
    // Advanced before the zero case too, so a reply still on its way is dropped once the last
    // account is gone.
    ++m_loads;
    if (count == 0) {
        m_report = {};
        apply();
        return;
    }
    fetchReport(m_projectId);
}

QCoro::Task<> PlatformGrid::fetchReport(QString projectId)
{
    QPointer self(this);
    // Remembers which load this is; m_loads may have moved on by the time the reply is here.
    const int load = m_loads;
    const TikTokCapabilityReport report = co_await fetchTikTokCapabilities(m_context.functions, projectId);
    // Applied only while the grid is shown and no later load has started.
    if (!self || load != m_loads)
        co_return;
    m_report = report;
    apply();
}

std::optional<QString> IntegrationsPage::reconnectMessage(const QList<Integration> &accounts)
{
    QStringList labels;
    for (const Integration &account : accounts) {
        // Each platform is named once, in order of first appearance, however many of its accounts
        // need a reconnect.
        if (account.needsReconnect() && !labels.contains(label(account.platform)))
            labels << label(account.platform);
    }
    if (labels.isEmpty())
        return std::nullopt;
    return labels.join(QStringLiteral(", "))
        + QStringLiteral(" access expired or was revoked. Reconnect to re-authorize ad accounts before creating campaigns, syncing, or "
                         "copying across platforms.");
}

QString IntegrationsPage::siloMessage(qsizetype linkedAccounts)
{
    // One account reads "1 account linked", three read "3 accounts linked".
    if (linkedAccounts > 0)
        return QString::number(linkedAccounts) + (linkedAccounts == 1 ? QStringLiteral(" account") : QStringLiteral(" accounts"))
            + QStringLiteral(" linked to this project. Accounts are never shared with other projects.");
    return QStringLiteral("Connect ad and commerce accounts below. They stay siloed to this project.");
}

IntegrationsPage::IntegrationsPage(ConnectionsContext &context, QString projectId, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_projectId(std::move(projectId))
{
    setObjectName(QStringLiteral("integrations-page"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto *canvas = new QWidget;
    canvas->setAutoFillBackground(false);
    auto *centre = new QHBoxLayout(canvas);
    centre->setContentsMargins(24, 24, 24, 24);
    auto *columnHost = new QWidget(canvas);
    columnHost->setMaximumWidth(kMaxWidth);
    centre->addWidget(columnHost, 1);
    m_column = new QVBoxLayout(columnHost);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    scroll->setWidget(canvas);
    scroll->viewport()->setAutoFillBackground(false);

    // Made once and kept through every rebuild, since its visibility carries the state of the
    // stream from one build to the next.
    m_error = new DsText(QStringLiteral("Your linked accounts could not be loaded. Check your connection and open this page again."),
                         [](const Theme &t) { return t.text.bodySmall.withColor(t.scheme.error); }, columnHost);
    m_error->setObjectName(QStringLiteral("stream-error"));
    m_error->setMaxLines(2);
    m_error->hide();

    // The order matters: showAccounts() titles the first grid as advertising and the other as
    // e-commerce.
    for (AdPlatformCategory category : {AdPlatformCategory::ads, AdPlatformCategory::commerce})
        m_grids << new PlatformGrid(context, category, m_projectId, columnHost);

    // The stream callbacks hold a guarded pointer, so one that runs after the page is gone does
    // nothing to it.
    QPointer self(this);
    m_registration = m_context.integrations.watchIntegrations(
        m_projectId,
        [self](const QList<Integration> &accounts) {
            if (!self)
                return;
            // Hidden before the rebuild, because showAccounts() reads its visibility to decide on
            // the spacing.
            self->m_error->hide();
            self->showAccounts(accounts);
        },
        [self](const cloud::Error &error) {
            qWarning().noquote() << "[integrations] linked accounts stream failed:" << error.message();
            if (self)
                self->m_error->show();
        });
    // Gives the page its banner, headers and cards without waiting for the stream, as for a
    // project with no accounts.
    showAccounts({});
}

PlatformCard *IntegrationsPage::card(AdPlatform platform) const
{
    for (PlatformGrid *grid : m_grids) {
        for (PlatformCard *card : grid->cards()) {
            if (card->platform() == platform)
                return card;
        }
    }
    return nullptr;
}

void IntegrationsPage::showAccounts(const QList<Integration> &accounts)
{
    // The keyboard in what is made again here goes on to its like in the new build.
    focus_handover::Handover handover(this);
    // Everything above the grids is built again; the grids (and their cards' search) stay.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        // Taking an item out of the layout does not remove its widget, and deleting the item does
        // not delete it, so widgets are retired separately. Spacings have no widget. A cast that
        // fails gives null, which is not among the grids.
        if (QWidget *widget = item->widget()) {
            if (widget != m_error && !m_grids.contains(dynamic_cast<PlatformGrid *>(widget)))
                focus_handover::retire(widget);
        }
        delete item;
    }
    // Cleared because the old banner has just been retired and a new one is made only if an
    // account needs it.
    m_reconnect = nullptr;
    QWidget *host = m_error->parentWidget();

    m_column->addWidget(m_error);
    // Asks whether the message would show once its host does; isVisible() would be false for as
    // long as the page itself is not on screen.
    if (m_error->isVisibleTo(host))
        m_column->addSpacing(12);

    if (const auto message = reconnectMessage(accounts)) {
        m_reconnect = new BriskoBanner({.title = QStringLiteral("Reconnect required"), .message = *message,
                                        .variant = BriskoBannerVariant::warning},
                                       host);
        m_reconnect->setObjectName(QStringLiteral("reconnect-banner"));
        m_column->addWidget(m_reconnect);
        m_column->addSpacing(16);
    }
    m_silo = new BriskoBanner({.title = QStringLiteral("Project-scoped connections"), .message = siloMessage(accounts.size()),
                               .variant = BriskoBannerVariant::info},
                              host);
    m_silo->setObjectName(QStringLiteral("silo-banner"));
    m_column->addWidget(m_silo);
    m_column->addSpacing(24);

    QHash<AdPlatform, QList<Integration>> byPlatform;
    // Accounts of one platform keep the order in which the stream listed them.
    for (const Integration &account : accounts)
        byPlatform[account.platform] << account;

    for (int i = 0; i < m_grids.size(); ++i) {
        auto *header = new DsText(i == 0 ? QStringLiteral("Advertising platforms") : QStringLiteral("E-commerce"),
                                  [](const Theme &t) { return t.eyebrow.withColor(t.colors.mutedText); }, host);
        header->setUpperCase(true);
        m_column->addWidget(header);
        m_column->addSpacing(12);
        m_column->addWidget(m_grids[i]);
        m_column->addSpacing(28);
        // Both grids get the whole map; each looks up only the platforms of its own cards.
        m_grids[i]->setAccounts(byPlatform);
    }
    // Takes up spare height below the last grid, so the sections stay at the top.
    m_column->addStretch();
}

IntegrationsRoute::IntegrationsRoute(ConnectionsContext &context, QString projectId, QWidget *window)
    : QWidget(window)
{
    setObjectName(QStringLiteral("integrations-route"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QWidget(this);
    bar->setFixedHeight(52);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 0, 16, 0);
    row->setSpacing(8);
    auto *back = new DsIconButton(QStringLiteral("arrow-left"), 18, QStringLiteral("Back"), bar);
    back->setObjectName(QStringLiteral("back"));
    connect(back, &QAbstractButton::clicked, this, &IntegrationsRoute::goBack);
    row->addWidget(back);
    row->addWidget(new DsText(QStringLiteral("Integrations"), [](const Theme &t) { return t.text.titleMedium.withWeight(600); }, bar), 1);
    column->addWidget(bar);
    m_page = new IntegrationsPage(context, std::move(projectId), this);
    column->addWidget(m_page, 1);
    // The route lies over the window outside any layout, so it takes the size now and follows
    // later resizes through the event filter. Without a window it is a top-level widget of its
    // own.
    if (window) {
        window->installEventFilter(this);
        setGeometry(window->rect());
    }
    setFocusPolicy(Qt::StrongFocus);
}

void IntegrationsRoute::goBack()
{
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
    hide();
    emit closed();
    // Deletion waits for the event loop, because this can run inside the click of the back button,
    // a child that would otherwise be destroyed during its own signal. The filter is off by then,
    // so the hidden route no longer follows the window.
    deleteLater();
}

void IntegrationsRoute::paintEvent(QPaintEvent *)
{
    const Theme &theme = AppTheme::of(this);
    QPainter p(this);
    // The fill hides the window's content underneath. The hairline is drawn on the first row below
    // the 52-pixel bar and shows through because the page's canvas and viewport do not fill their
    // background.
    p.fillRect(rect(), theme.colors.pageBackground);
    p.fillRect(QRect(0, 52, width(), 1), theme.colors.hairline);
}

void IntegrationsRoute::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        goBack();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool IntegrationsRoute::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // The resize is only observed; returning false lets the window handle it as usual.
    return false;
}

IntegrationsRoute *openIntegrationsPage(QWidget *context, ConnectionsContext &connections, QString projectId)
{
    // With no context widget the route opens as a separate window.
    QWidget *window = context ? context->window() : nullptr;
    auto *route = new IntegrationsRoute(connections, std::move(projectId), window);
    route->show();
    // Puts the route above the window's other children; the focus set next lets Escape reach
    // keyPressEvent(). The route deletes itself on going back, so the returned pointer must not be
    // used after closed().
    route->raise();
    route->setFocus(Qt::OtherFocusReason);
    return route;
}
