/*
 * Checks the creative studio's fixed tables of models and placements, the plan of image sizes made
 * from a selection, and the text layer drawn over a creative. The plan and the layer are compared
 * as strings: describe() flattens a rendition plan, and keyFor() flattens a layer for one ratio,
 * so one comparison covers the whole result. Stored data takes the path from a copy map through
 * fromCopy() or fromBrief() to a StudioTextLayer, and goes back out through toMap(). Table-driven
 * cases pair a _data slot, which fills the rows, with the slot that fetches them.
 */
#include "src/features/studio/models/studio_catalog.h"
#include "src/features/studio/models/studio_read.h"
#include "src/features/studio/models/studio_text_layer.h"
#include "tests/features/studio/studio_test_text.h"

#include <QTest>

using Map = QVariantMap;

namespace {
// Builds the selection as a typed QSet<QString>, which the "selected" column needs. A set has no
// order, so the rendition order expected in the rows has to come from renditions() itself.
QSet<QString> ids(std::initializer_list<const char *> names)
{
    QSet<QString> out;
    for (const char *n : names)
        out.insert(s(n));
    return out;
}
// "1:1 native 1080×1080 1" per rendition.
QStringList describe(const QList<StudioRendition> &plan)
{
    QStringList out;
    // The three-string arg() fills %1 to %3 in one pass, and the second call puts the placement
    // count in the remaining %4. The count is a number, so it can't join the string overload.
    for (const StudioRendition &r : plan)
        out << QStringLiteral("%1 %2 %3 %4").arg(aspectLabel(r.ratio), toWire(r.method), r.pixels).arg(r.placements);
    return out;
}
} // namespace

class TestStudioCatalogLayer : public QObject {
    Q_OBJECT
private slots:
    void catalogue();
    void renditionPlan_data();
    void renditionPlan();
    void fromCopy_data();
    void fromCopy();
    void briefReadsItsCopy();
    void keyForAndEquality();
    void anchors_data();
    void anchors();
    void toMapRoundTrip();
};

// Pins sizes and positions in the catalogue. The at() checks depend on list order, so inserting or
// moving an entry breaks them even when its contents are right.
void TestStudioCatalogLayer::catalogue()
{
    QCOMPARE(StudioCatalog::placements().size(), 18);
    QCOMPARE(StudioCatalog::groups().size(), 5);
    int models = 0;
    // Adds up the list lengths of the modes, so a model offered in two modes would count twice
    // towards the 17.
    for (const StudioMode mode : allStudioModes())
        models += int(StudioCatalog::models(mode).size());
    QCOMPARE(models, 17);
    QCOMPARE(StudioCatalog::models(StudioMode::video).at(2).refRatio, std::optional<StudioRatio>(StudioRatio::wide));
    QCOMPARE(StudioCatalog::models(StudioMode::animate).at(2).durations, (QList<int>{5, 10, 15, 30}));
    QCOMPARE(StudioCatalog::masterPx(StudioRatio::pin), s("1000×1500"));
    QCOMPARE(StudioCatalog::masterPx(StudioRatio::link), s("1200×628"));
    QCOMPARE(StudioCatalog::placements().at(0).pixelArea(), 1080 * 1080);
    const StudioPlacement &tt = StudioCatalog::placements().at(7);
    QCOMPARE(tt.id, s("tt"));
    // "tt" takes moving pictures only. This is what lets a placement stay selected in a still mode
    // without counting there.
    QVERIFY(!tt.supports(StudioMode::image) && !tt.supports(StudioMode::edit));
    QVERIFY(tt.supports(StudioMode::video) && tt.supports(StudioMode::animate));
}

