/*
 * Renders agent visual cards into PNG files at two widths, light and dark. `renderAll` lists the
 * shots, each a name, a payload and an optional poke that changes the card once it is laid out;
 * `write` turns one shot into one file. Payloads come from the test fixtures and are parsed from
 * JSON into an `AgentVisual` before a card sees them. The event loop has to settle before a poke
 * and again before the grab, because pokes rely on laid-out geometry and may start animations.
 */
#include "tools/gallery/chart_gallery.h"

#include "tests/features/agent/chart_fixtures.h"

#include "src/design/theme/app_theme.h"
#include "src/features/agent/models/agent_visual.h"
#include "src/features/agent/widgets/visuals/agent_visual_card.h"
#include "src/features/agent/widgets/visuals/ranking_views.h"
#include "src/features/agent/widgets/visuals/trend_views.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QJsonDocument>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace chart_gallery {

namespace {

// The page behind a card: the page background and 16 pixels around it.
class Backdrop : public QWidget {
public:
    Backdrop() { setAttribute(Qt::WA_DontShowOnScreen); }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), AppTheme::of(this).colors.pageBackground); }
};

// Wraps the payload as a list entry holding a JSON string, so the pictures also exercise the
// parser. If nothing is parsed, `value(0)` yields a default visual instead of failing.
AgentVisual visualOf(const QVariantMap &payload)
{
    const QString json = QString::fromUtf8(QJsonDocument::fromVariant(payload).toJson(QJsonDocument::Compact));
    const QList<AgentVisual> visuals = AgentVisual::listFrom(QVariantList{QVariantMap{{QStringLiteral("json"), json}}});
    return visuals.value(0);
}

