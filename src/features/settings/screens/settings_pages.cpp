/*
 * Builds the widget shown beside the settings rail for a chosen group. makeSettingsGroupPage() is
 * the way in: groups with state of their own get a class (account, general, privacy), the others
 * are put together by a function and need no class here. Pages keep a reference to the
 * SettingsContext and reach the server, the theme and the shell through it, so the context has to
 * outlive them. Server calls are coroutines with one pattern: take a QPointer to the page, await
 * inside a try, keep the exception, and touch the page again only if it still exists. The outcome
 * then goes to a line on the page that is hidden until needed.
 */
#include "src/features/settings/screens/settings_pages.h"

#include "src/core/analytics/analytics.h"
#include "src/core/net/safe_url.h"
#include "src/core/platform/app_shortcut.h"
#include "src/core/platform/host_platform.h"
#include "src/design/brisko_button.h"
#include "src/design/brisko_type.h"
#include "src/design/theme/app_theme.h"
#include "src/design/theme/theme_controller.h"
#include "src/features/settings/settings_context.h"
#include "src/features/settings/settings_text.h"
#include "src/features/settings/widgets/agent_key_panel.h"
#include "src/features/settings/widgets/rename_organisation_dialog.h"
#include "src/features/settings/widgets/support_panel.h"
#include "src/features/settings/widgets/usage_meter_panel.h"
#include "src/widgets/ds/account_kit.h"
#include "src/widgets/ds/brisko_chips.h"
#include "src/widgets/ds/brisko_text_field.h"
#include "src/widgets/ds/campaign_controls.h"
#include "src/widgets/ds/campaign_palette.h"
#include "src/widgets/ds/confirm_delete_dialog.h"
#include "src/widgets/ds/focus_handover.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {

// The style callback keeps the raw parent pointer and asks it for the palette, so the parent must
// be a live widget whenever the style is worked out. Text beyond four lines is not shown in full.
DsText *mutedLine(const QString &text, QWidget *parent, qreal size = 12)
{
    auto *line = new DsText(text, [parent, size](const Theme &) {
        return BriskoType::sans(400, size, {.color = CampaignPalette::of(parent).muted()});
    }, parent);
    line->setMaxLines(4);
    return line;
}

// The order day, month, year is fixed, while the month name comes from the default locale: 5 March
// 2024 reads "5 Mar 2024" in English. The day is taken in the zone the value carries, so a caller
// that wants the day on this device converts first.
QString shortDate(const QDateTime &when)
{
    return QLocale().toString(when.date(), QStringLiteral("d MMM yyyy"));
}

// A keycap: the chord in the mono face inside a thin border with radius 5.
class Keycap : public QWidget {
public:
    Keycap(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
    {
        setObjectName(QStringLiteral("keycap"));
        // The chord is painted by hand, so this name is what a screen reader has to go by.
        setAccessibleName(text);
    }
    QString text() const { return m_text; }
    QSize sizeHint() const override
    {
        // Leaves 7 pixels on either side of the centred chord: text 40 wide gives a cap 54 wide.
        // The measuring font must be the one paintEvent() uses, or a long chord would be cut off
        // at the border.
        return {QFontMetrics(style().font()).horizontalAdvance(m_text) + 14, 22};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const CampaignPalette palette = CampaignPalette::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette.hairline(), 1));
        painter.setBrush(palette.surface());
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        painter.setPen(palette.ink());
        painter.setFont(style().font());
        painter.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    // The one source of the font for both sizeHint() and paintEvent(), so that size and drawing
    // stay in step.
    static TextStyle style() { return BriskoType::mono(11.5, {.weight = 600}); }
    QString m_text;
};

// The account's initial on a 56 square with corners of radius 14.
class InitialTile : public QWidget {
public:
    InitialTile(const QString &initial, QWidget *parent) : QWidget(parent), m_initial(initial)
    {
        setObjectName(QStringLiteral("account-initial"));
        setAccessibleName(initial);
        setFixedSize(56, 56);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const CampaignPalette palette = CampaignPalette::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Without an outline the fill can use the full rectangle, with no half-pixel inset.
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette.softFill());
        painter.drawRoundedRect(QRectF(rect()), 14, 14);
        painter.setPen(palette.ink());
        painter.setFont(BriskoType::sans(800, 20).font());
        painter.drawText(rect(), Qt::AlignCenter, m_initial);
    }

