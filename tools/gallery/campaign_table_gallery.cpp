/*
 * Renders the campaign table and its copy dialog into PNG files, one for each pairing of scene,
 * window size and brightness. Each scene is a name and a fill function; `renderAll` builds a new
 * host and table for each shot, lets the scene fill them, runs the event loop and grabs the host.
 * Rows come from index arithmetic, not random numbers, so a rerun feeds the table the same data.
 * The dialog scenes share one `Services` object backed by a temporary workspace, which has to
 * outlive every host that uses it.
 */
#include "tools/gallery/campaign_table_gallery.h"

#include "src/core/firebase/firebase_services.h"
#include "src/core/firebase/http_functions_platform.h"
#include "src/design/theme/app_theme.h"
#include "src/features/campaigns/screens/campaign_copy_dialog.h"
#include "src/features/campaigns/screens/campaign_table.h"
#include "src/features/campaigns/services/campaign_action_service.h"
#include "src/features/integrations/services/integration_service.h"

#include "cloud/embedded_auth.h"
#include "cloud/embedded_workspace.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <functional>

namespace campaign_table_gallery {

namespace {

// The window behind the table: the page background and 16 pixels around the table.
class Backdrop : public QWidget {
public:
    // The host still counts as shown, so layouts and visibility work as in a real window, but
    // nothing appears on the screen.
    Backdrop() { setAttribute(Qt::WA_DontShowOnScreen); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), AppTheme::of(this).colors.pageBackground);
    }
};

// Very long names sit beside short ones to exercise cutting off or wrapping. `sampleRows` repeats
// the list from row 10 on, and since the platform repeats every 5 rows, a given name keeps the
// same platform.
const QStringList kNames{
    QStringLiteral("Spring launch — prospecting, lookalike 1% of purchasers across every market we sell in"),
    QStringLiteral("Brand search"), QStringLiteral("Retargeting · cart abandoners 7d"),
    QStringLiteral("Always-on video views for the new collection, wide audience, Advantage+ placements"),
    QStringLiteral("Black Friday"), QStringLiteral("Lead gen — webinar sign-ups"), QStringLiteral("App installs iOS"),
    QStringLiteral("Pinterest idea pins"), QStringLiteral("LinkedIn ABM tier 1"), QStringLiteral("Evergreen catalogue")};

// Builds `count` rows whose fields vary with the index through different remainders, so that
// states mix without being listed by hand. Changing a divisor changes which row shows which state
// in the pictures.
QList<CampaignEntityRow> sampleRows(CampaignEntityLevel level, int count, bool withMetrics)
{
    QList<CampaignEntityRow> rows;
    for (int i = 0; i < count; ++i) {
        const AdPlatform platform = AdPlatform(i % 5);
        CampaignEntityRow r;
        r.level = level;
        r.apiId = QString::number(120000 + i);
        r.id = toWire(platform) + u'_' + r.apiId;
        r.name = kNames[i % kNames.size()];
        r.platform = platform;
        // The remainder by 7 wins over the one by 3: row 3 gets status 3 and row 5 gets 0 (though
        // 5 % 3 is 2), while row 2 gets 2 and rows 0, 1 and 4 get 1. The numbers are cast straight
        // to the enum, so reordering `EntityStatus` changes the samples.
        r.status = EntityStatus(i % 7 == 3 ? 3 : i % 7 == 5 ? 0 : (i % 3 == 2 ? 2 : 1));
        // The nested campaign repeats the row's id, name and platform; keep both in step, so the
        // row and its campaign describe the same thing.
        Campaign &campaign = r.campaign.edit();
        campaign.id = r.id;
        campaign.name = r.name;
        campaign.platform = platform;
        campaign.objective = CampaignObjective(i % 6);
        campaign.accountId = QStringLiteral("act_%1").arg(9000 + i % 3);
        r.currency = QStringLiteral("USD");
        // Every fourth row has a budget of 0. The others run from 25 to 225: row 1 gets 25 × 2 =
        // 50, row 17 gets 25 × 9 = 225.
        r.budgetAmount = i % 4 == 0 ? 0 : 25.0 * (i % 9 + 1);
        r.budgetType = i % 5 == 1 ? BudgetType::lifetime : BudgetType::daily;
        if (level == CampaignEntityLevel::ads) {
            r.ad.edit().format = AdFormat(i % 5);
        }
        // Rows 4, 10, 16 and so on keep default metrics even when figures are asked for, so the
        // table also shows rows without them.
        if (withMetrics && i % 6 != 4) {
            r.metrics.entityId = r.apiId;
            r.metrics.spend = 180.0 * ((i * 37) % 23 + 1);
            r.metrics.impressions = 1500.0 * ((i * 53) % 97 + 3);
            r.metrics.clicks = 9.0 * ((i * 31) % 41 + 1);
            // Multiples of 5 get no conversions, giving rows that spend without converting. Row 1
            // gets 7, row 2 gets 14 % 13 = 1.
            r.metrics.conversions = (i * 7) % 5 == 0 ? 0 : (i * 7) % 13;
        }
        rows << r;
    }
    return rows;
}

