/*
 * Checks the organisation home page's model on plain values, with no database or page behind it.
 * Most tests build a client through Client::of from a project, its integrations, an approval
 * count, optional figures and a load outcome, then compare what is derived from them. The table
 * tests come in pairs: the _data slot declares columns and rows, and Qt Test runs the slot of the
 * same name once for each row. A column's name and type must therefore match the QFETCH that reads
 * it.
 */
#include "src/features/dashboard/screens/org_home_model.h"
#include "src/features/integrations/models/integration.h"

#include <QLocale>
#include <QtTest>

using namespace org_home;

namespace {

Project project(const QString &id = QStringLiteral("p1"), const QString &name = QStringLiteral("Northwind"),
                const QString &description = {})
{
    return Project{.id = id, .organisationId = QStringLiteral("o1"), .name = name, .description = description,
                   .createdAt = QDateTime()};
}

Integration integration(AdPlatform platform, IntegrationStatus status = IntegrationStatus::connected)
{
    Integration i;
    i.platform = platform;
    i.status = status;
    return i;
}

// Prior spend and change are independent arguments, neither worked out from the other, so a row
// can give one without the other.
SeriesFigures figures(std::optional<double> spend, std::optional<double> roas, std::optional<double> prior = std::nullopt,
                      std::optional<double> change = std::nullopt, const QString &currency = QStringLiteral("USD"))
{
    SeriesFigures f;
    f.spend = spend;
    f.roas = roas;
    f.priorSpend = prior;
    f.spendChangePct = change;
    // Revenue is known only when both spend and ROAS are: 1000 at 2 gives 2000, 500 at 0.5 gives
    // 250. The blended ROAS expected in the strip rows agrees with these amounts.
    f.revenue = spend && roas ? std::optional(*spend * *roas) : std::nullopt;
    f.currency = currency;
    f.trend = {1, 2, 3};
    return f;
}

using Integrations = std::optional<QList<Integration>>;
// One connected account. The tables tell this apart from an empty list, which means no accounts,
// and from an unset optional, which means the integrations have not arrived yet.
const Integrations kMeta = QList<Integration>{integration(AdPlatform::meta)};

} // namespace

// Qt Test stores table cells as meta types, so each custom column type needs a declaration, made
// at global scope and before the first addColumn or QFETCH that uses it.
Q_DECLARE_METATYPE(Integrations)
Q_DECLARE_METATYPE(std::optional<SeriesFigures>)
Q_DECLARE_METATYPE(org_home::Health)
Q_DECLARE_METATYPE(org_home::LoadFailure)
Q_DECLARE_METATYPE(QList<org_home::Client>)

class TestOrgHomeModel : public QObject {
    Q_OBJECT
private slots:
    // Runs before the first test. The expected texts hold US forms such as "$1,200", which would
    // otherwise depend on the machine's locale.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void healthAndNote_data();
    void healthAndNote();
    void platformsInPlatformOrder();
    void labelsOfAClient();
    void strip_data();
    void strip();
    void greeting_data();
    void greeting();
    void subtitleCountsClientsThatNeedYou();
    void layoutArithmetic();
    void search();
};

