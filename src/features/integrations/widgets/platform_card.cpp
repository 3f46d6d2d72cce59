/*
 * Draws one advertising or store platform as a fixed-height card: a permanent header, then a body
 * that is thrown away and rebuilt on each change. setAccounts, setQuery and typing in the search
 * field store their input in members and then call refresh, which derives badge, strip, account
 * rows and footer from those members alone. Widgets made by refresh are listed in m_dynamic so the
 * next run can remove them, while the header and search field stay for the card's life. Clicks
 * leave through the Actions callbacks, each tested first because it may be empty.
 */
#include "src/features/integrations/widgets/platform_card.h"

#include "cloud/value_limits.h"
#include "src/widgets/ds/text_limits.h"

#include "src/design/brisko_button.h"
#include "src/design/platform_visuals.h"
#include "src/design/theme/app_theme.h"
#include "src/features/integrations/widgets/connect_dialog_frame.h"
#include "src/widgets/ds/brisko_badge.h"
#include "src/widgets/ds/brisko_banner.h"
#include "src/widgets/ds/brisko_text_field.h"
#include "src/widgets/ds/ds_icon_button.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/focus_handover.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

struct StripColors {
    QColor fill, text;
};

// In the dark theme this has the same neutral fill as amberStrip, so there only the text colour
// tells the two kinds of strip apart. The light theme differs in both.
StripColors redStrip(const Theme &t)
{
    return t.isDark() ? StripColors{QColor(0x24, 0x24, 0x22), QColor(0xE0, 0x6B, 0x76)}
                      : StripColors{QColor(0xFD, 0xEC, 0xEE), QColor(0xB0, 0x2A, 0x38)};
}

StripColors amberStrip(const Theme &t)
{
    return t.isDark() ? StripColors{QColor(0x24, 0x24, 0x22), QColor(0xA2, 0xA1, 0x9C)}
                      : StripColors{QColor(0xFF, 0xF6, 0xE6), QColor(0x96, 0x59, 0x0B)};
}

// A tinted strip with rounded corners behind its children.
class Strip : public QWidget {
public:
    // The fill is a function rather than a colour, so each paint asks it again with the theme in
    // force and a theme change needs no new widget.
    Strip(std::function<QColor(const Theme &)> fill, QWidget *parent) : QWidget(parent), m_fill(std::move(fill)) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_fill(AppTheme::of(this)));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }

private:
    std::function<QColor(const Theme &)> m_fill;
};

// An icon glyph in a colour of the theme.
class Glyph : public QWidget {
public:
    Glyph(QString icon, int size, std::function<QColor(const Theme &)> color, QWidget *parent)
        : QWidget(parent), m_icon(std::move(icon)), m_size(size), m_color(std::move(color))
    {
        // The widget is two pixels larger than the icon each way, which leaves room around the
        // glyph for antialiased edges.
        setFixedSize(size + 2, size + 2);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        ds::drawIcon(p, QRectF(rect()), m_icon, m_size, m_color(AppTheme::of(this)));
    }

private:
    QString m_icon;
    int m_size;
    std::function<QColor(const Theme &)> m_color;
};

// The disconnected body's logo tile: brand tint with a brand border.
class LogoTile : public QWidget {
public:
    LogoTile(AdPlatform platform, QWidget *parent) : QWidget(parent), m_platform(platform) { setFixedSize(56, 56); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const bool dark = AppTheme::of(this).isDark();
        const QColor brand = PlatformVisuals::brandColor(m_platform);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Brand colours stand out less on a dark surface, so border and fill use higher opacities
        // there: 0.35 and 0.18 against 0.22 and 0.10.
        p.setPen(QPen(ThemeTokens::withOpacity(brand, dark ? 0.35 : 0.22), 1));
        p.setBrush(ThemeTokens::withOpacity(brand, dark ? 0.18 : 0.10));
        // A one pixel pen is centred on its path. The half pixel inset puts the whole stroke
        // inside the widget; without it the outer half would be clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        // The 28 pixel logo starts at 14, leaving 14 on the far side of the 56 pixel tile, so it
        // sits centred. The pixel ratio is passed along so the logo can suit high density screens.
        p.drawPixmap(QPointF(14, 14), PlatformVisuals::logo(m_platform, 28, devicePixelRatioF()));
    }

private:
    AdPlatform m_platform;
};

} // namespace

