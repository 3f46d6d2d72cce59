// The reports' formats, alerts, the client-ready narrative and the Markdown export.
#include "src/features/reports/export/report_markdown.h"
#include "src/features/reports/models/report_alerts.h"
#include "src/features/reports/models/report_format.h"

#include <QTest>

#include <cmath>
#include <limits>

// Checks the text produced for reports: number, money and date formats, alert titles and bodies,
// removal of the optimisations section, and the Markdown export. Helpers build nested QVariantMaps
// that reach the code through ReportMetricsPack::fromMap or Report::fromMap, so the key names here
// must be the ones those readers look up. Table-driven slots come in pairs: Qt Test calls the
// function ending in _data to fill the rows, then runs its partner once for each row. Expected
// strings use US digit grouping, so the default locale must be set before a row is built.
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

ReportMetricsPack packOf(const QVariantMap &map)
{
    return ReportMetricsPack::fromMap(map);
}

// Actual spend stays at 625 whatever the arguments, so the pace is tested as given, not as worked
// out from the spend: pacing(120.1, 1000) is expected to report 120.1%, not 62.5%.
QVariantMap pacing(double pace, double expected)
{
    return {{"budgetPacing", QVariantMap{{"pacePct", pace}, {"expectedSpend", expected}, {"actualSpend", 625}, {"periodDays", 30}}}};
}

QVariantMap totals(const QVariantMap &entries)
{
    return {{"totals", entries}};
}

// Keeps the alerts' order, so comparing with a list checks their sequence as well as which ones
// were raised.
QStringList titlesOf(const QList<ReportAlert> &alerts)
{
    QStringList titles;
    for (const ReportAlert &a : alerts)
        titles << a.title;
    return titles;
}

Report reportOf(const QVariantMap &data)
{
    return Report::fromMap(QStringLiteral("r1"), data, QDateTime(QDate(2026, 3, 7), QTime(12, 0)));
}

// Has no type entry, yet the exports built from it are expected to carry the bold label "Weekly
// Report".
QVariantMap weekly()
{
    return {{"title", "Weekly Report — Harbor Goods"},
            {"periodStart", QDateTime(QDate(2026, 3, 1), QTime(0, 0))},
            {"periodEnd", QDateTime(QDate(2026, 3, 7), QTime(23, 59, 59))}};
}

} // namespace

