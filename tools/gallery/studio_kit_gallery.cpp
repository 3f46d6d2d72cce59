/*
 * Lays out real studio widgets twice, in a light and a dark half, and saves a grab of the window
 * as a picture. A local server on a temporary folder supplies the picture and the clip, so it has
 * to be running and its origin registered before the widgets are built. The event loop is then
 * turned by hand until the layouts have settled and the named players show a frame; those are
 * toggled to a pause just before the grab. Both halves come from the same builder and differ only
 * in the brightness pinned to their root widget.
 */
#include "tools/gallery/studio_kit_gallery.h"

#include "cloud/embedded_app_check.h"
#include "cloud/embedded_auth.h"
#include "server/file_store.h"
#include "server/workspace_server.h"
#include "src/design/reduced_motion.h"
#include "src/core/net/safe_url.h"
#include "src/design/theme/app_theme.h"
#include "src/features/studio/widgets/studio_output_art.h"
#include "src/features/studio/widgets/studio_video_player.h"
#include "src/features/studio/widgets/studio_marks.h"
#include "src/features/studio/widgets/studio_palette.h"
#include "src/features/studio/widgets/studio_popover.h"
#include "src/features/studio/widgets/studio_tap.h"
#include "src/features/studio/widgets/studio_track.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace studio_kit_gallery {
namespace {

// One half of the page, pinned to a brightness, on the studio's stage fill.
class Half : public QWidget {
public:
    // Pinned at construction, before the half has children, because buildHalf asks for this half's
    // palette while it is still making them.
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
    // The title stands above a single row; add fills that row and end closes it. The layouts make
    // the panel the parent of all that is put in them.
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
    // Stacks the state's name over the component in a cell of its own and hands the component to
    // that cell. It returns the panel so that calls can be chained.
    Panel &add(const QString &state, QWidget *component)
    {
        auto *cell = new QWidget;
        auto *column = new QVBoxLayout(cell);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        auto *label = new StudioFadeText(state, studioMono(QColor::fromRgba(0xFF8B95B2), 9.5), Qt::transparent);
        column->addWidget(label);
        // Aligned left so the component keeps its own width instead of being stretched to that of
        // a longer label.
        column->addWidget(component, 0, Qt::AlignLeft);
        column->addStretch();
        // Aligned to the top, so that labels line up across the row even when the components
        // differ in height.
        m_row->addWidget(cell, 0, Qt::AlignTop);
        return *this;
    }
    // The stretch takes up the spare width and packs the cells to the left. Call it last: a cell
    // added later would land on the far side of the gap. It returns nothing, so it also ends the
    // chain.
    void end() { m_row->addStretch(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const StudioPalette &palette = StudioPalette::of(this);
        p.setPen(QPen(palette.line, 1));
        p.setBrush(palette.surface);
        // Moving the edges in by half a pixel puts the one-pixel line on pixel centres: a 200 wide
        // panel is outlined from 0.5 to 199.5, which keeps the straight sides sharp and inside the
        // widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    // Belongs to the column layout; kept here so that add and end can reach it.
    QHBoxLayout *m_row;
};

// Fixes the size of a widget whose cell should not depend on its size hint, and hands the widget
// back so the call can wrap a constructor.
QWidget *sized(QWidget *w, int width, int height)
{
    w->setFixedSize(width, height);
    return w;
}

// Given to controls that should look usable. The button shown as disabled differs from the plain
// ink one just by having no handler, so a handler has to be passed even though nobody clicks here.
const std::function<void()> noop = [] {};

// The addresses the output art and the player show: a picture and a short clip stored in a
// workspace of the gallery's own, served by its local server, and one that is not there.
struct Media {
    QString picture;
    QString clip;
    QString missing;
};

// Empty arguments leave the matching field as StudioJobOutput starts it, rather than setting an
// empty string. With the status "failed" alone, the output has no address, type or error text from
// here.
StudioJobOutput outputOf(const QString &status, const QString &url = {}, const QString &type = {}, const QString &error = {})
{
    StudioJobOutput o;
    o.status = status;
    if (!url.isEmpty())
        o.url = url;
    if (!type.isEmpty())
        o.contentType = type;
    if (!error.isEmpty())
        o.error = error;
    return o;
}

// Builds one half and returns it without a parent; the caller's layout takes it over. Each panel
// is filled, closed with end and then added to the page, so the order of the code is the order
// from top to bottom.
QWidget *buildHalf(Brightness brightness, const Media &media)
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
    // The tags take their colours from the half's palette, since they have no parent yet from
    // which a brightness could be found.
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
    // Two passes, so that all the ratios at 12 come first and the same ratios at 22 follow in the
    // same row.
    for (const StudioRatio ratio : allStudioRatios())
        glyphs->add(aspectLabel(ratio), new RatioGlyph(ratio, 12));
    for (const StudioRatio ratio : allStudioRatios())
        glyphs->add(aspectLabel(ratio), new RatioGlyph(ratio, 22));
    glyphs->end();
    page->addWidget(glyphs);

    auto *tracks = new Panel(QStringLiteral("TRACKS"));
    // The height goes both to the track and to sized; change the two together. The second track
    // shows its dimmed segment without a handler.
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
    // The first two texts are longer than their 150 wide boxes, so they have to fade, while
    // "Short" has room to spare. Two lines at 12 × 1.4 need 33.6, which the 40 high box holds. The
    // surface colour passed with each text is the one the panel is filled with.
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
    // The stretch after the card takes the rest of the row, so the card is not pulled out to the
    // page's width.
    popRow->addWidget(new StudioPopoverCard(trayContent, 320));
    popRow->addStretch();
    page->addWidget(popover);

    auto *art = new Panel(QStringLiteral("OUTPUT ART"));
    // The picture is 600 × 750, so the 120 × 150 box has its exact 4:5 shape and the 90 × 150 one
    // does not. The broken case is an output that claims success but whose address has no file
    // behind it. Failed appears with and without a message, since the compact box is given none.
    art->add(QStringLiteral("picture"), sized(new StudioOutputArt(outputOf(QStringLiteral("succeeded"), media.picture, QStringLiteral("image/png")), {.radius = 8}), 120, 150))
        .add(QStringLiteral("picture, top"), sized(new StudioOutputArt(outputOf(QStringLiteral("succeeded"), media.picture, QStringLiteral("image/png")), {.alignment = QPointF(0, -1), .radius = 8}), 90, 150))
        .add(QStringLiteral("broken"), sized(new StudioOutputArt(outputOf(QStringLiteral("succeeded"), media.missing, QStringLiteral("image/png")), {.radius = 8}), 120, 150))
        .add(QStringLiteral("failed · compact"), sized(new StudioOutputArt(outputOf(QStringLiteral("failed")), {.compact = true, .radius = 6}), 64, 80))
        .add(QStringLiteral("failed"), sized(new StudioOutputArt(outputOf(QStringLiteral("failed"), {}, {}, QStringLiteral("The model timed out after 120 seconds.")), {.radius = 8}), 180, 150))
        .add(QStringLiteral("blocked"), sized(new StudioOutputArt(outputOf(QStringLiteral("blocked"), {}, {}, QStringLiteral("The prompt names a public figure, which this model refuses to draw. Try describing the look instead of naming someone.")), {.radius = 8}), 200, 150))
        .add(QStringLiteral("video · preview"), sized(new StudioOutputArt(outputOf(QStringLiteral("succeeded"), media.clip, QStringLiteral("video/mp4")), {.compact = true, .radius = 8}), 90, 150))
        .end();
    page->addWidget(art);

    auto *players = new Panel(QStringLiteral("VIDEO PLAYER"));
    // Starts by itself so that it gets as far as a real frame; render pauses it later.
    auto *paused = new StudioVideoPlayer({.url = media.clip, .autoplay = true, .controls = true, .radius = 10});
    // The name is how render finds the players to wait for and pause, so the text must match the
    // one there. Each half has one, which makes two on the page; the other players are neither
    // waited for nor toggled.
    paused->setObjectName(QStringLiteral("pauseWhenShown"));
    // Without autoplay this one stays as it is before anyone starts it. The last two cells use the
    // missing address to bring up the failure state, once with controls and once without.
    players->add(QStringLiteral("paused, controls"), sized(paused, 240, 170))
        .add(QStringLiteral("before the first click"), sized(new StudioVideoPlayer({.url = media.clip, .controls = true, .radius = 10}), 200, 170))
        .add(QStringLiteral("cannot play"), sized(new StudioVideoPlayer({.url = media.missing, .autoplay = true, .controls = true, .radius = 10}), 200, 170))
        .add(QStringLiteral("preview, failed"), sized(new StudioVideoPlayer({.url = media.missing, .autoplay = true, .radius = 8}), 80, 100))
        .end();
    page->addWidget(players);
    page->addStretch();
    return half;
}

} // namespace

// Needs a QApplication already in place, as it makes widgets and turns the event loop itself.
// There is a single way out at the end, so the origin set for the server is cleared whether or not
// the file was written.
int render(const QString &file)
{
    // A still page: the shimmer shows its blurred hatch without the band.
    reduced_motion::setForTesting(true);

    // Declared first so that it is destroyed last, after the server and the two services that were
    // opened on it.
    QTemporaryDir dir;
    auto auth = cloud::openEmbeddedAuth(dir.path());
    auto appCheck = cloud::openEmbeddedAppCheck(dir.path());
    // The server is given references to both services, so they are declared before it and outlive
    // it.
    server::WorkspaceServer workspace(*auth, *appCheck);
    // The folder is set before the server starts and before any file is put into it.
    workspace.setFileFolder(dir.filePath(QStringLiteral("files")));
    const QString origin = workspace.start();
    // This setting reaches beyond the function, which is why it is cleared before returning. It
    // comes before the widgets, which are handed addresses on this origin.
    safe_url::setWorkspaceOrigin(QUrl(origin));
    Media media;
    {
        QImage picture(600, 750, QImage::Format_RGB32);
        QPainter p(&picture);
        QLinearGradient sky(0, 0, 0, 750);
        sky.setColorAt(0, QColor(0xF2, 0xC9, 0x8B));
        sky.setColorAt(1, QColor(0x2F, 0x4A, 0x3A));
        p.fillRect(picture.rect(), sky);
        p.setBrush(QColor(0xF4, 0xF1, 0xEA));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(300, 120), 70, 70); // a sun at the top, for the top alignment
        // The painter must let go of the picture before it is saved.
        p.end();
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        // The address is made from the server's origin and whatever put returns for the stored
        // bytes.
        media.picture = server::FileStore::urlFor(origin, workspace.files()->put(png));
        // Read from the resources built into the program, so no clip is needed on disk.
        QFile clip(QStringLiteral(":/studio/loop_clip.mp4"));
        clip.open(QIODevice::ReadOnly);
        media.clip = server::FileStore::urlFor(origin, workspace.files()->put(clip.readAll()));
        // Same origin as the others, but written by hand instead of coming from put, so that
        // loading it fails.
        media.missing = origin + QStringLiteral("/files/0123456789abcdef0123456789abcdef");
    }