// Several passes, since handling one event can post another, such as a layout request followed by
// a repaint.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// Runs the event loop until no animation of `root` runs (at most 2 s): a poked chart (a new
// metric, a hidden series) is taken where it comes to rest.
void settleAnimations(QObject &root)
{
    QElapsedTimer waited;
    waited.start();
    const auto running = [&root] {
        // Searched anew on each pass, because a poke's animation may start late or be deleted when
        // done. Only animations within `root`'s object tree are found.
        const QList<QAbstractAnimation *> all = root.findChildren<QAbstractAnimation *>();
        return std::any_of(all.begin(), all.end(), [](const QAbstractAnimation *a) { return a->state() == QAbstractAnimation::Running; });
    };
    while (running() && waited.elapsed() < 2000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// `width` is the chart's width, not the picture's: 720 gives a page 752 wide. Returns false if the
// file could not be saved.
bool write(const QString &dir, const QString &name, const QVariantMap &payload, int width, Brightness brightness,
           const std::function<void(AgentVisualCard &)> &poke = {})
{
    Backdrop page;
    AppTheme::pinBrightness(&page, brightness);
    auto *column = new QVBoxLayout(&page);
    // The chart 16 pixels in; the card reaches further left for its action row.
    constexpr int reach = AgentVisualCard::actionReach;
    // The smaller left margin leaves the card `width + reach` wide (page width less both margins),
    // the same width its height is measured for below. Change the margins, the page width and the
    // measurement together.
    column->setContentsMargins(16 - reach, 16, 16, 16);
    auto *card = new AgentVisualCard(visualOf(payload), {}, &page);
    column->addWidget(card);
    column->addStretch(1);
    const int height = std::max(40, card->heightForWidth(width + reach) + 32);
    page.resize(width + 32, height);
    page.show();
    settle();
    if (poke) {
        // Runs after the first `settle`, so the view already has its real size when the poke reads
        // it.
        poke(*card);
        settle();
        settleAnimations(page);
        // Measured again, as the poke may have changed the card's height; the old page could cut
        // it off or leave a gap.
        page.resize(width + 32, std::max(40, card->heightForWidth(width + reach) + 32));
        settle();
    }
    const QString file = QDir(dir).filePath(QStringLiteral("%1-%2-%3.png")
                                                .arg(name)
                                                .arg(width)
                                                .arg(brightness == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light")));
    if (!page.grab().save(file)) {
        qWarning().noquote() << "Could not write" << file;
        return false;
    }
    qInfo().noquote() << file;
    return true;
}

} // namespace

int renderAll(const QString &dir)
{
    if (!QDir().mkpath(dir)) {
        qWarning().noquote() << "Could not create" << dir;
        return 1;
    }
    QCursor::setPos(-100, -100);
    // A name prefix that limits the run; unset or empty renders everything. `chart-trend` also
    // takes `chart-trend-hover` and `chart-trend_by_platform`, but not `chart-empty-trend`.
    const QString only = qEnvironmentVariable("BRISKO_GALLERY_ONLY");
    struct Shot {
        QString name;
        QVariantMap payload;
        std::function<void(AgentVisualCard &)> poke;
    };
    QList<Shot> shots;
    for (const QString &format : chart_fixtures::formats())
        shots.append({QStringLiteral("chart-") + format, chart_fixtures::payload(format), {}});
    shots.append({QStringLiteral("chart-trend-hover"), chart_fixtures::payload(QStringLiteral("trend")), [](AgentVisualCard &card) {
                      // The cast is unchecked: the payload's format decides the view's class, so
                      // the two have to be changed together. The same holds for the next two
                      // pokes.
                      auto *trend = static_cast<TrendView *>(card.view());
                      trend->hoverAt(trend->plotRect().width() * 0.8);
                  }});
    shots.append({QStringLiteral("chart-trend_by_platform-tiktok-hidden"), chart_fixtures::payload(QStringLiteral("trend_by_platform")),
                  [](AgentVisualCard &card) { static_cast<TrendByPlatformView *>(card.view())->toggle(QStringLiteral("tiktok")); }});
    shots.append({QStringLiteral("chart-ranking-cpa"), chart_fixtures::payload(QStringLiteral("ranking")),
                  [](AgentVisualCard &card) { static_cast<RankingView *>(card.view())->select(1); }});
    // Maps and lists come out of a `QVariant` as copies, so each nested change has to be inserted
    // back. The fixture needs at least two entities, as `entities[1]` is assigned directly.
    QVariantMap adLevel = chart_fixtures::payload(QStringLiteral("head_to_head"));
    adLevel.insert(QStringLiteral("level"), QStringLiteral("ad"));
    QVariantMap test = adLevel.value(QStringLiteral("test")).toMap();
    test.insert(QStringLiteral("winner"), 1);
    test.insert(QStringLiteral("confidence"), 0.995);
    adLevel.insert(QStringLiteral("test"), test);
    QVariantList entities = adLevel.value(QStringLiteral("entities")).toList();
    QVariantMap b = entities.value(1).toMap();
    b.insert(QStringLiteral("isVideo"), true);
    entities[1] = b;
    adLevel.insert(QStringLiteral("entities"), entities);
    shots.append({QStringLiteral("chart-head_to_head-ad-level"), adLevel, {}});
    for (const QString &format : chart_fixtures::formats()) {
        // Only id, format and title, with no data, to show how each format draws when it has
        // nothing to plot.
        const QVariantMap empty{{QStringLiteral("id"), QStringLiteral("empty")}, {QStringLiteral("format"), format},
                                {QStringLiteral("title"), QString(QStringLiteral("Empty ") + format)}};
        shots.append({QStringLiteral("chart-empty-") + format, empty, {}});
    }

    int failures = 0;
    for (const Shot &shot : std::as_const(shots)) {
        // A prefix that matches no shot writes no files and still returns 0.
        if (!only.isEmpty() && !shot.name.startsWith(only))
            continue;
        for (int width : {720, 360}) {
            // Four files for each shot; a failed one adds 1 and the run goes on, so the exit code
            // covers all of them.
            for (Brightness brightness : {Brightness::Light, Brightness::Dark})
                failures += write(dir, shot.name, shot.payload, width, brightness, shot.poke) ? 0 : 1;
        }
    }
    return failures == 0 ? 0 : 1;
}

} // namespace chart_gallery