// The switch has no default, so a compiler that warns about unhandled enum values can point here
// when a platform is added. Shopify leaves the switch and takes the final return, which also
// covers values outside the enum.
QString PlatformCard::tagline(AdPlatform platform)
{
    switch (platform) {
    case AdPlatform::meta: return QStringLiteral("Facebook & Instagram");
    case AdPlatform::google: return QStringLiteral("Search, Display & YouTube");
    case AdPlatform::tiktok: return QStringLiteral("TikTok for Business");
    case AdPlatform::pinterest: return QStringLiteral("Pinterest Business");
    case AdPlatform::linkedin: return QStringLiteral("LinkedIn Campaign Manager");
    case AdPlatform::shopify: break;
    }
    return QStringLiteral("Store & product catalog");
}

QList<Integration> PlatformCard::filtered(const QList<Integration> &accounts, const QString &query)
{
    const QString q = query.trimmed().toLower();
    // A query of spaces alone counts as no query and gives back the whole list.
    if (q.isEmpty())
        return accounts;
    QList<Integration> result;
    for (const Integration &account : accounts) {
        if (account.displayName().toLower().contains(q) || account.accountId.toLower().contains(q)
            || account.accountName.toLower().contains(q))
            result << account;
    }
    return result;
}

// An empty list gives false, so a platform without accounts is never in the reconnect state.
// refresh relies on this when it picks the badge and when it treats reconnect as a kind of
// connected.
bool PlatformCard::needsReconnect(const QList<Integration> &accounts)
{
    return std::any_of(accounts.begin(), accounts.end(), [](const Integration &i) { return i.needsReconnect(); });
}

// Trimming only decides whether an error is blank and to be skipped; the text itself is returned
// as stored. With errors none, "  " and "Token expired", the third account supplies the message.
QString PlatformCard::reconnectMessage(AdPlatform platform, const QList<Integration> &accounts)
{
    for (const Integration &account : accounts) {
        if (account.authError && !account.authError->trimmed().isEmpty())
            return *account.authError;
    }
    return label(platform) + QStringLiteral(" access expired or was revoked. Reconnect to re-authorize ad accounts.");
}

// Builds the parts that outlive a refresh. The badge, body layout, clear button and search field
// must all exist before the closing refresh call, which uses them without a null check.
PlatformCard::PlatformCard(AdPlatform platform, Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_platform(platform)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("card-") + toWire(platform));
    setFixedHeight(kHeight);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 14);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new PlatformLogoBadge(platform, 38, 20, false, this));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(new DsText(label(platform), [](const Theme &t) { return t.text.titleSmall.withWeight(600); }, this));
    titles->addWidget(new DsText(tagline(platform), [](const Theme &t) { return t.text.bodySmall.withColor(t.colors.mutedText); }, this));
    header->addLayout(titles, 1);
    m_badge = new BriskoBadge(QStringLiteral("NOT CONNECTED"), BriskoBadgeVariant::neutral, this);
    header->addWidget(m_badge, 0, Qt::AlignTop);
    column->addLayout(header);

    m_body = new QVBoxLayout;
    m_body->setSpacing(10);
    // The stretch hands the body the height left under the header, which the stretches inside the
    // body then divide.
    column->addLayout(m_body, 1);

    // The search field lives as long as the card, so the query survives new account lists.
    m_clear = new DsIconButton(QStringLiteral("x"), 14, QStringLiteral("Clear"), this);
    m_clear->setObjectName(QStringLiteral("clear"));
    m_clear->setBoxSize(QSize(24, 24));
    // The clear button goes in as the field's suffix, so it has to be made before these options
    // are filled.
    BriskoTextFieldOptions search;
    search.hint = QStringLiteral("Search ad accounts…");
    search.prefixIcon = QStringLiteral("search");
    search.suffix = m_clear;
    // Typing rebuilds the body on each change. This is workable only because the field is not
    // among the rebuilt widgets, so it is not destroyed in the middle of its own callback.
    search.onChanged = [this](const QString &text) {
        m_query = text;
        refresh();
    };
    // The field is not put into the body layout here. refresh does that, and only when there are
    // accounts to search.
    m_search = new BriskoTextField(search, this);
    m_search->setObjectName(QStringLiteral("search"));
    text_limits::limit(m_search->editor(), cloud::limits::kMaxSearchText);
    connect(m_clear, &QAbstractButton::clicked, this, [this] { setQuery({}); });
    ds::repaintOnThemeChange(this);
    // With no accounts yet, this first run shows the invitation to connect.
    refresh();
}

