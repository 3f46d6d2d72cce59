/*
 * Leads the user through linking a Shopify store: it requests a link code for the project, shows
 * it with its remaining time, and places the list of discovered stores below. Both request buttons
 * end in start, which differs only in whether it also opens the store listing. What is visible
 * follows from m_code, m_busy, m_error and m_listingOpened, so code that changes one of them must
 * call rebuild afterwards. LinkCodeBox keeps its own timer and updates its expiry line without the
 * dialog.
 */
#include "src/features/integrations/widgets/shopify_connect_dialog.h"

#include "src/core/firebase/server_function_error.h"
#include "src/design/brisko_button.h"
#include "src/design/brisko_type.h"
#include "src/design/theme/app_theme.h"
#include "src/features/integrations/screens/connections_context.h"
#include "src/features/integrations/services/integration_service.h"
#include "src/features/integrations/services/platform_oauth_services.h"
#include "src/features/integrations/widgets/discovered_list.h"
#include "src/widgets/ds/ds_icon_button.h"
#include "src/widgets/ds/ds_text.h"
#include "src/core/async/signal_or_gone.h"
#include "src/widgets/ds/arrival_guard.h"

#include <QClipboard>
#include <QCoroSignal>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

// Minutes are rounded down but never below one: 150000 ms gives 2 min, 59000 ms still gives 1 min,
// and 0 or less gives the expired sentence. LinkCodeBox::refresh times its updates by this
// rounding, so change them together.
QString linkCodeExpiryLine(const QDateTime &expiresAt, const QDateTime &now)
{
    const qint64 ms = now.msecsTo(expiresAt);
    if (ms <= 0)
        return QStringLiteral("This code has expired. Close this dialog and open it again for a new one.");
    const qint64 minutes = std::max<qint64>(1, ms / 60000);
    return QStringLiteral("Single use · expires in %1 min").arg(minutes);
}

// An empty clock falls back to the system time; passing one in lets the caller control what counts
// as now. The expiry label and the timer must both exist before the closing refresh, which uses
// them.
LinkCodeBox::LinkCodeBox(ShopifyLinkCode code, std::function<QDateTime()> clock,
                         std::function<void(QWidget *, const QString &, int)> notice, QWidget *parent)
    : QWidget(parent)
    , m_code(std::move(code))
    , m_clock(clock ? std::move(clock) : std::function<QDateTime()>([] { return QDateTime::currentDateTime(); }))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 10, 12);
    row->setSpacing(12);
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    auto *codeText = new QLabel(m_code.code, this);
    codeText->setObjectName(QStringLiteral("code"));
    codeText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    TextStyle style = BriskoType::mono(24, {.weight = 600});
    style.letterSpacing = 3;
    codeText->setFont(style.font());
    column->addWidget(codeText);
    m_expiry = new DsText({}, [](const Theme &t) { return t.text.bodySmall.withColor(t.colors.mutedText); }, this);
    m_expiry->setObjectName(QStringLiteral("expiry"));
    m_expiry->setMaxLines(2);
    column->addWidget(m_expiry);
    row->addLayout(column, 1);

    m_copy = new DsIconButton(QStringLiteral("copy"), 16, QStringLiteral("Copy code"), this);
    row->addWidget(m_copy, 0, Qt::AlignVCenter);
    // The notice function is moved into the handler, which keeps it for the life of the
    // connection. It may be empty, and then the code is copied without a message.
    connect(m_copy, &QAbstractButton::clicked, this, [this, notice = std::move(notice)] {
        QGuiApplication::clipboard()->setText(m_code.code);
        if (notice)
            notice(this, QStringLiteral("Link code copied"), 4000);
    });

    m_timer = new QTimer(this);
    // Each refresh sets the next wait itself, because the time to the next change of text varies.
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &LinkCodeBox::refresh);
    refresh();
}

QString LinkCodeBox::expiryText() const
{
    return m_expiry->text();
}