// `fill` runs on a table that is already shown, and gets the host too because a dialog has to be
// opened over the whole window.
struct Scene {
    QString name;
    std::function<void(CampaignEntityTable &, QWidget &host)> fill;
};

// Member order matters: each member is built from the ones above it, and destruction runs in
// reverse, so the temporary directory is removed only after the database and the services have
// gone.
struct Services {
    QTemporaryDir dir;
    std::unique_ptr<cloud::Firestore> db = cloud::openEmbeddedWorkspace(dir.filePath(QStringLiteral("ws")));
    cloud::EmbeddedAuth auth{dir.filePath(QStringLiteral("ws"))};
    HttpFunctionsPlatform functions;
    FirebaseServices fb{auth, *db, functions};
    CampaignActionService actions{fb};
    IntegrationService integrations{fb, auth};
};

// An expired account differs from a connected one only by its status, `IntegrationStatus::error`.
// The long name tests how the dialog copes with little room.
Integration account(AdPlatform platform, const QString &id, bool expired)
{
    Integration i;
    i.platform = platform;
    i.accountId = id;
    i.accountName = QStringLiteral("Acme %1 — main ad account for the northern European markets").arg(label(platform));
    i.status = expired ? IntegrationStatus::error : IntegrationStatus::connected;
    return i;
}

// Opens the dialog over `host`, which owns it, and gives it the accounts by hand. `after` runs
// once those have been processed, for scenes that need a further action.
void openDialog(Services &services, QWidget &host, const QList<Integration> &integrations,
                const std::function<void(CopyCampaignDialog &)> &after = {})
{
    Campaign campaign;
    campaign.id = QStringLiteral("meta_120000");
    campaign.name = kNames.first();
    campaign.platform = AdPlatform::meta;
    auto *dialog = new CopyCampaignDialog(&host, {services.actions, services.integrations, [] {}},
                                          QStringLiteral("gallery"), campaign);
    dialog->open();
    // The workspace has nobody signed in: its stream answers with an empty list first.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    // Set only after the events above: given earlier, this list could be replaced by the stream's
    // empty one.
    dialog->setIntegrations(integrations);
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    if (after)
        after(*dialog);
}

} // namespace

