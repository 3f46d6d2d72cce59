#include "tools/gallery/gallery_window.h"

#include "src/core/platform/app_paths.h"
#include "src/core/platform/bundled_fonts.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("brisko_gallery"));
    BundledFonts::registerAll(AppPaths::dataDir());

    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption png(QStringLiteral("png"), QStringLiteral("Write the gallery to a PNG file and exit."),
                           QStringLiteral("file"));
    parser.addOption(png);
    parser.process(app);

    GalleryWindow window;
    if (parser.isSet(png)) {
        window.show();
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
