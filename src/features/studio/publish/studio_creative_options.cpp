/*
 * Draws the options for one picked output: chips for the cuts, a caption, a preview in the current
 * cut's shape, the burn-in switch and a line on earlier use. The widget does not change the choice
 * itself; a tap calls a callback from m_props, and the owner answers with new props or a new
 * widget. setProps compares the lookKey of old and new props and runs build() again when they
 * differ, carrying the art widget over. chosen() settles the current cut for build(), so the
 * chips, caption, crop and overlay agree.
 */
#include "src/features/studio/publish/studio_creative_options.h"

#include "src/core/text/bidi_isolate.h"
#include "src/features/studio/render/studio_text_painter.h"
#include "src/features/studio/stage/studio_framing.h"
#include "src/features/studio/widgets/studio_marks.h"
#include "src/features/studio/widgets/studio_output_art.h"
#include "src/features/studio/widgets/studio_video_player.h"
#include "src/features/studio/widgets/studio_palette.h"
#include "src/features/studio/widgets/studio_tap.h"
#include "src/features/studio/widgets/studio_text.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// The text overlay drawn over the preview, clipped to its rounded box.
class OverlayOnPreview : public QWidget {
public:
    // The painter is made for one layer and one ratio, so a change of either needs a new overlay;
    // build() makes one each time it runs.
    OverlayOnPreview(StudioTextLayer layer, StudioRatio ratio, QWidget *parent)
        : QWidget(parent), m_painter(std::move(layer), ratio)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        // The radius equals the one build() gives the art, so the text does not show outside the
        // picture's rounded corners.
        clip.addRoundedRect(QRectF(rect()), 8, 8);
        p.setClipPath(clip);
        m_painter.paint(p, QSizeF(size()));
    }

private:
    StudioTextLayerPainter m_painter;
};

QWidget *chip(StudioRatio ratio, bool chosen, bool best, std::function<void()> onTap)
{
    auto *content = new QWidget;
    auto *row = studioRow(content, 6);
    row->addWidget(new RatioGlyph(ratio, 12));
    row->addWidget(studioText(aspectLabel(ratio), [](const StudioPalette &p) { return studioMono(p.ink, 11, {.w = 700}); }));
    if (best)
        row->addWidget(studioText(QStringLiteral("best"), [](const StudioPalette &p) { return studioSans(500, p.muted, 11); }));
    auto *tap = new StudioTap(content, {.onTap = std::move(onTap), .radius = 8, .padding = QMargins(9, 0, 9, 0), .height = 28});
    tap->setObjectName(QStringLiteral("studio-cut-") + aspectLabel(ratio));
    // The look captures chosen by value, so a chip keeps its state for life; another choice shows
    // up through new chips.
    tap->setLook([chosen](const StudioPalette &p) {
        return StudioTap::Look{chosen ? std::optional<QColor>(p.selectedFill) : std::nullopt, chosen ? p.lineActive : p.lineStrong};
    });
    return tap;
}

} // namespace

QList<StudioRatio> StudioCreativeOptions::chipsFor(bool video, StudioRatio master, const QList<StudioRatio> &ratios)
{
    // A video is offered at its master ratio alone, whatever the platform lists.
    if (video)
        return {master};
    QList<StudioRatio> out;
    // The master goes first when the platform takes it, and the rest keep their order: master B
    // with A, B, C gives B, A, C. A master that is not listed is left out, so the platform's first
    // ratio leads.
    if (ratios.contains(master))
        out << master;
    for (const StudioRatio r : ratios)
        if (r != master)
            out << r;
    return out;
}

QString StudioCreativeOptions::caption(bool video, StudioRatio master, StudioRatio chosen)
{
    if (video)
        return QStringLiteral("Videos publish at their ") + aspectLabel(master) + QStringLiteral(" master.");
    if (chosen == master)
        return QStringLiteral("The original, uncropped.");
    return QStringLiteral("Smart crop from the ") + aspectLabel(master)
        + QStringLiteral(" master \u2014 keeps the most important part of the frame.");
}

QString StudioCreativeOptions::usedLine(const StudioJobOutput &output)
{
    QStringList names;
    for (const StudioUsage &use : output.usedIn) {
        // Falls from the campaign's name to the ad's name to the platform and skips a use with
        // none of them. Two uses in one campaign give its name once.
        QString name = use.campaignName.value_or(QString());
        if (name.isEmpty())
            name = use.adName.value_or(QString());
        if (name.isEmpty())
            name = use.platform;
        if (!name.isEmpty() && !names.contains(name))
            names << name;
    }
    // The names are compared as they are; the marks are for the line drawn.
    for (QString &name : names)
        name = bidi::isolate(name);
    // An empty string tells build() to leave the line out.
    return names.isEmpty() ? QString() : QStringLiteral("Already used in ") + names.join(QStringLiteral(", "));
}

