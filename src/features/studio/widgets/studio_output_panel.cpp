/*
 * Puts the composer controller's output choices on screen and sends taps back to it. The build
 * functions create the widgets once, many of them blank; refresh fills them from the controller
 * and runs again on its changed signal and on theme changes. Taps call controller methods and
 * leave the display to a later refresh, so the choices live in the controller, while the panel
 * remembers what it last drew to know when a list must be rebuilt. The studio_output functions
 * turn controller state into texts, and StudioGenerateButton is a painted button whose callback
 * doubles as its enabled state.
 */
#include "src/features/studio/widgets/studio_output_panel.h"

#include "src/core/platform/host_platform.h"
#include "src/design/theme/active_theme.h"
#include "src/features/reports/widgets/report_flow_layout.h"
#include "src/features/studio/composer/studio_composer_controller.h"
#include "src/features/studio/widgets/studio_marks.h"
#include "src/features/studio/widgets/studio_model_browser.h"
#include "src/features/studio/widgets/studio_popover.h"
#include "src/features/studio/widgets/studio_tap.h"
#include "src/features/studio/widgets/studio_text.h"
#include "src/features/studio/widgets/studio_track.h"
#include "src/widgets/ds/arrival_guard.h"
#include "src/widgets/ds/notice_clearance.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/rolling_number.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <cmath>

namespace studio_output {

QString tierLabel(StudioTier tier)
{
    switch (tier) {
    case StudioTier::draft: return QStringLiteral("Draft");
    case StudioTier::standard: return QStringLiteral("Standard");
    case StudioTier::premium: return QStringLiteral("Premium");
    case StudioTier::ultra: return QStringLiteral("Ultra");
    }
    return {};
}

// Rests on the numeric order of StudioTier. Counting from 0, the first tier gives 1 bar and the
// fourth gives 4, which is as many as TierBars draws, so reordering the enum changes the bars.
int tierBars(StudioTier tier)
{
    return int(tier) + 1;
}

QString placementTag(const StudioPlacement &placement, StudioMode mode)
{
    // Mode support is tested before exportOnly, so an export-only placement that the mode cannot
    // serve shows the mode tag. A placement refused in a video mode is tagged IMAGE ONLY, and the
    // other way round.
    if (!placement.supports(mode))
        return isVideoMode(mode) ? QStringLiteral("IMAGE ONLY") : QStringLiteral("VIDEO ONLY");
    if (placement.exportOnly)
        return QStringLiteral("EXPORT ONLY");
    return {};
}

QString placementTooltip(const StudioPlacement &placement)
{
    QStringList parts{placement.label, aspectLabel(placement.ratio), placement.pixels};
    if (placement.note)
        parts << *placement.note;
    parts << (placement.exportOnly ? QStringLiteral("needs a YouTube upload") : QStringLiteral("publish-ready"));
    return parts.join(QStringLiteral(" · "));
}

// The switch has no default, so a compiler can point out a method added to the enum but not
// handled here. The empty string after it covers values outside the enum.
QString planTag(AdaptMethod method)
{
    switch (method) {
    case AdaptMethod::native: return QStringLiteral("NATIVE");
    case AdaptMethod::crop: return QStringLiteral("CROP");
    case AdaptMethod::extend: return QStringLiteral("AI EXTEND · SOON");
    }
    return {};
}

QString planDetail(const StudioRendition &rendition)
{
    return rendition.pixels + QStringLiteral(" · ") + QString::number(rendition.placements) + QStringLiteral(" placement")
           + (rendition.placements >= 2 ? QStringLiteral("s") : QString());
}

// Gives two lines in a video mode and three otherwise, because the AI extend line belongs to the
// image modes. The footer has room for three, so another line here needs another label in
// buildFooter. With one extended rendition the middle line reads "AI extend × 1 rendition · soon",
// with two it says "renditions".
QStringList summary(const StudioComposerController &controller)
{
    const StudioQuote quote = controller.quote();
    QString first = controller.model().name;
    if (isVideoMode(controller.mode()))
        first += QStringLiteral(" · ") + QString::number(controller.duration()) + QStringLiteral("s");
    first += QStringLiteral(" × ") + QString::number(quote.variants);
    QStringList lines{first};
    if (!isVideoMode(controller.mode())) {
        const int extend = quote.extendCount();
        lines << QStringLiteral("AI extend × ") + QString::number(extend) + QStringLiteral(" rendition")
                     + (extend == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" · soon");
    }
    lines << QStringLiteral("Crop × ") + QString::number(quote.cropCount()) + QStringLiteral(" · native × ")
                 + QString::number(quote.nativeCount());
    return lines;
}

QString generateLabel(const StudioComposerController &controller)
{
    // A run in flight already counts as a first one, so the label changes to "Generate again" as
    // soon as it starts and not when it completes.
    const StudioJobStatus status = controller.status();
    return status == StudioJobStatus::completed || controller.inFlight() ? QStringLiteral("Generate again")
                                                                         : QStringLiteral("Generate");
}

// refreshFooter uses this for the button's callback and generateHint for its text, so the button
// and the hint under it agree on whether a press would work.
bool canPressGenerate(const StudioComposerController &controller)
{
    return controller.canGenerate() && !controller.inFlight();
}

QString generateHint(const StudioComposerController &controller)
{
    // Reached when a press would start a run or when one is under way. Neither case needs advice
    // on what to fill in, so a waiting or running job gets a line and the other states an empty
    // hint.
    if (canPressGenerate(controller) || controller.inFlight()) {
        switch (controller.status()) {
        case StudioJobStatus::queued: return QStringLiteral("Queued · max 2 run at once");
        case StudioJobStatus::generating:
        case StudioJobStatus::adapting: return QStringLiteral("Keeps running if you leave");
        default: return {};
        }
    }
    // From here on the button is blocked and nothing runs. The missing source comes first, so in
    // edit and animate it is named even when the prompt is empty too.
    const StudioMode mode = controller.mode();
    if ((mode == StudioMode::edit || mode == StudioMode::animate) && !controller.sourceImage())
        return QStringLiteral("Add a source image to generate");
    // A source image is there if the mode needs one and the prompt is not empty, so the cause is
    // looked for in the format and the placements. If the model lists the master ratio, the
    // placements are named; otherwise the hint lists the ratios the model does render, two of them
    // as "A and B only".
    if (!controller.prompt().trimmed().isEmpty()) {
        const StudioModel model = controller.model();
        if (model.ratios.contains(controller.master()))
            return QStringLiteral("Pick a placement to generate");
        QStringList ratios;
        for (const StudioRatio ratio : model.ratios)
            ratios << aspectLabel(ratio);
        return model.name + QStringLiteral(" renders ") + ratios.join(QStringLiteral(" and ")) + QStringLiteral(" only");
    }
    return QStringLiteral("Write a prompt to generate");
}

} // namespace studio_output