// Writes the current line and then arms the timer for the next change. Once the code has expired
// the timer is left stopped, as that text no longer changes.
void LinkCodeBox::refresh()
{
    const QDateTime now = m_clock();
    m_expiry->setText(linkCodeExpiryLine(m_code.expiresAt, now));
    const qint64 left = now.msecsTo(m_code.expiresAt);
    if (left <= 0) {
        m_timer->stop();
        return;
    }
    // The line changes when the next whole minute is used up, or at the expiry itself.
    const qint64 untilChange = left < 120000 ? left : (left % 60000) + 1;
    // With 150000 ms left the line says 2 min and the wait is 30001 ms, landing at 119999 where it
    // turns to 1 min. From there the text holds until expiry, so the wait is the full remainder,
    // cut to 60000. That cap also means a changed system clock is noticed within a minute.
    m_timer->start(int(std::clamp<qint64>(untilChange, 1, 60000)));
}

void LinkCodeBox::paintEvent(QPaintEvent *)
{
    const Theme &theme = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme.colors.hairline, 1));
    p.setBrush(theme.colors.softFill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

// The context is kept by reference and must outlive the dialog. All widgets are created before the
// closing rebuild, which sets their texts and visibility without null checks.
ShopifyConnectDialog::ShopifyConnectDialog(ConnectionsContext &context, QString projectId, QWidget *host)
    : ConnectDialogFrame(AdPlatform::shopify, QStringLiteral("Connect Shopify"), host)
    , m_context(context)
    , m_projectId(std::move(projectId))
{
    m_explanation = new DsText({}, [](const Theme &t) { return t.text.bodyMedium.withColor(t.scheme.onSurfaceVariant); }, card());
    m_explanation->setObjectName(QStringLiteral("explanation"));
    m_explanation->setMaxLines(4);
    content()->addWidget(m_explanation);

    m_install = new BriskoButton(card(), QStringLiteral("Install on Shopify"), ButtonVariant::Primary);
    m_install->setObjectName(QStringLiteral("install"));
    content()->addWidget(m_install, 0, Qt::AlignLeft);
    // One press, one code: a server that answers at once gives the button back before the rest of
    // a double click comes.
    connect(m_install, &QAbstractButton::clicked, this, [this] {
        if (press_gate::take(this))
            start(true);
    });
    m_getCode = new BriskoButton(card(), QStringLiteral("Already installed Brisko Connector? Get a link code"), ButtonVariant::Ghost);
    m_getCode->setObjectName(QStringLiteral("get-code"));
    content()->addWidget(m_getCode, 0, Qt::AlignLeft);
    connect(m_getCode, &QAbstractButton::clicked, this, [this] {
        // Requests a code in the same way but leaves the store listing closed, for users who
        // already have the app.
        if (press_gate::take(this))
            start(false);
    });

    m_errorText = new DsText({}, [](const Theme &t) { return t.text.bodySmall.withColor(t.scheme.error); }, card());
    m_errorText->setObjectName(QStringLiteral("error"));
    m_errorText->setMaxLines(3);
    content()->addWidget(m_errorText);

    m_openStore = new BriskoButton(card(), QStringLiteral("Open Shopify App Store"), ButtonVariant::Ghost);
    m_openStore->setObjectName(QStringLiteral("open-store"));
    actions()->addWidget(m_openStore);
    connect(m_openStore, &QAbstractButton::clicked, this, [this] {
        // openStore only records success or failure in members; the rebuild after it brings the
        // result to the screen.
        openStore();
        rebuild();
    });
    m_done = new BriskoButton(card(), QStringLiteral("Done"), ButtonVariant::Primary);
    m_done->setObjectName(QStringLiteral("done"));
    actions()->addWidget(m_done);
    connect(m_done, &QAbstractButton::clicked, this, &ConnectDialogFrame::close);
    rebuild();
}

// Completes when the wait on the dialog's closed signal ends. The project id is taken by value, so
// the coroutine has its own copy, while the context is a reference and must stay alive throughout.
QCoro::Task<> ShopifyConnectDialog::show(QWidget *host, ConnectionsContext &context, QString projectId)
{
    QPointer<ShopifyConnectDialog> dialog = new ShopifyConnectDialog(context, projectId, host);
    dialog->open();
    auto closed = signalOrGone(dialog.data(), &ModalOverlay::closed);
    co_await closed;
}

void ShopifyConnectDialog::rebuild()
{
    if (!m_code) {
        m_explanation->setText(QStringLiteral("Install Brisko Connector from the Shopify App Store. It gives Brisko read-only access "
                                              "to your products, inventory and orders."));
    } else if (m_listingOpened) {
        m_explanation->setText(QStringLiteral("Install Brisko Connector on the Shopify page that opened. It then opens in your Shopify "
                                              "admin — enter this code there. Your store will appear below; link it to this project."));
    } else {
        m_explanation->setText(QStringLiteral("In your Shopify admin, open Apps → Brisko Connector and enter this code. Your store will "
                                              "appear below — link it to this project."));
    }
    // Once a code has arrived both request buttons are gone, so one dialog obtains at most one
    // code. This is why the expired text tells the user to open the dialog again.
    m_install->setVisible(!m_code);
    m_getCode->setVisible(!m_code);
    m_install->setEnabled(!m_busy);
    m_getCode->setEnabled(!m_busy);
    m_install->setText(m_busy ? QStringLiteral("Opening…") : QStringLiteral("Install on Shopify"));
    m_install->setIconName(m_busy ? QStringLiteral("loader-circle") : QStringLiteral("shopping-bag"));

    // rebuild runs many times, but the box and the store list are made only once, on the first run
    // with a code. Making them again would add duplicates.
    if (m_code && !m_box) {
        m_box = new LinkCodeBox(*m_code, m_context.clock, m_context.notice, card());
        content()->insertWidget(content()->indexOf(m_errorText), m_box);
        m_list = new DiscoveredList(m_context.services.shopify(), m_projectId, m_context.integrations.currentUserId(), card());
        // The position of the error text is looked up afresh, so the list lands after the box just
        // inserted and the error stays last.
        content()->insertWidget(content()->indexOf(m_errorText), m_list);
    }
    m_openStore->setVisible(m_code.has_value());
    m_errorText->setText(m_error.value_or(QString()));
    m_errorText->setVisible(m_error.has_value());
}

// Marks the dialog busy, awaits the code, shows it, and optionally opens the listing. Service
// errors are turned into a sentence in the dialog instead of leaving the coroutine.
QCoro::Task<> ShopifyConnectDialog::start(bool openListing)
{
    // The dialog can be closed and destroyed while the request is under way. No member may be
    // touched after the wait until this pointer has been checked.
    QPointer self(this);
    ShopifyOAuthService &shopify = m_context.services.shopify();
    m_busy = true;
    m_error.reset();
    rebuild();
    std::optional<QString> failure;
    try {
        const ShopifyLinkCode code = co_await shopify.createLinkCode(m_projectId);
        if (!self)
            co_return;
        m_code = code;
        // Puts the code on screen before the browser is opened. The rebuild at the end then
        // switches the explanation if the listing did open.
        rebuild();
        if (openListing)
            openStore();
    } catch (const ServerFunctionError &error) {
        // The local workspace answers with a sentence of its own: it needs the hosted service.
        failure = error.code() == QLatin1String("failed-precondition") && !error.message().trimmed().isEmpty()
            ? error.message().trimmed()
            : QStringLiteral("Could not create a link code.");
    } catch (const std::exception &error) {
        qWarning().noquote() << "[integrations] creating a link code failed:" << error.what();
        failure = QStringLiteral("Could not create a link code.");
    }
    // This second check is needed because a failed request also arrives here after the wait,
    // without having passed the check inside the try block.
    if (!self)
        co_return;
    // Assigned only on failure: openStore may just have put its own message in m_error, and
    // copying an empty failure over it would lose that.
    if (failure)
        m_error = failure;
    m_busy = false;
    rebuild();
}

// Does not rebuild, so each caller does so afterwards. m_listingOpened is only ever set, never
// reset, so a later failed attempt keeps the explanation that speaks of the opened page.
bool ShopifyConnectDialog::openStore()
{
    const bool opened = m_context.services.shopify().openAppStoreListing();
    if (opened)
        m_listingOpened = true;
    else
        m_error = QStringLiteral("Could not open the browser. Please try again.");
    return opened;
}