void TestOrgHomeModel::healthAndNote_data()
{
    QTest::addColumn<Integrations>("integrations");
    QTest::addColumn<std::optional<SeriesFigures>>("series");
    QTest::addColumn<LoadFailure>("failure");
    QTest::addColumn<Health>("health");
    QTest::addColumn<QString>("note");
    QTest::addColumn<bool>("loading");

    Integration expired = integration(AdPlatform::meta, IntegrationStatus::error);
    const Integrations allDisconnected = QList<Integration>{integration(AdPlatform::meta, IntegrationStatus::disconnected)};
    const Integrations reconnect = QList<Integration>{integration(AdPlatform::google), expired};
    const std::optional<SeriesFigures> none;

    // Accounts that are all disconnected give the same health and note as having none.
    QTest::newRow("all disconnected") << allDisconnected << none << LoadFailure::none << Health::none
                                      << "Connect an ad account to start" << false;
    // Figures that would be an error with a connected account are ignored here, since there is
    // nothing to act on but connecting one.
    QTest::newRow("no integrations at all") << Integrations(QList<Integration>{}) << std::optional(figures(500, 0.5))
                                            << LoadFailure::none << Health::none << "Connect an ad account to start" << false;
    // The note names the failing platform, although a healthy Google account comes first in the
    // list.
    QTest::newRow("reconnect outranks low ROAS") << reconnect << std::optional(figures(500, 0.5)) << LoadFailure::none
                                                 << Health::warn << "Reconnect Meta Ads" << false;
    QTest::newRow("ROAS 0.84 on 500") << kMeta << std::optional(figures(500, 0.84)) << LoadFailure::none << Health::err
                                      << "ROAS 0.84× over 30 days" << false;
    // Together with the row above this places the limit: 0.84 is an error, while exactly 1.00 is
    // not.
    QTest::newRow("ROAS 1.00 on 500") << kMeta << std::optional(figures(500, 1.0)) << LoadFailure::none << Health::ok
                                      << "$500 spent in 30 days" << false;
    // A ROAS of 0.2 is no error when nothing was spent, so spend has to be checked along with the
    // ratio.
    QTest::newRow("low ROAS without spend") << kMeta << std::optional(figures(0, 0.2)) << LoadFailure::none << Health::ok
                                            << "No spend in the last 30 days" << false;
    QTest::newRow("spend up 20%") << kMeta << std::optional(figures(1200, 2, 1000, 20)) << LoadFailure::none << Health::ok
                                  << "Spend up 20% vs prior 30 days" << false;
    // The direction is told by the word, so the percentage loses its sign: -20 reads "down 20%".
    QTest::newRow("spend down") << kMeta << std::optional(figures(800, 2, 1000, -20)) << LoadFailure::none << Health::ok
                                << "Spend down 20% vs prior 30 days" << false;
    // Growth from 0 has no percentage, and the note falls back to the plain amount.
    QTest::newRow("prior 0") << kMeta << std::optional(figures(1200, 2, 0, std::nullopt)) << LoadFailure::none
                             << Health::ok << "$1,200 spent in 30 days" << false;
    // Nothing has failed and no figures are there, so the client counts as loading. The next row
    // shows the same for integrations that have not arrived.
    QTest::newRow("waiting for the series") << kMeta << none << LoadFailure::none << Health::ok << "" << true;
    QTest::newRow("integrations not yet delivered") << Integrations() << none << LoadFailure::none << Health::ok << "" << true;
    // A failed load is shown as missing figures, never as a health.
    QTest::newRow("load failed") << kMeta << none << LoadFailure::failed << Health::noFigures
                                 << "Couldn’t load performance" << false;
    // Unlike a failed load, this leaves the note empty, though the health is the same.
    QTest::newRow("needs the hosted service") << kMeta << none << LoadFailure::needsHosted << Health::noFigures << ""
                                              << false;
    // Cached figures still decide the health; only the note reports the failed refresh.
    QTest::newRow("failed refresh of a cached series") << kMeta << std::optional(figures(500, 2)) << LoadFailure::failed
                                                       << Health::ok << "Couldn’t load performance" << false;
    // Reconnecting also outranks a failed load, in both health and note.
    QTest::newRow("reconnect with a failed load") << reconnect << none << LoadFailure::failed << Health::warn
                                                  << "Reconnect Meta Ads" << false;
}

void TestOrgHomeModel::healthAndNote()
{
    QFETCH(Integrations, integrations);
    QFETCH(std::optional<SeriesFigures>, series);
    QFETCH(LoadFailure, failure);
    QFETCH(Health, health);
    QFETCH(QString, note);
    QFETCH(bool, loading);
    // Approvals stay at 0 in every row, so health and note come from the integrations, the figures
    // and the load outcome alone.
    const Client client = Client::of(project(), integrations, 0, series, failure);
    QCOMPARE(client.health, health);
    QCOMPARE(client.note, note);
    QCOMPARE(client.loading, loading);
    // An ellipsis stands for figures on their way, the dash below for figures that will not come.
    if (loading)
        QCOMPARE(client.spendLabel(), QStringLiteral("…"));
    if (health == Health::noFigures) {
        QCOMPARE(label(health), QStringLiteral("No figures"));
        QCOMPARE(client.spendLabel(), QStringLiteral("—"));
        QCOMPARE(client.roasLabel(), QStringLiteral("—"));
        // Missing figures share the neutral colours of an unconnected client in both palettes, so
        // they are not mistaken for a warning.
        const CampaignPalette light{false}, dark{true};
        QCOMPARE(healthColors(health, light), healthColors(Health::none, light));
        QCOMPARE(healthColors(health, dark), healthColors(Health::none, dark));
    }
}

