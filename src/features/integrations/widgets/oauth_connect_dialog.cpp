/*
 * Drives the browser sign-in through three flags of state: m_opening, m_started and m_error. A
 * click on either the start or the re-open button enters runStart, which sets the flags, awaits
 * the service and calls rebuild before and after the wait. rebuild is the one place that turns the
 * flags into texts, visibility and the account list, so a change of state shows only once it has
 * run. The accounts themselves reach the dialog through DiscoveredList's own stream, not through
 * the sign-in call.
 */
#include "src/features/integrations/widgets/oauth_connect_dialog.h"

#include "src/design/brisko_button.h"
#include "src/design/theme/app_theme.h"
#include "src/features/integrations/screens/connections_context.h"
#include "src/features/integrations/services/integration_service.h"
#include "src/features/integrations/services/platform_oauth_services.h"
#include "src/features/integrations/widgets/discovered_list.h"
#include "src/widgets/ds/ds_text.h"
#include "src/core/async/signal_or_gone.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

OAuthConnectDialog::Texts OAuthConnectDialog::textsFor(AdPlatform platform)
{
    const QString ad = QStringLiteral("ad accounts");
    switch (platform) {
    case AdPlatform::meta: return {QStringLiteral("Connect Facebook (Meta Ads)"), QStringLiteral("Facebook"), ad};
    case AdPlatform::google: return {QStringLiteral("Connect Google Ads"), QStringLiteral("Google"), ad};
    case AdPlatform::tiktok: return {QStringLiteral("Connect TikTok Ads"), QStringLiteral("TikTok"), QStringLiteral("advertiser accounts")};
    case AdPlatform::pinterest: return {QStringLiteral("Connect Pinterest Ads"), QStringLiteral("Pinterest"), ad};
    case AdPlatform::linkedin: return {QStringLiteral("Connect LinkedIn Ads"), QStringLiteral("LinkedIn"), ad};
    case AdPlatform::shopify: break;
    }
    return {QStringLiteral("Connect Shopify"), QStringLiteral("Shopify"), QStringLiteral("store")};
}

// The platform must have a service in the context, since the pointer is dereferenced at once.
// Context and service are kept as references and must outlive the dialog. The base needs its title
// before m_texts exists, hence the second call to textsFor.
OAuthConnectDialog::OAuthConnectDialog(ConnectionsContext &context, AdPlatform platform, QString projectId, QWidget *host)
    : ConnectDialogFrame(platform, textsFor(platform).title, host)
    , m_context(context)
    , m_service(*context.services.adPlatform(platform))
    , m_platform(platform)
    , m_projectId(std::move(projectId))
    , m_texts(textsFor(platform))
{
    m_intro = new DsText({}, [](const Theme &t) { return t.text.bodyMedium.withColor(t.scheme.onSurfaceVariant); }, card());
    m_intro->setObjectName(QStringLiteral("intro"));
    m_intro->setMaxLines(4);
    content()->addWidget(m_intro);

    m_start = new BriskoButton(card(), {}, ButtonVariant::Primary);
    m_start->setObjectName(QStringLiteral("start"));
    content()->addWidget(m_start, 0, Qt::AlignLeft);
    connect(m_start, &QAbstractButton::clicked, this, &OAuthConnectDialog::startOAuth);

    m_errorText = new DsText({}, [](const Theme &t) { return t.text.bodySmall.withColor(t.scheme.error); }, card());
    m_errorText->setObjectName(QStringLiteral("error"));
    m_errorText->setMaxLines(3);
    content()->addWidget(m_errorText);

    m_reopen = new BriskoButton(card(), QStringLiteral("Re-open ") + m_texts.name, ButtonVariant::Ghost);
    m_reopen->setObjectName(QStringLiteral("reopen"));
    actions()->addWidget(m_reopen);
    connect(m_reopen, &QAbstractButton::clicked, this, &OAuthConnectDialog::startOAuth);
    m_done = new BriskoButton(card(), QStringLiteral("Done"), ButtonVariant::Primary);
    m_done->setObjectName(QStringLiteral("done"));
    actions()->addWidget(m_done);
    connect(m_done, &QAbstractButton::clicked, this, &ConnectDialogFrame::close);
    // The intro, the start button and the error text were made empty; this first pass fills them
    // and hides what does not apply yet.
    rebuild();
}

