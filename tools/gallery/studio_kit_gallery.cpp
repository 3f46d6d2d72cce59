#include "tools/gallery/studio_kit_gallery.h"

#include "src/design/theme/app_theme.h"
#include "src/features/studio/widgets/studio_marks.h"
#include "src/features/studio/widgets/studio_palette.h"
#include "src/features/studio/widgets/studio_popover.h"
#include "src/features/studio/widgets/studio_tap.h"
#include "src/features/studio/widgets/studio_track.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace studio_kit_gallery {
namespace {

// One half of the page, pinned to a brightness, on the studio's stage fill.
class Half : public QWidget {
public:
    explicit Half(Brightness brightness) { AppTheme::pinBrightness(this, brightness); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), StudioPalette::of(this).stageFill);
    }
};

// A plain surface box (a panel of the studio) holding a row of labelled cells.
class Panel : public QWidget {
public:
    explicit Panel(const QString &title)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(14, 12, 14, 14);
        column->setSpacing(10);
        column->addWidget(new StudioEyebrow(title));
        m_row = new QHBoxLayout;
        m_row->setSpacing(16);
        column->addLayout(m_row);
    }
    Panel &add(const QString &state, QWidget *component)
    {
        auto *cell = new QWidget;
        auto *column = new QVBoxLayout(cell);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        auto *label = new StudioFadeText(state, studioMono(QColor::fromRgba(0xFF8B95B2), 9.5), Qt::transparent);
        column->addWidget(label);
        column->addWidget(component, 0, Qt::AlignLeft);
        column->addStretch();
        m_row->addWidget(cell, 0, Qt::AlignTop);
        return *this;
    }
    void end() { m_row->addStretch(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const StudioPalette &palette = StudioPalette::of(this);
        p.setPen(QPen(palette.line, 1));
        p.setBrush(palette.surface);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    QHBoxLayout *m_row;
};

QWidget *sized(QWidget *w, int width, int height)
{
    w->setFixedSize(width, height);
    return w;
}

const std::function<void()> noop = [] {};

QWidget *buildHalf(Brightness brightness)
{
    auto *half = new Half(brightness);
    auto *page = new QVBoxLayout(half);
    page->setContentsMargins(20, 20, 20, 20);
    page->setSpacing(14);

    auto *buttons = new Panel(QStringLiteral("BUTTONS"));
    buttons->add(QStringLiteral("outline"), new StudioOutlineButton({.label = QStringLiteral("Brand kit"), .icon = QStringLiteral("palette"), .onTap = noop}))
        .add(QStringLiteral("icon only"), new StudioOutlineButton({.icon = QStringLiteral("history"), .onTap = noop, .tooltip = QStringLiteral("Versions")}))
        .add(QStringLiteral("28 high"), new StudioOutlineButton({.label = QStringLiteral("Library"), .icon = QStringLiteral("layout-grid"), .onTap = noop, .height = 28, .fontSize = 12}))
        .add(QStringLiteral("ink"), new StudioInkButton({.label = QStringLiteral("Generate"), .icon = QStringLiteral("sparkles"), .onTap = noop}))
        .add(QStringLiteral("ink busy"), new StudioInkButton({.label = QStringLiteral("Generating"), .icon = QStringLiteral("sparkles"), .busy = true}))
        .add(QStringLiteral("ink disabled"), new StudioInkButton({.label = QStringLiteral("Generate"), .icon = QStringLiteral("sparkles")}))
        .end();
    page->addWidget(buttons);

    auto *marks = new Panel(QStringLiteral("MARKS"));
    marks->add(QStringLiteral("switch on"), new StudioSwitch(true, {}, QStringLiteral("On")))
        .add(QStringLiteral("switch off"), new StudioSwitch(false, {}, QStringLiteral("Off")))
        .add(QStringLiteral("ticked"), new StudioCheck(true))
        .add(QStringLiteral("empty"), new StudioCheck(false))
        .add(QStringLiteral("spinner"), new StudioSpinner(14))
        .add(QStringLiteral("tag"), new StudioTag({.text = QStringLiteral("2K")}))
        .add(QStringLiteral("tag sunken"), new StudioTag({.text = QStringLiteral("PRODUCT"), .fill = StudioPalette::of(half).sunken, .fontSize = 9.5}))
        .add(QStringLiteral("tag good"), new StudioTag({.text = QStringLiteral("DONE"), .fill = StudioPalette::of(half).goodSoft, .color = StudioPalette::of(half).good, .weight = 700}))
        .add(QStringLiteral("tag bad"), new StudioTag({.text = QStringLiteral("FAILED"), .fill = StudioPalette::of(half).badSoft, .color = StudioPalette::of(half).bad, .weight = 700}))
        .end();
    page->addWidget(marks);

    auto *glyphs = new Panel(QStringLiteral("RATIO GLYPHS · 12 AND 22"));
    for (const StudioRatio ratio : allStudioRatios())
        glyphs->add(aspectLabel(ratio), new RatioGlyph(ratio, 12));
    for (const StudioRatio ratio : allStudioRatios())
        glyphs->add(aspectLabel(ratio), new RatioGlyph(ratio, 22));
    glyphs->end();
    page->addWidget(glyphs);

    auto *tracks = new Panel(QStringLiteral("TRACKS"));
    tracks->add(QStringLiteral("mode · 30"), sized(new StudioTrack({
                                                   {.selected = true, .label = QStringLiteral("Image"), .icon = QStringLiteral("image"), .onTap = noop},
                                                   {.label = QStringLiteral("Edit"), .icon = QStringLiteral("wand-sparkles"), .onTap = noop},
                                                   {.label = QStringLiteral("Video"), .icon = QStringLiteral("film"), .onTap = noop},
                                                   {.label = QStringLiteral("Animate"), .icon = QStringLiteral("clapperboard"), .onTap = noop},
                                               }, 30), 300, 30))
        .add(QStringLiteral("master · 28, dimmed"), sized(new StudioTrack({
                                                   {.label = QStringLiteral("1:1"), .glyph = StudioRatio::square, .onTap = noop},
                                                   {.selected = true, .label = QStringLiteral("4:5"), .glyph = StudioRatio::portrait, .onTap = noop},
                                                   {.label = QStringLiteral("9:16"), .glyph = StudioRatio::vertical, .onTap = noop},
                                                   {.label = QStringLiteral("16:9"), .glyph = StudioRatio::wide, .dimmed = true},
                                               }, 28), 260, 28))
        .end();
    page->addWidget(tracks);

    auto *fills = new Panel(QStringLiteral("PLACEHOLDERS AND TEXT"));
    fills->add(QStringLiteral("hatch 10"), sized(new Hatch({.stripeWidth = 10}, new StudioSpinner(14)), 110, 110))
        .add(QStringLiteral("hatch 6"), sized(new Hatch({.stripeWidth = 6}), 110, 110))
        .add(QStringLiteral("shimmer"), sized(new GeneratingShimmer, 110, 110))
        .add(QStringLiteral("fade · 1 line"),
             sized(new StudioFadeText(QStringLiteral("Autumn trail runner on a misty ridge at dawn"),
                                      studioSans(600, StudioPalette::of(half).ink, 13), StudioPalette::of(half).surface, 1),
                   150, 20))
        .add(QStringLiteral("fade · 2 lines"),
             sized(new StudioFadeText(QStringLiteral("Autumn trail runner on a misty ridge at dawn, with the new shoe in focus"),
                                      studioSans(500, StudioPalette::of(half).inkSoft, 12, {.height = 1.4}),
                                      StudioPalette::of(half).surface, 2),
                   150, 40))
        .add(QStringLiteral("fits"), sized(new StudioFadeText(QStringLiteral("Short"), studioSans(600, StudioPalette::of(half).ink, 13),
                                                              StudioPalette::of(half).surface, 1),
                                           150, 20))
        .end();
    page->addWidget(fills);

    // A popover card as it hangs under its anchor (shown statically here).
    auto *popover = new QWidget;
    auto *popRow = new QHBoxLayout(popover);
    popRow->setContentsMargins(0, 0, 0, 0);
    auto *trayContent = new QWidget;
    auto *tray = new QVBoxLayout(trayContent);
    tray->setContentsMargins(0, 0, 0, 0);
    tray->setSpacing(8);
    tray->addWidget(new StudioSectionHead(QStringLiteral("GENERATIONS"), new StudioTag({.text = QStringLiteral("0 of 2 slots"), .fill = StudioPalette::of(half).sunken})));
    tray->addWidget(new StudioFadeText(QStringLiteral("Nothing running. Runs from this composer appear here."),
                                       studioSans(500, StudioPalette::of(half).inkSoft, 12.5, {.height = 1.4}),
                                       StudioPalette::of(half).surface, 3));
    popRow->addWidget(new StudioPopoverCard(trayContent, 320));
    popRow->addStretch();
    page->addWidget(popover);
    page->addStretch();
    return half;
}

} // namespace

int render(const QString &file)
{
    // A still page: the shimmer shows its blurred hatch without the band.
    studio_motion::setReduced(true);
    QWidget page;
    auto *row = new QHBoxLayout(&page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildHalf(Brightness::Light));
    row->addWidget(buildHalf(Brightness::Dark));
    page.resize(page.sizeHint().expandedTo(QSize(1800, 900)));
    page.show();
    // Let layouts settle and the card's entrance finish.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 400)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    const bool ok = page.grab().save(file);
    if (!ok)
        qWarning().noquote() << "Could not write" << file;
    return ok ? 0 : 1;
}

} // namespace studio_kit_gallery
