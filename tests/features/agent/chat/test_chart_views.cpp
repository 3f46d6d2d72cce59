/*
 * Checks the agent's chart views without a backend: a payload map is turned into JSON, parsed into
 * an AgentVisual, handed to a view, and the view's geometry, texts, colours and pixels are
 * compared with expected values. The helpers in the anonymous namespace do the building, painting
 * and mouse input, and the test slots start from them or from makeChartView. The content is set
 * before a view is sized, because the height is asked of the view for a given width. Most slots
 * use views that are never shown and draw them into images; the keyboard test needs a shown,
 * active window, since it follows the focus. Test slots share no state beyond the default locale,
 * which is set once before them.
 */
#include "tests/features/agent/chart_fixtures.h"

#include "src/features/agent/models/agent_visual.h"
#include "src/features/agent/widgets/visuals/creative_views.h"
#include "src/features/agent/widgets/visuals/funnel_views.h"
#include "src/features/agent/widgets/visuals/metric_views.h"
#include "src/features/agent/widgets/visuals/ranking_views.h"
#include "src/features/agent/widgets/visuals/trend_views.h"
#include "src/features/agent/widgets/visuals/what_changed_view.h"
#include "src/widgets/ds/agent/visuals/ad_thumb.h"
#include "src/widgets/ds/agent/visuals/viz_painters.h"
#include "src/widgets/ds/agent/visuals/viz_palette.h"
#include "src/widgets/ds/sparkline.h"

#include <QApplication>
#include <QImage>
#include <QJsonDocument>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace {

// U+2212, the typographic minus, which the views put before negative amounts. An ASCII hyphen in
// an expected text would not compare equal.
const QString minus = QString(QChar(0x2212));

// Sends the payload through JSON text, so a view gets what parsing yields and not the C++ variants
// written in a test. A list that comes back empty gives a default AgentVisual from value(0)
// instead of an out-of-range access.
AgentVisual visualFrom(const QVariantMap &payload)
{
    const QString json = QString::fromUtf8(QJsonDocument::fromVariant(payload).toJson(QJsonDocument::Compact));
    return AgentVisual::listFrom(QVariantList{QVariantMap{{QStringLiteral("json"), json}}}).value(0);
}

// Makes an unshown view at the given width and at the height it asks for with this content. The
// order matters: heightForWidth() before setVisual() would measure an empty view, and the rects
// read later would belong to the wrong size.
template <typename View>
std::unique_ptr<View> build(const QVariantMap &payload, int width = 720)
{
    auto view = std::make_unique<View>();
    view->setVisual(visualFrom(payload));
    view->resize(width, view->heightForWidth(width));
    return view;
}

// As build(), for the one view whose constructor takes a callback. The lambda copies the pointer,
// so the list has to live as long as clicks can reach the view; with a null pointer the texts are
// dropped.
std::unique_ptr<HeadToHeadView> buildH2h(const QVariantMap &payload, QStringList *prefills = nullptr, int width = 720)
{
    auto view = std::make_unique<HeadToHeadView>([prefills](const QString &t) {
        if (prefills)
            *prefills << t;
    });
    view->setVisual(visualFrom(payload));
    view->resize(width, view->heightForWidth(width));
    return view;
}

// The sample payload of a format with some keys replaced. The replacement is of whole top-level
// values, not a deep merge: to change one entry of a nested map, fetch that map, edit it and pass
// it back complete, as headToHeadWinner does with "test".
QVariantMap fixture(const char *format, const QVariantMap &changes = {})
{
    QVariantMap p = chart_fixtures::payload(QString::fromLatin1(format));
    for (auto it = changes.begin(); it != changes.end(); ++it)
        p.insert(it.key(), it.value());
    return p;
}