namespace {

using namespace studio_output;

constexpr int kPlacementRowHeight = 28;
// A tagged row holds its label and, under it, the tag.
constexpr int kTaggedPlacementRowHeight = 42;

// Both control points have full height early, at 0.16 and 0.3 of the time, so a number moves fast
// at first and settles slowly. A QEasingCurve spline has to end at (1, 1), the last point here.
QEasingCurve rollCurve()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.16, 1), QPointF(0.3, 1), QPointF(1, 1));
    return curve;
}

// A real widget and not layout spacing, because callers need to hide some gaps: the ones around
// the duration block, the error and the hint are kept as members, and refreshFooter fetches the
// summary gaps through the layout item's widget().
QWidget *gap(int height, QWidget *parent)
{
    auto *spacer = new QWidget(parent);
    spacer->setFixedHeight(height);
    return spacer;
}

// The model tile's tier mark: four 4 × 8 bars, the first `filled` of them in `ink`.
class TierBars : public QWidget {
public:
    explicit TierBars(QWidget *parent) : QWidget(parent)
    {
        // Four bars at x 0, 6, 12 and 18, each 4 wide: the last ends at 22, which leaves 2 px of
        // the 24 empty on the right.
        setFixedSize(4 * 6, 8);
        // Clicks on the bars go through to the model tile below them.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        ds::repaintOnThemeChange(this);
    }
    void setFilled(int filled)
    {
        if (filled == m_filled)
            return;
        m_filled = filled;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const StudioPalette &palette = StudioPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 4; ++i) {
            p.setBrush(i < m_filled ? palette.ink : palette.faint);
            p.drawRoundedRect(QRectF(i * 6, 0, 4, 8), 1, 1);
        }
    }

private:
    int m_filled = 0;
};

// The model menu under the tile: the mode's models, a divider and "Browse all models". It
// follows the composer while open (a mode switch lists that mode's models).
class ModelMenu : public QWidget {
public:
    ModelMenu(StudioComposerController &controller, QWidget *anchor)
        : m_controller(controller), m_anchor(anchor)
    {
        setObjectName(QStringLiteral("studio-model-menu"));
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(0, 0, 0, 0);
        m_column->setSpacing(0);
        // The menu follows both signals by itself, since the panel's refresh does not reach into
        // an open menu. With the menu as the receiver, Qt drops the connections when it is
        // destroyed.
        connect(&controller, &StudioComposerController::changed, this, &ModelMenu::refresh);
        connect(&ActiveTheme::instance(), &ActiveTheme::changed, this, &ModelMenu::refresh);
        refresh();
    }

private:
    void rebuild()
    {
        studioClearLayout(m_column);
        // The row pointers refer to widgets of the layout just cleared, so the list is emptied
        // together with it, before refresh walks it again.
        m_rows.clear();
        m_shownMode = m_controller.mode();
        for (const StudioModel &model : StudioCatalog::models(m_shownMode)) {
            auto *content = new QWidget;
            auto *lines = studioColumn(content, 2);
            auto *first = new QHBoxLayout;
            first->setSpacing(6);
            first->addWidget(studioText(model.name, [](const StudioPalette &p) { return studioSans(600, p.ink, 13); }), 1);
            if (model.badge) {
                const auto &palette = StudioPalette::of(m_anchor);
                first->addWidget(new StudioTag({.text = *model.badge, .fill = palette.sunken, .color = palette.inkSoft, .fontSize = 9, .weight = 700}));
            }
            lines->addLayout(first);
            lines->addWidget(studioText(model.provider + QStringLiteral(" · ") + tierLabel(model.tier),
                                        [](const StudioPalette &p) { return studioSans(400, p.inkSoft, 11.5); }));
            // The lambda copies the model, because it runs long after the loop's reference is
            // gone.
            auto *row = new StudioTap(content, {.onTap = [this, model] { m_controller.selectModel(model); },
                                                .radius = 8,
                                                .padding = QMargins(8, 8, 8, 8)},
                                      this);
            row->setObjectName(QStringLiteral("studio-model-row-") + model.id);
            row->setAccessibleName(model.name);
            m_column->addWidget(row);
            m_rows << qMakePair(model.id, row);
        }
        m_column->addWidget(gap(4, this));
        m_column->addWidget(new StudioDivider(this));
        m_column->addWidget(gap(4, this));
        auto *browse = new StudioTap(studioText(QStringLiteral("Browse all models"),
                                                [](const StudioPalette &p) { return studioSans(600, p.inkSoft, 13); }),
                                     {.onTap = [this] { studioBrowseModels(m_anchor, m_controller); },
                                      .radius = 8,
                                      .padding = QMargins(8, 8, 8, 8)},
                                     this);
        browse->setObjectName(QStringLiteral("studio-browse-models"));
        browse->setAccessibleName(QStringLiteral("Browse all models"));
        m_column->addWidget(browse);
    }

    void refresh()
    {
        // m_shownMode starts as image, so the mode test alone would skip the first build of a menu
        // opened in that mode; the empty list catches this case. Within one mode the rows stay,
        // and picking another model changes just their ground.
        if (m_rows.isEmpty() || m_controller.mode() != m_shownMode)
            rebuild();
        const QString current = m_controller.model().id;
        const StudioPalette &palette = StudioPalette::of(this);
        // The selected colour is handed to the row as a plain value, so a theme change has to pass
        // through here again. Rows of the other models get no base colour.
        for (const auto &[id, row] : std::as_const(m_rows))
            row->setBase(id == current ? std::optional<QColor>(palette.selectedFill) : std::nullopt);
    }

    StudioComposerController &m_controller;
    QPointer<QWidget> m_anchor;
    QVBoxLayout *m_column;
    QList<QPair<QString, StudioTap *>> m_rows;
    StudioMode m_shownMode = StudioMode::image;
};

// The footer's ground: `surface` with a 1 px `line` along its top.
class FooterFrame : public QWidget {
public:
    explicit FooterFrame(QWidget *parent) : QWidget(parent) { ds::repaintOnThemeChange(this); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const StudioPalette &palette = StudioPalette::of(this);
        QPainter p(this);
        p.fillRect(rect(), palette.surface);
        p.fillRect(QRect(0, 0, width(), 1), palette.line);
    }
};

