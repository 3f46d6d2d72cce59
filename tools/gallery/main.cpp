#include "tools/gallery/gallery_window.h"
#include "tools/gallery/screen_gallery.h"

#include "src/core/platform/app_paths.h"
#include "src/core/platform/bundled_fonts.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

int main(int argc, char **argv)
{
    // Writing PNGs needs no display: render offscreen unless a platform was chosen.
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if ((arg.startsWith("--png") || arg.startsWith("--screens")) && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("brisko_gallery"));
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
    parser.process(app);

    if (parser.isSet(screens))
        return screen_gallery::renderAll(parser.value(screens));

    GalleryWindow window;
    if (parser.isSet(png)) {
        window.show();
        window.openMenus();
        // Let layouts settle and the pop-in animations finish before grabbing.
        QTimer::singleShot(400, &app, [&] {
            const bool ok = window.grab().save(parser.value(png));
            if (!ok)
                qWarning().noquote() << "Could not write" << parser.value(png);
            app.exit(ok ? 0 : 1);
        });
        return app.exec();
    }
    window.show();
    return app.exec();
}