// Nothing here touches the dialog after the wait, as the frame deletes itself once closed.
QCoro::Task<> OAuthConnectDialog::show(QWidget *host, ConnectionsContext &context, AdPlatform platform, QString projectId)
{
    QPointer<OAuthConnectDialog> dialog = new OAuthConnectDialog(context, platform, projectId, host);
    dialog->open();
    auto closed = signalOrGone(dialog.data(), &ModalOverlay::closed);
    co_await closed;
}

// Can be called at any time and as often as needed: it derives everything from the flags and makes
// or removes the list only when m_started calls for it.
void OAuthConnectDialog::rebuild()
{
    if (!m_started) {
        m_intro->setText(QStringLiteral("You will be redirected to ") + m_texts.name + QStringLiteral(" to authorise access to your ")
                         + m_texts.accounts + QStringLiteral(". Credentials are entered on ") + m_texts.name
                         + QStringLiteral(", never in Brisko."));
    } else {
        m_intro->setText(QStringLiteral("Finish signing in on the browser tab that opened. Your ") + m_texts.accounts
                         + QStringLiteral(" will appear below — link the ones for this project."));
    }
    m_start->setVisible(!m_started);
    // Disabled while a start is under way, so a second click cannot begin another from this
    // button.
    m_start->setEnabled(!m_opening);
    m_start->setText(m_opening ? QStringLiteral("Opening…") : QStringLiteral("Continue with ") + m_texts.name);
    m_start->setIconName(m_opening ? QStringLiteral("loader-circle") : QStringLiteral("external-link"));
    m_reopen->setVisible(m_started);

    // The list, and with it the stream, begins only after the browser has opened. A repeated start
    // that succeeds keeps the existing list, so cards already found stay on screen. It is inserted
    // at the error text's index to stand above it.
    if (m_started && !m_list) {
        m_list = new DiscoveredList(m_service, m_projectId, m_context.integrations.currentUserId(), card());
        content()->insertWidget(content()->indexOf(m_errorText), m_list);
    } else if (!m_started && m_list) {
        // Reached when "Re-open" could not open the browser: m_started falls back to false and the
        // dialog returns to its first face. Clearing the pointer lets a later start make a new
        // list.
        delete m_list;
        m_list = nullptr;
    }
    m_errorText->setText(m_error.value_or(QString()));
    m_errorText->setVisible(m_error.has_value());
}

void OAuthConnectDialog::startOAuth()
{
    runStart();
}

// Runs one attempt, from clearing the last error to showing the result. Failures are caught here
// and become a sentence in m_error, because startOAuth drops the task and nobody else would see
// them.
QCoro::Task<> OAuthConnectDialog::runStart()
{
    // The dialog can be closed and deleted while the service is awaited; this pointer tells
    // afterwards.
    QPointer self(this);
    m_opening = true;
    m_error.reset();
    rebuild();
    const QString uid = m_context.integrations.currentUserId();
    // Three outcomes: true when the browser opened, false when it did not, and empty when the call
    // threw, in which case failure holds the sentence.
    std::optional<bool> opened;
    std::optional<QString> failure;
    try {
        opened = co_await m_service.beginOAuth(m_projectId, uid);
    } catch (const OAuthUnavailableError &) {
        failure = OAuthUnavailableError::sentence();
    } catch (const std::exception &error) {
        qWarning().noquote() << "[integrations] starting the sign-in failed:" << error.what();
        failure = QStringLiteral("Failed to start sign-in.");
    }
    // Must come before any member is used again, since after the wait `this` may no longer exist.
    if (!self)
        co_return;
    if (opened) {
        m_started = *opened;
        if (!*opened)
            m_error = QStringLiteral("Could not open the browser. Please try again.");
    } else {
        // m_started is left as it was, so an error on a repeated start appears below the list
        // without removing it.
        m_error = failure;
    }
    m_opening = false;
    rebuild();
}
