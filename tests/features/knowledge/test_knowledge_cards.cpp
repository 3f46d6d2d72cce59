/*
 * Checks the rules for knowledge cards that need no window: how texts are shortened, how keywords
 * are built, how stored documents become cards and back, and how the import forms turn typed text
 * into payloads and notices. Most tests are tables, with a _data slot supplying rows of input and
 * expected result. Tests that read cards first write the data to an embedded database opened once
 * for the whole run, so the values have the types the store really returns. Wrongly typed data has
 * to raise an error, while absent data gets defaults.
 */
#include "src/features/accounts/models/record_fields.h"
#include "src/features/knowledge/models/knowledge_bootstrap.h"
#include "src/features/knowledge/models/knowledge_card.h"

#include "cloud/embedded_workspace.h"
#include "cloud/timestamp.h"

#include <QTemporaryDir>
#include <QTest>

using Map = QVariantMap;

namespace {
// A single UTF-16 unit that counts towards the limit: a text cut to 60 keeps at most 59 units of
// its own.
const QChar kEllipsis(0x2026);
QString repeat(const QString &unit, int times) { return unit.repeated(times); }
// Wraps the time as the store's own type; a bare number of milliseconds would not be a timestamp
// to the card reader.
QVariant ts(qint64 ms) { return QVariant::fromValue(cloud::Timestamp::fromMillis(ms)); }
} // namespace

// Slots share one database, so each test that writes uses document paths of its own.
class TestKnowledgeCards : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void clamps_data();
    void clamps();
    void keywords_data();
    void keywords();
    void enumIds();
    void fromDoc_data();
    void fromDoc();
    void unreadableDocuments_data();
    void unreadableDocuments();
    void listsSkipBadDocumentsAndSort();
    void toMapWritesTheWholeCard();
    void bootstrapResult_data();
    void bootstrapResult();
    void constraintItems_data();
    void constraintItems();
    void websiteAddress_data();
    void websiteAddress();
    void promoItems_data();
    void promoItems();
    void briefPayload();
    void notices_data();
    void notices();

private:
    cloud::DocumentSnapshot stored(const Map &data);

    // Declared before the database, so the directory is removed after it. cleanupTestCase() closes
    // the database earlier still, while its files exist.
    QTemporaryDir m_dir;
    std::unique_ptr<cloud::Firestore> m_db;
    int m_next = 0;
};

void TestKnowledgeCards::initTestCase()
{
    m_db = cloud::openEmbeddedWorkspace(m_dir.filePath(QStringLiteral("db")));
}

void TestKnowledgeCards::cleanupTestCase()
{
    m_db.reset();
}

// Sends the data through the database and returns it as read back. Each call takes the next
// number, k1, k2 and so on, so no row sees fields left by another.
cloud::DocumentSnapshot TestKnowledgeCards::stored(const Map &data)
{
    const cloud::DocumentReference ref = m_db->doc(QStringLiteral("projects/p1/knowledge/k%1").arg(++m_next));
    ref.setNow(data);
    return ref.getNow();
}

