// The report record, its scope and the metrics pack: lenient readers, strict kinds, currencies
// and the platform roll-ups derived from entity rows.
#include "src/features/reports/models/report.h"

#include "cloud/timestamp.h"

#include <QTest>

namespace {

// Builds one topEntities row in its stored shape. Spend carries both current and prior, while
// conversions, clicks and impressions carry only current. The name joins platform and spend, so
// row("meta", 60, ...) is called "meta60" and two rows of one platform stay apart.
QVariantMap row(const QString &platform, double spend, double prior, double conversions, double clicks, double impressions)
{
    return {{QStringLiteral("platform"), platform},
            {QStringLiteral("entityName"), QString(platform + QString::number(spend))},
            {QStringLiteral("spend"), QVariantMap{{QStringLiteral("current"), spend}, {QStringLiteral("prior"), prior}}},
            {QStringLiteral("conversions"), QVariantMap{{QStringLiteral("current"), conversions}}},
            {QStringLiteral("clicks"), QVariantMap{{QStringLiteral("current"), clicks}}},
            {QStringLiteral("impressions"), QVariantMap{{QStringLiteral("current"), impressions}}}};
}

} // namespace

class TestReportRecords : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the other slots. Pinning the default locale keeps text formatted through
    // it, such as the month names expected in periodLabel, from varying with the machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void emptyDocumentTakesDefaults()
    {
        // A fixed moment is handed in, so the three dates that fall back to it can be compared
        // exactly rather than within a tolerance.
        const QDateTime now(QDate(2026, 3, 7), QTime(9, 5));
        const Report r = Report::fromMap(QStringLiteral("r1"), {}, now);
        QCOMPARE(r.id, QStringLiteral("r1"));
        QCOMPARE(r.title, QString());
        QCOMPARE(r.status, ReportStatus::ready);
        QCOMPARE(r.type, ReportType::weekly);
        QCOMPARE(r.generatedAt, now);
        QCOMPARE(r.periodStart, now);
        QCOMPARE(r.periodEnd, now);
        QVERIFY(r.platforms.isEmpty());
        QVERIFY(r.content.isEmpty());
        QVERIFY(r.metrics.isEmpty());
        // Optional parts stay unset instead of becoming empty objects, so callers must test them
        // before use.
        QVERIFY(!r.scope && !r.scopeSummary && !r.knowledgeApplied);
        QVERIFY(!r.manuallyEdited);
        QVERIFY(!r.metricsPack.hasEntities() && !r.metricsPack.hasPlatforms());
        // With no metricsPack at all the currency is still settled, for the pack and for its
        // budget pacing alike.
        QCOMPARE(r.metricsPack.moneyCurrency(), QStringLiteral("USD"));
        QCOMPARE(r.metricsPack.budgetPacing.currency, QStringLiteral("USD"));
    }

    void fromMap_data()
    {
        QTest::addColumn<QVariantMap>("data");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("edited");
        // Unknown ids do not throw: "quarterly" reads as weekly and "queued" as ready, so a
        // document with a newer id still opens.
        QTest::newRow("unknown ids") << QVariantMap{{"type", "quarterly"}, {"status", "queued"}} << "weekly" << "ready" << false;
        QTest::newRow("known ids") << QVariantMap{{"type", "budget_recommendation"}, {"status", "generating"}}
                                   << "budget_recommendation" << "generating" << false;
        // The flag is not coerced from text. "true" as a string counts as not edited, yet does not
        // make the document unreadable.
        QTest::newRow("edited as text") << QVariantMap{{"manuallyEdited", "true"}} << "weekly" << "ready" << false;
        QTest::newRow("edited as flag") << QVariantMap{{"manuallyEdited", true}, {"status", "failed"}} << "weekly" << "failed" << true;
        // A stored null behaves like a missing field. That matters for the title, where any other
        // kind than text throws, as the "title number" row below shows.
        QTest::newRow("nulls are absent") << QVariantMap{{"type", QVariant::fromValue(nullptr)}, {"title", QVariant::fromValue(nullptr)}}
                                          << "weekly" << "ready" << false;
    }
    void fromMap()
    {
        QFETCH(QVariantMap, data);
        const Report r = Report::fromMap(QStringLiteral("r"), data);
        QFETCH(QString, type);
        // Comparing through toWire checks the way back to the stored id as well as the parsing.
        QCOMPARE(toWire(r.type), type);
        QFETCH(QString, status);
        QCOMPARE(toWire(r.status), status);
        QFETCH(bool, edited);
        QCOMPARE(r.manuallyEdited, edited);
    }

    // Each row puts one value of the wrong kind in an otherwise empty document, so the throw can
    // only come from that field.
    void wrongKindsMakeTheDocumentUnreadable_data()
    {
        QTest::addColumn<QVariantMap>("data");
        QTest::newRow("title number") << QVariantMap{{"title", 12}};
        QTest::newRow("metrics list") << QVariantMap{{"metrics", QVariantList{1}}};
        QTest::newRow("platforms text") << QVariantMap{{"platforms", "meta"}};
        // ISO text is refused: a date has to arrive as a date or timestamp value.
        QTest::newRow("date text") << QVariantMap{{"generatedAt", "2026-03-07"}};
        QTest::newRow("actionCount text") << QVariantMap{{"actionCount", "3"}};
        // Strictness starts inside the map. A scope that is not a map counts as absent, but a
        // scope map whose platforms is plain text throws.
        QTest::newRow("scope list not a list") << QVariantMap{{"scope", QVariantMap{{"platforms", "meta"}}}};
        QTest::newRow("pack entityCount text") << QVariantMap{{"metricsPack", QVariantMap{{"entityCount", "3"}}}};
        // The bad number sits at totals.spend.current, so the error has to travel out of the
        // nested readers up to Report::fromMap.
        QTest::newRow("pack pop text") << QVariantMap{
            {"metricsPack", QVariantMap{{"totals", QVariantMap{{"spend", QVariantMap{{"current", "5"}}}}}}}};
        QTest::newRow("knowledge count text") << QVariantMap{{"knowledgeApplied", QVariantMap{{"count", "2"}}}};
    }
    void wrongKindsMakeTheDocumentUnreadable()
    {
        QFETCH(QVariantMap, data);
        QVERIFY_THROWS_EXCEPTION(ReportReadError, Report::fromMap(QStringLiteral("r"), data));
    }

    void readsTimestampsAndOptionalParts()
    {
        const QDateTime t(QDate(2026, 3, 1), QTime(0, 0));
        // Three optional parts get different treatment: scope and originalMetrics are text and are
        // dropped, while the knowledgeApplied map is read. Its cards list mixes one text entry
        // with two maps, and the text entry is skipped, leaving 2 cards of 3.
        const QVariantMap data{{"generatedAt", QVariant::fromValue(cloud::Timestamp::fromDateTime(t))},
                               {"scope", "not a map"},
                               {"originalMetrics", "not a map"},
                               {"knowledgeApplied", QVariantMap{{"cards", QVariantList{"text", QVariantMap{{"title", "A"}},
                                                                                        QVariantMap{{"title", "B"}, {"provisional", true}}}}}}};
        const Report r = Report::fromMap(QStringLiteral("r"), data);
        QCOMPARE(r.generatedAt, t);
        QVERIFY(!r.scope);
        QVERIFY(!r.originalMetrics);
        QVERIFY(r.knowledgeApplied);
        QCOMPARE(r.knowledgeApplied->cards.size(), 2);
        // A card stored without a pack takes "intent".
        QCOMPARE(r.knowledgeApplied->cards.at(0).pack, QStringLiteral("intent"));
        QVERIFY(r.knowledgeApplied->cards.at(1).provisional);
    }

    void scopeSummary_data()
    {
        QTest::addColumn<QVariantMap>("scope");
        QTest::addColumn<QString>("summary");
        // With nothing chosen both halves fall back to a phrase. Any narrower list replaces "full
        // hierarchy" with counts, as the next rows show.
        QTest::newRow("empty") << QVariantMap{} << "all platforms · full hierarchy";
        QTest::newRow("two platforms one campaign")
            << QVariantMap{{"platforms", QStringList{"meta", "google"}}, {"campaignIds", QStringList{"c1"}}} << "meta+google · 1 campaign";
        QTest::newRow("accounts and keywords")
            << QVariantMap{{"accountIds", QStringList{"a", "b"}}, {"keywords", QStringList{"x", "y", "z"}}}
            << "all platforms · 2 accounts · 3 keywords";
        // Fixes the order of the parts from platform down to keyword. Platforms are named, the
        // other levels only counted, with the singular at exactly 1: two campaigns but "1 ad set".
        QTest::newRow("every level") << QVariantMap{{"platforms", QStringList{"tiktok"}}, {"accountIds", QStringList{"a"}},
                                                    {"campaignIds", QStringList{"c", "d"}}, {"adSetIds", QStringList{"s"}},
                                                    {"adIds", QStringList{"1", "2"}}, {"keywords", QStringList{"k"}}}
                                     << "tiktok · 1 account · 2 campaigns · 1 ad set · 2 ads · 1 keyword";
    }
    void scopeSummary()
    {
        QFETCH(QVariantMap, scope);
        QFETCH(QString, summary);
        QCOMPARE(ReportScope::fromMap(scope).summary(), summary);
    }

    void scopeToMapCarriesEverySixLists()
    {
        const QVariantMap map = ReportScope::fromMap({{"platforms", QVariantList{"meta"}}}).toMap();
        // QVariantMap sorts by key, so the expected list is alphabetical whatever order toMap
        // inserts in.
        QCOMPARE(map.keys(), (QStringList{"accountIds", "adIds", "adSetIds", "campaignIds", "keywords", "platforms"}));
        // An empty list is written out as an empty list, not left out, so the stored scope has the
        // same keys each time.
        QCOMPARE(map.value("keywords").toList(), QVariantList{});
        QCOMPARE(map.value("platforms").toList(), QVariantList{"meta"});
    }

    void moneyCurrency_data()
    {
        QTest::addColumn<QVariantMap>("pack");
        QTest::addColumn<QString>("money");
        QTest::addColumn<QString>("platformCurrency");
        // Codes are trimmed and put in upper case before use.
        QTest::newRow("padded lower case") << QVariantMap{{"currency", " eur "}} << "EUR" << "EUR";
        // Two codes mean there is no single money currency. The empty string says so, and falling
        // back to USD here would label mixed sums as dollars.
        QTest::newRow("two listed") << QVariantMap{{"currencies", QVariantList{"EUR", "USD"}}} << "" << "";
        // One listed code is the pack's currency, not dollars.
        QTest::newRow("one listed") << QVariantMap{{"currencies", QVariantList{"eur"}}} << "EUR" << "EUR";
        QTest::newRow("neither") << QVariantMap{{"label", "x"}} << "USD" << "USD";
    }
    void moneyCurrency()
    {
        QFETCH(QVariantMap, pack);
        QFETCH(QString, money);
        QFETCH(QString, platformCurrency);
        // The added row names no currency and the pack holds no platforms, so the entity has to
        // inherit its currency and the roll-up has to be derived from that entity.
        pack.insert("topEntities", QVariantList{row("meta", 10, 5, 1, 1, 100)});
        const ReportMetricsPack p = ReportMetricsPack::fromMap(pack);
        QCOMPARE(p.moneyCurrency(), money);
        QCOMPARE(p.budgetPacing.currency, money);
        QCOMPARE(p.topEntities.first().currency, money);
        // Derived roll-ups carry the pack's money currency.
        QCOMPARE(p.platforms.first().currency, platformCurrency);
    }

    void entityRowsKeepTheirOwnCurrencyAndDefaults()
    {
        // The text entry in topEntities is dropped, and entityCount, which is not stored, comes
        // from the rows that were kept: 2, not 3.
        const ReportMetricsPack p = ReportMetricsPack::fromMap(QVariantMap{
            {"currency", "EUR"},
            {"topEntities", QVariantList{QVariantMap{{"currency", "gbp"}}, QVariantMap{{"entityId", "c9"}}, "skipped"}},
            {"errors", QVariantList{QVariantMap{}}},
            {"totals", QVariantMap{{"spend", 5}}}});
        QCOMPARE(p.topEntities.size(), 2);
        QCOMPARE(p.entityCount, 2);
        // A row's own code wins over the pack's EUR and is put in upper case too.
        QCOMPARE(p.topEntities.at(0).currency, QStringLiteral("GBP"));
        QCOMPARE(p.topEntities.at(0).name, QStringLiteral("Entity"));
        QCOMPARE(p.topEntities.at(0).platform, QStringLiteral("unknown"));
        // The name falls back to the entity id first and to "Entity" only when there is no id
        // either.
        QCOMPARE(p.topEntities.at(1).name, QStringLiteral("c9"));
        QCOMPARE(p.dataGaps.first().platform, QStringLiteral("platform"));
        QCOMPARE(p.dataGaps.first().message, QStringLiteral("No data"));
        // A total stored as the bare number 5 is neither an error nor a current value. The entry
        // exists with all its parts unset, so the pointer is checked before its fields.
        const MetricPoP *spend = p.total("spend");
        QVERIFY(spend && !spend->current && !spend->prior && !spend->delta && !spend->deltaPct);
    }

    void derivesPlatformRollups()
    {
        // Four rows make three platforms. They are expected by falling spend, meta 100, google 12,
        // tiktok 0, although google is stored first.
        const ReportMetricsPack p = ReportMetricsPack::fromMap(QVariantMap{
            {"topEntities", QVariantList{row("google", 12, 0, 0, 0, 0), row("meta", 60, 50, 3, 10, 1000),
                                         row("meta", 40, 30, 1, 10, 1000), row("tiktok", 0, 0, 0, 0, 0)}}});
        QCOMPARE(p.platforms.size(), 3);
        const ReportPlatformRollup &meta = p.platforms.at(0);
        QCOMPARE(meta.platform, QStringLiteral("meta"));
        QCOMPARE(meta.spend, 100.0);
        QCOMPARE(meta.conversions, 4.0);
        // Cost per conversion comes from the summed values: (60 + 40) / (3 + 1) = 25.
        QCOMPARE(*meta.cpa, 25.0);
        // Click rate is a percentage of the sums: 20 clicks / 2000 impressions * 100 = 1.
        QCOMPARE(meta.ctr, 1.0);
        // The prior spends add up to 80, and (100 - 80) / 80 is 25 percent.
        QCOMPARE(*meta.spendDeltaPct, 25.0);
        QCOMPARE(meta.entityCount, 2);
        // The share is taken of the spend of all platforms, 100 + 12 + 0, about 89.3 percent. It
        // has no exact binary value, hence the fuzzy comparison.
        QVERIFY(qFuzzyCompare(meta.spendSharePct, 100.0 / 112 * 100));
        const ReportPlatformRollup &google = p.platforms.at(1);
        // Growth from nothing has no percentage, so the value is unset rather than zero or
        // infinite.
        QVERIFY(!google.spendDeltaPct); // prior 0, spend 12
        // No conversions, so there is nothing to divide by and the cost stays unset.
        QVERIFY(!google.cpa);
        const ReportPlatformRollup &tiktok = p.platforms.at(2);
        // Nothing before and nothing now is no change, which is a real 0 and must be told apart
        // from the unset case above.
        QCOMPARE(*tiktok.spendDeltaPct, 0.0); // prior 0, spend 0
    }

    void periodLabel_data()
    {
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QString>("label");
        // Inside one month the second month name is dropped.
        QTest::newRow("one month") << QDate(2026, 3, 3) << QDate(2026, 3, 9) << "Mar 3 – 9";
        QTest::newRow("two months") << QDate(2026, 3, 30) << QDate(2026, 4, 5) << "Mar 30 – Apr 5";
        // The year is left out even where the period crosses one.
        QTest::newRow("two years") << QDate(2025, 12, 29) << QDate(2026, 1, 4) << "Dec 29 – Jan 4";
    }
    void periodLabel()
    {
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(QString, label);
        Report r;
        r.periodStart = start.startOfDay();
        r.periodEnd = end.startOfDay();
        QCOMPARE(reportPeriodLabel(r), label);
    }
};

// A core application is enough, as nothing here draws. The moc include that follows is needed
// because the Q_OBJECT class is declared in this source file, not in a header.
QTEST_GUILESS_MAIN(TestReportRecords)
#include "test_report_records.moc"