// Ratio and mode travel as int and are cast back in renditionPlan(). A row expects one string per
// output ratio, in the order the plan must return them.
void TestStudioCatalogLayer::renditionPlan_data()
{
    QTest::addColumn<int>("master");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QSet<QString>>("selected");
    QTest::addColumn<QStringList>("plan");
    const int image = int(StudioMode::image);
    QTest::newRow("nothing selected") << int(StudioRatio::square) << image << QSet<QString>() << QStringList();
    // One placement per ratio, so four renditions. From a square master 4:5 is near enough to
    // crop, while 9:16 and 1.91:1 are extended.
    QTest::newRow("mixed still")
        << int(StudioRatio::square) << image << ids({"fb_feed", "ig_feed_v", "stories", "right"})
        << QStringList{s("1:1 native 1080×1080 1"), s("4:5 crop 1080×1350 1"), s("9:16 extend 1080×1920 1"), s("1.91:1 extend 1200×628 1")};
    // Both placements are 1:1 and share a rendition. The 1200×1200 one sets its size over
    // 1080×1080, and the count becomes 2.
    QTest::newRow("largest square wins") << int(StudioRatio::square) << image << ids({"g_sq", "fb_feed"})
                                         << QStringList{s("1:1 native 1200×1200 2")};
    QTest::newRow("link group") << int(StudioRatio::link) << image << ids({"right", "g_land", "li_feed"})
                                << QStringList{s("1.91:1 native 1200×628 3")};
    // "right", "g_land" and "li_sq" don't take video and drop out. "yt" and "li_vid" share 16:9,
    // which leaves one rendition for 2 placements.
    QTest::newRow("video skips stills") << int(StudioRatio::vertical) << int(StudioMode::video)
                                        << ids({"right", "g_land", "li_sq", "yt", "li_vid"})
                                        << QStringList{s("16:9 crop 1920×1080 2")};
    QTest::newRow("video master wide") << int(StudioRatio::wide) << int(StudioMode::animate) << ids({"yt"})
                                       << QStringList{s("16:9 native 1920×1080 1")};
    // The method depends on direction as well as on the two shapes: 4:5 to 1:1 crops here, while
    // 9:16 to 1:1 in the next row extends.
    QTest::newRow("portrait master, square crop") << int(StudioRatio::portrait) << image << ids({"fb_feed"})
                                                  << QStringList{s("1:1 crop 1080×1080 1")};
    QTest::newRow("vertical master, square extend") << int(StudioRatio::vertical) << image << ids({"fb_feed"})
                                                    << QStringList{s("1:1 extend 1080×1080 1")};
    QTest::newRow("square and pin extend") << int(StudioRatio::square) << image << ids({"pin_home"})
                                           << QStringList{s("2:3 extend 1000×1500 1")};
    QTest::newRow("portrait and vertical crop") << int(StudioRatio::portrait) << image << ids({"stories"})
                                                << QStringList{s("9:16 crop 1080×1920 1")};
}

void TestStudioCatalogLayer::renditionPlan()
{
    QFETCH(int, master);
    QFETCH(int, mode);
    QFETCH(QSet<QString>, selected);
    QFETCH(QStringList, plan);
    QCOMPARE(describe(StudioCatalog::renditions(StudioRatio(master), StudioMode(mode), selected)), plan);
}

// The key has 15 fields split by "|": the headline and two more texts, font, three colours,
// backdrop, size, weight, uppercase, panel opacity, alignment, then x and y. Size and opacity are
// printed with two decimals and the anchor with three. An unset badge colour shows as ff111111.
void TestStudioCatalogLayer::fromCopy_data()
{
    QTest::addColumn<Map>("copy");
    QTest::addColumn<QString>("expectedKey"); // keyFor(square)
    QTest::newRow("headline only") << Map{{s("headline"), s("Sale")}}
                                   << s("Sale|||clean|ffffffff|ff111111|ff111111|shadow|1.00|800|false|0.88|left|0.080|0.070");
    QTest::newRow("nothing") << Map{} << s("|||clean|ffffffff|ff111111|ff111111|shadow|1.00|800|false|0.88|left|0.080|0.070");
    // Once a layer exists, its headline is used, trimmed, and the outer one is ignored. Size 3 is
    // clamped to 2.00 and opacity 0.1 to 0.30. "centre" is not a stored alignment name and falls
    // back to left, and the text "true" does not count as a boolean. Weight 1200 passes unchanged.
    QTest::newRow("clamped and fallbacks")
        << Map{{s("headline"), s("ignored")},
               {s("layer"), Map{{s("headline"), s(" Hi ")}, {s("size"), 3}, {s("panelOpacity"), 0.1}, {s("weight"), 1200},
                                {s("align"), s("centre")}, {s("font"), s("impact")}, {s("backdrop"), s("none")},
                                {s("uppercase"), s("true")}, {s("badgeColour"), 0xFF00FF00}}}}
        << s("Hi|||impact|ffffffff|ff111111|ff00ff00|none|2.00|1200|false|0.30|left|0.080|0.070");
    // Size 0.1 rises to the lower bound 0.60, and unknown font and backdrop names give clean and
    // shadow. "center" is a known name, so with no stored position the anchor becomes the centre
    // layout's 0.5, 0.4.
    QTest::newRow("small size, unknown names")
        << Map{{s("layer"), Map{{s("size"), 0.1}, {s("font"), s("Comic")}, {s("backdrop"), s("glow")}, {s("align"), s("center")}}}}
        << s("|||clean|ffffffff|ff111111|ff111111|shadow|0.60|800|false|0.88|center|0.500|0.400");
    // A position with x alone keeps 0.300 and gets 0.100 for y, not the layout's 0.070. The "4:5"
    // entry is no map and must not make the read fail.
    QTest::newRow("stored position")
        << Map{{s("layer"), Map{{s("positions"), Map{{s("1:1"), Map{{s("x"), 0.3}}}, {s("4:5"), s("junk")}}}}}}
        << s("|||clean|ffffffff|ff111111|ff111111|shadow|1.00|800|false|0.88|left|0.300|0.100");
}