void TestKnowledgeCards::clamps_data()
{
    QTest::addColumn<QString>("kind"); // title, or the summary's category wire id (+ "!" when pinned)
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    const QString sixty = repeat(QStringLiteral("a"), 60);
    QTest::newRow("title of 60 unchanged") << "title" << sixty << sixty;
    // 61 units are one too many: 59 are kept and the ellipsis makes 60.
    QTest::newRow("title of 61 cut") << "title" << sixty + u'b' << repeat(QStringLiteral("a"), 59) + kEllipsis;
    // The input has 64 units but only 60 after trimming, so nothing is cut; measuring before
    // trimming would shorten it needlessly.
    QTest::newRow("title trimmed first") << "title" << QStringLiteral("  ") + sixty + QStringLiteral("  ") << sixty;
    // 58 letters, a blank and "bcd" make 62 units. The cut at 59 would end in the blank, which is
    // dropped, so the result is 59 units long and not the full 60.
    QTest::newRow("blank before the cut dropped") << "title" << repeat(QStringLiteral("a"), 58) + QStringLiteral(" bcd")
                                                  << repeat(QStringLiteral("a"), 58) + kEllipsis;
    QTest::newRow("white space only") << "title" << QStringLiteral(" \t\n ") << QString();
    // An emoji is two UTF-16 units: one that would be split at the cut goes whole.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // The pair fills units 59 and 60, so keeping 59 would leave half of it. The whole emoji goes,
    // and 58 letters plus the ellipsis remain.
    QTest::newRow("surrogate pair at the cut") << "title" << repeat(QStringLiteral("a"), 58) + emoji + QStringLiteral("zz")
                                               << repeat(QStringLiteral("a"), 58) + kEllipsis;
    // Here the pair fills units 58 and 59 and just fits, giving exactly 60 units with the
    // ellipsis.
    QTest::newRow("surrogate pair before the cut") << "title" << repeat(QStringLiteral("a"), 57) + emoji + QStringLiteral("zz")
                                                   << repeat(QStringLiteral("a"), 57) + emoji + kEllipsis;
    const QString x320 = repeat(QStringLiteral("x"), 320);
    QTest::newRow("business 320 unchanged") << "business" << x320 << x320;
    QTest::newRow("business 321 cut") << "business" << x320 + u'y' << repeat(QStringLiteral("x"), 319) + kEllipsis;
    // Pinning lowers the limit from the category's 320 to 200, so a text that is fine unpinned
    // gets cut.
    QTest::newRow("pinned business cut at 200") << "business!" << x320 << repeat(QStringLiteral("x"), 199) + kEllipsis;
    QTest::newRow("pinned 200 unchanged") << "seasonality!" << repeat(QStringLiteral("x"), 200) << repeat(QStringLiteral("x"), 200);
    QTest::newRow("brand 281 cut") << "brand" << repeat(QStringLiteral("x"), 281) << repeat(QStringLiteral("x"), 279) + kEllipsis;
    QTest::newRow("learning 240 unchanged") << "marketing_learning" << repeat(QStringLiteral("x"), 240) << repeat(QStringLiteral("x"), 240);
    // The input is 300 units, 299 once trimmed. The first 199 are 99 times "w " and one more "w",
    // so the cut ends in a letter and the ellipsis makes 200.
    QTest::newRow("business 300 pinned") << "business!" << repeat(QStringLiteral("w "), 150) << repeat(QStringLiteral("w "), 99) + u'w' + kEllipsis;
}

void TestKnowledgeCards::clamps()
{
    QFETCH(QString, kind);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QString got;
    if (kind == QLatin1String("title")) {
        got = clampKnowledgeTitle(input);
        QVERIFY(got.size() <= 60);
    } else {
        // The "!" is only this table's mark for a pinned card and has to come off before the
        // category is looked up.
        const bool pinned = kind.endsWith(u'!');
        const KnowledgeCategory category = knowledgeCategoryFromId(pinned ? kind.chopped(1) : kind);
        got = clampKnowledgeSummary(input, category, pinned);
        QVERIFY(got.size() <= (pinned ? 200 : categorySummaryLimit(category)));
    }
    QCOMPARE(got, expected);
    // A high surrogate at the end would be half a character. The empty case is set apart because
    // back() must not be called on an empty string.
    QVERIFY(!got.isEmpty() ? !got.back().isHighSurrogate() : true);
}

void TestKnowledgeCards::keywords_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QStringList>("expected");
    // Words come in order of title, summary and category label. "%" is no word, and "is" is
    // dropped for being shorter than three characters.
    QTest::newRow("example") << "Never run % off discounts" << "Free delivery is the approved incentive." << "brand"
                             << QStringList{"never", "run", "off", "discounts", "free", "delivery", "the", "approved", "incentive", "brand"};
    QTest::newRow("q4x kept, q4 dropped") << "q4 q4x" << "" << "business" << QStringList{"q4x", "business"};
    // Only plain letters and digits form words, so "é" acts as a separator and leaves "caf", which
    // is just long enough to stay.
    QTest::newRow("accents split words") << QString::fromUtf8("café") << "" << "seasonality" << QStringList{"caf", "seasonality"};
    // The words come from the label "Cross-platform Learnings", not from the wire id: the hyphen
    // splits it, and "learnings" isn't in the id at all.
    QTest::newRow("label always indexed") << "" << "" << "cross_platform" << QStringList{"cross", "platform", "learnings"};
    // The title gives "brand" once after lowering, and the category label adds no second one.
    QTest::newRow("repeats once, upper case lowered") << "Brand BRAND brand" << "" << "brand" << QStringList{"brand"};
}

void TestKnowledgeCards::keywords()
{
    QFETCH(QString, title);
    QFETCH(QString, summary);
    QFETCH(QString, category);
    QFETCH(QStringList, expected);
    QCOMPARE(buildKeywords(title, summary, knowledgeCategoryFromId(category)), expected);
}