QSize StudioCreativeOptions::previewSize(StudioRatio ratio, int width)
{
    const double value = ratioValue(ratio);
    // The width is at most 260; if the height then passes 240, the height is set to 240 and the
    // width follows from it. At width 268, a ratio value of 2 gives 260 x 130, 1 gives 240 x 240
    // and 0.5 gives 120 x 240.
    double w = std::min(260, width);
    double h = w / value;
    if (h > 240) {
        h = 240;
        w = h * value;
    }
    return QSize(int(std::lround(w)), int(std::lround(h)));
}

StudioRatio StudioCreativeOptions::chosen() const
{
    const QList<StudioRatio> offered = chipsFor(m_props.output.isVideo(), m_props.master, m_props.ratios);
    // A requested ratio counts only when it has a chip. Otherwise the first chip is current, or
    // the master when there are no chips, so the preview has a shape in each case.
    if (m_props.ratio && offered.contains(*m_props.ratio))
        return *m_props.ratio;
    return offered.isEmpty() ? m_props.master : offered.first();
}

StudioCreativeOptions::StudioCreativeOptions(Props props, QWidget *parent) : QWidget(parent), m_props(std::move(props))
{
    setObjectName(QStringLiteral("studio-creative-options"));
    // Must run before build(), which takes this layout and casts it to a QVBoxLayout.
    studioColumn(this, 8);
    build();
}

QString StudioCreativeOptions::lookKey(const Props &props)
{
    // Everything build() draws from has to be in this key; a prop left out could change without
    // the widget being redrawn. The callbacks are left out on purpose, since setProps stores them
    // either way.
    const StudioJobOutput &o = props.output;
    QStringList ratios;
    for (const StudioRatio r : props.ratios)
        ratios << aspectLabel(r);
    QStringList renditions;
    // The crop's focus point decides the preview's alignment, so it is part of the key: a
    // rendition with a focus adds its name, "@", x and y, and one without adds its name alone.
    for (auto it = o.renditions.cbegin(); it != o.renditions.cend(); ++it)
        renditions << it.key() + (it->focus ? QStringLiteral("@%1,%2").arg(it->focus->x).arg(it->focus->y) : QString());
    // The parts are joined with a control character that is unlikely in names or URLs, so
    // neighbouring values do not run together and make two different states look equal.
    return QStringList{o.url.value_or(QString()), QString::number(o.index), QString::number(o.width.value_or(0)), QString::number(o.height.value_or(0)), o.contentType.value_or(QString()), o.status,
                       usedLine(o), aspectLabel(props.master), ratios.join(u','), props.ratio ? aspectLabel(*props.ratio) : QString(),
                       QString::number(props.withCopy), QString::number(props.canBurn), QString::number(props.offerSwitch),
                       QString::number(props.width), renditions.join(u','),
                       QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(props.layer.toMap())).toJson(QJsonDocument::Compact))}
        .join(u'\x1f');
}

void StudioCreativeOptions::setProps(Props props)
{
    // Compared before the move, which replaces the old props and empties the new ones.
    const bool same = lookKey(props) == lookKey(m_props);
    m_props = std::move(props);
    if (same)
        return; // the callbacks are read when tapped
    // The preview's art is kept, so a playing video is not restarted.
    QPointer<StudioOutputArt> art = m_art;
    // The art is a child of the preview box, which goes when the layout is cleared, so it is taken
    // out first.
    if (art)
        art->setParent(nullptr);
    // The list points at chips that the next line removes; build() fills it again.
    m_chips.clear();
    studioClearLayout(layout());
    m_art = art;
    build();
    if (art && art != m_art)
        delete art.data();
}

