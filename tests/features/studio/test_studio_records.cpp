/*
 * Checks how loosely typed maps become the studio's records, and how a run request becomes a map
 * again. Each test hands a small document to a fromMap reader and compares the fields and getters
 * that come out. Three outcomes are kept apart throughout: a missing value takes a default, some
 * unusable entries are skipped, and a value of the wrong kind in a checked field throws
 * StudioReadError. The tests share no state, so they can run in any order.
 */
#include "src/features/studio/models/studio_catalog.h"
#include "src/features/studio/models/studio_read.h"
#include "src/features/studio/models/studio_records.h"
#include "tests/features/studio/studio_test_text.h"

#include <QTest>

using Map = QVariantMap;
using List = QVariantList;

namespace {

// A read that must fail with a type error.
template <typename Read>
bool failsToRead(Read read)
{
    // Only StudioReadError counts as the expected failure; any other exception passes through and
    // is reported by the test run. What the read returns is dropped, so a read that succeeds gives
    // false.
    try {
        read();
    } catch (const StudioReadError &) {
        return true;
    }
    return false;
}
} // namespace

class TestStudioRecords : public QObject {
    Q_OBJECT
private slots:
    void minimalRunDocument();
    void runStatusAndEnums_data();
    void runStatusAndEnums();
    void outputsSortedAndRead();
    void compositesAndRenditions();
    void wrongKindsFailTheReader_data();
    void wrongKindsFailTheReader();
    void usageGetters();
    void briefAssets();
    void assetAndBrandKit();
    void focusAndPrepared();
    void shopifyCatalogue_data();
    void shopifyCatalogue();
    void runRequestToMap();
};

void TestStudioRecords::minimalRunDocument()
{
    // Only the status is given, so every check below is about a default: optionals stay unset, the
    // prompt is empty and the number of variants is 1, not 0.
    const StudioJob job = StudioJob::fromMap(s("r1"), {{s("status"), s("succeeded")}});
    QCOMPARE(job.id, s("r1"));
    QVERIFY(job.outputs.isEmpty());
    QVERIFY(!job.mode && !job.modelId && !job.ratio && !job.createdAt && !job.lineageId && !job.duration);
    QCOMPARE(job.prompt, QString());
    QCOMPARE(job.variants, 1);
    QVERIFY(job.brief.isEmpty());
    QVERIFY(!job.cover());
    QCOMPARE(job.landed(), 0);
    QVERIFY(!job.running());
    // A document without a status counts as still running, unlike the succeeded one above.
    QVERIFY(StudioJob::fromMap(s("r2"), {}).running());
    // Without a model id there is no catalogue entry to return, and asking for one is not an
    // error.
    QVERIFY(!job.model());
}

void TestStudioRecords::runStatusAndEnums_data()
{
    QTest::addColumn<QVariant>("mode");
    QTest::addColumn<QVariant>("ratio");
    // Enums are passed as int so that -1 can stand for an unset optional, which no row could
    // otherwise express.
    QTest::addColumn<int>("expectedMode"); // -1: none
    QTest::addColumn<int>("expectedRatio");
    QTest::newRow("video, 4:5") << QVariant(s("video")) << QVariant(s("4:5")) << int(StudioMode::video) << int(StudioRatio::portrait);
    // Matching is exact: "Video" is not "video", and "4x5", the form used for rendition keys, is
    // not accepted as an aspect ratio. Both leave the field unset without failing the read.
    QTest::newRow("capitalised, storage form") << QVariant(s("Video")) << QVariant(s("4x5")) << -1 << -1;
    // A mode of the wrong kind is only ignored, and the ratio beside it is still read. The status
    // is stricter: a number there fails the whole document.
    QTest::newRow("mode not a text") << QVariant(3) << QVariant(s("1.91:1")) << -1 << int(StudioRatio::link);
}

void TestStudioRecords::runStatusAndEnums()
{
    QFETCH(QVariant, mode);
    QFETCH(QVariant, ratio);
    QFETCH(int, expectedMode);
    QFETCH(int, expectedRatio);
    const StudioJob job = StudioJob::fromMap(s("r"), {{s("mode"), mode}, {s("aspectRatio"), ratio}});
    QCOMPARE(job.mode ? int(*job.mode) : -1, expectedMode);
    QCOMPARE(job.ratio ? int(*job.ratio) : -1, expectedRatio);
}