// A text button of the group header ("Select all" / "Clear").
DsText *groupButtonLabel()
{
    // Starts empty: refreshPlacements writes the text, which depends on whether the whole group is
    // selected.
    return studioText(QString(), [](const StudioPalette &p) { return studioSans(600, p.inkSoft, 11.5); });
}

} // namespace

// ---- Panel.

StudioOutputPanel::StudioOutputPanel(StudioComposerController &controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("studio-output-panel"));
    setAttribute(Qt::WA_StyledBackground, false);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(1, 0, 0, 0); // the left border
    column->setSpacing(0);

    auto *upper = new QWidget;
    auto *blocks = new QVBoxLayout(upper);
    blocks->setContentsMargins(16, 16, 16, 16);
    blocks->setSpacing(0);
    blocks->addWidget(buildModelBlock());
    blocks->addWidget(gap(18, upper));
    blocks->addWidget(buildMasterBlock());
    // Kept as a member so that refreshDurations can hide it together with the duration block;
    // otherwise the image modes would show two gaps in a row.
    m_durationGap = gap(18, upper);
    blocks->addWidget(m_durationGap);
    blocks->addWidget(buildDurationBlock());
    blocks->addWidget(gap(18, upper));
    blocks->addWidget(buildVariantsBlock());
    blocks->addWidget(gap(18, upper));
    blocks->addWidget(new StudioDivider(upper));
    blocks->addWidget(gap(18, upper));
    blocks->addWidget(buildPlacementsBlock());
    blocks->addStretch(1);
    auto *scroll = studioScrollArea(upper, this);
    scroll->setObjectName(QStringLiteral("studio-output-scroll"));
    // The stretch gives the scroll area the height that is left, so the footer with the Generate
    // button stays in place while the blocks above it scroll.
    column->addWidget(scroll, 1);
    column->addWidget(buildFooter());

    // Connected after the build calls, with refresh last, because refresh dereferences widgets
    // those calls create. The theme signal needs the same refresh: borders and grounds are set as
    // plain colours, while the texts take a function of the palette.
    connect(&controller, &StudioComposerController::changed, this, &StudioOutputPanel::refresh);
    connect(&ActiveTheme::instance(), &ActiveTheme::changed, this, &StudioOutputPanel::refresh);
    refresh();
}

QWidget *StudioOutputPanel::buildModelBlock()
{
    auto *block = new QWidget;
    auto *column = studioColumn(block);
    column->addWidget(new StudioEyebrow(QStringLiteral("MODEL"), block));
    column->addWidget(gap(8, block));

    auto *content = new QWidget;
    auto *row = studioRow(content);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    m_modelName = studioText(QString(), [](const StudioPalette &p) { return studioSans(700, p.ink, 13.5); });
    m_modelLine = studioText(QString(), [](const StudioPalette &p) { return studioSans(500, p.inkSoft, 12); });
    names->addWidget(m_modelName);
    names->addWidget(m_modelLine);
    row->addLayout(names, 1);
    auto *bars = new TierBars(content);
    // Kept as a plain member pointer that refreshModel casts back to TierBars without a check, so
    // nothing of another type may be stored there.
    m_tierBars = bars;
    row->addWidget(bars, 0, Qt::AlignVCenter);
    row->addSpacing(1); // 2 px after the last bar with its own gap
    m_tierLabel = studioText(QString(), [](const StudioPalette &p) { return studioMono(p.inkSoft, 9.5, {.w = 700, .letterSpacing = 0.6}); });
    m_tierLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(m_tierLabel, 0, Qt::AlignVCenter);
    row->addSpacing(10);
    row->addWidget(new StudioGlyph(QStringLiteral("chevron-down"), 14, [](const StudioPalette &p) { return p.inkSoft; }), 0,
                   Qt::AlignVCenter);
    // The tap just records the choice in the controller. Opening happens in refreshModel, which
    // passes on whether the controller's popover is the model one.
    m_tile = new StudioTap(content, {.onTap = [this] { m_controller.setPopover(StudioPopover::model); },
                                     .radius = 8,
                                     .padding = QMargins(12, 9, 10, 9)},
                           block);
    m_tile->setObjectName(QStringLiteral("studio-model-tile"));
    column->addWidget(m_tile);
    m_popover = new StudioAnchoredPopover(
        m_tile,
        [this](QWidget *parent) -> QWidget * {
            // Makes a new menu for the card, as wide as the tile is at the time this runs. The
            // tile has to exist before the popover, which anchors to it.
            return new StudioPopoverCard(new ModelMenu(m_controller, m_tile), m_tile->width(), QMargins(4, 4, 4, 4), parent);
        },
        [this] {
            // The controller's popover is cleared if it is still the model menu. Without the test,
            // closing this menu could also wipe out another popover that was set in the meantime.
            if (m_controller.popover() == StudioPopover::model)
                m_controller.setPopover(std::nullopt);
        },
        {.alignRight = false, .offset = QPoint(0, -8)});

    m_tags = new QWidget(block);
    // The layout is not stored: as the layout of m_tags it is found again with m_tags->layout(),
    // in refreshModel and in tileTags.
    new ReportFlowLayout(4, false, m_tags);
    column->addWidget(m_tags);
    return block;
}

QWidget *StudioOutputPanel::buildMasterBlock()
{
    auto *block = new QWidget;
    auto *column = studioColumn(block);
    m_masterTrailing = studioText(QString(), [](const StudioPalette &p) { return studioSans(400, p.muted, 11.5); });
    m_masterTrailing->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    column->addWidget(new StudioSectionHead(QStringLiteral("MASTER FORMAT"), m_masterTrailing, block));
    column->addWidget(gap(8, block));
    m_master = new StudioTrack({}, 28, block);
    m_master->setObjectName(QStringLiteral("studio-master-track"));
    column->addWidget(m_master);
    return block;
}

QWidget *StudioOutputPanel::buildDurationBlock()
{
    m_durationBlock = new QWidget;
    m_durationBlock->setObjectName(QStringLiteral("studio-duration-block"));
    auto *column = studioColumn(m_durationBlock);
    column->addWidget(new StudioEyebrow(QStringLiteral("DURATION"), m_durationBlock));
    column->addWidget(gap(8, m_durationBlock));
    m_durationRow = new QWidget(m_durationBlock);
    studioRow(m_durationRow, 6);
    column->addWidget(m_durationRow);
    return m_durationBlock;
}

