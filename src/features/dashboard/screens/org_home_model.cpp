/*
 * Turns what is known of each client into the plain values and texts the organisation page shows.
 * Client::of() merges the project, its integrations, the approval count and the 30-day figures
 * into one summary and picks its health; OrgKpis::of() then adds the summaries up, and figures()
 * words the totals. Absent optionals mean "not known" and are kept apart from 0 throughout. The
 * only state is the last chosen view, shared by the whole process.
 */
#include "src/features/dashboard/screens/org_home_model.h"

#include "src/core/text/bidi_isolate.h"
#include "src/design/theme/theme_tokens.h"
#include "src/features/integrations/models/integration.h"
#include "src/widgets/ds/campaign_palette.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace org_home {

// There is no default case, so a compiler that checks enum switches can point out a new Health
// value; the empty return serves values outside the enum.
QString label(Health health)
{
    switch (health) {
    case Health::ok: return QStringLiteral("On track");
    case Health::warn: return QStringLiteral("Needs attention");
    case Health::err: return QStringLiteral("At risk");
    case Health::none: return QStringLiteral("Setting up");
    case Health::noFigures: return QStringLiteral("No figures");
    }
    return {};
}

std::pair<QColor, QColor> healthColors(Health health, const CampaignPalette &palette)
{
    // Warn and err backgrounds are a translucent tint on a dark palette and an opaque pale colour
    // on a light one.
    const bool dark = palette.dark;
    switch (health) {
    case Health::ok:
        return {WorkspaceTokens::okBg(palette), palette.ok()};
    case Health::warn:
        return {dark ? ThemeTokens::withOpacity(QColor(0xE0A542), 0.10) : QColor(0xFFF6E6), palette.warn()};
    case Health::err:
        return {dark ? ThemeTokens::withOpacity(QColor(0xFF6B7A), 0.10) : QColor(0xFDECEE), palette.err()};
    case Health::none:
    case Health::noFigures:
        break;
    }
    return {palette.softFill(), palette.muted()};
}

namespace {

QString plural(int n, const QString &word)
{
    return QString::number(n) + QLatin1Char(' ') + word + (n == 1 ? QString() : QStringLiteral("s"));
}

// Words the note of a client whose health is ok; the first test that holds wins. Client::of()
// passes `failed` here only when older figures exist, so that note means a newer load failed.
// Without figures the note stays empty, as they are still on their way.
QString noteOf(const Client &client, const std::optional<SeriesFigures> &figures, LoadFailure failure)
{
    if (failure == LoadFailure::failed)
        return QStringLiteral("Couldn’t load performance");
    if (!figures)
        return {};
    if (client.spend.value_or(0) <= 0)
        return QStringLiteral("No spend in the last 30 days");
    if (!figures->spendChangePct)
        return formatMoney(client.spend, client.currency, false, true) + QStringLiteral(" spent in 30 days");
    // The sign becomes a word and the number loses its decimals: -12.4 reads "Spend down 12% vs
    // prior 30 days".
    const double change = *figures->spendChangePct;
    return QStringLiteral("Spend ") + (change >= 0 ? QStringLiteral("up") : QStringLiteral("down")) + QLatin1Char(' ')
        + QString::number(std::abs(change), 'f', 0) + QStringLiteral("% vs prior 30 days");
}

} // namespace