void StudioCreativeOptions::build()
{
    const bool video = m_props.output.isVideo();
    const StudioRatio current = chosen();
    auto *column = static_cast<QVBoxLayout *>(layout());
    column->addWidget(new StudioEyebrow(QStringLiteral("CUT")));

    // Chips in rows that wrap at the block's width, 6 apart.
    const QList<StudioRatio> offered = chipsFor(video, m_props.master, m_props.ratios);
    QHBoxLayout *row = nullptr;
    int used = 0;
    for (int i = 0; i < offered.size(); ++i) {
        const StudioRatio r = offered.at(i);
        // The first chip of an image carries the "best" mark; a video's single chip has none. The
        // handler copies the callback before calling it, because the owner may replace the props
        // or this widget during the call, as the picker does when it rebuilds its side column.
        QWidget *c = chip(r, r == current, !video && i == 0, [this, r] {
            if (const auto on = m_props.onRatio)
                on(r);
        });
        m_chips << c;
        const int w = c->sizeHint().width();
        // The missing-row test comes first, so the first chip opens a row even if it is wider than
        // the block. With chips 80 wide in a block of 268, the third gives 172 + 6 + 80 = 258 and
        // stays, while the fourth gives 344 and starts a new row.
        if (!row || used + 6 + w > m_props.width) {
            row = new QHBoxLayout;
            row->setSpacing(6);
            row->setContentsMargins(0, 0, 0, 0);
            column->addLayout(row);
            used = 0;
        }
        row->addWidget(c);
        used += w + 6;
    }
    if (row)
        row->addStretch(1);

    column->addWidget(studioText(caption(video, m_props.master, current),
                                 [](const StudioPalette &p) { return studioSans(400, p.inkSoft, 12, {.height = 1.4}); }, nullptr, 3));

    // The preview in the chosen ratio's shape.
    const QSize box = previewSize(current, m_props.width);
    auto *preview = new QWidget;
    preview->setFixedSize(box);
    StudioOutputArt::Props art{.autoplay = false, .controls = true, .compact = true, .radius = 8};
    // Just an image shown in a cut other than its master needs an alignment; a video or the master
    // keeps the default.
    if (current != m_props.master && !video) {
        // The real pixel sizes are preferred, for example 1200 x 800 gives 1.5. If one is missing
        // or the height is not above zero, the master's nominal value stands in, which also avoids
        // a division by zero.
        const double own = m_props.output.width && m_props.output.height && *m_props.output.height > 0
            ? double(*m_props.output.width) / double(*m_props.output.height)
            : ratioValue(m_props.master);
        // Renditions are looked up by the cut's label. Without an entry, or with one that has no
        // focus, the default focus is used.
        const auto rendition = m_props.output.renditions.constFind(aspectLabel(current));
        const StudioFocus focus = rendition != m_props.output.renditions.cend() && rendition->focus ? *rendition->focus : StudioFocus{};
        art.alignment = StudioFraming(own, ratioValue(current)).alignment(focus);
    }
    StudioOutputArt *artView = m_art;
    // Art carried over by setProps moves into the new preview and takes the new output and props,
    // so a playing video goes on.
    if (artView) {
        artView->setParent(preview);
        artView->setOutput(m_props.output);
        artView->setProps(art);
    } else {
        artView = new StudioOutputArt(m_props.output, art, preview);
    }
    m_art = artView;
    artView->setGeometry(QRect(QPoint(0, 0), box));
    // Qt hides a widget when its parent changes, so reused art would stay invisible without this.
    artView->show();
    // Made after the art is in place, so it lies above it. It gets the current cut and the same
    // box, so the text is laid out for the shape the user sees.
    if (m_props.withCopy && m_props.canBurn && !video) {
        auto *overlay = new OverlayOnPreview(m_props.layer, current, preview);
        overlay->setGeometry(QRect(QPoint(0, 0), box));
    }
    column->addWidget(preview);

    // The switch needs both flags: canBurn says there is text to burn in, and offerSwitch lets an
    // owner leave the control out. The overlay above does not depend on offerSwitch.
    if (m_props.canBurn && m_props.offerSwitch) {
        auto *burnRow = new QWidget;
        auto *h = studioRow(burnRow, 8);
        h->addWidget(studioText(QStringLiteral("Burn in the text overlay"), [](const StudioPalette &p) { return studioSans(500, p.ink, 12.5); }), 1);
        h->addWidget(new StudioSwitch(
            m_props.withCopy,
            [this](bool on) {
                // Copied before the call for the same reason as in the chips: the owner may
                // replace this widget while it runs.
                if (const auto onWithCopy = m_props.onWithCopy)
                    onWithCopy(on);
            },
            QStringLiteral("Burn in copy")));
        column->addWidget(burnRow);
        column->addWidget(studioText(QStringLiteral("Off sends the clean image; the platform still shows your ad text and CTA button."),
                                     [](const StudioPalette &p) { return studioSans(400, p.muted, 11.5, {.height = 1.4}); }, nullptr, 3));
    }
    if (const QString line = usedLine(m_props.output); !line.isEmpty())
        column->addWidget(studioText(line, [](const StudioPalette &p) { return studioSans(400, p.muted, 11.5, {.height = 1.4}); }, nullptr, 3));
    // Fixed to the same width that the chips wrapped at and the preview was sized for, so a wider
    // parent does not stretch the block.
    setFixedWidth(m_props.width);
}