QWidget *StudioOutputPanel::buildVariantsBlock()
{
    auto *block = new QWidget;
    auto *row = studioRow(block);
    row->addWidget(new StudioEyebrow(QStringLiteral("VARIANTS"), block), 1);
    auto *stepper = new QWidget(block);
    auto *inner = studioRow(stepper);
    const auto step = [this](const QString &icon, const QString &tip) {
        // The steps start without a callback. refresh gives them one as long as the count can move
        // in their direction.
        auto *tap = new StudioTap(new StudioGlyph(icon, 13, [](const StudioPalette &p) { return p.inkSoft; }),
                                  {.radius = 7, .height = 26, .width = 28, .tooltip = tip});
        // StudioTap's layout is taken to be a QVBoxLayout here. The alignment puts the 13 px glyph
        // in the middle of the 28 by 26 step.
        static_cast<QVBoxLayout *>(tap->layout())->setAlignment(tap->content(), Qt::AlignCenter);
        tap->setAccessibleName(tip);
        return tap;
    };
    m_fewer = step(QStringLiteral("minus"), QStringLiteral("Fewer variants"));
    m_more = step(QStringLiteral("plus"), QStringLiteral("More variants"));
    m_count = studioText(QString(), [](const StudioPalette &p) { return studioMono(p.ink, 12, {.w = 700}); });
    // A fixed width keeps the two steps from shifting when the digit changes.
    m_count->setFixedWidth(22);
    m_count->setAlignment(Qt::AlignCenter);
    inner->addWidget(m_fewer);
    inner->addWidget(m_count);
    inner->addWidget(m_more);
    // refresh reaches this box from m_count through two parents, first the stepper and then the
    // box. Another widget in between would make its cast fail, and the border would no longer be
    // set.
    auto *box = new StudioTap(stepper, {.radius = 8, .height = 28});
    box->setObjectName(QStringLiteral("studio-variants-stepper"));
    // The box only draws the border; the steps inside take the clicks.
    stepper->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    // The steps are 26 high, so 1 px above and 1 px below fill the box's 28 and keep them off its
    // border.
    box->layout()->setContentsMargins(0, 1, 0, 1);
    row->addWidget(box);
    return block;
}

QWidget *StudioOutputPanel::buildPlacementsBlock()
{
    auto *block = new QWidget;
    auto *column = studioColumn(block);

    auto *header = new QHBoxLayout;
    header->setSpacing(0);
    header->addWidget(new StudioEyebrow(QStringLiteral("PLACEMENTS"), block), 1);
    const TextStyle numberStyle = studioMono(StudioPalette::of(this).ink, 11, {.w = 600});
    m_placementCount = new RollingNumber(0, numberStyle, 280, rollCurve(), block);
    m_renditionCount = new RollingNumber(0, numberStyle, 280, rollCurve(), block);
    m_placementCount->setObjectName(QStringLiteral("studio-placement-count"));
    m_renditionCount->setObjectName(QStringLiteral("studio-rendition-count"));
    header->addWidget(m_placementCount, 0, Qt::AlignVCenter);
    header->addSpacing(5);
    header->addWidget(new StudioGlyph(QStringLiteral("arrow-right"), 11, [](const StudioPalette &p) { return p.muted; }), 0,
                      Qt::AlignVCenter);
    header->addSpacing(5);
    header->addWidget(m_renditionCount, 0, Qt::AlignVCenter);
    header->addSpacing(5);
    auto *word = studioText(QStringLiteral("renditions"), [](const StudioPalette &p) { return studioSans(500, p.inkSoft, 11.5); });
    word->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    header->addWidget(word, 0, Qt::AlignVCenter);
    column->addLayout(header);
    column->addWidget(gap(10, block));

    for (const StudioPlatformGroup &group : StudioCatalog::groups()) {
        Group entry{group};
        auto *head = new QHBoxLayout;
        head->setContentsMargins(0, 2, 0, 4);
        head->setSpacing(0);
        head->addWidget(new StudioPlatformLogo(group.platform, 14, block), 0, Qt::AlignVCenter);
        head->addSpacing(7);
        head->addWidget(studioText(group.label, [](const StudioPalette &p) { return studioSans(700, p.ink, 12.5); }), 1);
        entry.buttonText = groupButtonLabel();
        entry.buttonText->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The lambda copies the group because it runs after the loop has ended. toggleGroup both
        // selects and clears, which is why one button carries both texts.
        entry.button = new StudioTap(entry.buttonText,
                                     {.onTap = [this, group] { m_controller.toggleGroup(group); },
                                      .radius = 5,
                                      .padding = QMargins(4, 2, 4, 2)},
                                     block);
        entry.button->setObjectName(QStringLiteral("studio-group-") + toWire(group.platform));
        head->addWidget(entry.button);
        column->addLayout(head);
        auto *rows = new QVBoxLayout;
        // The tap's own padding of 6 cancels the -6, so the check boxes line up with the platform
        // logo above them, while the row's ground reaches 6 px further to the left.
        rows->setContentsMargins(-6, 0, 6, 0); // each row sits 6 px left of its slot
        rows->setSpacing(0);
        for (const StudioPlacement &placement : StudioCatalog::placements()) {
            // Rows keep the catalog's order within their group. A placement whose platform has no
            // group gets no row.
            if (placement.platform != group.platform)
                continue;
            Row row{placement.id};
            auto *content = new QWidget;
            auto *line = studioRow(content);
            auto *check = new StudioCheck(false, content);
            row.check = check;
            line->addWidget(check, 0, Qt::AlignVCenter);
            line->addSpacing(8);
            auto *glyph = new RatioGlyph(placement.ratio, 12, StudioPalette::of(this).inkSoft, content);
            glyph->setFixedSize(14, 14);
            line->addWidget(glyph, 0, Qt::AlignVCenter);
            line->addSpacing(8);
            // The tag goes under the label: beside it, in a side column, it would leave the
            // label no room but an ellipsis.
            auto *words = new QWidget(content);
            auto *wordsColumn = new QVBoxLayout(words);
            wordsColumn->setContentsMargins(0, 0, 0, 0);
            wordsColumn->setSpacing(2);
            auto *label = studioText(placement.label, [](const StudioPalette &p) { return studioSans(500, p.ink, 12.5); }, words);
            wordsColumn->addWidget(label);
            // Created for every row, also for those without a tag at first, because switching the
            // mode can give a row a tag or take it away. refreshPlacements then shows or hides
            // this widget and does not build a new one.
            auto *tag = new StudioTag({.fontSize = 9, .weight = 700}, words);
            row.tag = tag;
            wordsColumn->addWidget(tag, 0, Qt::AlignLeft);
            line->addWidget(words, 1, Qt::AlignVCenter);
            line->addSpacing(8);
            auto *aspect = studioText(aspectLabel(placement.ratio), [](const StudioPalette &p) { return studioMono(p.muted, 10.5); });
            aspect->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            line->addWidget(aspect, 0, Qt::AlignVCenter);
            row.tap = new StudioTap(content, {.radius = 6, .padding = QMargins(6, 0, 6, 0), .height = kPlacementRowHeight,
                                              .tooltip = placementTooltip(placement)},
                                    block);
            row.tap->setObjectName(QStringLiteral("studio-placement-") + placement.id);
            row.tap->setAccessibleName(placement.label);
            // The row takes ownership of the effect. refreshPlacements casts graphicsEffect() back
            // to this type without a check, so every row needs one, dimmed or not.
            row.tap->setGraphicsEffect(new QGraphicsOpacityEffect(row.tap));
            rows->addWidget(row.tap);
            // Stored last, because the list takes a copy of the row and refreshPlacements works
            // with the tap, check and tag pointers in that copy.
            m_rows << row;
        }
        column->addLayout(rows);
        column->addWidget(gap(12, block));
        m_groups << entry;
    }

    m_plan = new QWidget(block);
    m_plan->setObjectName(QStringLiteral("studio-plan"));
    m_planLayout = new QVBoxLayout(m_plan);
    m_planLayout->setContentsMargins(1, 1, 1, 1);
    m_planLayout->setSpacing(0);
    // refreshPlan reaches this box as the parent of m_plan to set its border, so m_plan has to
    // stay a direct child of it.
    auto *planBox = new StudioTap(m_plan, {.radius = 10});
    m_plan->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    planBox->setObjectName(QStringLiteral("studio-plan-box"));
    column->addWidget(planBox);
    return block;
}