// Qt Test finds its tests as private slots, so a helper placed among them would be run as a test;
// that is why the helpers are free functions.
class TestReportFormat : public QObject {
    Q_OBJECT
private slots:
    // Runs before the other slots and their data functions. formats_data calls the formatters
    // while it builds its rows, so setting the locale any later would be too late.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void formats_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("expected");
        // A value that is present but not a number, as opposed to std::nullopt; both must print as
        // a dash.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("pct 0") << ReportFormat::pct(0) << "0.0%";
        QTest::newRow("pct negative") << ReportFormat::pct(-3.26) << "-3.3%";
        QTest::newRow("pct positive") << ReportFormat::pct(12) << "+12.0%";
        QTest::newRow("pct none") << ReportFormat::pct(std::nullopt) << "—";
        QTest::newRow("pct nan") << ReportFormat::pct(nan) << "—";
        QTest::newRow("money none") << ReportFormat::money(std::nullopt, "USD") << "—";
        QTest::newRow("money infinite") << ReportFormat::money(std::numeric_limits<double>::infinity(), "USD") << "—";
        QTest::newRow("money dollars") << ReportFormat::money(1000, "USD") << "$1,000";
        QTest::newRow("money decimals") << ReportFormat::money(33.649, "EUR", 2) << "€33.65";
        // The sign goes before the symbol, and without a decimals argument the amount is rounded
        // to whole units: -1234.4 gives -£1,234.
        QTest::newRow("money negative") << ReportFormat::money(-1234.4, "GBP") << "-£1,234";
        // An empty code prints the bare number, while a code with no known symbol is itself put in
        // front, followed by a space.
        QTest::newRow("money bare") << ReportFormat::money(12345, "") << "12,345";
        QTest::newRow("money unknown code") << ReportFormat::money(5, "XYZ") << "XYZ 5";
        // Halves round away from zero: 1234.5 gives 1,235 and -2.5 gives -3, where rounding halves
        // to even would give 1,234 and -2.
        QTest::newRow("number") << ReportFormat::number(1234.5) << "1,235";
        QTest::newRow("number half away") << ReportFormat::number(-2.5) << "-3";
        QTest::newRow("number decimals") << ReportFormat::number(1234.5, 2) << "1,234.50";
        QTest::newRow("title case") << ReportFormat::titleCase("tiktok") << "Tiktok";
        QTest::newRow("title case empty") << ReportFormat::titleCase("") << "";
        QTest::newRow("day") << reportDay(QDateTime(QDate(2026, 3, 7), QTime(23, 59))) << "2026-03-07";
        QTest::newRow("short date time") << ReportFormat::shortDateTime(QDateTime(QDate(2026, 3, 7), QTime(9, 5))) << "7 Mar · 09:05";
    }
    void formats()
    {
        // QFETCH finds a column by its name at run time, so the variable's name and type must
        // match those given to addColumn.
        QFETCH(QString, shown);
        QFETCH(QString, expected);
        QCOMPARE(shown, expected);
    }

    void alerts_data()
    {
        QTest::addColumn<QVariantMap>("pack");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("empty") << QVariantMap{} << QStringList{};
        QTest::newRow("underpacing") << pacing(62.5, 1000) << QStringList{"Underpacing · +62.5% of budget"};
        // Both pacing limits are exclusive: exactly 70 and exactly 120 raise nothing, while 120.1
        // does.
        QTest::newRow("pace 70") << pacing(70, 1000) << QStringList{};
        QTest::newRow("pace 120") << pacing(120, 1000) << QStringList{};
        QTest::newRow("pace 120.1") << pacing(120.1, 1000) << QStringList{"Overpacing · +120.1% of budget"};
        // A pace of 10 would count as underpacing, but with no expected spend there is nothing to
        // measure it against.
        QTest::newRow("no expected spend") << pacing(10, 0) << QStringList{};
        // Spend must exceed 50 for this alert; 50 itself stays quiet.
        QTest::newRow("spend 50 no conversions")
            << totals({{"spend", QVariantMap{{"current", 50}}}, {"conversions", QVariantMap{{"current", 0}}}}) << QStringList{};
        QTest::newRow("spend 50.01 no conversions")
            << totals({{"spend", QVariantMap{{"current", 50.01}}}, {"conversions", QVariantMap{{"current", 0}}}})
            << QStringList{"Spend with zero conversions"};
        // For the totals, a missing conversions entry means unknown, not zero, so even a spend of
        // 500 raises nothing.
        QTest::newRow("spend without conversions entry") << totals({{"spend", QVariantMap{{"current", 500}}}}) << QStringList{};
        // This limit is inclusive, unlike the pacing ones: 25 raises the alert and 24.9 does not.
        QTest::newRow("cpa 25") << totals({{"cpa", QVariantMap{{"deltaPct", 25}}}}) << QStringList{"CPA up +25.0% vs prior"};
        QTest::newRow("cpa 24.9") << totals({{"cpa", QVariantMap{{"deltaPct", 24.9}}}}) << QStringList{};
        QTest::newRow("spend 45 conv 12")
            << totals({{"spend", QVariantMap{{"deltaPct", 45}}}, {"conversions", QVariantMap{{"deltaPct", 12}}}}) << QStringList{};
        QTest::newRow("spend 45 conv 9.9")
            << totals({{"spend", QVariantMap{{"deltaPct", 45}}}, {"conversions", QVariantMap{{"deltaPct", 9.9}}}})
            << QStringList{"Spend up +45.0% without matching results"};
        // Here a missing conversions entry does count as results that failed to keep up. The row
        // also shows that a spend rise of exactly 40 is enough.
        QTest::newRow("spend 40 no conversions entry")
            << totals({{"spend", QVariantMap{{"deltaPct", 40}}}}) << QStringList{"Spend up +40.0% without matching results"};
        // Five entities qualify, but only the first three are reported, in input order. They have
        // no conversions entry, which for an entity is enough to count as no conversions.
        QVariantList quiet;
        for (int i = 0; i < 5; ++i)
            quiet << QVariantMap{{"entityName", QStringLiteral("E%1").arg(i)}, {"spend", QVariantMap{{"current", 30}}}};
        QTest::newRow("five quiet entities") << QVariantMap{{"topEntities", quiet}}
                                             << QStringList{"No conversions · E0", "No conversions · E1", "No conversions · E2"};
        // The data gap leads the list, ahead of the pacing alert. pacing() returns a whole pack,
        // so value() takes out its inner map to sit beside the errors.
        QTest::newRow("gap first") << QVariantMap{{"errors", QVariantList{QVariantMap{{"platform", "tiktok"}}}},
                                                  {"budgetPacing", pacing(130, 100).value("budgetPacing")}}
                                   << QStringList{"Data gap · Tiktok", "Overpacing · +130.0% of budget"};
    }
    void alerts()
    {
        QFETCH(QVariantMap, pack);
        QFETCH(QStringList, titles);
        QCOMPARE(titlesOf(buildReportAlerts(packOf(pack))), titles);
    }

    void alertBodies()
    {
        QVariantMap map = pacing(62.5, 1000);
        // The pack's currency formats the pacing amounts; the entity below brings its own, in
        // lower case, and still prints as €20.
        map.insert("currency", "USD");
        const QList<ReportAlert> alerts = buildReportAlerts(packOf(map));
        QCOMPARE(alerts.size(), 1);
        QCOMPARE(alerts.first().severity, ReportAlertSeverity::warning);
        QVERIFY(alerts.first().body.startsWith("Spent $625 vs expected $1,000 over 30d."));
        const QList<ReportAlert> entity = buildReportAlerts(packOf(
            {{"topEntities", QVariantList{QVariantMap{{"entityName", "A"}, {"platform", "meta"}, {"currency", "eur"},
                                                      {"spend", QVariantMap{{"current", 20}}}}}}}));
        QCOMPARE(entity.first().severity, ReportAlertSeverity::info);
        QCOMPARE(entity.first().body, QStringLiteral("Meta spent €20 with 0 conversions this period."));
    }

    void stripOptimisations_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("kept");
        // The cut runs from the section's heading up to the next level 2 heading, which is kept
        // along with its text.
        QTest::newRow("level 2") << "## Summary\nGood.\n## Recommended optimisations\n- a\n- b\n## Next steps\nGo."
                                 << "## Summary\nGood.\n## Next steps\nGo.";
        // The heading also matches when indented, at level 3, in lower case and with a "z". A
        // level 1 heading does not end the cut; "## Next" does.
        QTest::newRow("level 3 lower case z") << "Intro\n  ### recommended optimizations\nx\n# Title keeps skipping\ny\n## Next\nz"
                                              << "Intro\n## Next\nz";
        QTest::newRow("only the section") << "## Recommended Optimisations\n- a" << "";
        // Outer whitespace is trimmed even when no section is removed.
        QTest::newRow("nothing to strip") << "  Plain text  \n" << "Plain text";
    }
    void stripOptimisations()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, kept);
        QCOMPARE(stripOptimisationsSection(markdown), kept);
    }

    void markdownOfABareReport()
    {
        // Compares the whole text, so an absent section must leave no heading, blank line or
        // footer behind.
        QCOMPARE(buildExportMarkdown(reportOf(weekly()), false),
                 QStringLiteral("# Weekly Report — Harbor Goods\n\n**Weekly Report** · 2026-03-01 → 2026-03-07"));
    }

    void markdownSections()
    {
        QVariantMap data = weekly();
        data.insert("platforms", QVariantList{"meta", "google"});
        // An empty scope is expected to print as "all platforms · full hierarchy".
        data.insert("scope", QVariantMap{});
        // QVariantMap sorts its keys, so Conversions is listed before Spend in the export.
        data.insert("metrics", QVariantMap{{"Spend", "$4,812"}, {"Conversions", 143}});
        data.insert("content", "## Summary\nUp.\n## Recommended optimisations\n- Pause X");
        // The platform has no cpa, and the export must show a dash rather than work out 1200 / 12.
        // The entity names no currency, so its amounts take the pack's USD.
        data.insert("metricsPack", QVariantMap{
            {"currency", "USD"},
            {"entityLevel", "ad_set"},
            {"platforms", QVariantList{QVariantMap{{"platform", "meta"}, {"spend", 1200}, {"spendSharePct", 35}, {"conversions", 12},
                                                   {"ctr", 1.26}}}},
            {"topEntities", QVariantList{QVariantMap{{"entityName", "Retargeting | Cart"}, {"platform", "meta"},
                                                     {"spend", QVariantMap{{"current", 1200}, {"deltaPct", -4}}},
                                                     {"conversions", QVariantMap{{"current", 12}}},
                                                     {"cpa", QVariantMap{{"current", 100}}}}}}});
        const QString full = buildExportMarkdown(reportOf(data), false);
        const QString client = buildExportMarkdown(reportOf(data), true);
        QVERIFY(full.contains("\n\n**Platforms:** meta, google\n\n**Scope:** all platforms · full hierarchy\n"));
        QVERIFY(full.contains("## Key metrics\n\n- **Conversions:** 143\n- **Spend:** $4,812\n"));
        QVERIFY(full.contains("| Platform | Spend | Share | Conversions | CPA | CTR |\n|---|---:|---:|---:|---:|---:|\n"
                              "| Meta | $1,200 | +35.0% | 12 | — | +1.3% |"));
        QVERIFY(full.contains("## Performance by ad set\n\n| Name | Platform | Spend | Δ | Conv | CPA | CTR |"));
        // A "|" in a name stays inside its cell.
        QVERIFY(full.contains("| Retargeting \\| Cart | Meta | $1,200 | -4.0% | 12 | $100.00 | — |"));
        QVERIFY(full.endsWith("## Recommended optimisations\n- Pause X"));
        QVERIFY(!client.contains("Pause X"));
        // The content has a single newline after "## Summary", but the export is expected to put a
        // blank line there.
        QVERIFY(client.endsWith("## Summary\n\nUp.\n\n---\n*Prepared with Brisko · client-ready export*"));
    }

    void markdownPlainText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");
        QTest::newRow("pipe") << "Retargeting | Cart" << "Retargeting \\| Cart";
        // The backslash is escaped as well as the pipe. Escaping the pipe alone would give two
        // backslashes and a pipe, which Markdown can read as a literal backslash followed by a
        // live cell divider.
        QTest::newRow("escaped pipe stays text") << "A \\| B" << "A \\\\\\| B";
        QTest::newRow("raw HTML") << "<script>alert(1)</script>" << "&lt;script>alert(1)&lt;/script>";
        // An ampersand is escaped only where it starts a character reference; the "& #1" in the
        // last row stays as typed.
        QTest::newRow("references stay text") << "&lt; &#60; &#x3C; &amp;" << "&amp;lt; &amp;#60; &amp;#x3C; &amp;amp;";
        QTest::newRow("bold markers") << "**Spend**" << "\\*\\*Spend\\*\\*";
        QTest::newRow("link, code, strike") << "[x](y) `c` ~~s~~ a_b_" << "\\[x\\](y) \\`c\\` \\~\\~s\\~\\~ a\\_b\\_";
        // Each line break character becomes one space, so "\r\n" leaves two.
        QTest::newRow("line break") << "Line one\nLine two\r\n" << "Line one Line two  ";
        QTest::newRow("plain") << "Spend — 7d (USD) & #1 > 2" << "Spend — 7d (USD) & #1 > 2";
    }
    void markdownPlainText()
    {
        QFETCH(QString, text);
        QFETCH(QString, written);
        QCOMPARE(reportMarkdownText(text), written);
    }

    void markdownEntityLevels_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("noun");
        QTest::newRow("ad_set") << "ad_set" << "ad set";
        QTest::newRow("ad") << "ad" << "ad";
        QTest::newRow("keyword") << "keyword" << "keyword";
        // "adgroup" is not taken for "ad" or "ad_set"; it reads as "campaign".
        QTest::newRow("adgroup") << "adgroup" << "campaign";
    }
    void markdownEntityLevels()
    {
        QFETCH(QString, level);
        QFETCH(QString, noun);
        QCOMPARE(entityLevelNoun(level), noun);
    }

    void clientReadyOfOnlyOptimisationsKeepsTheFooter()
    {
        QVariantMap data = weekly();
        // Nothing of the narrative survives the cut, so no empty summary heading may appear, yet
        // the rule and footer must.
        data.insert("content", "## Recommended optimisations\n- a");
        QCOMPARE(buildExportMarkdown(reportOf(data), true),
                 QStringLiteral("# Weekly Report — Harbor Goods\n\n**Weekly Report** · 2026-03-01 → 2026-03-07\n\n---\n"
                                "*Prepared with Brisko · client-ready export*"));
    }
};

// Starts a QCoreApplication, so these tests run without a display; code that needs fonts or
// widgets would need another main.
QTEST_GUILESS_MAIN(TestReportFormat)
#include "test_report_format.moc"
