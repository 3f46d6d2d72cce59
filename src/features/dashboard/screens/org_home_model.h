#pragma once

// What the organisation home page knows of each client and of the organisation as a whole, as
// plain values: health rules, notes, labels, the KPI strip's figures, the greeting and the
// layout arithmetic. Nothing here paints or waits; the page and its painters read these.

#include "src/core/ads/ad_platform.h"
#include "src/features/accounts/models/project.h"
#include "src/widgets/ds/workspace_kit.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

class HomeSeries;
struct CampaignPalette;
struct Integration;

namespace org_home {

// The health a client's pill shows. `noFigures` is a client whose figures could not be loaded:
// it is neither on track nor at risk, and is drawn in the colours of `none`.
enum class Health { ok, warn, err, none, noFigures };

QString label(Health health);
// (background, foreground) for the brightness of the palette.
std::pair<QColor, QColor> healthColors(Health health, const CampaignPalette &palette);

enum class View { grid, list };

// Why the last series load of a client failed.
enum class LoadFailure {
    none,
    needsHosted, // "failed-precondition": figures need the hosted service this workspace does not reach
    failed,      // anything else
};

// The figures of one client's series over the last 30 days, read once when the series arrives.
struct SeriesFigures {
    std::optional<double> spend;
    std::optional<double> priorSpend;
    std::optional<double> roas;
    std::optional<double> revenue;
    std::optional<double> spendChangePct; // spend against the 30 days before
    QString currency;
    QList<double> trend; // revenue when the series reports it, else spend; missing days as 0

    static SeriesFigures of(const HomeSeries &series);
};

// The summary of one client.
struct Client {
    Project project;
    Health health = Health::none;
    QString note;
    QList<AdPlatform> platforms; // with an active integration, in platform order
    int approvals = 0;
    bool loading = false;
    std::optional<double> spend;
    std::optional<double> priorSpend;
    std::optional<double> roas;
    std::optional<double> revenue;
    QString currency;
    QList<double> trend;

    // integrations: none until the stream has delivered.
    static Client of(const Project &project, const std::optional<QList<Integration>> &integrations, int pending,
                     const std::optional<SeriesFigures> &figures, LoadFailure failure);

    QString spendLabel() const;
    QString roasLabel() const;
    QString subtitle() const;
    QString initial() const;
    QColor tint() const;
    // Counted among the clients that "need you today".
    bool needsYou() const { return approvals > 0 || health == Health::warn || health == Health::err; }
    bool trendIsFlat() const; // no values, or all of them 0

    bool operator==(const Client &) const = default;
};

// The organisation's figures over all clients.
struct OrgKpis {
    int counted = 0;
    bool mixed = false;
    QString currency;
    double spend = 0;
    double priorSpend = 0;
    double roasRevenue = 0;
    double roasSpend = 0;
    std::optional<double> changePct;
    int waiting = 0;
    int waitingClients = 0;
    bool stillLoading = false;

    static OrgKpis of(const QList<Client> &clients);
    // Spend · 30d, Blended ROAS, Waiting for approval.
    QList<WorkspaceKpi> figures() const;
};

// "Good morning", "Good afternoon" or "Good evening", and ", <first name>" when there is one.
QString greeting(const QTime &localTime, const QString &displayName);
// "Acme Agency · 12 clients · 3 need you today".
QString headerSubtitle(const QString &organisationName, int clients, int needYou);
// "No client matches “zz”."
QString noMatchText(const QString &typed);
// Whether the client shows for the search text (trimmed and lower-cased; blank shows all).
bool matches(const Client &client, const QString &query);

// The money and ROAS texts of the page.
QString formatMoney(std::optional<double> value, const QString &currency, bool compact, bool whole);
QString formatRoas(std::optional<double> value);

// Layout: the grid's columns for an available width, and whether a list shows trend and platforms.
int gridColumns(qreal width);
inline bool listIsWide(qreal width) { return width >= 1000; }

// The process-wide choices of the page.
View lastView();
void setLastView(View view);

} // namespace org_home