QWidget *StudioOutputPanel::buildFooter()
{
    auto *footer = new FooterFrame(this);
    footer->setObjectName(QStringLiteral("studio-output-footer"));
    notice_clearance::keepClear(footer); // Generate is never under a notice
    auto *column = new QVBoxLayout(footer);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(0);
    // Three is the most that summary returns. These pairs of label and gap have to stay the first
    // items of the column, because refreshFooter finds each gap by its index there.
    for (int i = 0; i < 3; ++i) {
        auto *line = studioText(QString(), [](const StudioPalette &p) { return studioSans(400, p.inkSoft, 12); });
        m_summary << line;
        column->addWidget(line);
        column->addWidget(gap(5, footer));
    }
    m_errorGap = gap(10, footer);
    column->addWidget(m_errorGap);
    m_error = studioText(QString(), [](const StudioPalette &p) { return studioSans(600, p.bad, 12, {.height = 1.4}); }, footer, 6);
    m_error->setObjectName(QStringLiteral("studio-output-error"));
    column->addWidget(m_error);
    column->addWidget(gap(10, footer));
    m_generate = new StudioGenerateButton(footer);
    column->addWidget(m_generate);
    m_hintGap = gap(10, footer);
    column->addWidget(m_hintGap);
    m_hint = studioText(QString(), [](const StudioPalette &p) { return studioSans(400, p.muted, 11.5); }, footer);
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setObjectName(QStringLiteral("studio-generate-hint"));
    column->addWidget(m_hint);
    return footer;
}

// Brings the whole panel in line with the controller, whatever has changed. It can run any number
// of times: simple values are set again, while tags, duration tiles and plan rows are rebuilt when
// their content differs from what was last shown.
void StudioOutputPanel::refresh()
{
    refreshModel();
    const StudioMode mode = m_controller.mode();
    const StudioModel model = m_controller.model();
    const StudioPalette &palette = StudioPalette::of(this);

    // Master format: square, vertical and wide.
    m_masterTrailing->setText(mode == StudioMode::edit ? QStringLiteral("from source") : QStringLiteral("native"));
    QList<StudioTrackSegment> segments;
    // The three ratios are listed in the same places for every model, so the track does not change
    // its shape when the model does.
    for (const StudioRatio ratio : {StudioRatio::square, StudioRatio::vertical, StudioRatio::wide}) {
        const bool listed = model.ratios.contains(ratio);
        const bool selected = ratio == m_controller.master();
        StudioTrackSegment segment{.selected = selected, .label = aspectLabel(ratio), .glyph = ratio};
        // With a model that lists square and wide, vertical is dimmed and has no tap. In edit mode
        // the format comes from the source, so no segment has a tap, and those not selected are
        // dimmed even if the model lists them.
        segment.dimmed = !listed || (mode == StudioMode::edit && !selected);
        if (mode != StudioMode::edit && listed)
            segment.onTap = [this, ratio] { m_controller.setMaster(ratio); };
        segments << segment;
    }
    m_master->setSegments(segments);

    refreshDurations();

    // Variants.
    const int count = m_controller.variants();
    m_count->setText(QString::number(count));
    // The count moves between 1 and 4: at 1 the minus has no callback, at 4 the plus has none. At
    // 3 both work, and the plus leads to 4.
    m_fewer->setOnTap(count >= 2 ? std::function<void()>([this] { m_controller.stepVariants(-1); }) : nullptr);
    m_more->setOnTap(count <= 3 ? std::function<void()>([this] { m_controller.stepVariants(1); }) : nullptr);
    if (auto *box = qobject_cast<StudioTap *>(m_count->parentWidget()->parentWidget()))
        box->setBorder(palette.lineStrong);

    refreshPlacements();
    refreshPlan();
    refreshFooter();
}

void StudioOutputPanel::refreshModel()
{
    const StudioModel model = m_controller.model();
    const StudioPalette &palette = StudioPalette::of(this);
    m_modelName->setText(model.name);
    m_modelLine->setText(model.provider + QStringLiteral(" · ") + model.resolution);
    static_cast<TierBars *>(m_tierBars)->setFilled(tierBars(model.tier));
    m_tierLabel->setText(tierLabel(model.tier).toUpper());
    m_tile->setBorder(palette.lineStrong);
    m_tile->setAccessibleName(model.name);
    // The chips are rebuilt when the tags differ from those last shown. Otherwise they stay, and
    // this refresh goes on to recolour them below.
    if (model.tags != m_shownTags) {
        QLayout *flow = m_tags->layout();
        studioClearLayout(flow);
        for (const QString &tag : model.tags) {
            auto *text = studioText(tag, [](const StudioPalette &p) { return studioSans(600, p.inkSoft, 11); });
            text->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            auto *chip = new StudioTap(text, {.radius = 5, .padding = QMargins(7, 3, 7, 3)}, m_tags);
            chip->setObjectName(QStringLiteral("studio-model-tag"));
            flow->addWidget(chip);
        }
        m_shownTags = model.tags;
        // The 8 px above the chips go away with them, so a model without tags leaves no empty
        // strip under the tile.
        m_tags->setContentsMargins(0, model.tags.isEmpty() ? 0 : 8, 0, 0);
    }
    // The ground is set again on every refresh to follow the theme. The search stops at direct
    // children, which is where the chips are placed.
    for (auto *chip : m_tags->findChildren<StudioTap *>(Qt::FindDirectChildrenOnly))
        chip->setBase(palette.sunken);
    m_popover->setOpen(m_controller.popover() == StudioPopover::model);
}

