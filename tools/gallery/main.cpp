/*
 * Entry point of the gallery program: one run does one job, chosen by a command-line option.
 * Before the application object exists, main scans the raw arguments to decide whether Qt should
 * render offscreen, since the platform is fixed at construction. The parsed options are then
 * tested one after another, and the first one set hands over to its gallery and supplies the exit
 * code. With none of those set, main builds the component window itself and either grabs it to a
 * PNG or leaves it open. The Windows icon is the one output assembled here byte by byte.
 */
#include "tools/gallery/campaign_table_gallery.h"
#include "tools/gallery/chart_gallery.h"
#include "tools/gallery/dashboard_gallery.h"
#include "tools/gallery/home_gallery.h"
#include "tools/gallery/gallery_window.h"
#include "tools/gallery/screen_gallery.h"
#include "tools/gallery/studio_gallery.h"
#include "tools/gallery/studio_kit_gallery.h"
#include "tools/gallery/stage_gallery.h"

#include "src/core/platform/app_paths.h"
#include "src/core/platform/bundled_fonts.h"

#include "src/core/platform/app_icon.h"

#include <QApplication>
#include <QBuffer>
#include <QCommandLineParser>
#include <QFile>
#include <QTimer>
#include <QtEndian>

namespace {

// The Windows program's icon group: the product mark at the seven sizes Windows asks for, each
// stored as a PNG inside one .ico file (host/win32/resources/brisko.ico is made with this).
bool writeWindowsIcon(const QString &path)
{
    // The order here is the order of both the directory entries and the image data, as the loops
    // below go by the same index.
    const QList<int> sizes{16, 20, 24, 32, 48, 64, 256};
    QList<QByteArray> images;
    for (int size : sizes) {
        QByteArray png;
        // The buffer writes straight into png, and both are new on each pass, so no bytes carry
        // over from the previous size.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        AppIcon::image(size).save(&buffer, "PNG");
        images.append(png);
    }
    // All images are encoded before this point because the directory comes first in the file and
    // has to state each image's length and position.
    QByteArray ico;
    // Little-endian, as the format requires: 0x0120 is appended as 20 01. put32 builds on it and
    // writes the low half first.
    const auto put16 = [&ico](quint16 v) { ico.append(char(v & 0xff)).append(char(v >> 8)); };
    const auto put32 = [&](quint32 v) { put16(quint16(v & 0xffff)); put16(quint16(v >> 16)); };
    // File header: a reserved zero, type 1 for an icon, and the number of images.
    put16(0); put16(1); put16(quint16(sizes.size()));
    // The image data starts after the 6-byte header and one 16-byte entry per size: with seven
    // sizes, 6 + 16 × 7 = 118.
    quint32 offset = 6 + 16 * quint32(sizes.size());
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        // Width and height have one byte each, which can't hold 256.
        const int s = sizes.at(i) >= 256 ? 0 : sizes.at(i); // 0 stands for 256
        // Width, height, palette size (0, as there is no palette) and a reserved byte.
        ico.append(char(s)).append(char(s)).append(char(0)).append(char(0));
        // One colour plane, 32 bits per pixel, then the length of the PNG and its position from
        // the start of the file.
        put16(1); put16(32); put32(quint32(images.at(i).size())); put32(offset);
        // Each image follows directly on the one before: if the first took 500 bytes, the second
        // would start at 118 + 500 = 618.
        offset += quint32(images.at(i).size());
    }
    for (const QByteArray &png : images)
        ico.append(png);
    QFile file(path);
    // A short write counts as failure too, since the number of bytes written must equal the whole
    // icon.
    return file.open(QIODevice::WriteOnly) && file.write(ico) == ico.size();
}

} // namespace