// Writes 28 files: 7 scenes, 2 sizes, 2 brightnesses. A directory that can't be created isn't
// reported here, but each save into it then fails and is counted.
int renderAll(const QString &dir)
{
    QDir().mkpath(dir);
    Services services;
    const QList<Scene> scenes{
        {QStringLiteral("campaign-table"), [](CampaignEntityTable &t, QWidget &) {
             const QList<CampaignEntityRow> rows = sampleRows(CampaignEntityLevel::campaigns, 60, true);
             t.setRows(CampaignEntityLevel::campaigns, rows);
             // The states on rows near the top, where the shot shows them.
             const auto shown = [&t](int i) { return t.shownRow(i).id; };
             // States are set by id, looked up through the table's own order rather than the order
             // of `rows`, so they land on the intended visible positions. This needs `setRows` to
             // have run first. Some rows carry two states, such as row 1 (child count and
             // selection) and row 3 (child count and stale).
             t.setChildCounts({{shown(0), 1}, {shown(1), 3}, {shown(3), 12}});
             t.setSelectedIds({shown(1), shown(2)});
             t.setOpenRowId(shown(5));
             t.setStaleIds({shown(3), shown(7)});
             t.setPendingToggles({{shown(6), false}});
         }},
        {QStringLiteral("campaign-table-ads-loading-figures"), [](CampaignEntityTable &t, QWidget &) {
             t.setRows(CampaignEntityLevel::ads, sampleRows(CampaignEntityLevel::ads, 30, true));
             t.setMetricsLoading(true);
             t.sortBy(SortByName{});
         }},
        {QStringLiteral("campaign-table-empty"), [](CampaignEntityTable &t, QWidget &) {
             t.setRows(CampaignEntityLevel::adSets, {});
             t.setEmptyMessage(QStringLiteral("No ad sets here yet. Sync your accounts, or clear the platform filter."));
         }},
        {QStringLiteral("campaign-table-loading"), [](CampaignEntityTable &t, QWidget &) { t.setLoading(true); }},
        {QStringLiteral("campaign-copy-dialog"), [&services](CampaignEntityTable &t, QWidget &host) {
             t.setRows(CampaignEntityLevel::campaigns, sampleRows(CampaignEntityLevel::campaigns, 30, true));
             openDialog(services, host, {account(AdPlatform::google, QStringLiteral("123-456-7890"), false),
                                         account(AdPlatform::google, QStringLiteral("555-000-1111"), true)});
         }},
        {QStringLiteral("campaign-copy-dialog-expired"), [&services](CampaignEntityTable &t, QWidget &host) {
             t.setRows(CampaignEntityLevel::campaigns, sampleRows(CampaignEntityLevel::campaigns, 30, true));
             openDialog(services, host, {account(AdPlatform::google, QStringLiteral("555-000-1111"), true)});
         }},
        {QStringLiteral("campaign-copy-dialog-no-account"), [&services](CampaignEntityTable &t, QWidget &host) {
             t.setRows(CampaignEntityLevel::campaigns, sampleRows(CampaignEntityLevel::campaigns, 30, true));
             // Submitting with an empty account list brings out the dialog's answer to having
             // nowhere to copy to.
             openDialog(services, host, {}, [](CopyCampaignDialog &d) { d.submit(); });
         }},
    };
    int failures = 0;
    for (const Scene &scene : scenes) {
        for (const QSize size : {QSize(940, 620), QSize(1280, 820)}) {
            for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
                // A new host for each shot keeps selection, sorting or an open dialog from leaking
                // into the next one; leaving the scope deletes the table and the dialog with it.
                Backdrop host;
                AppTheme::pinBrightness(&host, brightness);
                host.resize(size);
                auto *layout = new QVBoxLayout(&host);
                layout->setContentsMargins(16, 16, 16, 16);
                auto *table = new CampaignEntityTable(&host);
                layout->addWidget(table);
                host.show();
                scene.fill(*table, host);
                // Lets layout and queued updates finish before the grab; the fixed number of
                // passes can't hang on a widget that keeps posting events.
                for (int i = 0; i < 5; ++i)
                    QApplication::processEvents();
                const QString file = QStringLiteral("%1/%2-%3x%4-%5.png")
                                         .arg(dir, scene.name)
                                         .arg(size.width())
                                         .arg(size.height())
                                         .arg(brightness == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light"));
                // A failed save is counted and the rest still render, so one run reports every
                // file that could not be written, for example `campaign-table-940x620-light.png`.
                if (!host.grab().save(file)) {
                    qWarning().noquote() << "gallery: could not write" << file;
                    ++failures;
                }
            }
        }
    }
    return failures == 0 ? 0 : 1;
}

} // namespace campaign_table_gallery