// Replaces all three values together. Leaving out the last two arguments therefore clears earlier
// capabilities and resolution, and with them the permission strip. The query is kept and applied
// to the new accounts.
void PlatformCard::setAccounts(const QList<Integration> &accounts, const QStringList &capabilityNames,
                               const std::optional<QString> &resolution)
{
    m_accounts = accounts;
    m_capabilities = capabilityNames;
    m_resolution = resolution;
    refresh();
}

// The query is stored and the body rebuilt here as well, so the result does not depend on whether
// setText reports back through onChanged.
void PlatformCard::setQuery(const QString &query)
{
    m_search->setText(query);
    m_query = query;
    refresh();
}

// The pointer is null whenever the last refresh made no strip, which is what gives the empty
// string. countLine and noMatchText work the same way.
QString PlatformCard::stripText() const
{
    return m_stripText ? m_stripText->text() : QString();
}

QString PlatformCard::countLine() const
{
    return m_count ? m_count->text() : QString();
}

QString PlatformCard::noMatchText() const
{
    return m_noMatch ? m_noMatch->text() : QString();
}

// Reads the names from the widgets rather than from m_accounts, so it gives the filtered rows
// really on show. It finds them by the object name set in buildRow; renaming one without the other
// would leave this list empty.
QStringList PlatformCard::rowNames() const
{
    QStringList names;
    if (!m_list || !m_list->widget())
        return names;
    for (auto *name : m_list->widget()->findChildren<DsText *>(QStringLiteral("row-name")))
        names << name->text();
    return names;
}