Client Client::of(const Project &project, const std::optional<QList<Integration>> &integrations, int pending,
                  const std::optional<SeriesFigures> &figures, LoadFailure failure)
{
    Client client;
    client.project = project;
    client.approvals = pending;

    // `active` points into this list, so it must outlive every use of `active` below.
    const QList<Integration> delivered = integrations.value_or(QList<Integration>{});
    QList<const Integration *> active;
    for (const Integration &integration : delivered) {
        if (integration.status != IntegrationStatus::disconnected)
            active.append(&integration);
    }
    // Walking the platforms rather than the integrations gives platform order and lists a platform
    // once, even with two accounts on it.
    for (AdPlatform platform : allAdPlatforms()) {
        if (std::any_of(active.cbegin(), active.cend(), [platform](const Integration *i) { return i->platform == platform; }))
            client.platforms.append(platform);
    }

    if (figures) {
        client.spend = figures->spend;
        client.priorSpend = figures->priorSpend;
        client.roas = figures->roas;
        client.revenue = figures->revenue;
        client.currency = figures->currency;
        client.trend = figures->trend;
    }

    // Finds the first in delivered order, and only that platform is named in the note.
    const auto reconnect = std::find_if(active.cbegin(), active.cend(), [](const Integration *i) { return i->needsReconnect(); });
    // An empty list counts only once the stream has delivered; before that, "no accounts" would be
    // a guess.
    if (integrations && active.isEmpty()) {
        client.health = Health::none;
        client.note = QStringLiteral("Connect an ad account to start");
    } else if (reconnect != active.cend()) {
        client.health = Health::warn;
        client.note = QStringLiteral("Reconnect ") + label((*reconnect)->platform);
    } else if (client.spend && *client.spend > 0 && client.roas && *client.roas < 1) {
        client.health = Health::err;
        client.note = QStringLiteral("ROAS ") + QString::number(*client.roas, 'f', 2) + QStringLiteral("× over 30 days");
    } else if (!figures && failure != LoadFailure::none) {
        // A failed load is no verdict on the client's health. Without the hosted service the
        // line under the strip says why, once for all clients.
        client.health = Health::noFigures;
        client.note = failure == LoadFailure::failed ? QStringLiteral("Couldn’t load performance") : QString();
    } else {
        client.health = Health::ok;
        // needsHosted is passed as none, so older figures keep their normal note.
        client.note = noteOf(client, figures, failure == LoadFailure::failed ? failure : LoadFailure::none);
    }
    // A client without accounts is not loading: it shows its setup note instead of waiting for
    // figures.
    client.loading = !figures && failure == LoadFailure::none && client.health != Health::none;
    return client;
}

QString Client::spendLabel() const
{
    return loading ? QStringLiteral("…") : formatMoney(spend, currency, true, true);
}

QString Client::roasLabel() const
{
    // Without spend a ROAS has no meaning, so it is formatted as absent, even if the series gave
    // one.
    return loading ? QStringLiteral("…") : formatRoas(spend.value_or(0) > 0 ? roas : std::nullopt);
}

QString Client::subtitle() const
{
    // The first trim drops leading blank lines, the second the spaces around the line kept: "\n
    // Shoes \nBoots" gives "Shoes".
    const QString line = project.description.trimmed().section(QLatin1Char('\n'), 0, 0).trimmed();
    return line.isEmpty() ? QStringLiteral("Client") : line;
}

QString Client::initial() const
{
    const QString name = project.name.trimmed();
    return name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper();
}

// The colour depends on the id alone, so a client keeps it across renames and restarts. For the id
// "ab", h is 97, then 97 * 31 + 98 = 3105, and 3105 % 6 = 3 picks the fourth tint. Changing the
// hash or the table recolours existing clients.
QColor Client::tint() const
{
    static const QRgb tints[] = {0x2F4A3A, 0x7A4B2A, 0x3D5A80, 0x8C6A4F, 0xB04A5A, 0x4B4E8C};
    quint32 h = 0;
    for (const QChar c : project.id)
        h = (h * 31 + c.unicode()) & 0x7FFFFFFFu;
    return QColor(tints[h % 6]);
}

bool Client::trendIsFlat() const
{
    return std::all_of(trend.cbegin(), trend.cend(), [](double v) { return v == 0; });
}

// Approvals count for every client, but a client without a spend figure is left out of the sums.
// Under `mixed` the sums add different currencies and mean nothing, so figures() must test it
// before showing them.
OrgKpis OrgKpis::of(const QList<Client> &clients)
{
    OrgKpis k;
    QStringList currencies;
    bool anyLoading = false;
    for (const Client &client : clients) {
        anyLoading = anyLoading || client.loading;
        if (client.approvals > 0) {
            k.waiting += client.approvals;
            ++k.waitingClients;
        }
        if (!client.spend)
            continue;
        ++k.counted;
        // A client that spent nothing cannot make the total mixed, whatever its currency.
        if (*client.spend > 0 && !currencies.contains(client.currency))
            currencies.append(client.currency);
        k.spend += *client.spend;
        k.priorSpend += client.priorSpend.value_or(0);
        // Revenue and spend are summed over the same clients, those with a ROAS. Spend 100 with
        // revenue 300 and spend 300 with revenue 300 blend to 600 / 400 = 1.5, not to the average
        // of 3 and 1.
        if (client.roas) {
            k.roasRevenue += client.revenue.value_or(0);
            k.roasSpend += *client.spend;
        }
    }
    k.mixed = currencies.size() > 1;
    k.currency = currencies.value(0);
    // Growth from nothing has no percentage, so the change stays unset. From 1000 to 1200 it is
    // 20.
    if (k.priorSpend > 0)
        k.changePct = (k.spend - k.priorSpend) / k.priorSpend * 100;
    // Ends with the first client counted; from then on partial totals show while others load.
    k.stillLoading = anyLoading && k.counted == 0;
    return k;
}