void TestStudioRecords::outputsSortedAndRead()
{
    // The outputs are given in the order 2, 0.9, 1 and must come out sorted by index, so the
    // checks below can address them by position.
    const StudioJob job = StudioJob::fromMap(
        s("r"), {{s("mode"), s("image")},
                 {s("modelId"), s("sd45")},
                 {s("createdAt"), 1.7e12},
                 {s("outputs"), List{Map{{s("index"), 2}, {s("status"), s("succeeded")}},
                                     Map{{s("index"), 0.9}, {s("status"), s("failed")}},
                                     Map{{s("index"), 1}, {s("status"), s("succeeded")}, {s("composite"), Map{{s("url"), s("c")}}}}}}});
    QCOMPARE(job.outputs.size(), 3);
    QCOMPARE(job.outputs[0].index, 0); // 0.9 truncated
    QCOMPARE(job.outputs[1].index, 1);
    QCOMPARE(job.outputs[2].index, 2);
    // Counts the two succeeded outputs; the failed one at index 0 is left out.
    QCOMPARE(job.landed(), 2);
    QCOMPARE(job.cover()->index, 1); // the succeeded one with a composite comes first
    QVERIFY(job.hasComposite());
    QCOMPARE(job.model()->name, s("Seedream 4.5"));
    // The time is stored as milliseconds since the epoch, and may arrive as a double.
    QCOMPARE(job.createdAt->toMSecsSinceEpoch(), qint64(1.7e12));
    // An output without a status has only just begun, so it is neither landed nor failed.
    QCOMPARE(StudioJobOutput::fromMap({}).status, s("starting"));
    // What makes an output a video is its own content type, not the mode of its run; without a
    // type it is not one.
    QVERIFY(StudioJobOutput::fromMap({{s("contentType"), s("video/mp4")}}).isVideo());
    QVERIFY(!StudioJobOutput::fromMap({}).isVideo());
    // A composite that is not a map is ignored.
    QVERIFY(!StudioJobOutput::fromMap({{s("composite"), s("x")}}).compositeUrl);
}

void TestStudioRecords::compositesAndRenditions()
{
    // Entries "a" and "b" are both for 1:1, "c" names no ratio, and the 9:16 rendition has no
    // address. QVariantMap iterates in key order, so "b" is read after "a".
    const StudioJobOutput output = StudioJobOutput::fromMap(
        {{s("composite"), Map{{s("url"), s("u2")}, {s("headline"), s("ignored")}}},
         {s("composites"), Map{{s("a"), Map{{s("ratio"), s("1:1")}, {s("url"), s("u1")}, {s("layerKey"), s("k1")}}},
                               {s("b"), Map{{s("ratio"), s("1:1")}, {s("url"), s("u2")}, {s("layerKey"), s("k2")}, {s("headline"), s("H")}}},
                               {s("c"), Map{{s("url"), s("no ratio")}}}}},
         {s("renditions"), Map{{s("1_91x1"), Map{{s("url"), s("r1")}, {s("framed"), true}, {s("focus"), Map{{s("x"), 0.2}}}}},
                               {s("4x5"), Map{{s("url"), s("r2")}, {s("framed"), s("true")}}},
                               {s("9x16"), Map{{s("framed"), true}}}}}});
    // The two 1:1 entries collapse into one and "c" is dropped, which leaves a single composite
    // keyed by its ratio.
    QCOMPARE(output.composites.size(), 1);
    QCOMPARE(output.composites.value(s("1:1")).url, s("u2")); // the later value wins
    QCOMPARE(output.composites.value(s("1:1")).headline, s("H"));
    // The key is found by address: the current composite has "u2", and the entry with that address
    // has the layer key "k2".
    QCOMPARE(output.compositeKey(), s("k2"));
    // Storage keys are turned into ratios, "1_91x1" to "1.91:1" and "4x5" to "4:5". The 9:16 entry
    // is left out because it has no address.
    QCOMPARE(output.renditions.keys(), (QStringList{s("1.91:1"), s("4:5")}));
    QVERIFY(output.renditions.value(s("1.91:1")).framed);
    // Only x was stored, so y takes the centre, 0.5.
    QCOMPARE(output.renditions.value(s("1.91:1")).focus, (StudioFocus{0.2, 0.5}));
    QVERIFY(!output.renditions.value(s("4:5")).framed); // the text true is not the bool
    // No composite, or no entry carrying its address: no key.
    QCOMPARE(StudioJobOutput::fromMap({}).compositeKey(), QString());
    QCOMPARE(StudioJobOutput::fromMap({{s("composite"), Map{{s("url"), s("elsewhere")}}},
                                       {s("composites"), Map{{s("a"), Map{{s("ratio"), s("1:1")}, {s("url"), s("u1")}, {s("layerKey"), s("k")}}}}}})
                 .compositeKey(),
             QString());
}