    // Declared after the server, so the page and its players are gone before the server is.
    QWidget page;
    auto *row = new QHBoxLayout(&page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildHalf(Brightness::Light, media));
    row->addWidget(buildHalf(Brightness::Dark, media));
    // Each side takes the larger value: a hint of 1600 × 1500 gives 1800 × 1500, so tall content
    // is not squeezed into 900.
    page.resize(page.sizeHint().expandedTo(QSize(1800, 900)));
    page.show();
    // Let layouts settle, the card's entrance finish and the videos show a frame; the stage
    // players are then paused, so their controls show.
    const auto players = page.findChildren<StudioVideoPlayer *>(QStringLiteral("pauseWhenShown"));
    // A player counts as ready when it has failed, or when it has a controller with a frame and a
    // position of at least 400. Accepting a failure keeps a clip that cannot be played from using
    // up the whole wait. The controller may still be null, so that is tested before its frame is
    // read.
    const auto settled = [&] {
        for (StudioVideoPlayer *player : players) {
            StudioVideoController *c = player->controller();
            if (!player->hasFailed() && (!c || c->frame().isNull() || c->position() < 400))
                return false;
        }
        return true;
    };
    QElapsedTimer clock;
    clock.start();
    // Waits at least 400 ms and at most 15 seconds. Players ready after 250 ms still wait until
    // 400, ones ready after two seconds end the loop then, and ones that never get there are
    // grabbed as they are. The 20 ms limit on each turn lets the clock be checked often.
    while (clock.elapsed() < 400 || (!settled() && clock.elapsed() < 15'000))
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    // This flips the state rather than setting it, so it pauses only because these players started
    // by themselves.
    for (StudioVideoPlayer *player : players)
        player->toggle();
    // Gives the paused players time to repaint with their controls before the grab.
    clock.restart();
    while (clock.elapsed() < 300)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    // The picture's format follows from the file name's ending.
    const bool ok = page.grab().save(file);
    if (!ok)
        qWarning().noquote() << "Could not write" << file;
    safe_url::setWorkspaceOrigin(QUrl());
    return ok ? 0 : 1;
}

} // namespace studio_kit_gallery
