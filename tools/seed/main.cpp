// brisko_seed: fills a client project of a workspace with a platform sync's campaigns, ad sets,
// ads and metrics, or an organisation with N clients in the states the organisation page shows.
// Run it while Brisko is closed (the workspace's database admits one process).
#include "tests/features/campaigns/hosted_campaigns.h"
#include "tools/seed/seed_charts.h"
#include "tests/features/reports/hosted_reports.h"
#include "tests/features/studio/hosted_studio_runs.h"
#include "tools/seed/seed_conversation.h"
#include "tools/seed/seed_integrations.h"
#include "tools/seed/seed_studio.h"
#include "tests/features/dashboard/screens/seeded_clients.h"

#include "src/core/firebase/cloud_app.h"

#include "cloud/cloud_error.h"
#include "cloud/embedded_auth.h"
#include "cloud/embedded_workspace.h"
#include "cloud/firestore.h"
#include "server/functions/ai_usage_counters.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>

// The options form two groups. --release, --clients, --reports with --huge-reports, --list and
// --studio are tried in that order, and the first one found does its work and returns. The others
// add to each other in one run, around the campaigns, which are written each time this part is
// reached. The exit code is 0 when done, 1 for a wrong or missing argument, and 2 when the
// workspace or its accounts cannot be read. An option checked late can end the run with 1 after
// earlier steps have already written their data.
int main(int argc, char **argv)
{
    // Studio composites are painted with text: a GUI application, on no screen unless asked.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt picks its platform plugin in this constructor, so the variable has to be set before it.
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("brisko_seed"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Fills a client's campaigns, ad sets, ads and metrics into a Brisko workspace."));
    parser.addHelpOption();
    const QCommandLineOption workspace(QStringLiteral("workspace"), QStringLiteral("The workspace folder (default: Brisko's own)."),
                                       QStringLiteral("folder"), CloudApp::defaultWorkspaceFolder());
    const QCommandLineOption project(QStringLiteral("project"), QStringLiteral("The client project's id."), QStringLiteral("id"));
    const QCommandLineOption list(QStringLiteral("list"), QStringLiteral("List the workspace's clients and their ids."));
    // The numbers multiply: the defaults give 24 campaigns, 24 * 3 = 72 ad sets and 72 * 2 = 144
    // ads.
    const QCommandLineOption campaigns(QStringLiteral("campaigns"), QStringLiteral("Campaigns to write (default 24)."), QStringLiteral("n"), QStringLiteral("24"));
    const QCommandLineOption adSets(QStringLiteral("ad-sets"), QStringLiteral("Ad sets per campaign (default 3)."), QStringLiteral("n"), QStringLiteral("3"));
    const QCommandLineOption ads(QStringLiteral("ads"), QStringLiteral("Ads per ad set (default 2)."), QStringLiteral("n"), QStringLiteral("2"));
    const QCommandLineOption integrations(QStringLiteral("integrations"),
                                          QStringLiteral("Also link the campaigns' ad accounts for the organisation's owner."));
    // Read only in the --integrations step; without that option it has no effect and is not
    // checked.
    const QCommandLineOption reconnect(QStringLiteral("reconnect"),
                                       QStringLiteral("With --integrations: the platform whose account needs reconnecting (e.g. meta)."),
                                       QStringLiteral("platform"));
    const QCommandLineOption clients(QStringLiteral("clients"),
                                     QStringLiteral("Write this many clients into an organisation of the owner (at most 500)."),
                                     QStringLiteral("n"));
    // Needed by --clients, --reports and --huge-reports, which look the account up by this
    // address. --integrations takes the owner from the client's organisation instead.
    const QCommandLineOption owner(QStringLiteral("owner"), QStringLiteral("The e-mail address of the organisation's owner (an account of the workspace)."),
                                   QStringLiteral("email"));
    const QCommandLineOption organisation(QStringLiteral("organisation"), QStringLiteral("The organisation's name (default \"Acme Agency\")."),
                                          QStringLiteral("name"), QStringLiteral("Acme Agency"));
    parser.addOptions({workspace, project, list, campaigns, adSets, ads});
    const QCommandLineOption charts(QStringLiteral("charts"),
                                    QStringLiteral("Also write the chat \"Spend review\" whose reply holds one chart of each format, and the chat "
                                                   "\"Test results\" whose head-to-head chart names a right-to-left campaign."));
    // Has no default, so without it the value is empty and count() below turns it into 0.
    const QCommandLineOption rankingRows(QStringLiteral("ranking-rows"),
                                         QStringLiteral("With --charts: the ranking holds this many rows (at most 10000)."),
                                         QStringLiteral("n"));
    const QCommandLineOption reports(QStringLiteral("reports"),
                                     QStringLiteral("Write this many sample reports (at most 200) for the owner into the client named by "
                                                    "--project, else into the owner's first client."),
                                     QStringLiteral("n"));
    const QCommandLineOption hugeReports(QStringLiteral("huge-reports"),
                                         QStringLiteral("Write three reports with huge narratives for the owner into the client named by "
                                                        "--project, else into the owner's first client: 200 000 characters of "
                                                        "paragraphs, one line of 200 000 characters, and a table of 3 000 rows with a "
                                                        "300-character note column."));
    const QCommandLineOption unknownPlatform(QStringLiteral("unknown-platform"),
                                             QStringLiteral("Also write one campaign stored under a platform id Brisko does not know "
                                                            "(such as snapchat)."),
                                             QStringLiteral("id"));
    const QCommandLineOption release(QStringLiteral("release"),
                                     QStringLiteral("Publish a release of that version that every older Brisko must install "
                                                    "(the required-update block)."),
                                     QStringLiteral("version"));
    // Adds to the campaigns and the other extras, whereas --studio below replaces them and ends
    // the run.
    const QCommandLineOption studioRuns(QStringLiteral("studio-runs"),
                                        QStringLiteral("Also write N studio runs (at most 1000) into the client, spread over 14 months: "
                                                       "images and videos, finished, failed, blocked, partial and running, some saved "
                                                       "with text and some used in ads."),
                                        QStringLiteral("n"));
    const QCommandLineOption conversation(QStringLiteral("conversation"),
                                          QStringLiteral("Also write a chat with actions and researched audiences, and a few "
                                                         "changes waiting in the approval queue."));
    const QCommandLineOption studio(QStringLiteral("studio"),
                                    QStringLiteral("Write studio runs into the client (--project) instead of campaigns: a finished image "
                                                   "run with variants, a framed 4:5 cut and a composite saved with text, a video run, "
                                                   "a failed and a blocked run."));
    parser.addOptions({integrations, reconnect, clients, owner, organisation, charts, rankingRows, reports, hugeReports, unknownPlatform,
                       release, studioRuns, conversation, studio});
    // All options must be added before this call: it ends the program itself on an option it does
    // not know, and after printing the help.
    parser.process(app);

    // Results go to stdout and complaints to stderr, so the ids printed by --list can be piped on
    // without the messages.
    QTextStream out(stdout), err(stderr);
    const QString dbFolder = QDir(parser.value(workspace)).filePath(QStringLiteral("db"));
    // A mistyped --workspace ends here with a hint, before anything tries to open a database in
    // that folder.
    if (!QDir(dbFolder).exists()) {
        err << "No workspace database at " << dbFolder << " — start Brisko once and create a client first.\n";
        return 2;
    }
    // Declared outside the try block because every step below writes through it; when opening
    // throws, the program returns and none of them is reached.
    std::unique_ptr<cloud::Firestore> db;
    try {
        db = cloud::openEmbeddedWorkspace(dbFolder, server::workspaceOpenOptions());
    } catch (const cloud::Error &e) {
        err << "The workspace cannot be opened (is Brisko running?): " << e.message() << "\n";
        return 2;
    }

    // Comes before the other modes and concerns the whole workspace, so it needs neither a client
    // nor an owner.
    if (parser.isSet(release)) {
        const QString version = parser.value(release).trimmed();
        // One to four groups of digits: "99" and "99.0.0" pass, while "v1.2", "1.2.3.4.5" and an
        // empty value do not.
        if (!QRegularExpression(QStringLiteral("^[0-9]+(\\.[0-9]+){0,3}$")).match(version).hasMatch()) {
            err << "--release takes a version such as 99.0.0.\n";
            return 1;
        }
        // The newest and the oldest admitted version are the same, so no version below it is left
        // as merely outdated.
        db->collection(QStringLiteral("app_config")).doc(QStringLiteral("release")).setNow({
            {QStringLiteral("latestVersion"), version},
            {QStringLiteral("minSupportedVersion"), version},
            {QStringLiteral("downloadUrl"), QStringLiteral("https://brisko.app/download")},
            {QStringLiteral("notes"), QStringLiteral("- A required update")},
        });
        out << "Published the required release " << version << ".\n";
        return 0;
    }

    if (parser.isSet(clients)) {
        // toInt() returns 0 for text that is no number, so only the flag tells "abc" from a real
        // 0, which is allowed here. A number out of range is refused, unlike the counts further
        // down, which are clamped.
        bool ok = false;
        const int n = parser.value(clients).toInt(&ok);
        if (!ok || n < 0 || n > 500) {
            err << "--clients takes a number from 0 to 500.\n";
            return 1;
        }
        const QString email = parser.value(owner).trimmed();
        const QString name = parser.value(organisation).trimmed();
        // The organisation has a default name, so it is empty only when a blank one was passed;
        // the owner has no default and must be given.
        if (email.isEmpty() || name.isEmpty()) {
            err << "Name the organisation's owner with --owner <email> (and the organisation with --organisation <name>).\n";
            return 1;
        }
        // Two outcomes are kept apart: an exception means the accounts could not be read and gives
        // 2, an empty optional means that nobody has this address and gives 1.
        std::optional<cloud::User> account;
        try {
            // Takes the workspace folder itself, not the "db" folder inside it that the database
            // was opened from.
            account = cloud::EmbeddedAuth(parser.value(workspace)).userByEmail(email);
        } catch (const cloud::Error &e) {
            err << "The workspace's accounts cannot be read: " << e.message() << "\n";
            return 2;
        }
        if (!account) {
            err << "The workspace has no account for " << email << " — sign up in Brisko first.\n";
            return 1;
        }
        const SeededClients seeded = seedClients(*db, {.ownerUid = account->uid, .organisationName = name, .count = n});
        out << "Wrote " << n << " clients into \"" << name << "\" (" << seeded.organisationId << ").\n";
        return 0;
    }

    if (parser.isSet(reports) || parser.isSet(hugeReports)) {
        // Starts out true when only --huge-reports was given, since there is no number to read
        // then.
        bool ok = !parser.isSet(reports);
        const int n = parser.isSet(reports) ? parser.value(reports).toInt(&ok) : 0;
        // With --huge-reports alone, n stays 0 and passes. "--reports 0" is refused by the range
        // and "--reports abc" by the flag, also when both options are present.
        if (!ok || (parser.isSet(reports) && (n < 1 || n > 200))) {
            err << "--reports takes a number from 1 to 200.\n";
            return 1;
        }
        const QString email = parser.value(owner).trimmed();
        // The reports are stored under the author's account id, so an address is needed even when
        // the client is named.
        if (email.isEmpty()) {
            err << "Name the reports' author with --owner <email>.\n";
            return 1;
        }
        std::optional<cloud::User> account;
        try {
            account = cloud::EmbeddedAuth(parser.value(workspace)).userByEmail(email);
        } catch (const cloud::Error &e) {
            err << "The workspace's accounts cannot be read: " << e.message() << "\n";
            return 2;
        }
        if (!account) {
            err << "The workspace has no account for " << email << " — sign up in Brisko first.\n";
            return 1;
        }
        // The client: the one named, else the first (by name) of an organisation the author belongs to.
        QString projectId = parser.value(project);
        if (projectId.isEmpty()) {
            QString firstName;
            // Goes through all projects of the workspace, with one more read for each that has an
            // organisation, to find those the author can reach.
            const cloud::QuerySnapshot projects = db->collection(QStringLiteral("projects")).getNow(); // held: the loop reads its docs
            for (const cloud::DocumentSnapshot &p : projects.docs()) {
                // Without an organisation there is no membership to look up, so such a project
                // cannot be chosen here; it can still be named with --project.
                const QString organisationId = p.data().value(QStringLiteral("organisationId")).toString();
                if (organisationId.isEmpty())
                    continue;
                // A membership's document id is the organisation's id, an underscore and the
                // user's id, such as "org1_u7", so asking whether that document exists is enough
                // and no query is needed.
                const bool member = db->collection(QStringLiteral("organisation_members"))
                                        .doc(organisationId + QLatin1Char('_') + account->uid).getNow().exists();
                const QString name = p.data().value(QStringLiteral("name")).toString();
                // The first match is taken whatever its name; after that only a strictly smaller
                // name replaces it, so of two equal names the one met first stays. The comparison
                // goes by character code: "Zeta" comes before "acme", because capitals have lower
                // codes.
                if (member && (projectId.isEmpty() || name < firstName)) {
                    projectId = p.id();
                    firstName = name;
                }
            }
            if (projectId.isEmpty()) {
                err << email << " has no client to write reports into — create one in Brisko first (or name it with --project).\n";
                return 1;
            }
        } else {
            // Checked before the id is used in a document path, so that a malformed id and an
            // unknown one get different messages. An id found by the loop above comes from the
            // database and skips this.
            try {
                cloud::checkId(projectId);
            } catch (const cloud::Error &) {
                err << "That is not a project id: " << projectId << "\n";
                return 1;
            }
            // For a named client only its existence is checked. The author's membership matters
            // only when the tool chooses the client itself.
            if (!db->collection(QStringLiteral("projects")).doc(projectId).getNow().exists()) {
                err << "The workspace has no client with the id " << projectId << " (see --list).\n";
                return 1;
            }
        }
        HostedReports hosted(*db);
        // Taken once, so the sample reports and the huge ones are dated from the same moment.
        const QDateTime now = QDateTime::currentDateTime();
        // n is 0 when only --huge-reports was given, and then no sample is written. With both
        // options, both kinds go into the same client.
        if (n > 0) {
            hosted.seedSample(projectId, account->uid, n, now);
            out << "Wrote " << n << " reports by " << email << " into " << projectId << ".\n";
        }
        // The dates lie after `now`: a shape whose enum value is 0 gets 60 seconds, and each
        // further value another 60, so the order in the list follows the enum and not this loop.
        if (parser.isSet(hugeReports)) {
            // Newest first in the list, a minute apart.
            for (const HostedReports::HugeShape shape :
                 {HostedReports::HugeShape::paragraphs, HostedReports::HugeShape::oneLine, HostedReports::HugeShape::table})
                hosted.writeHuge(projectId, account->uid, shape, now.addSecs(60 + 60 * int(shape)));
            out << "Wrote 3 reports with huge narratives by " << email << " into " << projectId << ".\n";
        }
        return 0;
    }

    const QList<cloud::DocumentSnapshot> projects = db->collection(QStringLiteral("projects")).getNow().docs();
    // --list wins over --project and returns 0 after printing. With neither, the same list is
    // printed as help, followed by a hint and exit code 1. Everything below can therefore rely on
    // a client having been named.
    if (parser.isSet(list) || !parser.isSet(project)) {
        for (const cloud::DocumentSnapshot &p : projects)
            out << p.id() << "  " << p.data().value(QStringLiteral("name")).toString() << "\n";
        if (!parser.isSet(list))
            err << "Name the client with --project <id>.\n";
        return parser.isSet(list) ? 0 : 1;
    }
    const QString projectId = parser.value(project);
    // The id comes from the command line, so its form is checked before it goes into a path, and
    // its existence right after. The steps below use it without checking again.
    try {
        cloud::checkId(projectId);
    } catch (const cloud::Error &) {
        err << "That is not a project id: " << projectId << "\n";
        return 1;
    }
    if (!db->collection(QStringLiteral("projects")).doc(projectId).getNow().exists()) {
        err << "The workspace has no client with the id " << projectId << " (see --list).\n";
        return 1;
    }
    // Returns when done, so none of the additive steps runs with it, not even the campaigns.
    if (parser.isSet(studio)) {
        const QString organisationId =
            db->collection(QStringLiteral("projects")).doc(projectId).getNow().data().value(QStringLiteral("organisationId")).toString();
        // The runs are written for an organisation as well as a client, so a client without one is
        // refused before anything is stored.
        if (organisationId.isEmpty()) {
            err << "The client belongs to no organisation.\n";
            return 1;
        }
        const SeededStudio seeded = seedStudioRuns(*db, parser.value(workspace), projectId, organisationId);
        out << "Wrote " << seeded.runs << " studio runs (" << seeded.files << " stored files) into " << projectId << ".\n";
        return 0;
    }
    // Clamps instead of refusing: with a limit of 5000, "9000" gives 5000 and "-3" gives 0. A
    // value that is missing or no number also gives 0, so a typing error leads to an empty step
    // rather than a message.
    auto count = [&parser](const QCommandLineOption &option, int max) {
        bool ok = false;
        const int n = parser.value(option).toInt(&ok);
        return ok ? std::clamp(n, 0, max) : 0;
    };
    if (parser.isSet(charts)) {
        const QString chatId = seedChartConversation(*db, projectId, count(rankingRows, 10000));
        out << "Wrote the chat \"Spend review\" (" << chatId << ") with a reply of 14 charts.\n";
        // The campaign's name is Hebrew, so the chart has to lay out right-to-left text beside
        // left-to-right labels.
        const QString testId = seedHeadToHeadConversation(*db, projectId, QStringLiteral("מבצע אביב"));
        out << "Wrote the chat \"Test results\" (" << testId << ") with a head-to-head chart.\n";
    }
    if (parser.isSet(studioRuns)) {
        const int runs = count(studioRuns, 1000);
        const QString organisationId =
            db->collection(QStringLiteral("projects")).doc(projectId).getNow().data().value(QStringLiteral("organisationId")).toString();
        // The clip is a resource built into the program. If it cannot be opened, the bytes are
        // empty and the runs are still written.
        QFile clip(QStringLiteral(":/seed/vertical_clip.mp4"));
        const QByteArray clipBytes = clip.open(QIODevice::ReadOnly) ? clip.readAll() : QByteArray();
        // Stored files keep their addresses on any port of the loopback origin.
        const QStringList ids = hosted_studio::writeLibraryRuns(*db, QDir(parser.value(workspace)).filePath(QStringLiteral("files")),
                                                                QStringLiteral("http://127.0.0.1:1"), organisationId, projectId, runs,
                                                                QDateTime::currentDateTime(), clipBytes);
        // Counts the ids that came back, not the number asked for, which may also have been
        // clamped.
        out << "Wrote " << ids.size() << " studio runs into " << projectId << ".\n";
    }
    // No option turns this step off; "--campaigns 0" passes zero on. At the limits the product is
    // 5000 * 50 * 50 = 12.5 million ads, which still fits the int printed below.
    const int n = count(campaigns, 5000), sets = count(adSets, 50), perSet = count(ads, 50);
    HostedCampaigns(*db, projectId).syncSample(n, sets, perSet);
    out << "Wrote " << n << " campaigns, " << n * sets << " ad sets and " << n * sets * perSet << " ads into " << projectId << ".\n";
    // These two campaigns come on top of the n reported above. With "--campaigns 0" they are left
    // out too, which lets a run add only chats, studio runs or links.
    if (n > 0) {
        HostedCampaigns(*db, projectId).syncSearchAndLeadGeneration();
        out << "Wrote a Google Search and a LinkedIn lead-generation campaign into " << projectId << ".\n";
    }
    if (parser.isSet(unknownPlatform)) {
        // Lower-cased before the checks, so "Snapchat" is accepted as "snapchat".
        const QString id = parser.value(unknownPlatform).trimmed().toLower();
        // A known platform such as "meta" is refused, since the campaign would then be an ordinary
        // one. The pattern allows 1 to 40 lower-case letters, digits, underscores and hyphens, and
        // the id is stored as typed apart from trimming and case.
        if (id.isEmpty() || adPlatformTryFromId(id) || !QRegularExpression(QStringLiteral("^[a-z0-9_-]{1,40}$")).match(id).hasMatch()) {
            err << "--unknown-platform takes an id Brisko does not know, in lower case (such as snapchat).\n";
            return 1;
        }
        // The external ids are fixed, so running this again for the same platform syncs a campaign
        // with the same ids, not one with new ones.
        HostedCampaigns::Campaign campaign;
        campaign.platform = id;
        campaign.externalId = QStringLiteral("90001");
        campaign.name = QStringLiteral("Lenses on ") + id;
        campaign.adSets = {{.externalId = QStringLiteral("90002"), .name = QStringLiteral("Lens viewers"), .budgetAmount = 20}};
        HostedCampaigns(*db, projectId).sync(campaign);
        out << "Wrote the campaign \"" << campaign.name << "\" stored under the unknown platform \"" << id << "\".\n";
    }
    if (parser.isSet(conversation)) {
        // Has to come before the chart reply, which is added to the chat created here. That reply
        // is dated 55 minutes back so that it sorts as the earlier turn.
        const SeededConversation seeded = seedConversation(*db, projectId);
        // An earlier turn of the same chat answered with one chart of each format, so the newest
        // reply is still the one holding the actions and the research.
        seedChartReply(*db, projectId, seeded.chatId, QDateTime::currentDateTime().addSecs(-55 * 60));
        out << "Wrote the chat \"Spring push\" (" << seeded.chatId << ") with a reply of 14 charts and "
            << seeded.queuedActions << " changes waiting in the approval queue.\n";
    }
    if (parser.isSet(integrations)) {
        // Stays empty without --reconnect, and then no account is marked as needing a new
        // connection.
        std::optional<AdPlatform> expired;
        if (parser.isSet(reconnect)) {
            expired = adPlatformTryFromId(parser.value(reconnect).trimmed().toLower());
            // A platform name that is not known stops the run before any account is linked, but
            // the campaigns and chats from the steps above are already stored.
            if (!expired) {
                err << "Not a platform: " << parser.value(reconnect) << " (meta, google, tiktok, pinterest, linkedin).\n";
                return 1;
            }
        }
        // Linked accounts are personal: they are the owner's, who sees them once signed in.
        const QString organisationId =
            db->collection(QStringLiteral("projects")).doc(projectId).getNow().data().value(QStringLiteral("organisationId")).toString();
        // Follows the client to its organisation and from there to the owner. A client without an
        // organisation skips the second read, which would have no document id to ask for, and both
        // gaps end in the one check below.
        const QString ownerId = organisationId.isEmpty()
            ? QString()
            : db->collection(QStringLiteral("organisations")).doc(organisationId).getNow().data().value(QStringLiteral("ownerId")).toString();
        if (ownerId.isEmpty()) {
            err << "The client's organisation has no owner to link the accounts for.\n";
            return 1;
        }
        const int linked = seedIntegrations(*db, projectId, ownerId, expired);
        out << "Linked " << linked << " ad accounts" << (expired ? " (" + label(*expired) + " needs reconnecting)" : QString()) << ".\n";
    }
    return 0;
}