void TestStudioRecords::wrongKindsFailTheReader_data()
{
    // Each row puts one value of the wrong kind into an otherwise acceptable document, so a row
    // that passes the reader points at exactly one field.
    QTest::addColumn<Map>("doc");
    QTest::newRow("status a number") << Map{{s("status"), 3}};
    // A number written as text is not converted, even though "2" could be.
    QTest::newRow("variants a text") << Map{{s("variants"), s("2")}};
    QTest::newRow("outputs a map") << Map{{s("outputs"), Map{}}};
    QTest::newRow("output not a map") << Map{{s("outputs"), List{s("x")}}};
    QTest::newRow("createdAt a text") << Map{{s("createdAt"), s("2024-01-01")}};
    // The kind is right here, but the number lies beyond the dates the reader accepts, and that
    // fails the same way.
    QTest::newRow("createdAt out of range") << Map{{s("createdAt"), 9e15}};
    QTest::newRow("brief a list") << Map{{s("brief"), List{}}};
    QTest::newRow("composites a list") << Map{{s("outputs"), List{Map{{s("composites"), List{}}}}}};
    // A composite without a ratio is merely skipped, as "c" is above; a ratio that is present but
    // a number fails the read.
    QTest::newRow("composite ratio a number") << Map{{s("outputs"), List{Map{{s("composites"), Map{{s("a"), Map{{s("ratio"), 1}, {s("url"), s("u")}}}}}}}}};
    QTest::newRow("usedIn entry a text") << Map{{s("outputs"), List{Map{{s("usedIn"), List{s("meta")}}}}}};
}

void TestStudioRecords::wrongKindsFailTheReader()
{
    QFETCH(Map, doc);
    // The error leaves StudioJob::fromMap itself, so one bad value deep inside an output refuses
    // the whole run and not just that output.
    QVERIFY(failsToRead([&] { StudioJob::fromMap(s("r"), doc); }));
}

void TestStudioRecords::usageGetters()
{
    // Builds one usage entry. An invalid QVariant leaves its key out altogether, which is how the
    // rows below tell a missing name from an empty one.
    const auto use = [](const char *platform, const QVariant &campaign, const QVariant &ad) {
        Map m{{s("platform"), s(platform)}};
        if (campaign.isValid())
            m.insert(s("campaignName"), campaign);
        if (ad.isValid())
            m.insert(s("adName"), ad);
        return QVariant(m);
    };
    const StudioJob job = StudioJob::fromMap(
        s("r"), {{s("outputs"), List{Map{{s("index"), 0}, {s("usedIn"), List{use("meta", s("Spring"), {}), use("tiktok", s("Spring"), {})}}},
                                     Map{{s("index"), 1}, {s("usedIn"), List{use("meta", {}, s("Promo")), use("", {}, {}), use("snapchat", {}, {})}}}}}});
    // Every entry counts as an ad, 2 on the first output and 3 on the second, including those with
    // an empty or unknown platform.
    QCOMPARE(job.adsUsedIn(), 5);
    // "Spring" appears on two platforms but counts once. "Promo" is an ad name that stands in for
    // the missing campaign name, and the two entries with neither share the empty one.
    QCOMPARE(job.campaignsUsedIn(), 3); // "Spring", "Promo" and the empty name
    // Meta is listed once although it occurs twice, and the empty and unknown platforms are left
    // out.
    QCOMPARE(job.usedPlatforms(), (QList<AdPlatform>{AdPlatform::meta, AdPlatform::tiktok}));
}

void TestStudioRecords::briefAssets()
{
    // The source has an id but no address, so it gives no image. Of the three references, the text
    // and the one whose address is a number are skipped, which leaves only "u1".
    const StudioJob job = StudioJob::fromMap(
        s("r"), {{s("brief"), Map{{s("source"), Map{{s("id"), s("a1")}}},
                                  {s("references"), List{s("text"), Map{{s("url"), s("u1")}, {s("id"), 7}}, Map{{s("url"), 3}}}}}}});
    QVERIFY(!job.sourceImage());
    const QList<StudioAsset> refs = job.referenceImages();
    QCOMPARE(refs.size(), 1);
    // An id stored as a number is turned into text, where an address of the wrong kind drops the
    // entry.
    QCOMPARE(refs[0].id, s("7"));
    QCOMPARE(refs[0].kind, s("reference"));
    QCOMPARE(refs[0].source, s("upload"));
    const StudioJob withSource = StudioJob::fromMap(s("r"), {{s("brief"), Map{{s("source"), Map{{s("url"), s("u")}}}}}});
    QCOMPARE(withSource.sourceImage()->kind, s("source"));
    // A missing id does not cost the image; only the address is required.
    QCOMPARE(withSource.sourceImage()->id, QString());
    // A bad entry inside the list is skipped, but references that are not a list at all fail the
    // read.
    QVERIFY(failsToRead([] { StudioJob::fromMap(s("r"), {{s("brief"), Map{{s("references"), Map{}}}}}).referenceImages(); }));
}