private:
    QString m_initial;
};

} // namespace

SettingsPageFrame::SettingsPageFrame(const QString &title, const QString &subtitle, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new DsPageHeader(title, subtitle, nullptr, 24, this));
    column->addSpacing(28);
    // A nested layout, not a widget: what a page adds to it becomes a child of this frame and goes
    // with it. The 20 between sections is set here, so pages add no gaps of their own.
    m_content = new QVBoxLayout;
    m_content->setSpacing(20);
    column->addLayout(m_content);
}

// The line lands below whatever the content holds at the time of the call, so pages call this
// after adding their sections. While hidden it takes no room in the layout.
DsText *SettingsPageFrame::addNoticeLine()
{
    DsText *line = mutedLine(QString(), this);
    line->setObjectName(QStringLiteral("settings-notice"));
    line->hide();
    m_content->addWidget(line);
    return line;
}

// Account ---------------------------------------------------------------------------------------

QString SettingsAccountPage::displayName(const std::optional<cloud::User> &user)
{
    // The fallbacks run from best to last: the trimmed display name, the e-mail up to its "@",
    // then a fixed text. A display name of two spaces with an e-mail that starts "sam@" gives
    // "sam".
    if (user && !user->displayName.trimmed().isEmpty())
        return user->displayName.trimmed();
    if (user && !user->email.isEmpty())
        return user->email.section(QLatin1Char('@'), 0, 0);
    // Reached when nobody is signed in, or when the user has neither a display name nor an e-mail.
    return QStringLiteral("Brisko user");
}

// The user is read once, here. The rows and the address used for a reset keep those values until a
// new page is built.
SettingsAccountPage::SettingsAccountPage(SettingsContext &context, QWidget *parent)
    : SettingsPageFrame(QStringLiteral("Account"), QStringLiteral("Your profile across every organisation."), parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("settings-account"));
    const std::optional<cloud::User> user = m_context.currentUser ? m_context.currentUser() : std::nullopt;
    const QString name = displayName(user);
    const QString email = user ? user->email : QString();

    // Identity: a 56 tile with the initial, the name over the e-mail.
    auto *identity = new QWidget(this);
    auto *identityRow = new QHBoxLayout(identity);
    identityRow->setContentsMargins(0, 0, 0, 0);
    identityRow->setSpacing(14);
    // The initial comes from the name as shown, so it follows the same fallbacks: "sam" gives "S",
    // and the fixed text gives "B".
    auto *tile = new InitialTile(name.left(1).toUpper(), identity);
    identityRow->addWidget(tile);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    names->addStretch(1);
    auto *nameLine = new DsText(name, [](const Theme &) { return BriskoType::sans(700, 15); }, identity);
    nameLine->setObjectName(QStringLiteral("account-name"));
    names->addWidget(nameLine);
    names->addWidget(mutedLine(email, identity, 13));
    names->addStretch(1);
    identityRow->addLayout(names, 1);
    content()->addWidget(identity);

    QList<QWidget *> profile;
    profile << new DsRow({.label = QStringLiteral("Name"), .value = name});
    profile << new DsRow({.label = QStringLiteral("Email"), .value = email});
    // Someone who signs in only through another provider has no password to reset, so the row is
    // left out for them. The address must be there too, because the reset link is sent to it.
    if (user && user->providerIds.contains(QStringLiteral("password")) && !email.isEmpty()) {
        auto *reset = new DsRowAction(QStringLiteral("Reset"), [this, email] { resetPassword(email); });
        reset->setObjectName(QStringLiteral("account-reset"));
        // setBusy() walks this list. An action left out of it would stay clickable while a request
        // is running.
        m_actions << reset;
        // Always ten dots, whatever the password: the app shows a fixed mask, not a length.
        profile << new DsRow({.label = QStringLiteral("Password"), .value = QString(10, QChar(0x2022)),
                              .trailing = reset, .mono = true});
    }
    content()->addWidget(new DsSection(QStringLiteral("Profile"), profile, this));

    m_signOut = new BriskoButton(nullptr, QStringLiteral("Sign out"), ButtonVariant::Secondary);
    m_signOut->setObjectName(QStringLiteral("account-sign-out"));
    connect(m_signOut, &QAbstractButton::clicked, this, [this] {
        if (m_context.signOut)
            m_context.signOut();
    });
    auto *remove = new DsRowAction(QStringLiteral("Delete…"), [this] { confirmAndDelete(); }, true);
    remove->setObjectName(QStringLiteral("account-delete"));
    m_actions << remove;
    QList<QWidget *> session;
    // Converted to local time first, so the day matches this device's calendar: 23:30 UTC is
    // already the next day at UTC+2. With no valid time the subtitle stays empty.
    session << new DsRow({.title = QStringLiteral("This device"),
                          .subtitle = user && user->lastSignInAt.isValid()
                              ? QStringLiteral("Signed in ") + shortDate(user->lastSignInAt.toLocalTime())
                              : QString(),
                          .trailing = m_signOut});
    session << new DsRow({.title = QStringLiteral("Delete account"),
                          .subtitle = QStringLiteral("Removes you from every organisation"), .trailing = remove});
    content()->addWidget(new DsSection(QStringLiteral("Session"), session, this));
    m_notice = addNoticeLine();
}

