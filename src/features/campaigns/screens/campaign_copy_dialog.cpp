/*
 * Lets the user pick a destination platform, account and name for copying a campaign, sends the
 * copy to the server and hands the reply, or nothing on cancel, to whoever awaits show. Free
 * functions hold the rules for the suggested name, the eligible accounts and the error texts. The
 * dialog keeps its choices, the delivered integrations, a busy flag and the last error as members,
 * and refresh derives the widgets from them after each change. Chips, select and integrations
 * stream feed that state; submit checks it and sets busy, then runCopy awaits the server and
 * either finishes or clears busy and shows the error.
 */
#include "src/features/campaigns/screens/campaign_copy_dialog.h"

#include "cloud/value_limits.h"
#include "src/widgets/ds/text_limits.h"

#include "src/core/text/bidi_isolate.h"
#include "src/core/firebase/server_function_error.h"
#include "src/design/brisko_button.h"
#include "src/design/platform_visuals.h"
#include "src/design/theme/app_theme.h"
#include "src/features/campaigns/models/campaign_draft.h"
#include "src/features/campaigns/services/campaign_action_service.h"
#include "src/features/integrations/services/integration_service.h"
#include "src/features/integrations/utils/reconnect_handling.h"
#include "src/widgets/ds/brisko_badge.h"
#include "src/widgets/ds/brisko_chips.h"
#include "src/widgets/ds/brisko_select.h"
#include "src/widgets/ds/brisko_text_field.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/shell/modal_card.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

constexpr qreal kBarrierOpacity = 0.54;
constexpr int kContentWidth = 480;