QList<WorkspaceKpi> OrgKpis::figures() const
{
    WorkspaceKpi spendKpi{QStringLiteral("Spend · 30d"), {}, {}, false};
    if (stillLoading)
        spendKpi.value = QStringLiteral("…");
    else if (counted == 0)
        spendKpi.value = QStringLiteral("—"); // nothing counted is not a spend of 0
    else if (mixed)
        spendKpi.value = QStringLiteral("Mixed");
    else
        spendKpi.value = formatMoney(spend, currency, false, true);
    // Tested before the change, which is computed from sums across currencies when mixed. The sign
    // is written apart from the absolute value to get a true minus sign instead of a hyphen: -4.2
    // gives "−4.2%".
    if (mixed)
        spendKpi.delta = QStringLiteral("several currencies");
    else if (changePct)
        spendKpi.delta = (*changePct >= 0 ? QStringLiteral("+") : QStringLiteral("\u2212"))
            + QString::number(std::abs(*changePct), 'f', 1) + QLatin1Char('%');

    WorkspaceKpi roasKpi{QStringLiteral("Blended ROAS"), {}, {}, false};
    // The spend test also guards the division.
    if (!stillLoading && !mixed && roasSpend > 0)
        roasKpi.value = formatRoas(roasRevenue / roasSpend);
    else
        roasKpi.value = stillLoading ? QStringLiteral("…") : QStringLiteral("—");

    WorkspaceKpi waitingKpi{QStringLiteral("Waiting for approval"), QString::number(waiting),
                            waitingClients > 0 ? plural(waitingClients, QStringLiteral("client")) : QString(), false};
    return {spendKpi, roasKpi, waitingKpi};
}

QString greeting(const QTime &localTime, const QString &displayName)
{
    // Morning runs to 11:59, afternoon from 12:00 to 17:59.
    const int hour = localTime.hour();
    QString text = hour < 12 ? QStringLiteral("Good morning")
        : hour < 18          ? QStringLiteral("Good afternoon")
                             : QStringLiteral("Good evening");
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QString first = displayName.trimmed().split(blanks, Qt::SkipEmptyParts).value(0);
    // The name is isolated so that a right-to-left one does not reorder the text around it.
    if (!first.isEmpty())
        text += QStringLiteral(", ") + bidi::isolate(first);
    return text;
}

QString headerSubtitle(const QString &organisationName, int clients, int needYou)
{
    QStringList parts{bidi::isolate(organisationName), plural(clients, QStringLiteral("client"))};
    if (needYou > 0)
        parts.append(QString::number(needYou) + (needYou == 1 ? QStringLiteral(" needs") : QStringLiteral(" need"))
                     + QStringLiteral(" you today"));
    return parts.join(QStringLiteral(" · "));
}

QString noMatchText(const QString &typed)
{
    return QStringLiteral("No client matches “") + typed + QStringLiteral("”.");
}

bool matches(const Client &client, const QString &query)
{
    const QString q = query.trimmed().toLower();
    return q.isEmpty() || client.project.name.toLower().contains(q);
}

// n columns need a width of 312n - 12: at 611 there is one, at 612 two, and from 1860 on six.
// Narrower than one column still gives one.
int gridColumns(qreal width)
{
    return std::clamp(int(std::floor((width + 12) / 312)), 1, 6);
}

namespace {
// Outlives any single page, so the next one opens in the same view; it is not stored beyond the
// process.
View g_lastView = View::grid;
}

View lastView()
{
    return g_lastView;
}

void setLastView(View view)
{
    g_lastView = view;
}

} // namespace org_home