QString SettingsAccountPage::notice() const
{
    // isHidden() tells whether the line itself was hidden. isVisible() would also be false while
    // the page or a parent is not on screen, and a notice that is set would read as empty.
    return m_notice->isHidden() ? QString() : m_notice->text();
}

// Locks sign-out, reset and deletion together, so that none of them can be started while another
// request from this page is under way.
void SettingsAccountPage::setBusy(bool busy)
{
    m_busy = busy;
    m_signOut->setEnabled(!busy);
    for (DsRowAction *action : std::as_const(m_actions))
        action->setEnabled(!busy);
}

// An empty text clears the notice and hides its line, which is how the requests below remove the
// previous outcome before they start.
void SettingsAccountPage::setNotice(const QString &text)
{
    m_notice->setText(text);
    m_notice->setVisible(!text.isEmpty());
}

// The address is taken by value because the coroutine goes on after the click handler has
// returned; a reference could point to a string that is gone by then.
QCoro::Task<> SettingsAccountPage::resetPassword(QString email)
{
    QPointer<SettingsAccountPage> self(this);
    setBusy(true);
    setNotice({});
    std::exception_ptr failure;
    try {
        co_await m_context.sendPasswordReset(email);
    } catch (...) {
        // Kept rather than reported on the spot, so that success and failure both pass the one
        // check below before the page is touched.
        failure = std::current_exception();
    }
    // Switching groups deletes this page, possibly during the request. From then on no member may
    // be used, not even to clear the busy state.
    if (!self)
        co_return;
    // Both branches are made into QString because a sum of strings can have a type of its own when
    // Qt's string builder is on, and the two sides of ?: need a common type.
    setNotice(failure ? QString(QStringLiteral("Could not send the link: ") + settings_text::failureText(failure))
                      : QString(QStringLiteral("Reset link sent to ") + email + QStringLiteral(".")));
    setBusy(false);
}

QCoro::Task<> SettingsAccountPage::confirmAndDelete()
{
    QPointer<SettingsAccountPage> self(this);
    const bool yes = co_await ConfirmDeleteDialog::show(
        this, QStringLiteral("Delete account permanently?"),
        QStringLiteral("This removes your profile, memberships, and OAuth tokens. If you own an organisation with "
                       "other members, transfer ownership first. This cannot be undone."),
        QStringLiteral("Delete my account"));
    // The page can go while the dialog is open, so a yes alone is not enough: deleteConfirmed()
    // reads members as soon as it starts.
    if (!yes || !self)
        co_return;
    co_await deleteConfirmed();
}