void TestOrgHomeModel::platformsInPlatformOrder()
{
    // The input is out of order on purpose. The disconnected Meta account drops out, and the two
    // Google accounts become one entry.
    const Integrations list = QList<Integration>{integration(AdPlatform::shopify), integration(AdPlatform::linkedin),
                                                 integration(AdPlatform::meta, IntegrationStatus::disconnected),
                                                 integration(AdPlatform::google), integration(AdPlatform::google)};
    const Client client = Client::of(project(), list, 2, std::nullopt, LoadFailure::none);
    QCOMPARE(client.platforms, (QList<AdPlatform>{AdPlatform::google, AdPlatform::linkedin, AdPlatform::shopify}));
    QCOMPARE(client.approvals, 2);
    // No account needs reconnecting and no figures are given, so the two approvals alone make the
    // client need attention.
    QVERIFY(client.needsYou());
}

void TestOrgHomeModel::labelsOfAClient()
{
    // The padded, lower-case name and the two-line description show that the initial is trimmed
    // and capitalised, and that the subtitle keeps only the first line.
    Client client = Client::of(project(QStringLiteral("p1"), QStringLiteral("  northwind "), QStringLiteral("  Outdoor\nsecond")),
                               kMeta, 0, figures(12345.6, 3.2), LoadFailure::none);
    QCOMPARE(client.spendLabel(), QStringLiteral("$12.3k"));
    QCOMPARE(client.roasLabel(), QStringLiteral("3.20×"));
    QCOMPARE(client.subtitle(), QStringLiteral("Outdoor"));
    QCOMPARE(client.initial(), QStringLiteral("N"));
    client = Client::of(project(QStringLiteral("p1"), QStringLiteral("   ")), kMeta, 0, figures(0, std::nullopt), LoadFailure::none);
    QCOMPARE(client.initial(), QStringLiteral("?"));
    QCOMPARE(client.subtitle(), QStringLiteral("Client"));
    QCOMPARE(client.roasLabel(), QStringLiteral("—")); // no spend: no ROAS
    // The tint is the id's 31-hash modulo six: "a" is 97, entry 1.
    QCOMPARE(Client::of(project(QStringLiteral("a")), kMeta, 0, std::nullopt, LoadFailure::none).tint(), QColor(0x7A4B2A));
    QCOMPARE(Client::of(project(QStringLiteral("ab")), kMeta, 0, std::nullopt, LoadFailure::none).tint(),
             QColor(0x8C6A4F)); // 97 × 31 + 98 = 3105, entry 3
}

void TestOrgHomeModel::strip_data()
{
    QTest::addColumn<QList<Client>>("clients");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QStringList>("deltas");

    // Every client gets the same connected Meta account, so rows differ only in figures, approvals
    // and load outcome.
    const auto make = [](const QString &id, std::optional<SeriesFigures> f, int approvals = 0,
                         LoadFailure failure = LoadFailure::none) {
        return Client::of(project(id), kMeta, approvals, f, failure);
    };
    // Approvals are counted even where figures cannot be had: 3 + 2 makes 5, and the text beside
    // it counts the clients that have any.
    QTest::newRow("nothing counted") << QList<Client>{make("a", std::nullopt, 3, LoadFailure::needsHosted),
                                                      make("b", std::nullopt, 2, LoadFailure::needsHosted)}
                                     << QStringList{"—", "—", "5"} << QStringList{"", "", "2 clients"};
    // Client "a" has no approvals, so only one client is counted beside the total.
    QTest::newRow("still loading") << QList<Client>{make("a", std::nullopt), make("b", std::nullopt, 1)}
                                   << QStringList{"…", "…", "1"} << QStringList{"", "", "1 client"};
    // Spend is 1000 + 500 = 1500 and revenue 2000 + 250 = 2250, hence 1.50×, not the 1.25 a mean
    // of the two ratios would give. Against 800 + 200 = 1000 before, spend rose by 50%. The third
    // client is still loading and does not hold the sums back.
    QTest::newRow("one currency") << QList<Client>{make("a", figures(1000, 2, 800)), make("b", figures(500, 0.5, 200)),
                                                  make("c", std::nullopt)}
                                  << QStringList{"$1,500", "1.50×", "0"} << QStringList{"+50.0%", "", ""};
    // The fall is written with the true minus sign U+2212; a plain hyphen would not compare equal.
    QTest::newRow("spend fell") << QList<Client>{make("a", figures(500, 2, 1000))} << QStringList{"$500", "2.00×", "0"}
                                << QStringList{"\u221250.0%", "", ""};
    // Amounts in different currencies are not added up, and the blended ROAS goes with them.
    QTest::newRow("USD and EUR") << QList<Client>{make("a", figures(1000, 2, 800)),
                                                  make("b", figures(500, 3, 400, std::nullopt, QStringLiteral("EUR")))}
                                 << QStringList{"Mixed", "—", "0"} << QStringList{"several currencies", "", ""};
    // Zero spend is a known figure and shows as a bare 0, but a ratio over it does not exist.
    QTest::newRow("no spend anywhere") << QList<Client>{make("a", figures(0, std::nullopt))} << QStringList{"0", "—", "0"}
                                       << QStringList{"", "", ""};
}