void TestKnowledgeCards::enumIds()
{
    // Each category has to survive the way to its wire id and back, so a new one missing from
    // either mapping shows up here.
    for (KnowledgeCategory c : allKnowledgeCategories())
        QCOMPARE(knowledgeCategoryFromId(toWire(c)), c);
    // Ids are compared with case. Anything unknown falls back to marketingLearning instead of
    // failing, so a category added elsewhere doesn't make a card unreadable.
    QCOMPARE(knowledgeCategoryFromId(QStringLiteral("Brand")), KnowledgeCategory::marketingLearning);
    QCOMPARE(knowledgeStatusFromId(QStringLiteral("rejected")), KnowledgeStatus::rejected);
    // The fallback is suggested, so a misspelt status can't pass a card off as accepted.
    QCOMPARE(knowledgeStatusFromId(QStringLiteral("Accepted")), KnowledgeStatus::suggested);
    QCOMPARE(knowledgeSourceFromId(QStringLiteral("ai")), KnowledgeSource::ai);
    QCOMPARE(knowledgeSourceFromId(QString()), KnowledgeSource::user);
    QCOMPARE(categoryLabel(KnowledgeCategory::crossPlatform), QStringLiteral("Cross-platform Learnings"));
}

void TestKnowledgeCards::fromDoc_data()
{
    QTest::addColumn<Map>("data");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");
    // 87.5 has to become 88; cutting off the fraction would give 87.
    QTest::newRow("confidence rounds half away") << Map{{"confidence", 87.5}} << "confidence" << QVariant(88);
    QTest::newRow("confidence missing") << Map{} << "confidence" << QVariant(100);
    QTest::newRow("confidence integer") << Map{{"confidence", 42}} << "confidence" << QVariant(42);
    // The empty entry is dropped and the number 3 becomes the text "3", so one odd tag doesn't
    // cost the card its other tags.
    QTest::newRow("tags mixed") << Map{{"tags", QVariantList{"icp", "", 3}}} << "tags" << QVariant(QStringList{"icp", "3"});
    QTest::newRow("tags not a list") << Map{{"tags", "icp"}} << "tags" << QVariant(QStringList{});
    // QVariant would convert the text "true" to a true bool, so the reader has to check the stored
    // type before it takes the value.
    QTest::newRow("pinned only when true") << Map{{"pinned", "true"}} << "pinned" << QVariant(false);
    QTest::newRow("pinned true") << Map{{"pinned", true}} << "pinned" << QVariant(true);
    QTest::newRow("status rejected") << Map{{"status", "rejected"}} << "status" << QVariant(int(KnowledgeStatus::rejected));
    QTest::newRow("status with capital") << Map{{"status", "Accepted"}} << "status" << QVariant(int(KnowledgeStatus::suggested));
    QTest::newRow("unknown category") << Map{{"category", "ops"}} << "category" << QVariant(int(KnowledgeCategory::marketingLearning));
    QTest::newRow("source missing") << Map{} << "source" << QVariant(int(KnowledgeSource::user));
    // A stored null is treated like a missing field and gives an empty title; a value of another
    // type is an error, as the unreadable rows show.
    QTest::newRow("null title") << Map{{"title", QVariant::fromValue(nullptr)}} << "title" << QVariant(QString());
    // Without updatedAt the creation time stands in, so the card still has a time to sort by.
    QTest::newRow("updatedAt falls back to createdAt") << Map{{"createdAt", ts(5000)}} << "updatedAt" << QVariant(qlonglong(5000));
    // An invalid QVariant stands for "no account", which keeps it apart from an empty account id.
    QTest::newRow("accountId absent") << Map{} << "accountId" << QVariant();
    QTest::newRow("accountId") << Map{{"accountId", "act_1"}} << "accountId" << QVariant(QStringLiteral("act_1"));
}

void TestKnowledgeCards::fromDoc()
{
    QFETCH(Map, data);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);
    const KnowledgeCard card = KnowledgeCard::fromDoc(stored(data));
    QVariant got;
    // Turns the column's name into the member to compare. A new field name needs a branch here,
    // since got stays invalid without one. Enums are compared as int, matching the rows.
    if (field == QLatin1String("confidence")) got = card.confidence;
    else if (field == QLatin1String("tags")) got = card.tags;
    else if (field == QLatin1String("pinned")) got = card.pinned;
    else if (field == QLatin1String("status")) got = int(card.status);
    else if (field == QLatin1String("category")) got = int(card.category);
    else if (field == QLatin1String("source")) got = int(card.source);
    else if (field == QLatin1String("title")) got = card.title;
    else if (field == QLatin1String("updatedAt")) got = card.updatedAt.toMSecsSinceEpoch();
    else if (field == QLatin1String("accountId")) got = card.accountId ? QVariant(*card.accountId) : QVariant();
    QCOMPARE(got, expected);
}

