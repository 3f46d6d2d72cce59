/*
 * Shows the top creatives as one row of five equal columns, each tile with a preview, a name and
 * its ROAS and CTR. CreativesBody keeps the latest load and makes its content again whenever
 * setLoad replaces it. Each CreativeTile finds its own preview, from the cache or through a
 * coroutine that repaints the tile when it ends. Addresses that failed are shared by the tiles for
 * as long as the program runs, so tiles made again do not repeat those fetches.
 */
#include "src/features/dashboard/widgets/creatives_body.h"

#include "src/design/brisko_type.h"
#include "src/design/platform_visuals.h"
#include "src/features/dashboard/models/dash_insight.h"
#include "src/features/dashboard/widgets/dash_kit.h"
#include "src/features/dashboard/widgets/dash_painters.h"
#include "src/features/dashboard/widgets/dash_shimmer.h"
#include "src/features/dashboard/widgets/dash_tokens.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/focus_handover.h"
#include "src/widgets/ds/thumbnail_loader.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSet>
#include <QToolTip>
#include <QVBoxLayout>

namespace {
// Height of the preview only; its width is that of the tile, so the box is seldom square.
constexpr int kThumb = 150;

QStringList creativePlatformLabels(const QList<AdPlatform> &platforms)
{
    QStringList labels;
    for (AdPlatform p : platforms)
        labels << label(p);
    return labels;
}
// Thumbnail addresses that failed in this run (an expired platform link stays expired): a tile
// made again on a refresh shows its failed look at once instead of fetching again.
QSet<QString> &failedThumbnails()
{
    // Lives as long as the process and has no lock, so it belongs to the GUI thread, where the
    // tiles run.
    static QSet<QString> failed;
    return failed;
}
} // namespace

// ---- CreativeTile --------------------------------------------------------------------------

CreativeTile::CreativeTile(TopCreative creative, QWidget *parent)
    : QWidget(parent), m_creative(std::move(creative))
{
    // Preview, gap of 7, name line, gap of 4 and stats line: 195 in all. paintEvent goes down by
    // the same numbers, so the two change together.
    setFixedHeight(kThumb + 7 + 18 + 4 + 16);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ds::repaintOnThemeChange(this);
    const QString url = m_creative.thumbnailUrl.value_or(QString());
    if (!url.isEmpty()) {
        // The cache is asked first, so an image at hand is shown even if its address once failed.
        // Only an address that is neither cached, refused by the loader nor known to have failed
        // is fetched.
        if (const auto hit = thumbnail_loader::cached(url)) {
            m_image = *hit;
        } else if (!thumbnail_loader::canLoad(url) || failedThumbnails().contains(url)) {
            m_failed = true;
        } else {
            // Set before the call: a QCoro task starts at once, and a load that ended without
            // suspending would have its cleared flag set again if this came after.
            m_loading = true;
            load(url);
        }
    }
}

// Runs on after the constructor has dropped the returned task. The address is taken by value
// because the coroutine outlives the constructor's local string, which a reference would leave
// dangling.
QCoro::Task<> CreativeTile::load(QString url)
{
    // A refresh can delete the tile while the fetch is under way. The guarded pointer has to be
    // made before the wait, and no member may be touched after it until it has been checked.
    QPointer<CreativeTile> self(this);
    const safe_url::ImageFetchResult result = co_await thumbnail_loader::load(url);
    if (!self)
        co_return;
    m_loading = false;
    m_image = result.ok() ? result.image : QImage();
    // The image decides, not the result's status alone: a fetch that reports success but carries
    // an empty image counts as failed too.
    m_failed = m_image.isNull();
    if (m_failed)
        failedThumbnails().insert(url);
    update();
}

// The answer both picks the branch in paintEvent and, for the two states without an image, is the
// text drawn on the hatch. The words "image" and "loading" are compared there, so they must match.
// A missing address and an empty one are treated alike.
QString CreativeTile::thumbnailState() const
{
    if (m_creative.thumbnailUrl.value_or(QString()).isEmpty())
        return QStringLiteral("no preview from ") + label(m_creative.platform);
    if (m_failed)
        return QStringLiteral("preview expired");
    return m_loading ? QStringLiteral("loading") : QStringLiteral("image");
}

// paintEvent draws this same text in four parts to give the figures their own weight, so a change
// of wording has to be made in both places.
QString CreativeTile::statsText() const
{
    return QStringLiteral("ROAS ") + format(DashMetric::roas, m_creative.roas) + QStringLiteral("  CTR ")
        + format(DashMetric::ctr, m_creative.ctr);
}

QRectF CreativeTile::thumbRect() const
{
    return QRectF(0, 0, width(), kThumb);
}