void paintOnce(QWidget &w)
{
    // A view may have a height of 0, and a QImage of zero height is null and cannot be painted on,
    // hence at least 1×1. The image is not filled first because nobody reads its pixels.
    QImage image(w.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
    w.render(&image);
}

// Delivers the move straight to the widget and returns once it is handled, so the hover state can
// be read on the next line. The real cursor plays no part, and no button is held.
void move(QWidget &w, const QPointF &at)
{
    QMouseEvent event(QEvent::MouseMove, at, w.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}

// The position is rounded to whole pixels, so pass a point well inside the target, such as a
// rect's centre, and not one on its edge.
void click(QWidget &w, const QPointF &at) { QTest::mouseClick(&w, Qt::LeftButton, Qt::NoModifier, at.toPoint()); }

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// fills the table for the slot of the same name without the ending, which then runs once per row.
class TestChartViews : public QObject {
    Q_OBJECT

private slots:
    // The expected texts hold US forms such as "$12,500" and "MAY 30". Fixing the locale before
    // the first view exists keeps the results the same on a machine set to another language.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Every format from its fixture, without keys, and with every key of the wrong kind.
    void everyFormatBuildsFromAnyPayload()
    {
        for (const QString &format : chart_fixtures::formats()) {
            const QVariantMap good = chart_fixtures::payload(format);
            // Starts with the right format, because the loop below swaps the kind of the other
            // values: a string becomes the number 7 and anything else, be it number, list, map or
            // bool, becomes the string "x". The format itself has to survive or the payload would
            // no longer name a chart.
            QVariantMap wrongKinds{{QStringLiteral("format"), format}};
            for (auto it = good.begin(); it != good.end(); ++it) {
                if (it.key() != QLatin1String("format"))
                    wrongKinds.insert(it.key(), it.value().typeId() == QMetaType::QString ? QVariant(7) : QVariant(QStringLiteral("x")));
            }
            for (const QVariantMap &payload : {good, QVariantMap{{QStringLiteral("format"), format}}, wrongKinds}) {
                const AgentVisual visual = visualFrom(payload);
                std::unique_ptr<ChartView> view(makeChartView(visual, {}));
                QVERIFY2(view, qPrintable(format));
                // A full-width chart, a narrow one and one too narrow for a sensible layout.
                // Subtractions of fixed column widths go negative first at the last, so a negative
                // height or a failure while painting would show there.
                for (int width : {720, 360, 120}) {
                    view->resize(width, view->heightForWidth(width));
                    // Zero is allowed here, since a view without usable content may ask for no
                    // height at all.
                    QVERIFY(view->heightForWidth(width) >= 0);
                    paintOnce(*view);
                }
            }
        }
    }

    void trendCaption_data()
    {
        QTest::addColumn<QVariantMap>("changes");
        QTest::addColumn<QString>("caption");
        const QVariantMap window{{"label", "Last 30 days"}};
        // A cumulative trend carries no suffix; without the flag the caption ends in " (period)",
        // as the next row shows. The metric key "spend" also gets its display name "Spend".
        QTest::newRow("cumulative") << QVariantMap{{"metric", "spend"}, {"window", window}, {"cumulative", true}}
                                    << QStringLiteral("Spend · Last 30 days");
        QTest::newRow("per period") << QVariantMap{{"metric", "spend"}, {"window", window}}
                                    << QStringLiteral("Spend · Last 30 days (period)");
        // With both a label and a metric given, the label is the one shown.
        QTest::newRow("label wins") << QVariantMap{{"metric", "spend"}, {"label", "Ad spend"}, {"window", window}, {"cumulative", true}}
                                    << QStringLiteral("Ad spend · Last 30 days");
        // A metric without a display name appears as its raw key, lower case included.
        QTest::newRow("unknown metric unchanged") << QVariantMap{{"metric", "frequency"}, {"window", window}, {"cumulative", true}}
                                                  << QStringLiteral("frequency · Last 30 days");
        // Null metric and window leave two empty parts around " · ", and the text "yes" does not
        // count as true, so " (period)" follows. That gives the two spaces in a row in the
        // expected caption.
        QTest::newRow("nothing") << QVariantMap{{"metric", QVariant()}, {"window", QVariant()}, {"cumulative", "yes"}}
                                 << QStringLiteral(" ·  (period)");
    }

    void trendCaption()
    {
        QFETCH(QVariantMap, changes);
        QFETCH(QString, caption);
        // Built from the format alone and not from the fixture, so a key missing in the row is
        // really missing in the payload.
        QVariantMap payload{{"format", "trend"}};
        for (auto it = changes.begin(); it != changes.end(); ++it)
            payload.insert(it.key(), it.value());
        QCOMPARE(build<TrendView>(payload)->caption(), caption);
    }

    void trendHoverAndTooltip()
    {
        auto view = build<TrendView>(fixture("trend"));
        const QRectF plot = view->plotRect();
        // The fixture has 30 days, hence 29 steps across the plot. Above 100 pixels a step is over
        // 3.4 pixels wide, so the half pixel taken off the right edge below is far less than half
        // a step and still picks index 29.
        QVERIFY(plot.width() > 100);
        // The right edge selects the last day; the tooltip flips to the left of the guide.
        move(*view, QPointF(plot.right() - 0.5, plot.center().y()));
        QCOMPARE(view->hoveredIndex(), std::optional<int>(29));
        QVERIFY(view->tooltipRect().right() < plot.right());
        QCOMPARE(view->tooltipLines().value(0), QStringLiteral("MAY 30"));
        QVERIFY(view->tooltipLines().value(1).contains(QStringLiteral("  vs ")));
        // Near the left: to the right of the guide.
        move(*view, QPointF(plot.left() + plot.width() * 2 / 29, plot.center().y()));
        QCOMPARE(view->hoveredIndex(), std::optional<int>(2));
        QCOMPARE(view->tooltipLines().value(0), QStringLiteral("MAY 3"));
        QVERIFY(view->tooltipRect().left() > plot.left() + plot.width() * 2 / 29);
        // A gap shows the date and "—".
        move(*view, QPointF(plot.left() + plot.width() * 11 / 29, plot.center().y()));
        QVERIFY(view->tooltipLines().value(1).startsWith(QStringLiteral("—  vs ")));
        // Leaving the widget has to clear both the index and the tooltip lines, otherwise the last
        // tooltip would stay on the chart.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(view.get(), &leave);
        QCOMPARE(view->hoveredIndex(), std::nullopt);
        QVERIFY(view->tooltipLines().isEmpty());
    }

    void trendEdgeCases()
    {
        // No previous values: only the current value; no current values: hovering does nothing.
        auto noPrior = build<TrendView>(fixture("trend", {{"prior", QVariantList{}}}));
        noPrior->hoverAt(10);
        QVERIFY(!noPrior->tooltipLines().value(1).contains(QStringLiteral("vs")));
        // A null in place of the list counts as no values, so there is no day to select and the
        // index stays unset.
        auto noCurrent = build<TrendView>(fixture("trend", {{"current", QVariant()}}));
        noCurrent->hoverAt(10);
        QCOMPARE(noCurrent->hoveredIndex(), std::nullopt);
        // A point past the end of the dates has an empty date.
        auto shortDates = build<TrendView>(fixture("trend", {{"dates", QVariantList{"2025-05-01"}}}));
        shortDates->hoverAt(shortDates->plotRect().width());
        QCOMPARE(shortDates->tooltipLines().value(0), QString());
        // Events off the dates draw nothing; two on one day share an x.
        const QVariantList events{QVariantMap{{"date", "2025-05-09"}, {"label", "a"}}, QVariantMap{{"date", "2025-05-09"}, {"label", "b"}},
                                  QVariantMap{{"date", "2024-01-01"}, {"label", "c"}}};
        auto marked = build<TrendView>(fixture("trend", {{"events", events}}));
        const QList<qreal> xs = marked->markerXs();
        QCOMPARE(xs.size(), 2);
        QCOMPARE(xs[0], xs[1]);
        // May 9 is index 8 when May 1 is index 0. The marker positions are measured from the
        // plot's left edge, which is why plotRect().left() is not added. The 2024 event yields no
        // entry, so the list has two.
        QCOMPARE(xs[0], marked->plotRect().width() * 8 / 29);
    }

    void platformChipsHideAreasAndKeepTheScale()
    {
        auto view = build<TrendByPlatformView>(fixture("trend_by_platform"));
        // Read before a chip is clicked, to compare with afterwards: a scale taken from the
        // visible series alone would make the remaining areas jump when one is hidden.
        const double top = view->painter().top();
        const QList<QRectF> chips = view->chipRects();
        QCOMPARE(chips.size(), 3);
        click(*view, chips[2].center()); // TikTok
        QCOMPARE(view->hidden(), QSet<QString>{QStringLiteral("tiktok")});
        QCOMPARE(view->painter().visible, (QList<bool>{true, true, false}));
        QCOMPARE(view->painter().top(), top);
        // The hidden set and the painter's visible list change with the click itself, while the
        // chip's opacity may take some time to arrive at 0.4, so this comparison waits.
        QTRY_COMPARE(view->chipOpacity(2), 0.4);
        click(*view, chips[2].center());
        QVERIFY(view->hidden().isEmpty());
        QCOMPARE(view->painter().top(), top);
        // Shopify and unknown keys: the pink series colour.
        auto shop = build<TrendByPlatformView>(QVariantMap{{"format", "trend_by_platform"},
                                                           {"series", QVariantList{QVariantMap{{"platform", "shopify"}}, QVariantMap{{"platform", "snap"}}}}});
        QCOMPARE(shop->painter().colors, (QList<QColor>{QColor::fromRgba(0xFFEC5B8A), QColor::fromRgba(0xFFEC5B8A)}));
    }

    // The areas are painted once and kept: a hidden series, a new width or a sharper device
    // paints them again, and the picture always matches a view painted afresh.
    void platformAreasRepaintWhenTheyChange()
    {
        // Draws the widget at its own logical size with ratio times as many pixels each way: 720
        // wide at ratio 2 gives 1440 pixels. The white fill matters, as a new QImage is
        // uninitialised and two pictures could differ where the widget paints nothing.
        const auto picture = [](QWidget &w, qreal ratio = 1) {
            QImage image((QSizeF(w.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::white);
            w.render(&image);
            return image;
        };
        auto view = build<TrendByPlatformView>(fixture("trend_by_platform"));
        const QImage shown = picture(*view);
        // The second picture can be drawn from what the first one kept, and has to be identical to
        // it.
        QCOMPARE(picture(*view), shown);
        const QRectF tiktok = view->chipRects().at(2);
        click(*view, tiktok.center());
        // Wait until the chip has finished fading before taking the picture; one taken midway
        // would differ from the fresh view below for a reason that has nothing to do with the
        // areas.
        QTRY_COMPARE(view->chipOpacity(2), 0.4);
        const QImage hidden = picture(*view);
        QVERIFY(hidden != shown);
        auto fresh = build<TrendByPlatformView>(fixture("trend_by_platform"));
        // Clicked before its first picture, so this view has no areas with TikTok in them to
        // reuse. If the older view held on to its earlier areas, the two pictures would differ.
        click(*fresh, tiktok.center());
        QTRY_COMPARE(fresh->chipOpacity(2), 0.4);
        QCOMPARE(hidden, picture(*fresh));
        click(*view, tiktok.center());
        QTRY_COMPARE(view->chipOpacity(2), 1.0);
        QCOMPARE(picture(*view), shown);

        // Twice the size after a normal paint: drawn at twice, as a view that never painted at 1.
        auto sharp = build<TrendByPlatformView>(fixture("trend_by_platform"));
        // The view has painted at ratio 1 several times by now, while sharp has not painted yet.
        // Areas kept at ratio 1 and merely enlarged would be blurred and fail both checks below.
        const QImage twice = picture(*view, 2);
        QVERIFY(chart_fixtures::drawnAtTwice(twice, view->plotRect()));
        QCOMPARE(twice, picture(*sharp, 2));
        // Another width.
        view->resize(520, view->heightForWidth(520));
        sharp->resize(520, sharp->heightForWidth(520));
        QCOMPARE(picture(*view), picture(*sharp));
    }

    // A long ranking counts the rows that have a value of each metric on a worker: meanwhile its
    // height takes every row, then the rows counted; the switch to another metric uses its count.
    void longRankingCountsOnAWorker()
    {
        // 100 rows over the threshold. The loop then takes the ROAS value from the first 100, so
        // the finished count is exactly kCountOnWorkerRows while the first estimate covers 100
        // rows more.
        QVariantMap payload = chart_fixtures::longRanking(RankingView::kCountOnWorkerRows + 100);
        QVariantList rows = payload.value("rows").toList();
        for (int i = 0; i < 100; ++i) {
            // The variant containers hand out copies: the changed row has to be written back into
            // the list, and the list back into the payload, or the edits are lost.
            QVariantMap row = rows.at(i).toMap();
            row.insert("values", QVariantMap{{"cpa", 12.0}}); // no ROAS
            rows[i] = row;
        }
        payload.insert("rows", rows);
        // Made by hand and not with build(), because the interest lies in the moment right after
        // setVisual(), while the count is still running.
        RankingView view;
        view.setVisual(visualFrom(payload));
        QVERIFY(view.isCounting());
        // Has to be read before the next line, which runs the event loop while it waits and so
        // lets the count finish.
        const int estimated = view.heightForWidth(720);
        QTRY_VERIFY(!view.isCounting());
        const int counted = view.heightForWidth(720);
        QVERIFY2(counted < estimated, qPrintable(QStringLiteral("%1 then %2").arg(estimated).arg(counted)));
        QCOMPARE(view.rows().size(), RankingView::kCountOnWorkerRows);
        // Asking again gives the same height: once counted, the result no longer moves.
        QCOMPARE(view.heightForWidth(720), counted);
    }

    // Views of long charts paint only the rows in the exposed area: a band painted alone is the
    // same as that band of the whole chart painted at once.
    void longChartsPaintTheExposedBand_data()
    {
        QTest::addColumn<QVariantMap>("payload");
        QTest::addColumn<int>("bandTop");
        // 3011 is chosen to cut through a row, and 3000 in the next line to begin right at one.
        // The two cases can go wrong differently, by leaving out the partly visible row or by
        // starting one row too early or late.
        QTest::newRow("ranking") << chart_fixtures::longRanking(300) << 3011;
        QTest::newRow("ranking, band on a row's edge") << chart_fixtures::longRanking(300) << 3000;
        QTest::newRow("funnel") << chart_fixtures::longFunnel(300) << 6007;
        QVariantMap scorecard = fixture("scorecard");
        QVariantList kpis;
        for (int i = 0; i < 400; ++i)
            kpis << QVariantMap{{"label", QStringLiteral("KPI %1").arg(i)}, {"value", i * 10}, {"unit", "money"}, {"deltaPct", i % 7 - 3}};
        scorecard.insert("kpis", kpis);
        QTest::newRow("scorecard") << scorecard << 2005;
        QVariantList goals;
        for (int i = 0; i < 300; ++i)
            goals << QVariantMap{{"label", QStringLiteral("Goal %1").arg(i)}, {"progress", (i % 10) / 10.0}, {"status", "on_track"},
                                 {"value", i}, {"target", 300}, {"unit", "count"}};
        QTest::newRow("goals") << fixture("goal_progress", {{"goals", goals}}) << 4005;
        QVariantList drivers;
        for (int i = 0; i < 300; ++i)
            drivers << QVariantMap{{"name", QStringLiteral("Driver %1").arg(i)}, {"platform", "meta"}, {"delta", i % 2 ? i : -i}};
        QTest::newRow("what changed") << fixture("what_changed", {{"rows", drivers}}) << 3003;
        QVariantList items;
        for (int i = 0; i < 200; ++i)
            items << QVariantMap{{"name", QStringLiteral("Creative %1").arg(i)}, {"status", "refresh"}, {"ctrDeltaPct", -i},
                                 {"ctrDaily", QVariantList{1.2, 1.1, 0.9}}};
        QTest::newRow("creative fatigue") << fixture("creative_fatigue", {{"items", items}}) << 4010;
    }

    void longChartsPaintTheExposedBand()
    {
        QFETCH(QVariantMap, payload);
        QFETCH(int, bandTop);
        std::unique_ptr<ChartView> view(makeChartView(visualFrom(payload), {}));
        view->resize(720, view->heightForWidth(720));
        // The band is 90 pixels high, so this leaves more than 110 pixels of chart below it. There
        // are then rows both above and below for the view to skip.
        QVERIFY(view->height() > bandTop + 200);
        QImage whole(view->size(), QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::white);
        view->render(&whole);
        const QRect band(0, bandTop, view->width(), 90);
        // The band alone, painted where it stands in the whole (render puts the region's top left
        // at the offset given).
        QImage part(view->size(), QImage::Format_ARGB32_Premultiplied);
        part.fill(Qt::white);
        view->render(&part, band.topLeft(), QRegion(band));
        // Only the band is compared; the remainder of part is not meant to match the whole chart.
        QCOMPARE(part.copy(band), whole.copy(band));
    }

    // Values at the ends of the double range keep every point of a chart finite and in its box.
    void extremeValuesStayInTheirBox()
    {
        // Close to the largest double, about 1.8e308. A plain difference big - (-big) would be
        // 3.4e308, which overflows to infinity and turns later divisions into zero or NaN.
        constexpr double big = 1.7e308;
        const QSizeF box(600, 160);
        // True when each point is finite and its y lies between 0 and the box height, with 0.001
        // of slack for rounding. The x is checked for being finite and not for its range.
        const auto inside = [&box](const QPolygonF &polygon) {
            return std::all_of(polygon.begin(), polygon.end(), [&box](const QPointF &p) {
                return std::isfinite(p.x()) && std::isfinite(p.y()) && p.y() >= -0.001 && p.y() <= box.height() + 0.001;
            });
        };
        const viz::YRange range = viz::yRange({big, -big, 0.0});
        for (double v : {big, -big, 0.0})
            QVERIFY2(std::isfinite(range.y(v, box.height())), qPrintable(QString::number(v)));
        // y grows downwards, so the larger value needs the smaller y. Being finite is not enough:
        // a range that put both values at one height would pass the loop above.
        QVERIFY(range.y(big, box.height()) < range.y(-big, box.height()));

        StackedAreaPainter stacked;
        // Three series of two points each. At the first point big + big overflows before -big
        // could bring it back, and at the second big + 1 + big does, so both columns strain the
        // stacking sums.
        stacked.series = {{big, big}, {big, 1.0}, {-big, big}};
        QVERIFY(std::isfinite(stacked.top()));
        for (const QPolygonF &area : stacked.areas(box))
            QVERIFY(inside(area));

        QVERIFY(inside(SparklinePainter::points(SparkValues{big, -big, 3.0}, box)));
        // Two equal values have a spread of zero, the case where dividing by the spread would
        // fail.
        QVERIFY(inside(SparklinePainter::points(SparkValues{-big, -big}, box)));

        auto ranking = build<RankingView>(chart_fixtures::extreme(QStringLiteral("ranking")));
        QVERIFY(std::isfinite(ranking->scale()) && ranking->scale() > 0);
        // The marker is optional, so its presence is tested before it is read.
        QVERIFY(ranking->markerX() && std::isfinite(*ranking->markerX()));

        // Every format with extreme numbers still paints.
        for (const QString &format : chart_fixtures::formats()) {
            std::unique_ptr<ChartView> view(makeChartView(visualFrom(chart_fixtures::extreme(format)), {}));
            view->resize(720, view->heightForWidth(720));
            // Stricter than the check for arbitrary payloads: extreme numbers are still valid
            // content, so no view may fall back to an empty height.
            QVERIFY2(view->height() > 0, qPrintable(format));
            paintOnce(*view);
        }
    }

    void multiplesColumns()
    {
        // At 500 wide there are two columns: tiles 0 and 1 share a row, tile 2 starts the next
        // one, and neighbours stand one pixel apart.
        auto wide = build<TrendMultiplesView>(fixture("trend_multiples"), 500);
        const QList<QRectF> tiles = wide->tileRects();
        QCOMPARE(tiles.size(), 3);
        QCOMPARE(tiles[1].top(), tiles[0].top());
        QVERIFY(tiles[2].top() > tiles[0].bottom());
        QCOMPARE(tiles[1].left() - tiles[0].right(), 1.0);
        // The step lies exactly between the next two widths: 379 puts tile 1 under tile 0, and 380
        // puts it beside.
        auto narrow = build<TrendMultiplesView>(fixture("trend_multiples"), 379);
        QCOMPARE(narrow->tileRects()[1].left(), narrow->tileRects()[0].left());
        auto atTheStep = build<TrendMultiplesView>(fixture("trend_multiples"), 380);
        QCOMPARE(atTheStep->tileRects()[1].top(), atTheStep->tileRects()[0].top());
    }

    void scorecardColumns_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("columns");
        // The pairs 419/420 and 559/560 sit on either side of the two steps, where three and then
        // four columns begin.
        QTest::newRow("narrow") << 419 << 4 << 2;
        QTest::newRow("at 420") << 420 << 4 << 3;
        QTest::newRow("below 560") << 559 << 4 << 3;
        QTest::newRow("at 560") << 560 << 4 << 4;
        // Nine KPIs on a wide card stop at six columns. With none, in the next row, the answer is
        // one column and not zero.
        QTest::newRow("nine wide") << 800 << 9 << 6;
        QTest::newRow("none wide") << 800 << 0 << 1;
    }

    void scorecardColumns()
    {
        QFETCH(int, width);
        QFETCH(int, count);
        QFETCH(int, columns);
        QCOMPARE(ScorecardView::columnsFor(width, count), columns);
    }

    void goalsCompactOnlyWhenNarrow()
    {
        // The target is short in both widths, while the value changes from "$12,500" to "$13K",
        // 12.5 thousand rounded up. The step lies above 470 and at 480 at the latest.
        const QVariantMap payload{{"format", "goal_progress"},
                                  {"goals", QVariantList{QVariantMap{{"value", 12500}, {"target", 20000}, {"unit", "money"}}}}};
        auto wide = build<GoalsView>(payload, 480);
        // The width is an argument, so one view answers for both layouts without being resized.
        QCOMPARE(wide->valueText(0, 480), QStringLiteral("$12,500 / $20K"));
        QCOMPARE(wide->valueText(0, 470), QStringLiteral("$13K / $20K"));
        QCOMPARE(GoalsView::columnsFor(470).label, 76.0);
        QCOMPARE(GoalsView::columnsFor(480).status, 80.0);
    }

    void singleMetricChangeLine()
    {
        auto view = build<SingleMetricView>(QVariantMap{{"format", "single_metric"}, {"deltaAbs", -250}, {"unit", "money"},
                                                        {"prior", QVariantMap{{"label", "previous 30 days"}}}});
        // The sign comes before the currency mark, and the prior period's label is appended after
        // "vs". Without a change, as below, the line is empty and not a lone "vs".
        QCOMPARE(view->changeLine(), minus + QStringLiteral("$250 vs previous 30 days"));
        auto none = build<SingleMetricView>(QVariantMap{{"format", "single_metric"}});
        QVERIFY(none->changeLine().isEmpty());
    }

    void rankingOrderColoursAndMarker()
    {
        auto view = build<RankingView>(fixture("ranking"));
        const VizPalette &palette = VizPalette::of(view.get());
        // One pill for each of the three metrics. Their rects are fetched again before each click
        // below, so a click uses the current layout.
        QCOMPARE(view->pillRects().size(), 3);
        QStringList names;
        for (const RankingView::Row &r : view->rows())
            names << r.name;
        QCOMPARE(names, (QStringList{"Brand search", "Spring sale — prospecting", "Retargeting 7d", "UGC video tests"}));
        // ROAS benchmark 3.4, higher is better: 3.2 misses it.
        QCOMPARE(view->rows()[2].color, palette.borderStrong);
        // The accent marks a row that meets the benchmark and borderStrong one that misses it.
        // Which side counts as a miss depends on the metric: below for ROAS, above for CPA.
        QCOMPARE(view->rows()[0].color, palette.accent);
        QCOMPARE(view->markerLabel(), QStringLiteral("acct 3.40×"));
        // CPA, lower is better: smallest first; 22 misses the benchmark of 21.
        click(*view, view->pillRects()[1].center());
        QCOMPARE(view->selected(), 1);
        QCOMPARE(view->rows().first().name, QStringLiteral("Brand search"));
        QCOMPARE(view->rows()[2].value, 22.0);
        QCOMPARE(view->rows()[2].color, palette.borderStrong);
        // CTR: a row without a value is left out, and comes back on switching.
        click(*view, view->pillRects()[2].center());
        QCOMPARE(view->rows().size(), 3);
        click(*view, view->pillRects()[0].center());
        // The row without a CTR was left out of that metric's list alone. Switching back has to
        // rebuild the list from the payload and not from the three rows last shown.
        QCOMPARE(view->rows().size(), 4);
    }

    // The charts' own controls by keys alone: the ranking's metric pills and the trend's platform
    // chips are one Tab stop each (Left and Right move the ring, Return or Space acts), the
    // head-to-head's button a stop of its own. The ring shows only while a view has the keyboard,
    // and never in the chart's picture.
    void chartControlsByKeys()
    {
        // The widgets below are children of the window, which deletes them. Tab goes through them
        // in the order they are created, so creating one elsewhere changes the path that the rest
        // of this test walks.
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *before = new QPushButton(QStringLiteral("before"), &window);
        layout->addWidget(before);
        auto *ranking = new RankingView(&window);
        ranking->setVisual(visualFrom(fixture("ranking")));
        layout->addWidget(ranking);
        auto *platforms = new TrendByPlatformView(&window);
        platforms->setVisual(visualFrom(fixture("trend_by_platform")));
        layout->addWidget(platforms);
        QStringList prefills;
        auto *h2h = new HeadToHeadView([&prefills](const QString &t) { prefills << t; }, &window);
        h2h->setVisual(visualFrom(fixture("head_to_head")));
        layout->addWidget(h2h);
        // A chart without a control of its own is no stop.
        auto *funnel = new FunnelView(&window);
        funnel->setVisual(visualFrom(fixture("funnel")));
        layout->addWidget(funnel);
        auto *after = new QPushButton(QStringLiteral("after"), &window);
        layout->addWidget(after);
        window.resize(720, 1400);
        window.show();
        // Keyboard focus needs an active window; without this wait focusWidget() could be null and
        // the key presses would have no receiver.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Sends the key to whatever has the focus at that moment, so a wrong Tab stop also
        // misdirects the keys after it.
        const auto press = [](int key) { QTest::keyClick(QApplication::focusWidget(), Qt::Key(key)); };
        // Draws through the view's picture() function and not through render(), which would
        // include the focus ring.
        const auto pictureOf = [](const ChartView &view) {
            QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter p(&image);
            view.picture()(p);
            return image;
        };
        // Taken before the view has the focus, to be compared below with a picture made while the
        // ring is on.
        const QImage rankingAtRest = pictureOf(*ranking);

        before->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(ranking));
        QCOMPARE(ranking->ringedPill(), 0); // on the metric shown
        QCOMPARE(pictureOf(*ranking), rankingAtRest);
        press(Qt::Key_Right);
        press(Qt::Key_Right);
        // Right moves the ring from 0 to 1 to 2, and the metric shown remains 0. Left then takes
        // it to 1, and Return makes that the selection: CPA, whose third row is 22.
        QCOMPARE(ranking->ringedPill(), 2);
        QCOMPARE(ranking->selected(), 0);
        press(Qt::Key_Left);
        press(Qt::Key_Return);
        QCOMPARE(ranking->selected(), 1);
        QCOMPARE(ranking->rows()[2].value, 22.0);

        press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(platforms));
        // -1 means no ring; the ranking lost it when the focus went to the chips.
        QCOMPARE(ranking->ringedPill(), -1);
        QCOMPARE(platforms->ringedChip(), 0);
        // End jumps to the last chip, TikTok. Space hides it, and a second Space on the same chip
        // brings it back, so the ring has to stay there in between.
        press(Qt::Key_End);
        press(Qt::Key_Space);
        QCOMPARE(platforms->hidden(), QSet<QString>{QStringLiteral("tiktok")});
        press(Qt::Key_Space);
        QVERIFY(platforms->hidden().isEmpty());

        press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(h2h));
        // The button is drawn by the view and is no widget of its own, so the view itself has to
        // carry the button's text as its accessible name.
        QCOMPARE(h2h->accessibleName(), h2h->buttonLabel());
        press(Qt::Key_Return);
        QCOMPARE(prefills, QStringList{h2h->prompt()});

        // The funnel was created between the head-to-head and the last button, so reaching "after"
        // with a single Tab proves that the funnel was passed over.
        press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(after));
    }

    void rankingScale()
    {
        const QVariantMap metric{{"metric", "roas"}, {"label", "ROAS"}, {"unit", "x"}};
        const QVariantList rows{QVariantMap{{"name", "a"}, {"values", QVariantMap{{"roas", 2}}}},
                                QVariantMap{{"name", "b"}, {"values", QVariantMap{{"roas", 1}}}}};
        auto bench = build<RankingView>(QVariantMap{{"format", "ranking"}, {"metrics", QVariantList{metric}}, {"rows", rows},
                                                    {"benchmarks", QVariantMap{{"roas", 4}}}});
        QVERIFY(bench->pillRects().isEmpty());
        // The scale is the largest of the values and the benchmark plus 5 percent: here 4 × 1.05 =
        // 4.2, so the benchmark stands at 4 / 4.2, about 0.952 of the track. A benchmark above the
        // values therefore still fits in. With a single metric there are no pills to choose from.
        QCOMPARE(*bench->benchmarkPosition(), 1 / 1.05);
        const QRectF track = bench->barTrack(0);
        QCOMPARE(*bench->markerX(), track.left() + track.width() / 1.05);
        // The same content at 250 wide has no marker, so markerX() has to be tested before use
        // even when a benchmark exists.
        auto narrow = build<RankingView>(QVariantMap{{"format", "ranking"}, {"metrics", QVariantList{metric}}, {"rows", rows},
                                                     {"benchmarks", QVariantMap{{"roas", 4}}}}, 250);
        QCOMPARE(narrow->markerX(), std::nullopt);
        const QVariantList zeros{QVariantMap{{"name", "a"}, {"values", QVariantMap{{"roas", 0}}}}};
        auto flat = build<RankingView>(QVariantMap{{"format", "ranking"}, {"metrics", QVariantList{metric}}, {"rows", zeros}});
        // If the values are all zero the scale is exactly 0, with no minimum put in its place.
        // Code that divides by it has to check first.
        QCOMPARE(flat->scale(), 0.0);
        QCOMPARE(flat->benchmarkPosition(), std::nullopt);
        auto nothing = build<RankingView>(QVariantMap{{"format", "ranking"}});
        QCOMPARE(nothing->heightForWidth(720), 0);
    }

    void headToHeadFooter_data()
    {
        QTest::addColumn<QVariantMap>("test");
        QTest::addColumn<QString>("footer");
        // 0.954 is shown as 95%. Of the impressions, 120000 is shortened to 120K while 98400 is
        // written out, so shortening starts somewhere between the two.
        QTest::newRow("full") << QVariantMap{{"confidence", 0.954}, {"label", "CTR"}, {"days", 14}, {"impressions", QVariantList{120000, 98400}}}
                              << QStringLiteral("Confidence 95% on CTR · 14 days · 120K vs 98,400 impressions");
        // High confidence is capped in words: 0.995 would round to 100%, which a test can't claim,
        // so the text says at least 99.
        QTest::newRow("at least 99") << QVariantMap{{"confidence", 0.995}, {"label", "CTR"}, {"days", 7}}
                                     << QStringLiteral("Confidence ≥99% on CTR · 7 days");
        // The comparison of impressions needs two counts; with one, that part is left out
        // entirely.
        QTest::newRow("one impression count") << QVariantMap{{"confidence", 0.5}, {"label", "CPA"}, {"days", 3}, {"impressions", QVariantList{5}}}
                                              << QStringLiteral("Confidence 50% on CPA · 3 days");
        QTest::newRow("no days") << QVariantMap{{"confidence", 0.8}, {"label", "CPA"}} << QStringLiteral("Confidence 80% on CPA");
        QTest::newRow("no confidence") << QVariantMap{{"winner", 0}}
                                       << QStringLiteral("Not enough volume to test the difference yet");
        // Out of every integer's range: no conversion, the number's own text and the nearest end.
        QTest::newRow("extreme days and confidence") << QVariantMap{{"confidence", -1e300}, {"label", "CTR"}, {"days", 1e300}}
                                                     << QStringLiteral("Confidence 0% on CTR · 1e+300 days");
        QTest::newRow("confidence above 1") << QVariantMap{{"confidence", 1e300}, {"label", "CTR"}, {"days", -1e300}}
                                            << QStringLiteral("Confidence ≥99% on CTR · -1e+300 days");
    }

    void headToHeadFooter()
    {
        QFETCH(QVariantMap, test);
        QFETCH(QString, footer);
        // The row's map replaces the whole "test" entry, so keys a row leaves out are absent and
        // don't come from the fixture.
        QCOMPARE(buildH2h(fixture("head_to_head", {{"test", test}}))->footer(), footer);
    }

    void headToHeadWinner_data()
    {
        QTest::addColumn<QVariant>("winner");
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QStringList>("names"); // in place of the fixture's, when given
        const QString a = QStringLiteral("Spring sale — prospecting");
        const QString b = QStringLiteral("Spring sale — broad");
        QTest::newRow("B won, ads") << QVariant(1) << "ad" << "Propose: pause A"
                                    << QString("Pause the ad \"" + a + "\" — it lost the test against \"" + b + "\".") << QStringList();
        // Zero is a winner, the first entity, and differs from having none. It is given as a
        // double because the index may arrive as any JSON number.
        QTest::newRow("A won, campaigns") << QVariant(0.0) << "campaign" << "Propose: pause B"
                                          << QString("Pause the campaign \"" + b + "\" — it lost the test against \"" + a + "\".") << QStringList();
        // 1.7 is cut to 1 and not rounded to 2, which would mean no winner. The empty level reads
        // as a campaign.
        QTest::newRow("whole part counts") << QVariant(1.7) << "" << "Propose: pause A"
                                           << QString("Pause the campaign \"" + a + "\" — it lost the test against \"" + b + "\".") << QStringList();
        QTest::newRow("two is none") << QVariant(2) << "ad" << "" << "" << QStringList();
        QTest::newRow("negative is none") << QVariant(-1) << "ad" << "" << "" << QStringList();
        // The text "0" is not converted to a number, so it names no winner.
        QTest::newRow("text is none") << QVariant(QStringLiteral("0")) << "ad" << "" << "" << QStringList();
        // The names go to the agent as they are named: no direction marks of the program's own.
        const QString rtlA = QStringLiteral("تخفيضات الربيع"), rtlB = QStringLiteral("מבצע אביב");
        QTest::newRow("right-to-left names") << QVariant(1) << "campaign" << "Propose: pause A"
                                             << QString("Pause the campaign \"" + rtlA + "\" — it lost the test against \"" + rtlB + "\".")
                                             << QStringList{rtlA, rtlB};
    }

    void headToHeadWinner()
    {
        QFETCH(QVariant, winner);
        QFETCH(QString, level);
        QFETCH(QString, button);
        QFETCH(QString, prompt);
        QFETCH(QStringList, names);
        // fixture() swaps top-level keys whole, so the test map and the entities are fetched,
        // edited and handed back complete.
        QVariantMap test = fixture("head_to_head").value("test").toMap();
        test.insert("winner", winner);
        QVariantList entities = fixture("head_to_head").value("entities").toList();
        // Bounded by both lists, so a row without names keeps the fixture's names and a longer
        // list can't run past the entities.
        for (qsizetype i = 0; i < names.size() && i < entities.size(); ++i) {
            QVariantMap entity = entities.at(i).toMap();
            entity.insert("name", names.at(i));
            entities[i] = entity;
        }
        QStringList prefills;
        auto view = buildH2h(fixture("head_to_head", {{"test", test}, {"level", level}, {"entities", entities}}), &prefills);
        QCOMPARE(view->buttonLabel(), button);
        QCOMPARE(view->prompt(), prompt);
        // Without a winner there is no button to click, so the rest of the test doesn't apply.
        if (button.isEmpty()) {
            QVERIFY(view->buttonRect().isEmpty());
            return;
        }
        click(*view, view->buttonRect().center());
        // A second click sends the prompt again: the button does not use itself up after the
        // first.
        click(*view, view->buttonRect().center());
        QCOMPARE(prefills, (QStringList{prompt, prompt}));
        if (level == QLatin1String("ad")) {
            QCOMPARE(view->thumbs().size(), 2);
            const VizPalette &palette = VizPalette::of(view.get());
            // The winner is used as an index here, so a row with level "ad" and a button needs 0
            // or 1. With 1, thumb 1 has the green border and thumb 0, reached as 1 - 1, has none.
            QCOMPARE(view->thumbs()[winner.toInt()]->props().border, std::optional<QColor>(palette.good));
            QCOMPARE(view->thumbs()[1 - winner.toInt()]->props().border, std::nullopt);
        }
    }

    void headToHeadShape()
    {
        QVariantList three = fixture("head_to_head").value("entities").toList();
        three << three.first();
        // The view compares exactly two entities. Three or one give a height of 0, so nothing is
        // shown instead of a partial comparison.
        QCOMPARE(buildH2h(fixture("head_to_head", {{"entities", three}}))->heightForWidth(720), 0);
        QCOMPARE(buildH2h(fixture("head_to_head", {{"entities", QVariantList{three.first()}}}))->heightForWidth(720), 0);
        // The row has a value for a and none for b: the larger side fills its bar, and the missing
        // side gets a length of 0.
        auto cells = buildH2h(fixture("head_to_head", {{"rows", QVariantList{QVariantMap{{"label", "x"}, {"a", 4}}}}}));
        QCOMPARE(cells->fraction(0, 0), 1.0);
        QCOMPARE(cells->fraction(0, 1), 0.0);
    }

    void funnelWidthsAndOpacities()
    {
        const double top = 10000;
        QCOMPARE(FunnelView::widthFactor(10000, top), 1.0);
        // The widths follow a curve and not the plain ratio, so small steps stay visible: these
        // figures fit (value / top) to the power 0.28. 2000 of 10000 is a ratio of 0.2 and gives
        // about 0.637, and 80 gives about 0.259 where the ratio is 0.008.
        QVERIFY(std::abs(FunnelView::widthFactor(2000, top) - 0.637) < 0.001);
        QVERIFY(std::abs(FunnelView::widthFactor(400, top) - 0.406) < 0.001);
        QVERIFY(std::abs(FunnelView::widthFactor(80, top) - 0.259) < 0.001);
        // 0.06 is the floor for a zero or missing value, and also for a first step that is zero or
        // missing, where no ratio can be formed.
        QCOMPARE(FunnelView::widthFactor(0, top), 0.06);
        QCOMPARE(FunnelView::widthFactor(std::nullopt, top), 0.06);
        QCOMPARE(FunnelView::widthFactor(500, 0), 0.06);
        QCOMPARE(FunnelView::widthFactor(500, std::nullopt), 0.06);
        QCOMPARE(FunnelView::widthFactor(40000, top), 1.0); // larger than the first: no wider than its area
        QCOMPARE(FunnelView::widthFactor(1.7e308, 1), 1.0);
        // Each step loses 0.11 down to a floor of 0.25: step 6 has 1 - 0.66 = 0.34, and step 7
        // would have 0.23 and is raised to 0.25.
        const QList<qreal> expected{1.0, 0.89, 0.78, 0.67, 0.56, 0.45, 0.34, 0.25, 0.25};
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY2(std::abs(FunnelView::opacity(i) - expected[i]) < 1e-9, qPrintable(QString::number(i)));
        QCOMPARE(FunnelView::columnsFor(419).label, 92.0);
        QCOMPARE(FunnelView::columnsFor(420).value, 72.0);
    }

    void funnelSteps()
    {
        // The index of the biggest drop is a double here, and 2.0 has to match step 2.
        auto view = build<FunnelView>(fixture("funnel", {{"biggestDrop", 2.0}}));
        QCOMPARE(view->caption(), QStringLiteral("Meta · Spring sale"));
        QVERIFY(view->isBiggestDrop(2));
        QVERIFY(!view->isBiggestDrop(1));
        // The text on the connector into step 2 is that step's share of step 1, so the index is
        // that of the lower step.
        QCOMPARE(view->connectorText(2), QStringLiteral("11.7% continue"));
        // Bars are centred under one another.
        QCOMPARE(view->barRect(0).center().x(), view->barRect(3).center().x());
        auto first = build<FunnelView>(fixture("funnel", {{"biggestDrop", 0}, {"scope", QVariant()},
                                                          {"steps", QVariantList{QVariantMap{{"value", 10}}, QVariantMap{{"label", "x"}}}}}));
        // The first step has nothing before it to drop from, so an index of 0 marks no step.
        QVERIFY(!first->isBiggestDrop(0));
        QVERIFY(first->caption().isEmpty());
        // A step without a value counts as zero for the rate: 0 of 10.
        QCOMPARE(first->connectorText(1), QStringLiteral("0.0% continue"));
    }

    void funnelByPlatformCells()
    {
        auto view = build<FunnelByPlatformView>(QVariantMap{
            {"format", "funnel_by_platform"}, {"platforms", QStringList{"meta", "google", "xyz"}},
            {"rows", QVariantList{QVariantMap{{"values", QVariantMap{{"meta", 2.0}, {"google", 1.5}}}, {"worst", "tiktok"}}}}});
        // The bars leave 15 percent of room beyond the largest value: 2.0 × 1.15 = 2.3, so the
        // largest fills about 0.87 of its cell and 1.5 about 0.65.
        QCOMPARE(view->fraction(0, 0), 2 / 2.3);
        QCOMPARE(view->fraction(0, 1), 1.5 / 2.3);
        QCOMPARE(view->fraction(0, 2), 0.0);
        QCOMPARE(view->cellText(0, 2), QStringLiteral("—"));
        // The worst platform named is not among the columns, so no cell is marked.
        QVERIFY(!view->isWorst(0, 0) && !view->isWorst(0, 1) && !view->isWorst(0, 2));
        QCOMPARE(view->headerLabel(0), QStringLiteral("Meta Ads"));
        // A platform without a display name keeps its raw key in the header.
        QCOMPARE(view->headerLabel(2), QStringLiteral("xyz"));
    }

    void whatChangedBars()
    {
        auto view = build<WhatChangedView>(QVariantMap{
            {"format", "what_changed"}, {"unit", "money"},
            {"rows", QVariantList{QVariantMap{{"name", "a"}, {"delta", -50}}, QVariantMap{{"name", "b"}, {"delta", 100}},
                                  QVariantMap{{"name", "c"}, {"delta", 0}}, QVariantMap{{"name", "d"}, {"delta", "lots"}}}}});
        const VizPalette &palette = VizPalette::of(view.get());
        // The largest change by size, 100, plus 5 percent. Both directions share this scale, which
        // makes the bar for -50 half as long as the bar for 100.
        QCOMPARE(view->scale(), 105.0);
        const QRectF down = view->barRect(0);
        const QRectF up = view->barRect(1);
        QCOMPARE(down.right(), up.left()); // both against the zero axis
        QVERIFY(std::abs(down.width() / up.width() - 0.5) < 1e-9);
        QVERIFY(view->barRect(2).isEmpty());
        // A delta that is not a number has no bar, like a zero, but its text below is a dash where
        // zero reads "+$0.00".
        QVERIFY(view->barRect(3).isEmpty());
        QCOMPARE(view->valueText(0), minus + QStringLiteral("$50.00"));
        QCOMPARE(view->valueText(1), QStringLiteral("+$100"));
        QCOMPARE(view->valueText(2), QStringLiteral("+$0.00"));
        QCOMPARE(view->valueText(3), QStringLiteral("—"));
        QCOMPARE(view->valueColor(0), palette.bad);
        QCOMPARE(view->valueColor(2), palette.good);
        QCOMPARE(view->valueColor(3), palette.good);
        // The payload gives no net. It is then shown as zero and not summed from the rows, which
        // would give +50.
        QCOMPARE(view->netText(), QStringLiteral("+$0.00"));
        QCOMPARE(view->netColor(), palette.good);
        auto spend = build<WhatChangedView>(QVariantMap{{"format", "what_changed"}, {"metric", "spend"}, {"net", -5},
                                                        {"rows", QVariantList{QVariantMap{{"delta", -50}}}}});
        // A change in spend is neither good nor bad in itself, so its rows and its net take the
        // muted colour whichever way they go.
        QCOMPARE(spend->valueColor(0), palette.textMuted);
        QCOMPARE(spend->netColor(), palette.textMuted);
    }

    void galleryColumnsAndLines()
    {
        // Below 520 there are two columns even for a single item. From 520 on the number follows
        // the items, held between 1 and 4: five items give 4 and none gives 1.
        QCOMPARE(CreativeGalleryView::columnsFor(519, 1), 2);
        QCOMPARE(CreativeGalleryView::columnsFor(520, 3), 3);
        QCOMPARE(CreativeGalleryView::columnsFor(520, 5), 4);
        QCOMPARE(CreativeGalleryView::columnsFor(520, 0), 1);
        auto view = build<CreativeGalleryView>(QVariantMap{
            {"format", "creative_gallery"}, {"metric", "ctr"},
            {"items", QVariantList{QVariantMap{{"rank", 1}}, QVariantMap{{"metrics", QVariantMap{{"roas", 2}, {"cpa", 9}}}}}}});
        // An item without metrics still gets one line, the gallery's own metric with a dash, so
        // the card is not left blank.
        const QList<CreativeGalleryView::MetricLine> none = view->metricLines(0);
        QCOMPARE(none.size(), 1);
        QCOMPARE(none[0].label, QStringLiteral("CTR"));
        QCOMPARE(none[0].value, QStringLiteral("—"));
        const QList<CreativeGalleryView::MetricLine> three = view->metricLines(1);
        QCOMPARE(three.size(), 3);
        // The item has ROAS and CPA but no CTR, and still gets three lines, because the gallery's
        // metric is listed even without a value.
        QVERIFY(three[1].bold && !three[0].bold && !three[2].bold);
        // Empty or refused addresses show the hatch at once.
        QCOMPARE(view->thumbs()[0]->state(), AdThumb::State::placeholder);
        auto fixtureView = build<CreativeGalleryView>(fixture("creative_gallery"));
        // Read straight after building, without waiting: the state is settled during setup and not
        // after a load attempt.
        QCOMPARE(fixtureView->thumbs()[1]->state(), AdThumb::State::failed);
        QVERIFY(fixtureView->thumbs()[1]->props().isVideo);
    }

    void fatigueTexts()
    {
        auto view = build<CreativeFatigueView>(fixture("creative_fatigue"));
        QCOMPARE(view->detailText(0), QStringLiteral("freq 3.2 · Spring sale — prospecting"));
        QCOMPARE(view->sparkHoverText(), QStringLiteral("Daily CTR, May 1 – May 14"));
        QVERIFY(view->footerText().startsWith(QStringLiteral("Trend shows daily CTR over Last 30 days. Refresh")));
        // An item with no keys gives empty texts, with no separators or labels standing alone.
        auto bare = build<CreativeFatigueView>(QVariantMap{{"format", "creative_fatigue"}, {"items", QVariantList{QVariantMap{}}}});
        QVERIFY(bare->detailText(0).isEmpty());
        QVERIFY(bare->sparkHoverText().isEmpty());
    }

    // In the dock the sparkline gives way, so the name keeps room to be read.
    void fatigueNarrowKeepsTheName()
    {
        auto wide = build<CreativeFatigueView>(fixture("creative_fatigue"), 720);
        // Counted from the right: margin 12, column 72, gap 12, column 60, gap 12, then the
        // sparkline's 90, so its left is 462. Row 1 starts 60 down, and 18 more centres the
        // 24-high line in its 60-high row.
        QCOMPARE(wide->sparkRect(1), QRectF(720 - 12 - 72 - 12 - 60 - 12 - 90, 60 + 18, 90, 24));
        QCOMPARE(wide->textWidth(), wide->sparkRect(0).left() - 12 - 60);
        auto docked = build<CreativeFatigueView>(fixture("creative_fatigue"), 320);
        QVERIFY(docked->sparkRect(0).isEmpty());
        // Without the sparkline the name has 92 pixels. Had it stayed, with its 90 and a gap of
        // 12, the width would be -10.
        QCOMPARE(docked->textWidth(), qreal(320 - 12 - 72 - 12 - 60 - 12 - 60));
        QVERIFY(!docked->grab().isNull());
    }

    void spotlightTexts()
    {
        auto view = build<CreativeSpotlightView>(fixture("creative_spotlight"));
        QCOMPARE(view->detailText(), QStringLiteral("Meta · Spring sale — prospecting · campaign paused · Last 30 days"));
        QCOMPARE(view->changeText(0), QStringLiteral("30 days"));
        // The changes differ in kind by KPI: the first reads as a span of days and the third as a
        // signed percentage.
        QCOMPARE(view->changeText(2), minus + QStringLiteral("3.0%"));
        QCOMPARE(view->comparison(),
                 QStringLiteral("CTR 2.10% against 1.21% across all Meta ads in this window. Changes compare with the previous period."));
        const QList<QRectF> tiles = view->kpiRects();
        QCOMPARE(tiles.size(), 4);
        // The fourth tile starts below the first, so four KPIs don't fit in one row at this width.
        QVERIFY(tiles[3].top() > tiles[0].bottom());
        // The CTR is present but is the text "high", not a number. There is then nothing to
        // compare, so the sentence is dropped whole, and the change text is a single space and not
        // an empty string.
        auto noCtr = build<CreativeSpotlightView>(fixture("creative_spotlight", {{"kpis", QVariantList{QVariantMap{{"metric", "ctr"}, {"value", "high"}}}}}));
        QVERIFY(noCtr->comparison().isEmpty());
        QCOMPARE(noCtr->changeText(0), QStringLiteral(" "));
    }
};

// QTEST_MAIN creates the QApplication that widgets need before the slots run. The class has
// Q_OBJECT in a .cpp file, so the moc output has to be included after it, or the link fails for
// want of its meta-object.
QTEST_MAIN(TestChartViews)
#include "test_chart_views.moc"