// Every row has a field of the wrong type or, for the infinite confidence, a number that can't be
// rounded to an int. Such documents are refused as a whole rather than read with a default.
void TestKnowledgeCards::unreadableDocuments_data()
{
    QTest::addColumn<Map>("data");
    QTest::newRow("title a number") << Map{{"title", 3}};
    QTest::newRow("summary a list") << Map{{"summary", QVariantList{"a"}}};
    QTest::newRow("category a number") << Map{{"category", 1}};
    QTest::newRow("accountId a bool") << Map{{"accountId", true}};
    QTest::newRow("confidence a text") << Map{{"confidence", "high"}};
    QTest::newRow("confidence not finite") << Map{{"confidence", qInf()}};
    // Dates have to be stored as timestamps; even a well-formed date text isn't parsed.
    QTest::newRow("createdAt a text") << Map{{"createdAt", "2026-01-01"}};
}

void TestKnowledgeCards::unreadableDocuments()
{
    QFETCH(Map, data);
    QVERIFY_THROWS_EXCEPTION(KnowledgeCardFormatError, KnowledgeCard::fromDoc(stored(data)));
}

void TestKnowledgeCards::listsSkipBadDocumentsAndSort()
{
    // Uses project p2, because stored() fills p1 and its cards would turn up in this list. The
    // documents are written out of order, so the sorting has something to do.
    m_db->doc(QStringLiteral("projects/p2/knowledge/old")).setNow({{"title", "Old"}, {"updatedAt", ts(1000)}});
    m_db->doc(QStringLiteral("projects/p2/knowledge/new")).setNow({{"title", "New"}, {"updatedAt", ts(3000)}});
    // Has the oldest time of all, 500, and still comes first: pinned cards go ahead of the rest
    // whatever their age.
    m_db->doc(QStringLiteral("projects/p2/knowledge/pin")).setNow({{"title", "Pin"}, {"pinned", true}, {"updatedAt", ts(500)}});
    // Has no updatedAt and is placed by its createdAt of 2000, between 3000 and 1000.
    m_db->doc(QStringLiteral("projects/p2/knowledge/created")).setNow({{"title", "Created"}, {"createdAt", ts(2000)}});
    m_db->doc(QStringLiteral("projects/p2/knowledge/bad")).setNow({{"title", 7}});
    // Has to be announced before the read that logs it. Qt Test also fails the test if the message
    // never comes, so this proves that the bad card is reported and not dropped in silence.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("skipped the unreadable card projects/p2/knowledge/bad")));
    const QList<KnowledgeCard> cards = readKnowledgeCards(m_db->collection(QStringLiteral("projects/p2/knowledge")).getNow());
    QStringList titles;
    for (const KnowledgeCard &card : cards)
        titles << card.title;
    QCOMPARE(titles, (QStringList{"Pin", "New", "Created", "Old"}));
}

void TestKnowledgeCards::toMapWritesTheWholeCard()
{
    KnowledgeCard card;
    card.title = QStringLiteral("Never run % off discounts");
    card.summary = QStringLiteral("Free delivery is the approved incentive.");
    card.category = KnowledgeCategory::brand;
    card.status = KnowledgeStatus::accepted;
    card.createdAt = QDateTime::fromMSecsSinceEpoch(1000);
    card.updatedAt = QDateTime::fromMSecsSinceEpoch(2000);
    const Map map = card.toMap();
    QCOMPARE(map.value("category").toString(), QStringLiteral("brand"));
    QCOMPARE(map.value("status").toString(), QStringLiteral("accepted"));
    // An unset account leaves the key out altogether, rather than writing a null or an empty text.
    QVERIFY(!map.contains("accountId"));
    // toMap() builds the keywords itself. Title, summary and category are those of the "example"
    // row in keywords_data(), which lists the same ten words.
    QCOMPARE(map.value("keywords").toStringList().size(), 10);
    // Written and read back, the card is the same.
    const KnowledgeCard back = KnowledgeCard::fromDoc(stored(map));
    QCOMPARE(back.title, card.title);
    QCOMPARE(back.updatedAt, card.updatedAt);
    QCOMPARE(back.createdAt, card.createdAt);
    QCOMPARE(back.category, card.category);
}