void TestStudioCatalogLayer::fromCopy()
{
    QFETCH(Map, copy);
    QFETCH(QString, expectedKey);
    QCOMPARE(StudioTextLayer::fromCopy(copy).keyFor(StudioRatio::square), expectedKey);
}

void TestStudioCatalogLayer::briefReadsItsCopy()
{
    // The run keeps the request as sent: the text layer is under "copy".
    const Map layer{{s("headline"), s("Summer")}, {s("sub"), s("20% off")}};
    // The top-level headline and layer are decoys: reading either one would give a text other than
    // "Summer".
    const Map brief{{s("headline"), s("top level")}, {s("layer"), Map{{s("headline"), s("top level layer")}}},
                    {s("copy"), Map{{s("headline"), s("Summer"), }, {s("layer"), layer}}}};
    const StudioTextLayer read = StudioTextLayer::fromBrief(brief);
    QCOMPARE(read.headline, s("Summer"));
    QCOMPARE(read.sub, s("20% off"));
    QVERIFY(StudioTextLayer::fromBrief(Map{{s("headline"), s("no copy")}}).isEmpty());
    // With a copy but no layer inside it, the copy's own headline fills the layer.
    QVERIFY(StudioTextLayer::fromBrief(Map{{s("copy"), Map{{s("headline"), s("Sale")}}}}).headline == s("Sale"));
    bool failed = false;
    try {
        // A text where the size number belongs raises an error, unlike an unknown font name, which
        // falls back quietly.
        StudioTextLayer::fromBrief(Map{{s("copy"), Map{{s("layer"), Map{{s("size"), s("big")}}}}}});
    } catch (const StudioReadError &) {
        failed = true;
    }
    QVERIFY(failed);
}

void TestStudioCatalogLayer::keyForAndEquality()
{
    StudioTextLayer a;
    a.headline = s("Sale");
    // movedTo() returns a changed layer and leaves a alone, so a can serve as the reference below.
    // Only the vertical anchor differs in b.
    StudioTextLayer b = a.movedTo(StudioRatio::vertical, {0.2, 0.3});
    QVERIFY(!(a == b));
    QCOMPARE(b.anchorFor(StudioRatio::square), a.anchorFor(StudioRatio::square));
    // Equality works at the precision of the key: 0.08001 and 0.08 both print as 0.080. Equal
    // layers must also hash alike, or they would be separate entries in a QHash or QSet.
    StudioTextLayer c = a.movedTo(StudioRatio::square, {0.08001, 0.07});
    QVERIFY(a.movedTo(StudioRatio::square, {0.08, 0.07}) == c); // below the third decimal
    QCOMPARE(qHash(a.movedTo(StudioRatio::square, {0.08, 0.07})), qHash(c));
    QVERIFY(StudioTextLayer{.headline = s("  ")}.isEmpty());
    // copyWith keeps what it is not given; a set badge colour cannot be cleared.
    const StudioTextLayer d = a.copyWith({.sub = s("x"), .badgeColour = 0xFF000000u});
    QCOMPARE(d.headline, s("Sale"));
    QCOMPARE(d.copyWith({.headline = s("y")}).badgeColour, std::optional<quint32>(0xFF000000u));
    // withLayout replaces every position; movedTo only one.
    const StudioTextLayer laid = b.withLayout(StudioTextLayout::bottomCentre);
    // Six positions, one for each ratio, although b had stored only the vertical one. The layout
    // also sets the alignment.
    QCOMPARE(laid.positions.size(), 6);
    QCOMPARE(laid.align, StudioTextAlign::center);
    QCOMPARE(laid.anchorFor(StudioRatio::vertical), QPointF(0.5, 0.43));
}