QCoro::Task<> SettingsAccountPage::deleteConfirmed()
{
    QPointer<SettingsAccountPage> self(this);
    // The deletion ends the sign-in, and the shell takes this page down with it: hold what the
    // rest needs outside the page.
    SettingsContext &context = m_context;
    setBusy(true);
    setNotice({});
    std::exception_ptr failure;
    try {
        co_await context.deleteAccount();
    } catch (...) {
        failure = std::current_exception();
    }
    // Only the failure path returns to the page. After success the controls stay locked, since the
    // account they act on no longer exists, and the rest works through the local context
    // reference, so it runs even when the page has been deleted.
    if (failure) {
        if (!self)
            co_return;
        setBusy(false);
        // A time-out leaves the outcome open: the server may still finish the deletion.
        const QString prefix = settings_text::isTimeout(failure)
            ? QStringLiteral("Delete not confirmed — check before retrying: ")
            : QStringLiteral("Delete failed: ");
        setNotice(prefix + settings_text::failureText(failure));
        // Leaving here keeps the user signed in after a failed or unconfirmed deletion, so it can
        // be checked or tried again.
        co_return;
    }
    // The account is gone: whatever the full sign-out does, the sign-in on this device ends.
    try {
        co_await context.signOut();
    } catch (...) {
        qWarning().noquote() << "Settings: sign-out after the account deletion failed:"
                             << settings_text::failureText(std::current_exception());
    }
    if (context.endLocalSignIn)
        context.endLocalSignIn();
}

// General ---------------------------------------------------------------------------------------

SettingsGeneralPage::SettingsGeneralPage(SettingsContext &context, Organisation organisation, QWidget *parent)
    : SettingsPageFrame(QStringLiteral("General"),
                        QStringLiteral("The organisation that holds your clients and your team."), parent)
    , m_context(context)
    , m_organisation(std::move(organisation))
{
    setObjectName(QStringLiteral("settings-general"));
    const std::optional<cloud::User> user = m_context.currentUser ? m_context.currentUser() : std::nullopt;
    // The check for an empty uid matters: without it, a user with no uid would count as owner of
    // an organisation whose ownerId is empty as well. The result decides the role text, the rename
    // action and the hint at the bottom.
    m_owner = user && !user->uid.isEmpty() && user->uid == m_organisation.ownerId;

    // A lasting slot inside the section. refresh() swaps the name row in it, so the section and
    // its other rows need not be built again.
    auto *nameHolder = new QWidget;
    m_nameHolder = new QVBoxLayout(nameHolder);
    m_nameHolder->setContentsMargins(0, 0, 0, 0);
    m_nameHolder->setSpacing(0);
    QList<QWidget *> rows;
    rows << nameHolder;
    rows << new DsRow({.label = QStringLiteral("Created"), .value = shortDate(m_organisation.createdAt), .mono = true});
    rows << new DsRow({.label = QStringLiteral("Your role"),
                       .value = m_owner ? QStringLiteral("Owner") : QStringLiteral("Member")});
    content()->addWidget(new DsSection(QStringLiteral("Organisation"), rows, this));

    m_error = new DsText(QString(), [this](const Theme &) {
        return BriskoType::sans(500, 12.5, {.color = CampaignPalette::of(this).err()});
    }, this);
    m_error->setObjectName(QStringLiteral("settings-error"));
    m_error->setMaxLines(3);
    m_error->hide();
    content()->addWidget(m_error);
    if (!m_owner)
        content()->addWidget(mutedLine(QStringLiteral("Only the owner can rename the organisation."), this));

    // The name row is made only in refresh(), which needs m_nameHolder and m_owner, so this call
    // comes after both are set.
    refresh();
}

QString SettingsGeneralPage::shownName() const
{
    // m_savedName is the name entered on this page. It covers the one the page was given, which is
    // never changed, from the moment a rename is sent; a failed rename empties it.
    return m_savedName.value_or(m_organisation.name);
}

QString SettingsGeneralPage::error() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

