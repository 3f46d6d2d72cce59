/*
 * Builds a modal form for one TikTok identity and turns its input into a CreativeDestination. The
 * form's state sits in m_type, m_selectedBcId and m_error; setters change it and then call
 * refresh(), which copies it into the widgets and decides which ones show. save() and cancel()
 * both leave through finish(), which stores the result before it closes the overlay. The coroutine
 * at the end opens the dialog, picks up that result while the closed signal is being delivered and
 * hands it to its caller.
 */
#include "src/features/campaigns/screens/tiktok_identity_dialog.h"

#include "cloud/value_limits.h"
#include "src/widgets/ds/text_limits.h"

#include "src/core/async/signal_or_gone.h"
#include "src/design/brisko_button.h"
#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/brisko_select.h"
#include "src/widgets/ds/brisko_text_field.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/shell/modal_card.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr qreal kIdentityBarrierOpacity = 0.54;
// Shared by the type list, save() and refresh(), so that the offered item and the tests for it
// cannot drift apart.
const QString kBusinessCenterType = QStringLiteral("BC_AUTH_TT");

} // namespace

TikTokIdentityDialog::TikTokIdentityDialog(QWidget *anchor, QList<BusinessCenter> businessCenters)
    : ModalOverlay(anchor, ThemeTokens::withOpacity(AppTheme::of(anchor).scheme.scrim, kIdentityBarrierOpacity))
    , m_centres(std::move(businessCenters))
{
    keepTypedText();
    setObjectName(QStringLiteral("tiktok-identity-dialog"));
    // A single centre leaves nothing to choose, so it is preselected. With two or more the id
    // stays unset, and save() refuses the Business Center type until one is picked.
    if (m_centres.size() == 1)
        m_selectedBcId = m_centres.first().id;
    auto *card = new ModalCard(this);
    setCard(card);
    card->setFixedWidth(kWidth);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(14);
    column->addWidget(new DsText(QStringLiteral("TikTok account"), [](const Theme &t) { return t.dialog.title; }, card));
    auto *intro = new DsText(QStringLiteral("The TikTok account your ad is posted by. Find its identity ID in TikTok Ads Manager → "
                                            "Assets → Identities."),
                             [](const Theme &t) { return t.text.bodySmall.withColor(t.colors.mutedText); }, card);
    intro->setMaxLines(3);
    column->addWidget(intro);
    m_identity = new BriskoTextField({.label = QStringLiteral("Identity ID"), .onSubmitted = [this](const QString &) { save(); }}, card);
    text_limits::limit(m_identity->editor(), cloud::limits::kMaxPlatformId);
    column->addWidget(m_identity);
    m_types = new BriskoSelect(card);
    m_types->setBoxHeight(34);
    m_types->setItems({{QStringLiteral("TT_USER"), QStringLiteral("The ad account"), {}, {}},
                       {QStringLiteral("AUTH_CODE"), QStringLiteral("An authorization link (Spark)"), {}, {}},
                       {kBusinessCenterType, QStringLiteral("A Business Center"), {}, {}}});
    m_types->setOnChanged([this](const QVariant &value) { setType(value.toString()); });
    column->addWidget(new BriskoField(QStringLiteral("Linked through"), m_types, true, card));
    // Exactly one of the two inputs is built: a select when centres were passed in, a text field
    // otherwise. The other pointers stay null, and refresh() relies on that to tell the two forms
    // apart.
    if (!m_centres.isEmpty()) {
        m_bcSelect = new BriskoSelect(card);
        m_bcSelect->setBoxHeight(34);
        QList<BriskoSelectItem> items;
        for (const BusinessCenter &centre : std::as_const(m_centres))
            items << BriskoSelectItem{centre.id, centre.name, {}, {}};
        m_bcSelect->setItems(items);
        m_bcSelect->setOnChanged([this](const QVariant &value) { chooseBusinessCenter(value.toString()); });
        m_bcSelectField = new BriskoField(QStringLiteral("Business Center"), m_bcSelect, true, card);
        column->addWidget(m_bcSelectField);
    } else {
        m_bcField = new BriskoTextField({.label = QStringLiteral("Business Center ID")}, card);
        text_limits::limit(m_bcField->editor(), cloud::limits::kMaxPlatformId);
        column->addWidget(m_bcField);
    }
    m_errorLine = new DsText(QString(), [](const Theme &t) { return t.text.bodySmall.withColor(t.scheme.error); }, card);
    m_errorLine->setMaxLines(3);
    column->addWidget(m_errorLine);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    auto *cancelButton = new BriskoButton(card, QStringLiteral("Cancel"), ButtonVariant::Ghost);
    m_use = new BriskoButton(card, QStringLiteral("Use account"), ButtonVariant::Primary);
    actions->addWidget(cancelButton);
    actions->addWidget(m_use);
    column->addLayout(actions);
    connect(cancelButton, &QAbstractButton::clicked, this, &TikTokIdentityDialog::cancel);
    connect(m_use, &QAbstractButton::clicked, this, &TikTokIdentityDialog::save);
    // The overlay is not open yet, so this call sets values and visibility without measuring the
    // card. It also hides the Business Center input, since m_type starts as TT_USER.
    refresh();
}