// The row is returned without a parent. The caller must put it in a layout that is already
// installed on a widget, which then owns it.
QWidget *PlatformCard::buildRow(const Integration &account)
{
    auto *row = new QWidget;
    row->setFixedHeight(kRowHeight);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 0, 0, 0);
    layout->setSpacing(10);
    const bool reconnect = account.needsReconnect();
    // Copied out because the colour function runs at paint time, long after the account reference
    // has ended.
    const IntegrationStatus status = account.status;
    const BriskoBannerOptions warning{.variant = BriskoBannerVariant::warning};
    const BriskoBannerOptions success{.variant = BriskoBannerVariant::success};
    // The icon is chosen once, here, from the banner style for warning or success. Its colour
    // follows the account's status and is worked out anew on each paint.
    layout->addWidget(new Glyph(BriskoBanner::colors(AppTheme::of(this), reconnect ? warning.variant : success.variant).icon, 15,
                                [status](const Theme &t) { return PlatformVisuals::statusColor(t, status); }, row),
                      0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    // This stretch and the one after the detail line share the spare height equally, which centres
    // the two lines of text in the row.
    texts->addStretch();
    auto *name = new DsText(account.displayName(), [](const Theme &t) { return t.text.bodyMedium.withWeight(500); }, row);
    name->setObjectName(QStringLiteral("row-name"));
    texts->addWidget(name);
    DsText *detail;
    if (reconnect) {
        detail = new DsText(account.accountId + QStringLiteral(" · needs reconnect"),
                            [](const Theme &t) { return t.text.bodySmall.withColor(t.scheme.error); }, row);
    } else {
        // The order of the parts is fixed by the pattern, but the month name comes from the
        // default locale, as in "Mar 5, 2024" for English.
        const QString date = QLocale().toString(account.connectedAt.date(), QStringLiteral("MMM d, yyyy"));
        detail = new DsText(account.accountId + QStringLiteral(" · linked ") + date,
                            [](const Theme &t) { return t.text.bodySmall.withColor(t.colors.mutedText); }, row);
    }
    detail->setObjectName(QStringLiteral("row-detail"));
    texts->addWidget(detail);
    texts->addStretch();
    layout->addLayout(texts, 1);
    auto *remove = new DsIconButton(QStringLiteral("unlink"), 15, QStringLiteral("Disconnect"), row);
    // The account id in the object name tells one row's button from another's.
    remove->setObjectName(QStringLiteral("disconnect-") + account.id);
    layout->addWidget(remove, 0, Qt::AlignVCenter);
    // The account is captured by value, since m_accounts may be replaced while this row still
    // exists. The callback also gets a copy that stays valid if it leads to a rebuild of the card.
    connect(remove, &QAbstractButton::clicked, this, [this, account] {
        if (m_actions.disconnect)
            m_actions.disconnect(account);
    });
    return row;
}