void SettingsGeneralPage::refresh()
{
    // The keyboard in what is made again here goes on to its like in the new build.
    focus_handover::Handover handover(this);
    // On the first call, from the constructor, there is no row to retire yet.
    if (m_nameRow)
        focus_handover::retire(m_nameRow);
    // Stays null for members who are not the owner, and their row then has no button.
    DsRowAction *action = nullptr;
    if (m_owner) {
        action = new DsRowAction(QStringLiteral("Rename"), [this] { askRename(); });
        action->setObjectName(QStringLiteral("organisation-rename"));
    }
    m_nameRow = new DsRow({.label = QStringLiteral("Name"), .value = shownName(), .trailing = action});
    m_nameRow->setObjectName(QStringLiteral("organisation-name-row"));
    m_nameHolder->addWidget(m_nameRow);
}

QCoro::Task<> SettingsGeneralPage::askRename()
{
    QPointer<SettingsGeneralPage> self(this);
    auto asking = RenameOrganisationDialog::ask(this, shownName());
    const std::optional<QString> text = co_await std::move(asking);
    // Nothing is sent when the dialog gave no text, when the page was deleted, or when it is no
    // longer on screen by the time the answer comes.
    if (!self || !text || !isVisible())
        co_return;
    co_await rename(*text);
}

// Shows the new name before the server has agreed. With "North" on screen, the text " North Team "
// is trimmed to "North Team", stored and shown at once, then sent. Success needs no further step;
// failure drops the stored name, rebuilds the row and shows the reason.
QCoro::Task<> SettingsGeneralPage::rename(QString text)
{
    QPointer<SettingsGeneralPage> self(this);
    const QString name = text.trimmed();
    // Compared with the name on screen, not with the one the page was given. After a saved change
    // from "North" to "South", going back to "North" is a real change and must be sent.
    if (name.isEmpty() || name == shownName())
        co_return;
    m_error->hide();
    m_savedName = name;
    refresh();
    std::exception_ptr failure;
    try {
        co_await m_context.renameOrganisation(m_organisation.id, name);
    } catch (...) {
        failure = std::current_exception();
    }
    // On success the row already shows the right name, so there is nothing left to do.
    if (!self || !failure)
        co_return;
    m_savedName.reset();
    refresh();
    m_error->setText(QStringLiteral("Could not rename: ") + settings_text::failureText(failure));
    m_error->show();
}

// Privacy ---------------------------------------------------------------------------------------

SettingsPrivacyPage::SettingsPrivacyPage(SettingsContext &context, QWidget *parent)
    : SettingsPageFrame(QStringLiteral("Privacy & legal"), QStringLiteral("Legal documents, usage analytics and your data."),
                        parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("settings-privacy"));
    // Makes the click handler for either document: true opens the terms, false the privacy policy.
    // The inner lambda copies both captures, because it is called long after this constructor and
    // its locals are gone.
    const auto openLegal = [this](bool terms) {
        return [this, terms] {
            if (m_context.openLegal)
                m_context.openLegal(this, terms);
        };
    };
    const auto email = [] {
        QUrl url(QStringLiteral("mailto:") + settings_text::supportEmail());
        QUrlQuery query;
        // Added through QUrlQuery so that the space in the subject is encoded properly for the
        // address.
        query.addQueryItem(QStringLiteral("subject"), QStringLiteral("Brisko support"));
        url.setQuery(query);
        // When the check refuses the address, the click does nothing.
        if (safe_url::canLaunch(url, safe_url::LaunchKind::WebOrMail))
            safe_url::launch(url, safe_url::LaunchKind::WebOrMail);
    };
    content()->addWidget(new DsSection(
        QStringLiteral("Legal"),
        {new DsRow({.title = QStringLiteral("Terms of Service"), .trailing = new DsRowAction(QStringLiteral("Open"), openLegal(true))}),
         new DsRow({.title = QStringLiteral("Privacy Policy"), .trailing = new DsRowAction(QStringLiteral("Open"), openLegal(false))}),
         new DsRow({.title = QStringLiteral("Contact"), .subtitle = settings_text::supportEmail(),
                    .trailing = new DsRowAction(QStringLiteral("Email"), email)})},
        this));

    // The starting position is read once; later changes reach the toggle through setAnalytics().
    m_toggle = new CampaignToggle(Analytics::enabled(), [this](bool on) { setAnalytics(on); });
    m_toggle->setObjectName(QStringLiteral("analytics-toggle"));
    content()->addWidget(new DsSection(
        QStringLiteral("Usage analytics"),
        {new DsRow({.title = QStringLiteral("Share anonymous usage data"),
                    .subtitle = QStringLiteral("Helps us see which features get used and where the app gets in your way. "
                                               "Never includes your campaign data, chats, reports, or the contents of any "
                                               "connected account."),
                    .trailing = m_toggle})},
        this));

    m_export = new DsRowAction(QStringLiteral("Export"), [this] { exportData(); });
    m_export->setObjectName(QStringLiteral("privacy-export"));
    content()->addWidget(new DsSection(
        QStringLiteral("Your data"),
        {new DsRow({.title = QStringLiteral("Export my data"),
                    .subtitle = QStringLiteral("Copies everything we hold about you to the clipboard as JSON."),
                    .trailing = m_export}),
         new DsRow({.title = QStringLiteral("Delete account"), .subtitle = QStringLiteral("Under Account → Session.")})},
        this));
    m_notice = addNoticeLine();
}