void TestOrgHomeModel::strip()
{
    QFETCH(QList<Client>, clients);
    QFETCH(QStringList, values);
    QFETCH(QStringList, deltas);
    const QList<WorkspaceKpi> kpis = OrgKpis::of(clients).figures();
    // A failed QCOMPARE leaves the function, so the at() calls below cannot run past the end.
    QCOMPARE(kpis.size(), 3);
    QCOMPARE(kpis.at(0).label, QStringLiteral("Spend · 30d"));
    QCOMPARE(kpis.at(1).label, QStringLiteral("Blended ROAS"));
    QCOMPARE(kpis.at(2).label, QStringLiteral("Waiting for approval"));
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(kpis.at(i).value, values.at(i));
        QCOMPARE(kpis.at(i).delta, deltas.at(i));
        // No figure is marked as good, not even a rise in spend.
        QVERIFY(!kpis.at(i).good);
    }
}

void TestOrgHomeModel::greeting_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // The rows sit on the edges: afternoon starts at exactly 12:00, evening at 18:00, and midnight
    // counts as morning. Only the first word of the name is used, with spaces and tabs around it
    // dropped; a blank name takes the comma with it.
    QTest::newRow("11:59") << QTime(11, 59) << "Anna Lee" << "Good morning, Anna";
    QTest::newRow("12:00") << QTime(12, 0) << "  Anna\t Lee " << "Good afternoon, Anna";
    QTest::newRow("17:59") << QTime(17, 59, 59) << "" << "Good afternoon";
    QTest::newRow("18:00") << QTime(18, 0) << "   " << "Good evening";
    QTest::newRow("midnight") << QTime(0, 0) << "Bo" << "Good morning, Bo";
}

void TestOrgHomeModel::greeting()
{
    QFETCH(QTime, time);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    // The qualifier is needed: inside this class a bare greeting would name the test slot itself.
    QCOMPARE(org_home::greeting(time, name), expected);
}

void TestOrgHomeModel::subtitleCountsClientsThatNeedYou()
{
    QCOMPARE(headerSubtitle(QStringLiteral("Acme Agency"), 12, 3), QStringLiteral("Acme Agency · 12 clients · 3 need you today"));
    // One client changes both the noun and the verb. With nobody waiting, as in the next line, the
    // last part is left out altogether.
    QCOMPARE(headerSubtitle(QStringLiteral("Acme Agency"), 1, 1), QStringLiteral("Acme Agency · 1 client · 1 needs you today"));
    QCOMPARE(headerSubtitle(QStringLiteral("Acme Agency"), 0, 0), QStringLiteral("Acme Agency · 0 clients"));
}

void TestOrgHomeModel::layoutArithmetic()
{
    // The edges fit (width + 12) / 312 rounded down: 612 gives 624 / 312 = 2 and 1860 gives 1872 /
    // 312 = 6. The result is held between 1 and 6, so width 0 still has a column and 4000 does not
    // get 12.
    QCOMPARE(gridColumns(300), 1);
    QCOMPARE(gridColumns(611), 1);
    QCOMPARE(gridColumns(612), 2);
    QCOMPARE(gridColumns(1859), 5);
    QCOMPARE(gridColumns(1860), 6);
    QCOMPARE(gridColumns(4000), 6);
    QCOMPARE(gridColumns(0), 1);
    QVERIFY(listIsWide(1000));
    QVERIFY(!listIsWide(999));
}

void TestOrgHomeModel::search()
{
    const Client client = Client::of(project(QStringLiteral("p"), QStringLiteral("Northwind")), kMeta, 0, std::nullopt,
                                     LoadFailure::none);
    // The query is trimmed and compared without regard to case; one that is blank after trimming
    // matches the client.
    QVERIFY(matches(client, QStringLiteral("  NOR ")));
    QVERIFY(matches(client, QStringLiteral("   ")));
    QVERIFY(!matches(client, QStringLiteral("zz")));
    // The message quotes the query as typed, trailing space included.
    QCOMPARE(noMatchText(QStringLiteral("zz ")), QStringLiteral("No client matches “zz ”."));
}

// Supplies main() for the test program. The moc file is included below because the Q_OBJECT class
// is declared in a source file, not a header.
QTEST_MAIN(TestOrgHomeModel)
#include "test_org_home_model.moc"