void StudioOutputPanel::refreshDurations()
{
    const bool video = isVideoMode(m_controller.mode());
    m_durationBlock->setVisible(video);
    m_durationGap->setVisible(video);
    // Outside the video modes the tiles stay as they were, hidden. They are compared with the
    // model's durations the next time a video mode is shown.
    if (!video)
        return;
    const QList<int> durations = m_controller.model().durations;
    if (durations != m_shownDurations) {
        auto *row = static_cast<QHBoxLayout *>(m_durationRow->layout());
        // Deleting a tile also takes it out of the row's layout, so the new tiles start from an
        // empty row.
        for (StudioTap *tile : std::as_const(m_durationTiles))
            delete tile;
        m_durationTiles.clear();
        for (const int seconds : durations) {
            auto *label = studioText(QString::number(seconds) + QStringLiteral("s"),
                                     [](const StudioPalette &p) { return studioMono(p.ink, 12, {.w = 700}); });
            label->setAlignment(Qt::AlignCenter);
            auto *tile = new StudioTap(label, {.onTap = [this, seconds] { m_controller.setDuration(seconds); },
                                               .radius = 8,
                                               .padding = QMargins(0, 6, 0, 6)},
                                       m_durationRow);
            tile->setObjectName(QStringLiteral("studio-duration-") + QString::number(seconds));
            tile->setAccessibleName(QString::number(seconds) + QStringLiteral("s"));
            row->addWidget(tile, 1);
            m_durationTiles << tile;
        }
        m_shownDurations = durations;
    }
    const StudioPalette &palette = StudioPalette::of(this);
    for (int i = 0; i < m_durationTiles.size(); ++i) {
        // There is one tile for each duration, in the same order, so index i fits both lists.
        const bool current = durations.value(i) == m_controller.duration();
        m_durationTiles[i]->setBorder(current ? palette.ink : palette.line);
        m_durationTiles[i]->setBase(current ? std::optional<QColor>(palette.selectedFill) : std::nullopt);
    }
}

void StudioOutputPanel::refreshPlacements()
{
    const StudioMode mode = m_controller.mode();
    const StudioPalette &palette = StudioPalette::of(this);
    const QStringList selected = m_controller.selected();
    for (Group &group : m_groups) {
        // A group in which this mode can select nothing loses its button, while its rows stay
        // visible but dimmed.
        const bool any = !m_controller.selectableIn(group.group).isEmpty();
        group.button->setVisible(any);
        group.buttonText->setText(m_controller.allSelectedIn(group.group) ? QStringLiteral("Clear") : QStringLiteral("Select all"));
        group.button->setAccessibleName(group.buttonText->text());
    }
    for (const Row &row : std::as_const(m_rows)) {
        const StudioPlacement *placement = nullptr;
        for (const StudioPlacement &p : StudioCatalog::placements())
            if (p.id == row.id)
                placement = &p;
        if (!placement)
            continue;
        const bool supported = placement->supports(mode);
        // If the selection holds a placement that this mode cannot serve, the row shows no tick.
        // The selection itself is not changed here, so the tick returns with a mode that supports
        // the placement, as long as it is still selected.
        static_cast<StudioCheck *>(row.check)->setTicked(supported && selected.contains(row.id));
        row.tap->setChecked(supported && selected.contains(row.id));
        const QString tag = placementTag(*placement, mode);
        auto *tagWidget = static_cast<StudioTag *>(row.tag);
        tagWidget->setVisible(!tag.isEmpty());
        // A tag stands under the label, so the row grows from 28 to 42 to hold both lines and
        // shrinks again when the mode takes the tag away.
        row.tap->setFixedHeight(tag.isEmpty() ? kPlacementRowHeight : kTaggedPlacementRowHeight);
        tagWidget->setProps({.text = tag, .fill = palette.sunken, .color = palette.inkSoft, .fontSize = 9, .weight = 700});
        if (supported) {
            // The callback gets its own copy of the record, so it does not depend on the pointer
            // found in this pass.
            const StudioPlacement copy = *placement;
            row.tap->setOnTap([this, copy] { m_controller.togglePlacement(copy); });
        } else {
            row.tap->setOnTap(nullptr);
            row.tap->setCursor(Qt::ForbiddenCursor);
        }
        // The effect covers the row with everything in it, so check, glyph, label and tag fade
        // together and need no dimmed colours of their own.
        static_cast<QGraphicsOpacityEffect *>(row.tap->graphicsEffect())->setOpacity(supported ? 1.0 : 0.45);
    }
}