void TestKnowledgeCards::bootstrapResult_data()
{
    QTest::addColumn<Map>("response");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<int>("created");
    QTest::addColumn<int>("skipped");
    QTest::newRow("counts") << Map{{"mode", "promo"}, {"createdCount", 3}, {"skippedCount", 1}} << true << 3 << 1;
    QTest::newRow("no counts") << Map{{"mode", "paste"}} << true << 0 << 0;
    // Counts are cut towards zero: 2.9 gives 2 and -1.5 gives -1, where rounding would give 3 and
    // -2. That differs from a card's confidence, which is rounded. A negative count isn't raised
    // to 0.
    QTest::newRow("real counts truncated") << Map{{"createdCount", 2.9}, {"skippedCount", -1.5}} << true << 2 << -1;
    QTest::newRow("mode not text") << Map{{"mode", 1}} << false << 0 << 0;
    // The text "3" isn't converted, although QVariant could do it; a count has to arrive as a
    // number.
    QTest::newRow("count not a number") << Map{{"createdCount", "3"}} << false << 0 << 0;
}

void TestKnowledgeCards::bootstrapResult()
{
    QFETCH(Map, response);
    QFETCH(bool, readable);
    QFETCH(int, created);
    QFETCH(int, skipped);
    // An unreadable response has no counts to compare, so the zeros in those rows are mere
    // fillers.
    if (!readable) {
        QVERIFY_THROWS_EXCEPTION(ResponseFormatError, KnowledgeBootstrapResult::fromMap(response));
        return;
    }
    const KnowledgeBootstrapResult result = KnowledgeBootstrapResult::fromMap(response);
    QCOMPARE(result.createdCount, created);
    QCOMPARE(result.skippedCount, skipped);
}

void TestKnowledgeCards::constraintItems_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariantList>("expected");
    const auto item = [](const QString &title, const QString &summary) { return QVariant(Map{{"title", title}, {"summary", summary}}); };
    // Each line that isn't blank becomes one item, trimmed, with the same text as title and
    // summary. The "\r" goes with the trimming, so both kinds of line end give equal items.
    QTest::newRow("LF and CR LF alike") << "No claims\r\n\n  Exclude rivals  \nAge 25+\r\n"
                                        << QVariantList{item("No claims", "No claims"), item("Exclude rivals", "Exclude rivals"), item("Age 25+", "Age 25+")};
    const QString line61 = repeat(QStringLiteral("c"), 61);
    // The title is cut harder here than by clampKnowledgeTitle(): 61 units become 57 and the
    // ellipsis, 58 in all. The summary keeps the whole line, so nothing typed is lost.
    QTest::newRow("61 characters") << line61 << QVariantList{item(repeat(QStringLiteral("c"), 57) + kEllipsis, line61)};
    QTest::newRow("blank lines only") << " \r\n \n" << QVariantList{};
}

void TestKnowledgeCards::constraintItems()
{
    QFETCH(QString, text);
    QFETCH(QVariantList, expected);
    QCOMPARE(knowledge_payloads::constraints(text), expected);
}

void TestKnowledgeCards::websiteAddress_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("sent");
    QTest::newRow("bare, with blanks") << "  acme.com  " << true << "https://acme.com";
    QTest::newRow("http kept") << "http://acme.com" << true << "http://acme.com";
    QTest::newRow("capital scheme kept") << "HTTPS://acme.com" << true << "HTTPS://acme.com";
    QTest::newRow("mixed case http") << "Http://acme.com" << true << "Http://acme.com";
    QTest::newRow("other scheme") << "ftp://acme.com" << false << "";
    // Begins with "http" too, so a check of the first letters alone would take it for a web
    // address.
    QTest::newRow("made-up scheme") << "HTTPX://acme.com" << false << "";
    QTest::newRow("blank") << "   " << false << "";
    QTest::newRow("port is no scheme") << "acme.com:8080/x" << true << "https://acme.com:8080/x";
}

void TestKnowledgeCards::websiteAddress()
{
    QFETCH(QString, typed);
    QFETCH(bool, valid);
    QFETCH(QString, sent);
    QCOMPARE(knowledge_payloads::isWebsiteInputValid(typed), valid);
    // For refused input the third column is only a filler, because websiteUrl() is meant for text
    // that passed the check.
    if (valid)
        QCOMPARE(knowledge_payloads::websiteUrl(typed), sent);
}

