#include "src/core/platform/bundled_fonts.h"

#include <QDir>
#include <QFontDatabase>

namespace BundledFonts {

Result registerAll(const QString &dataDir)
{
    static std::optional<Result> done;
    if (done)
        return *done;

    Result result;
    QStringList files;
    const QDir fonts(QDir(dataDir).filePath(QStringLiteral("fonts")));
    for (const QString &name : fonts.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.woff2"),
                                                QStringLiteral("*.woff")}, QDir::Files, QDir::Name))
        files << fonts.filePath(name);
    files << QDir(dataDir).filePath(QStringLiteral("icons/lucide.ttf"));

    for (const QString &file : std::as_const(files)) {
        const int id = QFontDatabase::addApplicationFont(file);
        if (id < 0) {
            result.failed << file;
            qWarning().noquote() << QStringLiteral("[fonts] could not load ") + file;
            continue;
        }
        for (const QString &family : QFontDatabase::applicationFontFamilies(id))
            if (!result.families.contains(family))
                result.families << family;
    }
    done = result;
    return result;
}

} // namespace BundledFonts