void StudioOutputPanel::refreshPlan()
{
    const StudioQuote quote = m_controller.quote();
    const StudioPalette &palette = StudioPalette::of(this);
    m_placementCount->setValue(quote.placementCount);
    m_renditionCount->setValue(quote.renditions.size());
    const TextStyle numberStyle = studioMono(palette.ink, 11, {.w = 600});
    m_placementCount->setStyle(numberStyle);
    m_renditionCount->setStyle(numberStyle);
    static_cast<StudioTap *>(m_plan->parentWidget())->setBorder(palette.line);

    // These strings hold the texts of the plan rows: ratio, pixels, placement count and method.
    // Comparing them with the last ones tells whether the rows must be rebuilt. The list is never
    // empty, since no renditions gives the message below, so the first call finds a difference and
    // builds.
    QStringList lines;
    for (const StudioRendition &r : quote.renditions)
        lines << aspectLabel(r.ratio) + QLatin1Char(' ') + planDetail(r) + QLatin1Char(' ') + planTag(r.method);
    if (quote.renditions.isEmpty())
        lines << QStringLiteral("Pick at least one placement this mode can serve.");
    if (lines == m_planLines)
        return;
    m_planLines = lines;
    studioClearLayout(m_planLayout);
    if (quote.renditions.isEmpty()) {
        auto *empty = studioText(lines.first(), [](const StudioPalette &p) { return studioSans(500, p.inkSoft, 12); }, m_plan, 3);
        empty->setContentsMargins(10, 10, 10, 10);
        m_planLayout->addWidget(empty);
        return;
    }
    bool first = true;
    for (const StudioRendition &r : quote.renditions) {
        // Dividers go between rows: three renditions get two of them, and a single one gets none.
        if (!first)
            m_planLayout->addWidget(new StudioDivider(m_plan));
        first = false;
        // |glyph| aspect                     TAG |
        // |     | size · placements              |
        // The size and count take a line of their own under the aspect: beside the tag, in a
        // side column, they would show only their first characters.
        auto *row = new QWidget(m_plan);
        auto *rowColumn = new QVBoxLayout(row);
        rowColumn->setContentsMargins(10, 7, 10, 7);
        rowColumn->setSpacing(2);
        auto *line = new QHBoxLayout;
        line->setSpacing(0);
        rowColumn->addLayout(line);
        auto *glyph = new RatioGlyph(r.ratio, 12, std::nullopt, row);
        glyph->setFixedSize(14, 14);
        line->addWidget(glyph, 0, Qt::AlignVCenter);
        line->addSpacing(8);
        auto *aspect = studioText(aspectLabel(r.ratio), [](const StudioPalette &p) { return studioMono(p.ink, 11, {.w = 700}); }, row);
        line->addWidget(aspect, 1, Qt::AlignVCenter);
        auto *detail = studioText(planDetail(r), [](const StudioPalette &p) { return studioMono(p.muted, 10.5); }, row);
        auto *detailLine = new QHBoxLayout;
        detailLine->setSpacing(0);
        // 22 is the 14 px glyph plus the 8 px after it, so the detail starts exactly below the
        // aspect text.
        detailLine->addSpacing(22); // under the aspect
        detailLine->addWidget(detail, 1);
        rowColumn->addLayout(detailLine);
        line->addSpacing(6);
        const bool extend = r.method == AdaptMethod::extend;
        auto *tag = new StudioTag({.text = planTag(r.method),
                                   .fill = extend ? palette.infoSoft : palette.sunken,
                                   .color = extend ? palette.info : palette.inkSoft,
                                   .fontSize = 9.5,
                                   .weight = 700},
                                  row);
        line->addWidget(tag, 0, Qt::AlignVCenter);
        m_planLayout->addWidget(row);
    }
}

void StudioOutputPanel::refreshFooter()
{
    const QStringList lines = summary(m_controller);
    for (int i = 0; i < m_summary.size(); ++i) {
        m_summary[i]->setVisible(i < lines.size());
        m_summary[i]->setText(lines.value(i));
        // Labels and gaps alternate in the column, so the gap after label i is item 2 * i + 1,
        // that is 1, 3 and 5. Hiding it with its label keeps a two-line summary from leaving 5 px
        // empty.
        if (auto *after = m_summary[i]->parentWidget()->layout()->itemAt(2 * i + 1)->widget())
            after->setVisible(i < lines.size());
    }
    const QString error = m_controller.error().value_or(QString());
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
    m_errorGap->setVisible(!error.isEmpty());
    // Passing nullptr is how the button is disabled, since setState has no flag of its own for it.
    m_generate->setState(generateLabel(m_controller), canPressGenerate(m_controller)
                                                          ? std::function<void()>([this] { m_controller.generate(); })
                                                          : nullptr);
    const QString hint = generateHint(m_controller);
    m_hint->setText(hint);
    m_hint->setVisible(!hint.isEmpty());
    m_hintGap->setVisible(!hint.isEmpty());
}

void StudioOutputPanel::paintEvent(QPaintEvent *)
{
    const StudioPalette &palette = StudioPalette::of(this);
    QPainter p(this);
    p.fillRect(rect(), palette.surface);
    p.fillRect(QRect(0, 0, 1, height()), palette.line);
}

// ---- Accessors.

QString StudioOutputPanel::tileName() const
{
    return m_modelName->text();
}

QStringList StudioOutputPanel::tileTags() const
{
    QStringList tags;
    // Going through the layout gives the tags in the order shown. The cast to DsText holds because
    // refreshModel fills this layout with chips around such a text.
    for (int i = 0; i < m_tags->layout()->count(); ++i)
        if (auto *chip = qobject_cast<StudioTap *>(m_tags->layout()->itemAt(i)->widget()))
            tags << static_cast<DsText *>(chip->content())->text();
    return tags;
}

QString StudioOutputPanel::variantText() const
{
    return m_count->text();
}

// Gives null for a platform without a group and also for a group whose button refreshPlacements
// has hidden. isVisibleTo asks whether the button would show if the panel did, so the answer also
// holds before the panel is on screen, where isVisible would be false.
StudioTap *StudioOutputPanel::groupButton(AdPlatform platform) const
{
    for (const Group &group : m_groups)
        if (group.group.platform == platform)
            return group.button->isVisibleTo(const_cast<StudioOutputPanel *>(this)) ? group.button : nullptr;
    return nullptr;
}

QString StudioOutputPanel::groupButtonText(AdPlatform platform) const
{
    StudioTap *button = groupButton(platform);
    return button ? static_cast<DsText *>(button->content())->text() : QString();
}

StudioTap *StudioOutputPanel::placementRow(const QString &placementId) const
{
    for (const Row &row : m_rows)
        if (row.id == placementId)
            return row.tap;
    return nullptr;
}

// An unknown id and a hidden tag both give an empty string. Visibility is asked relative to the
// row, so it does not matter whether the panel itself is shown.
QString StudioOutputPanel::placementRowTag(const QString &placementId) const
{
    for (const Row &row : m_rows)
        if (row.id == placementId)
            return row.tag->isVisibleTo(row.tap) ? static_cast<StudioTag *>(row.tag)->props().text : QString();
    return {};
}

qint64 StudioOutputPanel::headerPlacements() const
{
    return m_placementCount->target();
}

qint64 StudioOutputPanel::headerRenditions() const
{
    return m_renditionCount->target();
}

QStringList StudioOutputPanel::planLines() const
{
    return m_planLines;
}

QStringList StudioOutputPanel::summaryLines() const
{
    QStringList lines;
    for (DsText *line : m_summary)
        if (line->isVisibleTo(const_cast<StudioOutputPanel *>(this)))
            lines << line->text();
    return lines;
}

QString StudioOutputPanel::errorText() const
{
    return m_error->isVisibleTo(const_cast<StudioOutputPanel *>(this)) ? m_error->text() : QString();
}

QString StudioOutputPanel::hintText() const
{
    return m_hint->isVisibleTo(const_cast<StudioOutputPanel *>(this)) ? m_hint->text() : QString();
}

// ---- Generate button.