// "vertical" is the anchor for 9:16, and "other" is checked on the link ratio. The vertical y
// differs in each layout, for example 0.43 instead of 0.73 at the bottom, while x stays the same.
void TestStudioCatalogLayer::anchors_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<QPointF>("other");
    QTest::addColumn<QPointF>("vertical");
    QTest::newRow("top left") << int(StudioTextLayout::topLeft) << QPointF(0.08, 0.07) << QPointF(0.08, 0.16);
    QTest::newRow("centre") << int(StudioTextLayout::centre) << QPointF(0.5, 0.40) << QPointF(0.5, 0.295);
    QTest::newRow("bottom left") << int(StudioTextLayout::bottomLeft) << QPointF(0.08, 0.73) << QPointF(0.08, 0.43);
    QTest::newRow("bottom centre") << int(StudioTextLayout::bottomCentre) << QPointF(0.5, 0.73) << QPointF(0.5, 0.43);
}

void TestStudioCatalogLayer::anchors()
{
    QFETCH(int, layout);
    QFETCH(QPointF, other);
    QFETCH(QPointF, vertical);
    // An absolute tolerance of 1e-9 lets an anchor worked out by arithmetic differ in its last
    // bits from the literal in the row.
    const auto near = [](QPointF a, QPointF b) { return qAbs(a.x() - b.x()) < 1e-9 && qAbs(a.y() - b.y()) < 1e-9; };
    QVERIFY(near(StudioTextLayer::layoutAnchor(StudioTextLayout(layout), StudioRatio::link), other));
    QVERIFY(near(StudioTextLayer::layoutAnchor(StudioTextLayout(layout), StudioRatio::vertical), vertical));
    // A right-aligned layer without positions anchors at the top-left layout anchor.
    QCOMPARE(StudioTextLayer{.align = StudioTextAlign::right}.anchorFor(StudioRatio::square), QPointF(0.08, 0.07));
}

void TestStudioCatalogLayer::toMapRoundTrip()
{
    // The headline has outer spaces and the size is above 2.0, so the checks below can tell what
    // is cleaned on writing from what is cleaned on reading.
    const StudioTextLayer layer = StudioTextLayer{.headline = s(" Big "), .badge = s("NEW"), .font = StudioTextFont::dmSerif,
                                                  .badgeColour = 0xFFFF0000u, .backdrop = StudioTextBackdrop::panel,
                                                  .size = 2.5, .uppercase = true}
                                      .withLayout(StudioTextLayout::centre);
    const Map m = layer.toMap();
    QCOMPARE(m.value(s("headline")), QVariant(s("Big")));
    QCOMPARE(m.value(s("size")).toDouble(), 2.5); // written as it is
    QCOMPARE(m.value(s("font")), QVariant(s("dmSerif")));
    const StudioTextLayer back = StudioTextLayer::fromCopy({{s("layer"), m}});
    QCOMPARE(back.size, 2.0); // clamped on reading
    // Only headline and size are adjusted before comparing, so the font, badge, badge colour,
    // backdrop, uppercase and vertical anchor must survive the trip unchanged.
    QCOMPARE(back.keyFor(StudioRatio::vertical), layer.copyWith({.headline = s("Big"), .size = 2.0}).keyFor(StudioRatio::vertical));
    // An unset badge colour is left out of the map rather than written as a default, so reading it
    // back keeps it unset.
    QVERIFY(!StudioTextLayer().toMap().contains(s("badgeColour")));
}

// The guiless main runs the slots under a QCoreApplication, so no display is needed. The class is
// declared in a .cpp file, which is why the generated .moc has to be included after it.
QTEST_GUILESS_MAIN(TestStudioCatalogLayer)
#include "test_studio_catalog_layer.moc"