// A 4-high bar whose segment sweeps left to right while the copy runs (no known end).
class SweepBar : public QWidget {
public:
    explicit SweepBar(QWidget *parent) : QWidget(parent), m_sweep(new QVariantAnimation(this))
    {
        setFixedHeight(4);
        m_sweep->setStartValue(0.0);
        m_sweep->setEndValue(1.0);
        m_sweep->setDuration(1400);
        // A loop count of -1 repeats until stopped; the show and hide handlers start and stop it,
        // so no repaints are requested while the bar is hidden.
        m_sweep->setLoopCount(-1);
        connect(m_sweep, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void showEvent(QShowEvent *) override { m_sweep->start(); }
    void hideEvent(QHideEvent *) override { m_sweep->stop(); }
    void paintEvent(QPaintEvent *) override
    {
        const Theme &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(t.colors.softFill);
        p.drawRoundedRect(QRectF(rect()), 2, 2);
        // The segment starts fully off the left edge and ends fully off the right, so the loop
        // restarts without a visible jump. At width 480 the segment is 168 wide and x runs from
        // -168 to 480; halfway through, x is 156.
        const qreal w = width() * 0.35;
        const qreal x = -w + (width() + w) * m_sweep->currentValue().toReal();
        p.setClipRect(rect());
        p.setBrush(t.scheme.primary);
        p.drawRoundedRect(QRectF(x, 0, w, height()), 2, 2);
    }

private:
    QVariantAnimation *m_sweep;
};

// Anything but Google counts as interests, so a copy between two other platforms reads as
// interests remapped to the closest interests.
QString remapWord(AdPlatform platform)
{
    return platform == AdPlatform::google ? QStringLiteral("keywords") : QStringLiteral("interests");
}

DsText *heading(const QString &text, QWidget *parent)
{
    return new DsText(text, [](const Theme &t) { return t.text.labelLarge.withColor(t.colors.ink); }, parent);
}

} // namespace

// ---- the rules ----------------------------------------------------------------------------

const QList<AdPlatform> &copyAdPlatforms()
{
    return creatableAdPlatforms();
}

// Takes the first platform in the list that differs from the source, so the list's order decides
// the default. Google is returned only when the list offers nothing else.
AdPlatform defaultCopyDestination(AdPlatform source)
{
    for (AdPlatform p : copyAdPlatforms()) {
        if (p != source)
            return p;
    }
    return AdPlatform::google;
}

// Also the yardstick for holdsEdits, so the field's suggestion and that comparison must both come
// from here.
QString copyName(const QString &campaignName, AdPlatform destination)
{
    return campaignName + QStringLiteral(" (") + label(destination) + u')';
}

QString copyRemapSentence(AdPlatform source, AdPlatform destination)
{
    return QStringLiteral("We’ll remap ") + remapWord(source) + QStringLiteral(" from ") + label(source)
        + QStringLiteral(" to the closest ") + remapWord(destination) + QStringLiteral(" on ") + label(destination)
        + QStringLiteral(", then create a paused campaign.");
}

// Candidates are the ad accounts on the destination, in delivered order; usable narrows them to
// those that need no reconnect. With one healthy and one expired account, both are candidates, one
// is usable and there is no notice. With both expired, usable falls back to both, allNeedReconnect
// is set and the notice asks to reconnect. With none, both lists are empty and allNeedReconnect
// stays false.
CopyDestinationAccounts CopyDestinationAccounts::of(const QList<Integration> &integrations, AdPlatform destination)
{
    CopyDestinationAccounts accounts;
    QList<Integration> healthy;
    for (const Integration &integration : integrations) {
        if (category(integration.platform) != AdPlatformCategory::ads || integration.platform != destination)
            continue;
        accounts.candidates << integration;
        if (!integration.needsReconnect())
            healthy << integration;
    }
    accounts.usable = healthy.isEmpty() ? accounts.candidates : healthy;
    accounts.allNeedReconnect = !accounts.candidates.isEmpty() && healthy.isEmpty();
    if (accounts.candidates.isEmpty())
        accounts.notice = QStringLiteral("No ") + label(destination) + QStringLiteral(" account linked. Connect one in Integrations first.");
    else if (accounts.allNeedReconnect)
        accounts.notice = label(destination) + QStringLiteral(" access expired. Reconnect in Integrations to re-authorize ad accounts.");
    return accounts;
}

// Checks from the most specific cause to the least: an authorization failure first, then the
// server's timeout, its own message, its code, and last the exception's text. authFailed may be
// null; otherwise it is written on each call, false included, so the caller needs no reset.
QString copyErrorText(const std::exception &error, AdPlatform destination, bool *authFailed)
{
    const bool auth = isIntegrationAuthError(error);
    if (authFailed)
        *authFailed = auth;
    if (auth)
        return authErrorUserMessage(error, destination);
    if (const auto *server = dynamic_cast<const ServerFunctionError *>(&error)) {
        // The server goes on copying after the call gives up waiting: say so, and that the
        // campaigns will show whether the copy was made.
        if (server->code() == QLatin1String("deadline-exceeded"))
            return QStringLiteral("The copy is not confirmed: it may still finish on ") + label(destination)
                + QStringLiteral(". Check your campaigns before you try again.");
        // A message of nothing but spaces counts as none, and the error code is shown instead of
        // an empty line.
        const QString message = server->message().trimmed();
        if (!message.isEmpty())
            return message;
        return QStringLiteral("Copy failed (") + server->code() + QStringLiteral(").");
    }
    return QString::fromUtf8(error.what());
}

// ---- the dialog ---------------------------------------------------------------------------

CopyCampaignDialog::CopyCampaignDialog(QWidget *host, Services services, QString projectId, Campaign campaign)
    : ModalOverlay(host, ThemeTokens::withOpacity(AppTheme::of(host).scheme.scrim, kBarrierOpacity))
    , m_services(std::move(services))
    , m_projectId(std::move(projectId))
    , m_campaign(std::move(campaign))
    , m_target(defaultCopyDestination(m_campaign.platform))
{
    keepTypedText();
    auto *card = new ModalCard(this);
    setCard(card);
    // The 48 is the left and right margin of 24 each set below, which leaves the content its 480
    // of the card's 528.
    card->setFixedWidth(kContentWidth + 48);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(0);
    column->addWidget(new DsText(QStringLiteral("Copy to another platform"), [](const Theme &t) { return t.dialog.title; }, card));
    column->addSpacing(12);

    m_sentence = new DsText(QString(), [](const Theme &t) { return t.text.bodyMedium.withColor(t.colors.mutedText); }, card);
    m_sentence->setMaxLines(3);
    column->addWidget(m_sentence);
    column->addSpacing(16);

    // The source: logo, name, "From <label>".
    auto *source = new QHBoxLayout;
    source->setSpacing(10);
    auto *logo = new QLabel(card);
    logo->setPixmap(PlatformVisuals::logo(m_campaign.platform, 24, devicePixelRatioF()));
    logo->setFixedSize(24, 24);
    source->addWidget(logo, 0, Qt::AlignTop);
    auto *sourceText = new QVBoxLayout;
    sourceText->setSpacing(2);
    auto *name = new DsText(m_campaign.name, [](const Theme &t) { return t.text.titleSmall.withColor(t.colors.ink); }, card);
    name->setMaxLines(1);
    sourceText->addWidget(name);
    sourceText->addWidget(new DsText(QStringLiteral("From ") + label(m_campaign.platform),
                                     [](const Theme &t) { return t.text.bodySmall.withColor(t.colors.mutedText); }, card));
    source->addLayout(sourceText, 1);
    column->addLayout(source);
    column->addSpacing(18);

    column->addWidget(heading(QStringLiteral("Destination platform"), card));
    column->addSpacing(8);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    // The source platform gets no chip, so a campaign cannot be sent to the platform it is already
    // on. Each handler captures its platform by value, as the loop variable is gone by the time of
    // a click.
    for (AdPlatform platform : copyAdPlatforms()) {
        if (platform == m_campaign.platform)
            continue;
        auto *chip = new BriskoPlatformChip(platform, platform == m_target, [this, platform] { chooseDestination(platform); },
                                            false, card);
        m_chips << chip;
        chips->addWidget(chip);
    }
    chips->addStretch();
    column->addLayout(chips);
    column->addSpacing(16);

    column->addWidget(heading(QStringLiteral("Destination account"), card));
    column->addSpacing(8);
    m_accountNotice = new DsText(QString(), [](const Theme &t) { return t.text.bodySmall.withColor(t.scheme.error); }, card);
    m_accountNotice->setMaxLines(3);
    column->addWidget(m_accountNotice);
    m_accounts = new BriskoSelect(card);
    m_accounts->setBoxHeight(34);
    column->addWidget(m_accounts);
    m_openIntegrations = new BriskoButton(card, QStringLiteral("Open Integrations"), ButtonVariant::Ghost);
    column->addWidget(m_openIntegrations, 0, Qt::AlignLeft);
    column->addSpacing(14);

    m_name = new BriskoTextField({.label = QStringLiteral("New campaign name"), .initialValue = copyName(m_campaign.name, m_target)},
                                 card);
    text_limits::limit(m_name->editor(), cloud::limits::kMaxCampaignName);
    column->addWidget(m_name);

    m_progress = new SweepBar(card);
    column->addSpacing(12);
    column->addWidget(m_progress);
    m_progressText = new DsText(QString(), [](const Theme &t) { return t.text.bodySmall.withColor(t.colors.mutedText); }, card);
    m_progressText->setMaxLines(2);
    column->addSpacing(6);
    column->addWidget(m_progressText);

    m_errorLine = new DsText(QString(), [](const Theme &t) { return t.text.bodySmall.withColor(t.scheme.error); }, card);
    m_errorLine->setMaxLines(4);
    column->addSpacing(8);
    column->addWidget(m_errorLine);
    column->addSpacing(16);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch();
    m_cancel = new BriskoButton(card, QStringLiteral("Cancel"), ButtonVariant::Ghost);
    m_copy = new BriskoButton(card, QStringLiteral("Copy & publish paused"), ButtonVariant::Primary);
    // Fixes the width while the full label is set. refresh empties the label during a copy, and
    // without this minimum the button could shrink and shift Cancel beside it.
    m_copy->setMinimumWidth(m_copy->sizeHint().width());
    // A child of the button, drawn over its emptied label; refresh shows and centres it.
    m_copying = new BriskoBusyLabel(QStringLiteral("Copying…"), m_copy);
    m_copying->setColor(AppTheme::of(this).buttons.primary.foreground);
    m_copying->hide();
    actions->addWidget(m_cancel);
    actions->addWidget(m_copy);
    column->addLayout(actions);

    connect(m_cancel, &QAbstractButton::clicked, this, [this] { finish(std::nullopt); });
    connect(m_copy, &QAbstractButton::clicked, this, &CopyCampaignDialog::submit);
    connect(m_openIntegrations, &QAbstractButton::clicked, this, [this] {
        if (m_services.openIntegrations)
            m_services.openIntegrations();
    });
    m_accounts->setOnChanged([this](const QVariant &value) { chooseAccount(value.toString()); });

    // The stream's handler holds the dialog through a guarded pointer, so a delivery that comes
    // after the dialog is destroyed does nothing. The watch starts after all widgets are created,
    // because a delivery runs refresh, which writes to them.
    QPointer self(this);
    m_watch = m_services.integrations.watchIntegrations(
        m_projectId, [self](const QList<Integration> &list) {
            if (self)
                self->setIntegrations(list);
        },
        [](const cloud::Error &) {}); // a failed stream leaves the last list (empty at first)
    ds::repaintOnThemeChange(this);
    refresh();
}

CopyCampaignDialog::~CopyCampaignDialog() = default;

// The parameters are taken by value because a coroutine outlives its caller's arguments once it
// suspends. The awaited signal carries the server's reply after a copy and nullopt after a cancel
// or dismissal.
QCoro::Task<std::optional<QVariantMap>> CopyCampaignDialog::show(QWidget *host, Services services, QString projectId,
                                                                 Campaign campaign)
{
    auto *dialog = new CopyCampaignDialog(host, std::move(services), std::move(projectId), std::move(campaign));
    dialog->open();
    const auto result = co_await qCoro(dialog, &CopyCampaignDialog::finished);
    co_return result;
}

void CopyCampaignDialog::open()
{
    card()->adjustSize();
    ModalOverlay::open(m_name->editor());
}

// Ignored while a copy runs: closing then would report nullopt to the caller although the server
// may still make the copy.
void CopyCampaignDialog::dismiss()
{
    if (!m_busy)
        finish(std::nullopt);
}

// Compares with the suggestion for the current destination, so an untouched field holds no edits,
// while a changed or emptied one does. Spaces typed around the name do not count.
bool CopyCampaignDialog::holdsEdits() const
{
    return m_name->text().trimmed() != copyName(m_campaign.name, m_target);
}

// The open check keeps a second call after closing from emitting again. The result is emitted
// before close, so the waiting show receives it while the dialog is still up.
void CopyCampaignDialog::finish(const std::optional<QVariantMap> &result)
{
    if (!isOpen())
        return;
    emit finished(result);
    close();
}

QString CopyCampaignDialog::newName() const
{
    return m_name->text();
}

void CopyCampaignDialog::setNewName(const QString &name)
{
    m_name->setText(name);
}

QString CopyCampaignDialog::accountNotice() const
{
    // isHidden tells whether the notice itself was hidden, whereas isVisible would also be false
    // while the dialog is not on screen.
    return m_accountNotice->isHidden() ? QString() : m_accountNotice->text();
}

// The account is dropped because its id belongs to the platform left behind, and the name is
// replaced by the new suggestion, typed text included. refresh then previews the first usable
// account, and the adoption that follows makes it the actual choice.
void CopyCampaignDialog::chooseDestination(AdPlatform platform)
{
    if (m_busy)
        return;
    m_target = platform;
    m_accountId.reset();
    m_name->setText(copyName(m_campaign.name, platform));
    refresh();
    adoptFirstUsableAccount();
}

void CopyCampaignDialog::chooseAccount(const QString &accountId)
{
    if (m_busy)
        return;
    m_accountId = accountId;
    refresh();
}

void CopyCampaignDialog::setIntegrations(const QList<Integration> &integrations)
{
    m_integrations = integrations;
    refresh();
    adoptFirstUsableAccount();
}

void CopyCampaignDialog::adoptFirstUsableAccount()
{
    // After the frame is drawn, so that the account shown first is also the one sent.
    QPointer self(this);
    // Runs on a later turn of the event loop and reads the state anew, so an account chosen or a
    // list delivered in the meantime is respected. Several queued calls do no harm: once one has
    // set the account, the rest return at the check.
    QTimer::singleShot(0, this, [self] {
        if (!self || self->m_accountId)
            return;
        const auto accounts = CopyDestinationAccounts::of(self->m_integrations, self->m_target);
        if (!accounts.usable.isEmpty()) {
            self->m_accountId = accounts.usable.first().accountId;
            self->refresh();
        }
    });
}

// Refusals are shown in the error line and leave the dialog editable. The account check also
// covers the short time in which an account is previewed but not yet adopted.
void CopyCampaignDialog::submit()
{
    if (m_busy)
        return;
    // A source on a platform Brisko does not know is copied nowhere.
    if (const std::optional<QString> refusal = CampaignActionService::unknownPlatformRefusal(m_campaign.platformId)) {
        m_error = *refusal;
        refresh();
        return;
    }
    if (!m_accountId || m_accountId->isEmpty()) {
        m_error = QStringLiteral("Select a destination ad account.");
        refresh();
        return;
    }
    // Set before the coroutine starts, so a second click returns at the top and cannot send
    // another copy. The refresh then locks the fields and shows the progress.
    m_busy = true;
    m_error.reset();
    m_authFailed = false;
    refresh();
    runCopy(*m_accountId, m_name->text().trimmed());
}

// Takes its strings by value so that they live in the coroutine's frame across the wait. The
// outcome is collected in locals, since the dialog may be gone when the server answers and its
// members can then not be touched.
QCoro::Task<> CopyCampaignDialog::runCopy(QString accountId, QString name)
{
    QPointer self(this);
    const AdPlatform target = m_target;
    std::optional<QVariantMap> reply;
    QString error;
    bool authFailed = false;
    try {
        // An empty name is sent as no name at all rather than as an empty string.
        std::optional<QString> newName;
        if (!name.isEmpty())
            newName = name;
        auto call = m_services.actions.copyAcrossPlatforms(m_projectId, m_campaign.id, toWire(target), accountId, newName);
        reply = co_await std::move(call);
    } catch (const std::exception &e) {
        error = copyErrorText(e, target, &authFailed);
        qWarning().noquote() << "[campaigns] copy across platforms failed:" << e.what();
    }
    // Checked after both success and failure, before the first use of a member after the wait.
    if (!self)
        co_return;
    // Busy stays set here: finish does not look at it, unlike dismiss, so the dialog closes
    // without becoming editable again.
    if (reply) {
        finish(reply);
        co_return;
    }
    // After a failure the dialog stays open with its destination, account and name, ready for
    // another try.
    m_busy = false;
    m_authFailed = authFailed;
    m_error = error;
    refresh();
}

// Rebuilds what is shown from the members alone, so a method that changes state only has to call
// this afterwards. It can run at any time, also during a copy when an integrations delivery comes
// in.
void CopyCampaignDialog::refresh()
{
    m_sentence->setText(copyRemapSentence(m_campaign.platform, m_target));
    for (BriskoPlatformChip *chip : std::as_const(m_chips))
        chip->setSelected(chip->platform() == m_target);

    const auto accounts = CopyDestinationAccounts::of(m_integrations, m_target);
    m_accountNotice->setText(accounts.notice);
    m_accountNotice->setVisible(!accounts.notice.isEmpty());
    QList<BriskoSelectItem> items;
    for (const Integration &integration : accounts.candidates) {
        // Isolating the display name keeps a right-to-left name from reordering the separator and
        // the account id or reconnect hint after it.
        const QString text = bidi::isolate(integration.displayName())
            + (integration.needsReconnect() ? QStringLiteral(" · needs reconnect") : QStringLiteral(" · ") + integration.accountId);
        items << BriskoSelectItem{integration.accountId, text, {}, {}};
    }
    m_accounts->setItems(items);
    m_accounts->setVisible(!accounts.candidates.isEmpty());
    // Until an account is chosen, the first usable one is shown, the same one
    // adoptFirstUsableAccount will take. For an expired account listed before a healthy one, that
    // is the healthy one.
    const QString shown = m_accountId ? *m_accountId
                                      : (accounts.usable.isEmpty() ? QString() : accounts.usable.first().accountId);
    m_accounts->setValue(shown);
    m_accounts->setEnabled(!m_busy);
    // Offered only when the shell supplied a way to open Integrations, and then after an
    // authorization failure or when all accounts on the destination need a reconnect.
    m_openIntegrations->setVisible(bool(m_services.openIntegrations) && (m_authFailed || accounts.allNeedReconnect));

    m_name->setFieldEnabled(!m_busy);
    m_progress->setVisible(m_busy);
    m_progressText->setVisible(m_busy);
    m_progressText->setText(QStringLiteral("Searching ") + label(m_target) + QStringLiteral(" taxonomy and remapping targeting…"));
    m_errorLine->setText(m_error.value_or(QString()));
    m_errorLine->setVisible(m_error.has_value() && !m_error->isEmpty());

    m_cancel->setEnabled(!m_busy);
    m_copy->setEnabled(!m_busy);
    m_copy->setText(m_busy ? QString() : QStringLiteral("Copy & publish paused"));
    m_copying->setVisible(m_busy);
    if (m_busy) {
        // Sized first, because centring subtracts half of its size: a label of 80 by 20 is moved
        // 40 left and 10 up from the button's centre.
        m_copying->adjustSize();
        m_copying->move(m_copy->bodyRect().center() - QPoint(m_copying->width() / 2, m_copying->height() / 2));
    }
    // Notices, the progress bar and error lines change the card's height as they come and go, so
    // an open card is sized and centred again.
    if (isOpen())
        layoutCard();
}

// Fits the card to its content, then caps it at the overlay's height less 40, but never below 200:
// an overlay 700 high allows 660, one 220 high allows 200. Centring comes last because it needs
// the final size; in a width of 1000 the 528 wide card sits at x 236.
void CopyCampaignDialog::layoutCard()
{
    QWidget *box = card();
    box->adjustSize();
    const int maxHeight = qMax(200, height() - 40);
    if (box->height() > maxHeight)
        box->resize(box->width(), maxHeight);
    box->move((width() - box->width()) / 2, (height() - box->height()) / 2);
}