QString SettingsPrivacyPage::notice() const
{
    return m_notice->isHidden() ? QString() : m_notice->text();
}

void SettingsPrivacyPage::setBusy(bool busy)
{
    m_busy = busy;
    m_export->setText(busy ? QStringLiteral("Exporting…") : QStringLiteral("Export"));
    m_export->setEnabled(!busy);
    m_toggle->setEnabled(!busy);
    // "Exporting…" is wider than "Export", so the layout is told to ask for the size again;
    // otherwise the longer label could be squeezed into the old width.
    m_export->updateGeometry();
}

void SettingsPrivacyPage::setAnalytics(bool enabled)
{
    // Toggle and setting are changed together, so they also agree when the call does not come from
    // a click on the toggle.
    m_toggle->setValue(enabled);
    Analytics::setEnabled(enabled);
}

// Fetches the data, turns it into JSON and puts it on the clipboard, then reports on the page.
QCoro::Task<> SettingsPrivacyPage::exportData()
{
    QPointer<SettingsPrivacyPage> self(this);
    setBusy(true);
    m_notice->hide();
    std::exception_ptr failure;
    try {
        const QVariantMap data = co_await m_context.exportMyData();
        // Done before the check for the page, so the export still reaches the clipboard if the
        // user has moved to another group meanwhile. Being inside the try, a failure while the
        // JSON is made is reported like a failed request.
        QGuiApplication::clipboard()->setText(settings_text::exportJson(data));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_notice->setText(failure ? QString(QStringLiteral("Export failed: ") + settings_text::failureText(failure))
                              : QStringLiteral("Export copied to clipboard."));
    m_notice->show();
    setBusy(false);
}

// Appearance and keyboard -----------------------------------------------------------------------

namespace {

QWidget *appearancePage(SettingsContext &context, QWidget *parent)
{
    auto *page = new SettingsPageFrame(QStringLiteral("Appearance"), QStringLiteral("How Brisko looks on this device."), parent);
    page->setObjectName(QStringLiteral("settings-appearance"));
    ThemeController *theme = context.theme;
    // Segments are identified by the mode as an int, so the current value has to be one too.
    // Without a controller the control starts on Light, and choosing a segment changes nothing.
    const QVariant current = theme ? int(theme->mode()) : int(ThemeMode::Light);
    auto *segmented = new BriskoSegmented(
        {{int(ThemeMode::Light), QStringLiteral("Light")}, {int(ThemeMode::System), QStringLiteral("System")},
         {int(ThemeMode::Dark), QStringLiteral("Dark")}},
        current,
        [theme](const QVariant &value) {
            if (theme)
                theme->set(ThemeMode(value.toInt()));
        });
    segmented->setObjectName(QStringLiteral("theme-mode"));
    // The way back: a mode changed elsewhere moves the control as well. Passing the control as
    // context object ends the connection when the page is deleted; without it, the controller
    // would go on calling into a control that is gone.
    if (theme)
        QObject::connect(theme, &ThemeController::changed, segmented,
                         [segmented, theme] { segmented->setValue(int(theme->mode())); });
    page->content()->addWidget(new DsSection(
        QStringLiteral("Theme"),
        {new DsRow({.title = QStringLiteral("Colour mode"),
                    .subtitle = QStringLiteral("System follows your computer’s light or dark setting."),
                    .trailing = segmented})},
        page));
    return page;
}

QWidget *keyboardPage(QWidget *parent)
{
    auto *page = new SettingsPageFrame(QStringLiteral("Keyboard"), QStringLiteral("Every shortcut Brisko answers to."), parent);
    page->setObjectName(QStringLiteral("settings-keyboard"));
    QList<QWidget *> rows;
    for (const AppShortcutInfo &info : AppShortcuts::all()) {
        // One row per entry of the shared shortcut table, so an addition there appears here
        // without a change. The platform helper turns key and shift into the text on the cap.
        rows << new DsRow({.title = info.description,
                           .trailing = new Keycap(HostPlatform::shortcut(info.keyLabel, info.shift), nullptr)});
    }
    page->content()->addWidget(new DsSection(QStringLiteral("Shortcuts"), rows, page));
    return page;
}

QWidget *membersPage(SettingsContext &context, const Organisation &organisation, QWidget *parent)
{
    auto *page = new SettingsPageFrame(QStringLiteral("Members"),
                                       QStringLiteral("Invite teammates to work with you in this organisation."), parent);
    page->setObjectName(QStringLiteral("settings-members"));
    // The screen is supplied by the context; without that callback the page shows its header
    // alone.
    if (context.membersScreen)
        page->content()->addWidget(context.membersScreen(organisation, page));
    return page;
}

// The key panel draws its own header; the usage meter sits below it.
QWidget *aiProviderPage(SettingsContext &context, const Organisation &organisation, QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName(QStringLiteral("settings-ai-provider"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    // With no spacing of its own, the column leaves exactly the 32 added below between the two
    // panels.
    column->setSpacing(0);
    column->addWidget(new AgentKeyPanel(context, organisation, page));
    column->addSpacing(32);
    column->addWidget(new UsageMeterPanel(context.fetchAiUsage, organisation.id, page));
    return page;
}

} // namespace

// Each call builds a new page, owned by the parent. Nothing is cached, so text and busy state do
// not survive a change of group.
QWidget *makeSettingsGroupPage(SettingsGroup group, SettingsContext &context, const Organisation &organisation,
                               QWidget *parent)
{
    // There is no default case, so a compiler that warns about unhandled enumerators can point
    // here when a group is added.
    switch (group) {
    case SettingsGroup::account: return new SettingsAccountPage(context, parent);
    case SettingsGroup::organisation: return new SettingsGeneralPage(context, organisation, parent);
    case SettingsGroup::members: return membersPage(context, organisation, parent);
    case SettingsGroup::privacy: return new SettingsPrivacyPage(context, parent);
    case SettingsGroup::appearance: return appearancePage(context, parent);
    case SettingsGroup::keyboard: return keyboardPage(parent);
    case SettingsGroup::aiProvider: return aiProviderPage(context, organisation, parent);
    case SettingsGroup::support: {
        auto *page = new SettingsPageFrame(QStringLiteral("Get help"),
                                           QStringLiteral("One problem, looked at by a founder, answered by email."), parent);
        page->setObjectName(QStringLiteral("settings-support"));
        page->content()->addWidget(new SupportPanel(context, organisation, page));
        return page;
    }
    }
    // Reached only by a value that is none of the enumerators. An empty widget is returned rather
    // than null because SettingsPage::rebuildBody() sets a maximum width on the result without
    // checking it.
    return new QWidget(parent);
}