void TestKnowledgeCards::promoItems_data()
{
    using Row = knowledge_payloads::PromoRowText;
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<int>("items");
    QTest::addColumn<QString>("notice");
    // The first row is trimmed and becomes the one item. The second holds nothing but blanks and
    // is passed over without a complaint.
    QTest::newRow("complete and empty rows") << QList<Row>{{" BFCM ", " 20% off ", " 2026-11-25 ", ""}, {"", " ", "", ""}} << 1 << "";
    // One half-filled row holds back the complete one as well: no items are returned, so the user
    // can correct the form and send it once.
    QTest::newRow("name without summary blocks all") << QList<Row>{{"BFCM", "20% off", "", ""}, {"Launch", "", "", ""}} << 0
                                                     << "Each promo needs both a name and a summary.";
    // The "x" is in the start date. A date alone doesn't make a promo, so the row counts as empty.
    QTest::newRow("only empty rows") << QList<Row>{{"", "", "x", ""}} << 0 << "Add at least one promo.";
}

void TestKnowledgeCards::promoItems()
{
    using Row = knowledge_payloads::PromoRowText;
    QFETCH(QList<Row>, rows);
    QFETCH(int, items);
    QFETCH(QString, notice);
    const knowledge_payloads::PromoPayload payload = knowledge_payloads::promos(rows);
    QCOMPARE(payload.items.size(), items);
    QCOMPARE(payload.notice, notice);
    if (items == 1) {
        // An end date left blank is sent as an empty text; the key is not left out.
        QCOMPARE(payload.items.first().toMap(), (Map{{"name", "BFCM"}, {"summary", "20% off"}, {"startDate", "2026-11-25"}, {"endDate", ""}}));
    }
}

void TestKnowledgeCards::briefPayload()
{
    QList<std::pair<QString, QString>> fields;
    // Every field but one holds only blanks, so the result shows both rules at once: values are
    // trimmed, and fields that end up empty are left out of the map.
    for (const QString &key : knowledge_payloads::briefKeys())
        fields.append({key, key == QLatin1String("kpis") ? QStringLiteral("  CPA < $40 ") : QStringLiteral("  ")});
    QCOMPARE(knowledge_payloads::brief(fields), (Map{{"kpis", "CPA < $40"}}));
    // Fixes the number of keys, so a field added to or removed from the brief has to be changed
    // here as well.
    QCOMPARE(knowledge_payloads::briefKeys().size(), 15);
}

void TestKnowledgeCards::notices_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("created");
    QTest::addColumn<int>("skipped");
    QTest::addColumn<QString>("text");
    // The mode decides the noun: a website import makes suggestions to review, while the brief and
    // promo rows speak of accepted cards. The skipped part appears only when its count isn't zero.
    QTest::newRow("website 3 and 1") << "website" << 3 << 1 << "Added 3 suggestions for review · 1 skipped as duplicates.";
    QTest::newRow("brief 3") << "client_brief" << 3 << 0 << "Added 3 accepted cards.";
    QTest::newRow("promo 1") << "promo" << 1 << 0 << "Added 1 accepted card.";
    // A response may come without a mode; its cards are then called suggestions, so the notice
    // doesn't claim they are already accepted.
    QTest::newRow("empty mode counts as suggestions") << "" << 1 << 0 << "Added 1 suggestion for review.";
    // With nothing created the notice turns to the duplicates, and "duplicate" follows their
    // number, as the next row shows with 2.
    QTest::newRow("only one duplicate") << "constraints" << 0 << 1 << "No new cards — 1 duplicate skipped.";
    QTest::newRow("two duplicates") << "constraints" << 0 << 2 << "No new cards — 2 duplicates skipped.";
    QTest::newRow("nothing") << "paste" << 0 << 0 << "No knowledge cards were created.";
}

void TestKnowledgeCards::notices()
{
    QFETCH(QString, mode);
    QFETCH(int, created);
    QFETCH(int, skipped);
    QFETCH(QString, text);
    const KnowledgeBootstrapResult result{mode, created, skipped};
    // Both nouns are formed for the created count and passed in; the function picks one by mode,
    // so singular and plural are settled before the call.
    QCOMPARE(knowledge_payloads::bootstrapNotice(result, knowledge_payloads::acceptedNoun(created),
                                                 knowledge_payloads::suggestionNoun(created)),
             text);
}

// Runs under a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestKnowledgeCards)
#include "test_knowledge_cards.moc"