// Used for painting as well as for the tooltip, so the two cover the same spot: in a tile 200 wide
// the badge spans 176 to 194 across and 6 to 24 down.
QRectF CreativeTile::badgeRect() const
{
    return QRectF(width() - 6 - 18, 6, 18, 18);
}

bool CreativeTile::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        // The rectangle handed to QToolTip makes the tip vanish once the pointer leaves the badge,
        // not only when it leaves the tile.
        if (m_creative.studio && badgeRect().contains(help->pos()))
            QToolTip::showText(help->globalPos(), QStringLiteral("Made in Studio"), this, badgeRect().toRect());
        else
            QToolTip::hideText();
        // Marks the event as handled even away from the badge, so it does not go on to a parent
        // that might show a tip of its own.
        return true;
    }
    return QWidget::event(event);
}

void CreativeTile::paintEvent(QPaintEvent *)
{
    const DashTokens t = DashTokens::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF thumb = thumbRect();
    QPainterPath clip;
    clip.addRoundedRect(thumb, 8, 8);
    // The rounded clip holds for the preview alone. It has to be undone before the name and
    // figures, which lie below the box and would otherwise be cut away.
    p.save();
    p.setClipPath(clip);
    const QString state = thumbnailState();
    if (state == QLatin1String("image")) {
        // Cover the box, centred.
        const QSizeF size = QSizeF(m_image.size()).scaled(thumb.size(), Qt::KeepAspectRatioByExpanding);
        // The overhang falls outside the clip evenly on both sides: a square image in a 200 by 150
        // box is scaled to 200 by 200 and starts at -25, losing 25 at the top and at the bottom.
        p.drawImage(QRectF(thumb.center().x() - size.width() / 2, thumb.center().y() - size.height() / 2, size.width(), size.height()),
                    m_image);
    } else if (state == QLatin1String("loading")) {
        p.fillRect(thumb, t.shimmerBase());
    } else {
        paintDashHatch(p, thumb, t.hatchBackground(), t.hatchStripe());
        ds::drawLine(p, thumb.adjusted(6, 0, -6, 0), BriskoType::mono(9.5), t.softInk(), state, Qt::AlignHCenter);
    }
    p.restore();
    p.setPen(QPen(t.grid(), 1));
    p.setBrush(Qt::NoBrush);
    // Drawn after the clip is lifted and inset by half a pixel, so the one pixel outline stays
    // whole and sharp on the preview's edge.
    p.drawRoundedRect(thumb.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    if (m_creative.studio) {
        const QRectF badge = badgeRect();
        p.setPen(Qt::NoPen);
        p.setBrush(t.surface());
        p.drawRoundedRect(badge, 4, 4);
        ds::drawIcon(p, badge, QStringLiteral("wand-sparkles"), 11, t.s1());
    }
    if (m_creative.isVideo) {
        const TextStyle chipStyle = BriskoType::mono(9.5, {.weight = 600});
        // Padding 5, icon 9, gap 3, text, padding 5. The text therefore starts at 17, and its box
        // of w - 17 takes in the right padding.
        const qreal w = 5 + 9 + 3 + ds::textSize(chipStyle, QStringLiteral("VIDEO")).width() + 5;
        const QRectF chip(6, kThumb - 6 - 16, w, 16);
        p.setPen(Qt::NoPen);
        p.setBrush(t.surface());
        p.drawRoundedRect(chip, 4, 4);
        ds::drawIcon(p, QRectF(chip.left() + 5, chip.top(), 9, chip.height()), QStringLiteral("video"), 9, t.strongInk());
        ds::drawLine(p, QRectF(chip.left() + 17, chip.top(), w - 17, chip.height()), chipStyle, t.strongInk(), QStringLiteral("VIDEO"));
    }
    qreal y = kThumb + 7;
    p.drawPixmap(QPointF(0, y + 3), PlatformVisuals::logo(m_creative.platform, 12, devicePixelRatioF()));
    ds::drawLine(p, QRectF(18, y, width() - 18, 18), BriskoType::sans(600, 12), t.strongInk(), m_creative.name);
    y += 18 + 4;
    // "ROAS 2.4x  CTR 1.20%": the labels soft, the figures bold and strong.
    const TextStyle soft = BriskoType::mono(10.5);
    const TextStyle strong = BriskoType::mono(10.5, {.weight = 700});
    qreal x = 0;
    // Draws one piece and moves x past it, so the calls must come in reading order. The box is cut
    // at the tile's edge and never negative: in a tile 100 wide, a piece 30 wide starting at 90
    // gets 10.
    const auto part = [&](const QString &text, const TextStyle &style, const QColor &color) {
        const qreal w = ds::textSize(style, text).width();
        ds::drawLine(p, QRectF(x, y, std::max<qreal>(0, std::min(w + 1, width() - x)), 16), style, color, text);
        x += w;
    };
    part(QStringLiteral("ROAS "), soft, t.softInk());
    part(format(DashMetric::roas, m_creative.roas), strong, t.strongInk());
    part(QStringLiteral("  CTR "), soft, t.softInk());
    part(format(DashMetric::ctr, m_creative.ctr), strong, t.strongInk());
}

// ---- CreativesBody -------------------------------------------------------------------------

QString CreativesBody::noteOf(const CreativeFeed &feed)
{
    QStringList parts;
    if (!feed.errors.isEmpty())
        parts << creativePlatformLabels(feed.errors).join(QStringLiteral(", ")) + QStringLiteral(" ads did not load, so they are missing here.");
    if (!feed.unsupported.isEmpty())
        parts << creativePlatformLabels(feed.unsupported).join(QStringLiteral(" and ")) + QStringLiteral(" ad-level ranking is not available yet.");
    return parts.join(QLatin1Char(' '));
}

QString CreativesBody::emptyMessage(const CreativeFeed &feed)
{
    QStringList parts;
    // With a failed platform nobody knows whether ads ran, so the plain statement is dropped and
    // the note stands alone. If platforms are only unsupported, both sentences appear. The message
    // is never empty, since errors always bring a note.
    if (feed.errors.isEmpty())
        parts << QStringLiteral("No ads delivered in this range.");
    const QString note = noteOf(feed);
    if (!note.isEmpty())
        parts << note;
    return parts.join(QLatin1Char(' '));
}

CreativesBody::CreativesBody(Loadable<CreativeFeed> load, QWidget *parent)
    : QWidget(parent), m_load(std::move(load))
{
    // Installed before rebuild, which reaches it through layout().
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    rebuild();
}

void CreativesBody::setLoad(Loadable<CreativeFeed> load)
{
    m_load = std::move(load);
    rebuild();
}

QList<CreativeTile *> CreativesBody::tiles() const
{
    QList<CreativeTile *> out;
    for (CreativeTile *tile : findChildren<CreativeTile *>()) {
        if (!tile->isHidden())
            out.append(tile);
    }
    return out;
}

// Tests the states in a fixed order: loading, failed, empty, then the grid. The later steps rely
// on the earlier returns, as the feed may only be read once its value is known to be there.
void CreativesBody::rebuild()
{
    // Has to come before the clearing, while the old widget still holds the focus, and stays alive
    // through every return.
    focus_handover::Handover handover(this); // the keyboard on a row stays on its like
    QLayout *column = layout();
    focus_handover::clearLayout(column);
    if (m_load.loading) {
        auto *row = new QWidget;
        auto *boxes = new QHBoxLayout(row);
        boxes->setContentsMargins(14, 0, 14, 14);
        boxes->setSpacing(12);
        for (int i = 0; i < 3; ++i)
            boxes->addWidget(dashSkeleton(std::nullopt, 150, 8), 1);
        column->addWidget(row);
        return;
    }
    if (!m_load.value) {
        column->addWidget(new DashEmpty(QStringLiteral("Top creatives did not load. ")
                                            + dashErrorText(m_load.error, QStringLiteral("getHomeTopCreatives")),
                                        QStringLiteral("triangle-alert")));
        return;
    }
    const CreativeFeed &feed = *m_load.value;
    if (feed.creatives.isEmpty()) {
        // The icon follows the message: a warning when a platform failed, a plain image when there
        // was simply nothing to show.
        column->addWidget(new DashEmpty(emptyMessage(feed), feed.errors.isEmpty() ? QStringLiteral("image") : QStringLiteral("triangle-alert")));
        return;
    }
    auto *body = new QWidget;
    auto *inside = new QVBoxLayout(body);
    inside->setContentsMargins(14, 0, 14, 14);
    inside->setSpacing(0);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    // Equal stretch shares the width left by margins and gaps: a body 576 wide loses 28 and 48,
    // and the remaining 500 gives 100 to each column.
    for (int c = 0; c < 5; ++c)
        grid->setColumnStretch(c, 1);
    for (int i = 0; i < 5; ++i) {
        // Takes the first five in the feed's order and ignores the rest; with two creatives, three
        // slots stay empty.
        if (i < feed.creatives.size()) {
            grid->addWidget(new CreativeTile(feed.creatives.at(i)), 0, i, Qt::AlignBottom);
        } else {
            // An empty slot keeps every tile a fifth of the row.
            auto *slot = new QWidget;
            slot->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
            grid->addWidget(slot, 0, i);
        }
    }
    inside->addLayout(grid);
    // Platforms that failed or lack a ranking are named here too, so a row filled by the others
    // does not pass for the full picture.
    const QString note = noteOf(feed);
    if (!note.isEmpty()) {
        inside->addSpacing(10);
        inside->addWidget(dashText(note, [](const DashTokens &t) { return BriskoType::sans(400, 11, {.color = t.softInk()}); }, 3));
    }
    column->addWidget(body);
}