// Clears the old body, resets the pointers into it, sets the badge, then adds from top to bottom:
// strip, search field, rows or no-match text, count line, spacer and footer. Without accounts it
// stops after the strip and the invitation to connect.
void PlatformCard::refresh()
{
    // The keyboard in what is made again here goes on to its like in the new build.
    focus_handover::Handover handover(this);
    // The exchange empties m_dynamic before the loop, so the new build starts with a fresh list.
    // Deletion has to be deferred because a refresh can be set off by a click on one of these very
    // widgets, whose handler is still running.
    for (QWidget *widget : std::exchange(m_dynamic, {})) {
        m_body->removeWidget(widget);
        widget->hide();
        widget->setParent(nullptr); // gone from the card at once; deleted once back in the loop
        widget->deleteLater();
    }
    // The old widgets are on their way to deletion, and the getters hand out or test these
    // pointers. Any left set would dangle or report something no longer shown.
    m_strip = nullptr;
    m_stripText = nullptr;
    m_list = nullptr;
    m_noMatch = nullptr;
    m_count = nullptr;
    m_footer = nullptr;
    m_disconnected = nullptr;
    m_connect = nullptr;
    // Only the layout place is given up; the field remains a child of the card. addWidget appends
    // at the end, so it has to be taken out first to land below a newly made strip.
    m_body->removeWidget(m_search);

    const bool connected = !m_accounts.isEmpty();
    const bool reconnect = needsReconnect(m_accounts);
    // Reconnect is tested first because such a card also has accounts and would otherwise be
    // badged as connected. One account in need is enough to turn the whole card.
    if (reconnect) {
        m_badge->setLabel(QStringLiteral("RECONNECT"));
        m_badge->setVariant(BriskoBadgeVariant::danger);
    } else if (connected) {
        m_badge->setLabel(QStringLiteral("CONNECTED"));
        m_badge->setVariant(BriskoBadgeVariant::success);
    } else {
        m_badge->setLabel(QStringLiteral("NOT CONNECTED"));
        m_badge->setVariant(BriskoBadgeVariant::neutral);
    }

    // Everything refresh creates directly in the body must go through here. A widget added to the
    // layout alone would be missing from m_dynamic and stay behind at the next refresh.
    const auto add = [this](QWidget *widget, int stretch = 0, Qt::Alignment alignment = {}) {
        m_body->addWidget(widget, stretch, alignment);
        m_dynamic << widget;
        // A child added to a parent that is already visible stays hidden until it is shown.
        widget->show();
    };

    // There is at most one strip. When both reasons apply the red one wins and the missing
    // permissions are not mentioned. This comes before the test for accounts, so a card without
    // any can still show the permission strip.
    if (reconnect || !m_capabilities.isEmpty()) {
        const bool red = reconnect;
        m_strip = new Strip([red](const Theme &t) { return red ? redStrip(t).fill : amberStrip(t).fill; }, this);
        m_strip->setObjectName(red ? QStringLiteral("reconnect-strip") : QStringLiteral("permission-strip"));
        auto *row = new QHBoxLayout(m_strip);
        row->setContentsMargins(12, 8, 8, 8);
        row->setSpacing(10);
        const auto textColor = [red](const Theme &t) { return red ? redStrip(t).text : amberStrip(t).text; };
        // The amber strip leads with an info icon, where the red one has a button at its end
        // instead.
        if (!red)
            row->addWidget(new Glyph(BriskoBanner::colors(AppTheme::of(this), BriskoBannerVariant::info).icon, 15, textColor, m_strip),
                           0, Qt::AlignTop);
        // For capabilities "A" and "B" the amber text starts "A, B need extra", followed by the
        // platform's label and "permissions."
        const QString message = red ? reconnectMessage(m_platform, m_accounts)
                                    : m_capabilities.join(QStringLiteral(", ")) + QStringLiteral(" need extra ") + label(m_platform)
                + QStringLiteral(" permissions.");
        m_stripText = new DsText(message, [textColor](const Theme &t) { return t.text.bodySmall.withColor(textColor(t)); }, m_strip);
        m_stripText->setMaxLines(2);
        row->addWidget(m_stripText, 1);
        if (red) {
            auto *button = new BriskoButton(m_strip, QStringLiteral("Reconnect"), ButtonVariant::Primary);
            button->setObjectName(QStringLiteral("reconnect"));
            connect(button, &QAbstractButton::clicked, this, [this] {
                if (m_actions.reconnect)
                    m_actions.reconnect();
            });
            row->addWidget(button, 0, Qt::AlignVCenter);
        } else {
            // The resolution is offered only on hover, to keep the strip short. Without one the
            // tooltip is empty and Qt shows none.
            m_strip->setToolTip(m_resolution.value_or(QString()));
        }
        add(m_strip);
    }

    if (!connected) {
        // The field is out of the layout but still a child of the card, so unless hidden it would
        // stay painted at its last position.
        m_search->hide();
        m_disconnected = new QWidget(this);
        auto *column = new QVBoxLayout(m_disconnected);
        column->setSpacing(10);
        // Together with the stretch at the end of the column this centres the invitation in the
        // height left over.
        column->addStretch();
        column->addWidget(new LogoTile(m_platform, m_disconnected), 0, Qt::AlignHCenter);
        auto *title = new DsText(QStringLiteral("Connect ") + label(m_platform),
                                 [](const Theme &t) { return t.text.titleSmall.withWeight(600); }, m_disconnected);
        title->setAlignment(Qt::AlignCenter);
        column->addWidget(title);
        auto *text = new DsText(m_platform == AdPlatform::shopify
                                    ? QStringLiteral("Link your store to sync products and unlock commerce insights for this client.")
                                    : QStringLiteral("Link an ad account to pull performance and create campaigns for this client."),
                                [](const Theme &t) { return t.text.bodySmall.withColor(t.colors.mutedText); }, m_disconnected);
        text->setMaxLines(3);
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text);
        m_connect = new BriskoButton(m_disconnected, QStringLiteral("Connect"), ButtonVariant::Primary);
        m_connect->setObjectName(QStringLiteral("connect"));
        connect(m_connect, &QAbstractButton::clicked, this, [this] {
            if (m_actions.connect)
                m_actions.connect();
        });
        column->addWidget(m_connect, 0, Qt::AlignHCenter);
        column->addStretch();
        add(m_disconnected, 1);
        update();
        return;
    }

    m_body->addWidget(m_search);
    m_search->show();
    // This looks at the query untrimmed, so spaces alone, which filter nothing, can still be
    // cleared with the button.
    m_clear->setVisible(!m_query.isEmpty());

    const QList<Integration> shown = filtered(m_accounts, m_query);
    // There is at least one account at this point, so an empty result can only come from the
    // query.
    if (shown.isEmpty()) {
        m_noMatch = new DsText(QStringLiteral("No accounts match “") + m_query + QStringLiteral("”"),
                               [](const Theme &t) { return t.text.bodySmall.withColor(t.colors.mutedText); }, this);
        m_noMatch->setAlignment(Qt::AlignCenter);
        m_noMatch->setMinimumHeight(80);
        add(m_noMatch);
    } else {
        // Made without a parent because setWidget below hands it to the scroll area, which then
        // owns it and its rows.
        auto *rows = new QWidget;
        auto *rowColumn = new QVBoxLayout(rows);
        rowColumn->setContentsMargins(0, 0, 0, 0);
        rowColumn->setSpacing(0);
        for (const Integration &account : shown)
            rowColumn->addWidget(buildRow(account));
        m_list = new QScrollArea(this);
        m_list->setObjectName(QStringLiteral("accounts"));
        m_list->setFrameShape(QFrame::NoFrame);
        m_list->setWidgetResizable(true);
        m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_list->setVerticalScrollBarPolicy(shown.size() > 5 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        m_list->setWidget(rows);
        // Three accounts give 3 × 48 = 144 pixels, while eight are held at 5 × 48 = 240 and
        // scroll. The scroll bar rule above uses the same limit of five, so the two must change
        // together.
        m_list->setFixedHeight(std::min<int>(int(shown.size()) * kRowHeight, 5 * kRowHeight));
        m_list->viewport()->setAutoFillBackground(false);
        // This has to follow setWidget, which switches the background fill on. With both fills off
        // the card's own surface shows through behind the rows.
        rows->setAutoFillBackground(false);
        add(m_list);
    }
    // Counts all accounts, not the rows shown, and so is left out during a search. Six accounts
    // bring the line up; five fit without scrolling and do not.
    if (m_accounts.size() > 5 && m_query.isEmpty()) {
        m_count = new DsText(QStringLiteral("%1 accounts · scroll to see more").arg(m_accounts.size()),
                             [](const Theme &t) { return t.text.labelSmall.withColor(t.colors.faintText); }, this);
        add(m_count);
    }
    // Takes up the spare height and pushes the footer to the bottom. It is a widget rather than a
    // layout stretch so that m_dynamic can remove it like the rest.
    auto *spacer = new QWidget(this);
    add(spacer, 1);
    m_footer = new BriskoButton(this, reconnect ? QStringLiteral("Reconnect / add account") : QStringLiteral("Add another account"),
                                ButtonVariant::Ghost);
    m_footer->setObjectName(QStringLiteral("add-account"));
    // Both footer labels lead to the connect action; the reconnect action belongs to the strip's
    // button.
    connect(m_footer, &QAbstractButton::clicked, this, [this] {
        if (m_actions.connect)
            m_actions.connect();
    });
    add(m_footer, 0, Qt::AlignLeft);
    // The card's border colour depends on the accounts, so the card itself needs repainting as
    // well as its children.
    update();
}

void PlatformCard::paintEvent(QPaintEvent *)
{
    const Theme &theme = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The reconnect border is the same pink in both themes, while the normal outline follows the
    // theme.
    const QColor border = needsReconnect(m_accounts) ? QColor(0xF5, 0xC6, 0xCB) : theme.scheme.outline;
    p.setPen(QPen(border, 1));
    p.setBrush(theme.scheme.surface);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}