StudioGenerateButton::StudioGenerateButton(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("studio-generate"));
    setFixedHeight(34);
    setAttribute(Qt::WA_Hover);
    new StudioFocusRing(this, 8, 3);
    installStudioAccessibility();
    ds::repaintOnThemeChange(this);
    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(studio_motion::changeMs);
    m_fade->setEasingCurve(studio_motion::changeCurve());
    // The fade's current colour is kept in m_fill, which paintEvent uses and from which the next
    // fade starts.
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_fill = value.value<QColor>();
        update();
    });
    connect(&ActiveTheme::instance(), &ActiveTheme::changed, this, [this] {
        // A running fade still aims at a colour of the old theme and would overwrite the new one
        // at its next step, so it is stopped and the fill is set at once.
        m_fade->stop();
        const StudioPalette &palette = StudioPalette::of(this);
        m_fill = fillFor(palette.dark, palette.inverse, bool(m_onPress), m_hovered);
        update();
    });
}

QColor StudioGenerateButton::fillFor(bool dark, const QColor &inverse, bool enabled, bool hovered)
{
    // Tested before hover, so a disabled button looks the same with the pointer over it. The
    // dimming is done with alpha and lets the footer's ground show through.
    if (!enabled) {
        QColor dimmed = inverse;
        dimmed.setAlphaF(dark ? 0.4 : 0.45);
        return dimmed;
    }
    if (hovered)
        return dark ? QColor(Qt::white) : QColor::fromRgba(0xFF1D2A52);
    return inverse;
}

void StudioGenerateButton::setState(const QString &label, std::function<void()> onPress)
{
    const bool wasEnabled = bool(m_onPress);
    m_onPress = std::move(onPress);
    // Two std::function values cannot be compared, so the callback is replaced on every call and a
    // change shows in whether there is one. refreshFooter calls this on each refresh, and an
    // unchanged state then starts no fade. An invalid m_fill marks a button that has no colour
    // yet.
    const bool changed = label != m_label || wasEnabled != bool(m_onPress) || !m_fill.isValid();
    m_label = label;
    setAccessibleName(label);
    setCursor(m_onPress ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(m_onPress ? Qt::TabFocus : Qt::NoFocus);
    // For Qt the widget is enabled in both states. Whether a press does something is decided by
    // m_onPress, which the fill, the cursor and the focus policy follow too.
    setEnabled(true);
    if (changed)
        animateFill();
}

void StudioGenerateButton::animateFill()
{
    const StudioPalette &palette = StudioPalette::of(this);
    const QColor target = fillFor(palette.dark, palette.inverse, bool(m_onPress), m_hovered);
    // Without a first colour there is nothing to fade from, and a fade in a hidden button would
    // not be seen, so the target is taken at once.
    if (!m_fill.isValid() || !isVisible()) {
        m_fill = target;
        update();
        return;
    }
    m_fade->stop();
    // Starting from m_fill, the colour of the last step, lets a pointer that leaves in mid-fade
    // turn the colour back without a jump.
    m_fade->setStartValue(m_fill);
    m_fade->setEndValue(target);
    m_fade->start();
}

QSize StudioGenerateButton::sizeHint() const
{
    return {200, 34};
}

void StudioGenerateButton::paintEvent(QPaintEvent *)
{
    const StudioPalette &palette = StudioPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_fill.isValid() ? m_fill : palette.inverse);
    p.drawRoundedRect(QRectF(rect()), 8, 8);

    // [icon 14] 8 [label, cut] 8 [key box]
    const TextStyle labelStyle = studioSans(500, palette.onInverse, 13);
    QColor keyColour = palette.onInverse;
    keyColour.setAlphaF(0.75);
    const TextStyle keyStyle = studioMono(keyColour, 10.5);
    const QString key = HostPlatform::shortcut(QStringLiteral("↵"));
    const QSizeF keyText = ds::textSize(keyStyle, key);
    const qreal keyWidth = std::ceil(keyText.width()) + 10;
    const qreal keyHeight = std::ceil(ds::lineBoxHeight(keyStyle)) + 2;
    // The label gets its own width plus 1, or what is left beside 16 px at each edge, the 14 px
    // icon, two gaps of 8 and the key box. At a width of 268 and a key box of 30 that is at most
    // 176. A very narrow button makes the result negative, which is why the label is drawn with a
    // width of at least 0.
    const qreal labelWidth = std::min(ds::textSize(labelStyle, m_label).width() + 1, width() - 32.0 - 14 - 16 - keyWidth);
    const qreal total = 14 + 8 + labelWidth + 8 + keyWidth;
    // Icon, label and key box are centred as one group: a 60 px label and a 30 px key box give a
    // total of 120, so in a width of 268 the group starts at 74.
    qreal x = (width() - total) / 2;
    const qreal mid = height() / 2.0;
    ds::drawIcon(p, QRectF(x, mid - 8, 14, 16), QStringLiteral("sparkles"), 14, palette.onInverse);
    x += 22;
    ds::drawLine(p, QRectF(x, 0, std::max<qreal>(0, labelWidth), height()), labelStyle, palette.onInverse, m_label);
    x += labelWidth + 8;
    QColor border = palette.onInverse;
    border.setAlphaF(0.35);
    const QRectF box(x, mid - keyHeight / 2, keyWidth, keyHeight);
    p.setPen(QPen(border, 1));
    p.setBrush(Qt::NoBrush);
    // Half a pixel on each side keeps the 1 px stroke inside the box, as a pen is drawn centred on
    // its path.
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    ds::drawLine(p, box, keyStyle, keyColour, key, Qt::AlignHCenter);
}

void StudioGenerateButton::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_hovered = true;
    animateFill();
}

void StudioGenerateButton::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    animateFill();
}

// The release has to fall inside the button, so dragging out before letting go cancels the press.
// press_gate is asked last, so a release that would do nothing anyway does not reach it.
void StudioGenerateButton::mouseReleaseEvent(QMouseEvent *event)
{
    // One press, one run: the rest of a double press (the run may already be refused or over)
    // does nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onPress && press_gate::take(this)) {
        const auto press = m_onPress; // the press may rebuild this button's owner
        press();
    }
}

void StudioGenerateButton::keyPressEvent(QKeyEvent *event)
{
    // While there is a callback, Space and Return end here even if press_gate refuses the press,
    // so the key does not travel on to the parent. Without one they take the default path like
    // other keys.
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) && m_onPress) {
        if (press_gate::take(this)) {
            // The copy keeps the callable alive while it runs, because the press can lead to
            // setState, which replaces m_onPress.
            const auto press = m_onPress;
            press();
        }
        return;
    }
    QWidget::keyPressEvent(event);
}