void TestStudioRecords::assetAndBrandKit()
{
    // An empty document still makes a usable asset: an uploaded reference, with its date and width
    // unset.
    const StudioAsset asset = StudioAsset::fromMap(s("a"), {});
    QCOMPARE(asset.kind, s("reference"));
    QCOMPARE(asset.source, s("upload"));
    QVERIFY(!asset.createdAt && !asset.width);
    QVERIFY(failsToRead([] { StudioAsset::fromMap(s("a"), {{s("width"), s("10")}}); }));

    // Colours are turned into text one by one, so the number 255 becomes "255". A logo that is
    // only text is ignored, as it is not a map.
    const StudioBrandKit kit = StudioBrandKit::fromMap({{s("colours"), List{255, s("#FFFFFF")}}, {s("logo"), s("logo.png")}});
    QCOMPARE(kit.colours, (QStringList{s("255"), s("#FFFFFF")}));
    QVERIFY(!kit.logo);
    // The logo's id is read from "assetId", and its kind is set to "logo" without the document
    // saying so.
    const StudioBrandKit withLogo = StudioBrandKit::fromMap({{s("logo"), Map{{s("assetId"), s("l1")}, {s("url"), s("u")}, {s("width"), 40}}}});
    QCOMPARE(withLogo.logo->id, s("l1"));
    QCOMPARE(withLogo.logo->kind, s("logo"));
    QCOMPARE(*withLogo.logo->width, 40);
    QVERIFY(StudioBrandKit::fromMap({}).isEmpty());
}

void TestStudioRecords::focusAndPrepared()
{
    QCOMPARE(StudioFocus::fromMap(Map{{s("x"), 0.2}}), (StudioFocus{0.2, 0.5}));
    // A focus that is not a map means no focus, but a map whose x is text fails the read.
    QVERIFY(!StudioFocus::fromMap(List{0.2, 0.3}));
    QVERIFY(failsToRead([] { StudioFocus::fromMap(Map{{s("x"), s("0.2")}}); }));
    // NaN equals nothing, itself included, so a focus that holds one never compares as unchanged.
    QVERIFY(!(StudioFocus{qQNaN(), 0.5} == StudioFocus{qQNaN(), 0.5}));
    QCOMPARE(StudioFocus({0.3, 0.6}).toMap(), (Map{{s("x"), 0.3}, {s("y"), 0.6}}));

    // The content type falls back to JPEG when the answer leaves it out.
    const StudioPrepared prepared = StudioPrepared::fromMap({{s("url"), s("u")}, {s("framed"), true}, {s("ratio"), s("4:5")}});
    QCOMPARE(prepared.contentType, s("image/jpeg"));
    QVERIFY(prepared.framed);
    // The address is the one field a prepared picture cannot do without: missing or of the wrong
    // kind, the read fails.
    QVERIFY(failsToRead([] { StudioPrepared::fromMap({}); }));
    QVERIFY(failsToRead([] { StudioPrepared::fromMap({{s("url"), 1}}); }));
}