void TikTokIdentityDialog::open()
{
    card()->adjustSize();
    ModalOverlay::open(m_identity->editor());
}

void TikTokIdentityDialog::setType(const QString &type)
{
    // An empty value, as an invalid QVariant gives through toString(), falls back to TT_USER, so
    // m_type is never empty.
    m_type = type.isEmpty() ? QStringLiteral("TT_USER") : type;
    refresh();
}

void TikTokIdentityDialog::chooseBusinessCenter(const QString &id)
{
    m_selectedBcId = id;
    refresh();
}

// Reads the select's choice when centres were given, else the typed text. The early return matters
// because m_bcField is null in the first case. Text of spaces alone counts as no id.
std::optional<QString> TikTokIdentityDialog::businessCenterId() const
{
    if (!m_centres.isEmpty())
        return m_selectedBcId;
    const QString typed = m_bcField->text().trimmed();
    return typed.isEmpty() ? std::nullopt : std::optional(typed);
}

QString TikTokIdentityDialog::errorText() const
{
    return m_error.value_or(QString());
}

// Checks the identity first and the Business Center second. A failed check sets m_error and
// returns with the dialog still open, so one message shows at a time.
void TikTokIdentityDialog::save()
{
    const QString id = m_identity->text().trimmed();
    if (id.isEmpty()) {
        m_error = QStringLiteral("Enter the identity ID.");
        refresh();
        return;
    }
    const bool throughCentre = m_type == kBusinessCenterType;
    const std::optional<QString> centre = businessCenterId();
    if (throughCentre && !centre) {
        m_error = QStringLiteral("Choose the Business Center the account is authorized to.");
        refresh();
        return;
    }
    CreativeDestination destination;
    destination.id = id;
    // The form asks for no name, so the id doubles as the display name.
    destination.name = id;
    destination.type = m_type;
    // A centre may be set although another type is selected, for example the preselected one, so
    // it is copied for the Business Center type alone.
    if (throughCentre)
        destination.authorizedBcId = centre;
    finish(destination);
}

void TikTokIdentityDialog::cancel()
{
    finish(std::nullopt);
}

void TikTokIdentityDialog::finish(std::optional<CreativeDestination> result)
{
    // The first answer stands: once the overlay is closed, a further save or cancel cannot replace
    // m_result.
    if (!isOpen())
        return;
    // Must come before close(), because the listener on the closed signal reads m_result.
    m_result = std::move(result);
    close();
}

void TikTokIdentityDialog::refresh()
{
    m_types->setValue(m_type);
    const bool throughCentre = m_type == kBusinessCenterType;
    if (m_bcSelectField) {
        m_bcSelectField->setVisible(throughCentre);
        m_bcSelect->setValue(m_selectedBcId ? QVariant(*m_selectedBcId) : QVariant());
    }
    if (m_bcField)
        m_bcField->setVisible(throughCentre);
    m_errorLine->setText(errorText());
    m_errorLine->setVisible(m_error.has_value());
    // Showing or hiding a field or the error line changes the height needed, so the card is
    // measured again before it is placed. Before opening, showEvent() does the measuring.
    if (isOpen()) {
        fitCard();
        layoutCard();
    }
}

void TikTokIdentityDialog::fitCard()
{
    // Keeps the width and takes the height that wrapped text needs at that width; the size hint
    // serves when the layout has no such dependency.
    QWidget *box = card();
    box->resize(box->width(), box->hasHeightForWidth() ? box->heightForWidth(box->width()) : box->sizeHint().height());
}

void TikTokIdentityDialog::showEvent(QShowEvent *event)
{
    ModalOverlay::showEvent(event);
    fitCard(); // measured now, in the window's fonts; the overlay centres it next
}

QCoro::Task<std::optional<CreativeDestination>> showEnterTikTokIdentityDialog(QWidget *context, QList<BusinessCenter> businessCenters)
{
    QPointer<TikTokIdentityDialog> dialog = new TikTokIdentityDialog(context, std::move(businessCenters));
    dialog->open();
    // Lives in the coroutine's frame, so the lambda below can write to it by reference while the
    // coroutine waits. It stays empty after a cancel, or when the dialog is gone or not open.
    std::optional<CreativeDestination> result;
    if (dialog && dialog->isOpen()) {
        // The answer is read as the dialog closes: it deletes itself right after.
        QObject::connect(dialog.data(), &ModalOverlay::closed, dialog.data(), [&result, raw = dialog.data()] { result = raw->result(); });
        // Created after the connection above: Qt runs slots in the order they were connected, so
        // the result is stored before the wait ends.
        auto closed = signalOrGone(dialog.data(), &ModalOverlay::closed);
        co_await closed;
    }
    co_return result;
}