int main(int argc, char **argv)
{
    // Writing PNGs needs no display: render offscreen unless a platform was chosen.
    for (int i = 1; i < argc; ++i) {
        // Tested by prefix so that both --png file and --png=file match; --studio covers
        // --studio-kit in the same way. The longer names are spelled out where a shorter option
        // opens a window: --stage-shots matches but --stage doesn't, and likewise for --dashboard
        // and --home, which need a real display.
        const QByteArray arg(argv[i]);
        if ((arg.startsWith("--png") || arg.startsWith("--screens") || arg.startsWith("--windows-icon") || arg.startsWith("--studio") || arg.startsWith("--stage-shots") || arg.startsWith("--publish-shots") || arg.startsWith("--board-shots") || arg.startsWith("--campaign-table") || arg.startsWith("--charts") || arg.startsWith("--dashboard-tiles") || arg.startsWith("--home-screens"))
            && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Reads QT_QPA_PLATFORM while it is being constructed, so the loop above has to come before
    // it.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("brisko_gallery"));
    // Placed after the application object, which Qt's font database needs, and before any page
    // lays out text.
    BundledFonts::registerAll(AppPaths::dataDir());

    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption png(QStringLiteral("png"), QStringLiteral("Write the gallery to a PNG file and exit."),
                           QStringLiteral("file"));
    parser.addOption(png);
    QCommandLineOption screens(QStringLiteral("screens"),
                               QStringLiteral("Write every screen at 940x620 and 1280x820, light and dark, to PNG files in a folder and exit."),
                               QStringLiteral("folder"));
    parser.addOption(screens);
    QCommandLineOption windowsIcon(QStringLiteral("windows-icon"),
                                   QStringLiteral("Write the Windows program's icon (.ico) and exit."), QStringLiteral("file"));
    parser.addOption(windowsIcon);
    QCommandLineOption studio(QStringLiteral("studio"),
                              QStringLiteral("Write the studio page (overlay families, text painter, composite) to a PNG file and exit."),
                              QStringLiteral("file"));
    parser.addOption(studio);
    QCommandLineOption studioKit(QStringLiteral("studio-kit"),
                                 QStringLiteral("Write the studio's kit (primitives, output art, player), light and dark, to a PNG file and exit."),
                                 QStringLiteral("file"));
    parser.addOption(studioKit);
    // Takes no value, like --dashboard and --home: these three open a window and write no file.
    QCommandLineOption stage(QStringLiteral("stage"), QStringLiteral("Show the studio stage live over seeded runs in a window."));
    parser.addOption(stage);
    QCommandLineOption stageShots(QStringLiteral("stage-shots"),
                                  QStringLiteral("Write the studio stage in every status and view, light and dark, to a folder and exit."),
                                  QStringLiteral("folder"));
    parser.addOption(stageShots);
    QCommandLineOption publishShots(QStringLiteral("publish-shots"),
                                    QStringLiteral("Write the studio's add-to-campaigns wizard in each step, light and dark, to a folder and exit."),
                                    QStringLiteral("folder"));
    parser.addOption(publishShots);
    QCommandLineOption boardShots(QStringLiteral("board-shots"),
                                  QStringLiteral("Write the studio's placement board (image, one platform, video, empty) and campaign creation's studio picker, light and dark, to a folder and exit."),
                                  QStringLiteral("folder"));
    parser.addOption(boardShots);
    QCommandLineOption campaignTable(QStringLiteral("campaign-table"),
                                     QStringLiteral("Write the campaign table and the copy dialog at 940x620 and 1280x820, light and dark, to a folder and exit."),
                                     QStringLiteral("folder"));
    parser.addOption(campaignTable);
    QCommandLineOption charts(QStringLiteral("charts"),
                              QStringLiteral("Write every chart card of the agent at 720 and 360 pixels, light and dark, to a folder and exit."),
                              QStringLiteral("folder"));
    parser.addOption(charts);
    QCommandLineOption dashboardTiles(QStringLiteral("dashboard-tiles"),
                                      QStringLiteral("Write the dashboard's tiles loaded, loading, failed and empty at 940 and 1280 wide, light and dark, to a folder and exit."),
                                      QStringLiteral("folder"));
    parser.addOption(dashboardTiles);
    QCommandLineOption dashboard(QStringLiteral("dashboard"), QStringLiteral("Show the dashboard's tiles over a seeded workspace in a window."));
    parser.addOption(dashboard);
    QCommandLineOption homeScreens(QStringLiteral("home-screens"),
                                   QStringLiteral("Write the client's home page offline, with figures and empty, its edit mode, picker, goals editor and change history, at 940 and 1280 wide, light and dark, to a folder and exit."),
                                   QStringLiteral("folder"));
    parser.addOption(homeScreens);
    QCommandLineOption home(QStringLiteral("home"), QStringLiteral("Show the client's home page with figures in a window."));
    parser.addOption(home);
    // Prints a message and ends the program itself for --help, an unknown option or a missing
    // value, so the code below sees only well-formed options.
    parser.process(app);

    // From here on the order of the tests is the precedence: with both --studio and --png given,
    // only the studio page is written. A new mode needs its option added above, its test here and,
    // if it only writes files, its prefix in the loop at the top.
    if (parser.isSet(windowsIcon))
        return writeWindowsIcon(parser.value(windowsIcon)) ? 0 : 1;
    if (parser.isSet(studio))
        return studio_gallery::render(parser.value(studio));
    if (parser.isSet(studioKit))
        return studio_kit_gallery::render(parser.value(studioKit));
    if (parser.isSet(stage))
        return stage_gallery::runWindow();
    if (parser.isSet(stageShots))
        return stage_gallery::renderAll(parser.value(stageShots));
    if (parser.isSet(publishShots))
        return stage_gallery::renderPublish(parser.value(publishShots));
    if (parser.isSet(boardShots))
        return stage_gallery::renderBoard(parser.value(boardShots));
    if (parser.isSet(campaignTable))
        return campaign_table_gallery::renderAll(parser.value(campaignTable));
    if (parser.isSet(charts))
        return chart_gallery::renderAll(parser.value(charts));

    if (parser.isSet(dashboardTiles))
        return dashboard_gallery::renderAll(parser.value(dashboardTiles));
    if (parser.isSet(dashboard))
        return dashboard_gallery::runWindow();
    if (parser.isSet(homeScreens))
        return home_gallery::renderAll(parser.value(homeScreens));
    if (parser.isSet(home))
        return home_gallery::runWindow();

    if (parser.isSet(screens))
        return screen_gallery::renderAll(parser.value(screens));

    // Built only once no other mode has claimed the run. Being declared after app, it is destroyed
    // before it, as Qt requires of widgets.
    GalleryWindow window;
    if (parser.isSet(png)) {
        // The menus are opened on a window that is already showing, and both steps come before the
        // timer starts, so its delay covers them.
        window.show();
        window.openMenus();
        // Let layouts settle and the pop-in animations finish before grabbing.
        QTimer::singleShot(400, &app, [&] {
            // Runs inside app.exec() below. The captured references stay valid because main
            // doesn't return until that call ends.
            const bool ok = window.grab().save(parser.value(png));
            if (!ok)
                qWarning().noquote() << "Could not write" << parser.value(png);
            // Ends the event loop, and the value given here is what app.exec() returns to the
            // shell.
            app.exit(ok ? 0 : 1);
        });
        return app.exec();
    }
    window.show();
    return app.exec();
}