void TestStudioRecords::shopifyCatalogue_data()
{
    QTest::addColumn<Map>("result");
    QTest::addColumn<QStringList>("notes");
    QTest::addColumn<int>("products");
    // The notes show the shop's name without its domain, so this one reads as "acme".
    const QString acme = s("acme.myshopify.com");
    const Map noPhoto{{s("title"), s("Mug")}};
    QTest::newRow("no products") << Map{{s("shop"), acme}, {s("products"), List{}}} << QStringList{s("acme has no products yet.")} << 0;
    QTest::newRow("three without photos") << Map{{s("shop"), acme}, {s("products"), List{noPhoto, noPhoto, noPhoto}}}
                                          << QStringList{s("acme has 3 products, but none has a photo.")} << 0;
    QTest::newRow("one without photo") << Map{{s("shop"), acme}, {s("products"), List{noPhoto}}}
                                       << QStringList{s("acme has 1 product, but none has a photo.")} << 0;
    // The product has a photo and is kept, yet the store's error is still reported, so a working
    // store cannot hide a failing one. The text in the store list is skipped.
    QTest::newRow("store error despite photos")
        << Map{{s("products"), List{Map{{s("imageUrl"), s("i")}, {s("shop"), s("b.myshopify.com")}}}},
               {s("stores"), List{Map{{s("shop"), s("b.myshopify.com")}, {s("count"), 4}, {s("error"), s("Token expired")}}, s("junk")}}}
        << QStringList{s("b: Token expired")} << 1;
    // One usable product is enough for no note at all, and the text beside it is skipped without
    // an error.
    QTest::newRow("photos found") << Map{{s("shop"), acme}, {s("products"), List{Map{{s("imageUrl"), s("i")}}, s("junk")}}}
                                  << QStringList{} << 1;
    QTest::newRow("nothing connected") << Map{} << QStringList{} << 0;
}

void TestStudioRecords::shopifyCatalogue()
{
    QFETCH(Map, result);
    QFETCH(QStringList, notes);
    QFETCH(int, products);
    const StudioShopifyCatalog catalog = StudioShopifyCatalog::fromMap(result);
    QCOMPARE(catalog.notes(), notes);
    // Only products with an image are kept, so three mugs without a photo give a note and an empty
    // list.
    QCOMPARE(catalog.products.size(), products);
    // With no store the message says just that; otherwise it must end with the advice on adding
    // images or connecting another store.
    if (catalog.stores.isEmpty())
        QCOMPARE(catalog.emptyMessage(), s("No Shopify store is connected to this project."));
    else
        QVERIFY(catalog.emptyMessage().endsWith(s("\n\nAdd product images in Shopify, or connect the store that has them to this project (Integrations → Shopify).")));
    // The products in these rows that have a photo have no title, so each shows the fallback.
    if (products)
        QCOMPARE(catalog.products[0].title, s("Product"));
}

void TestStudioRecords::runRequestToMap()
{
    StudioRunRequest request;
    request.modelId = s("sd45");
    request.prompt = s("A mug");
    request.ratio = StudioRatio::link;
    request.variants = 2;
    // Spaces alone count as no negative prompt, so the key must be missing from the map and not
    // sent as an empty text.
    request.negativePrompt = s("   ");
    request.layer = Map{{s("headline"), s("Sale")}};
    Map m = request.toMap();
    QCOMPARE(m.value(s("aspectRatio")), QVariant(s("1.91:1")));
    // The mode was not set above, so this is the request's default.
    QCOMPARE(m.value(s("mode")), QVariant(s("image")));
    QVERIFY(m.contains(s("stylePreset")));
    // These keys are left out altogether when they have nothing to say; stylePreset, by contrast,
    // is sent even though it was never set.
    for (const char *absent : {"brand", "negativePrompt", "copy", "duration", "sourceAssetId", "referenceAssetIds", "lineageId"})
        QVERIFY2(!m.contains(s(absent)), absent); // no headline: no "copy", even with a layer

    request.colours = {s("#112233")};
    request.headline = s("Sale");
    request.duration = 5;
    request.negativePrompt = s(" blur ");
    request.referenceAssetIds = {s("a1")};
    m = request.toMap();
    // One colour is enough to send the brand, and the tone then goes along as an empty list.
    QCOMPARE(m.value(s("brand")).toMap(), (Map{{s("tone"), QStringList{}}, {s("colours"), QStringList{s("#112233")}}}));
    // The headline is what brings in "copy". The layer set earlier now travels inside it, and the
    // unset call to action is sent as an empty text.
    QCOMPARE(m.value(s("copy")).toMap(), (Map{{s("headline"), s("Sale")}, {s("cta"), QString()}, {s("layer"), *request.layer}}));
    // The spaces around the text are trimmed before it is sent.
    QCOMPARE(m.value(s("negativePrompt")), QVariant(s("blur")));
    QCOMPARE(m.value(s("duration")), QVariant(qint64(5)));
    QCOMPARE(m.value(s("referenceAssetIds")).toStringList(), QStringList{s("a1")});
}

// Records need no widgets, so the test runs on a plain QCoreApplication and without a display.
QTEST_GUILESS_MAIN(TestStudioRecords)
#include "test_studio_records.moc"
