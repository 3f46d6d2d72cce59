#include "src/main.h"

#include "src/core/platform/app_paths.h"
#include "src/core/platform/bundled_fonts.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

int briskoMain(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brisko"));
    BundledFonts::registerAll(AppPaths::dataDir());

    QWidget window;
    window.setWindowTitle(QStringLiteral("Brisko"));
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(0xF6, 0xF7, 0xFB)); // light theme page background
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.resize(1280, 820);
    window.show();
    return app.exec();
}
