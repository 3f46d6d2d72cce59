/*
 * Turns icon names into one-character strings for the icon font, through a JSON map read on first
 * use and kept for the program's run. If the map cannot be opened it stays empty, and glyph()
 * returns an empty string for every name.
 */
#include "src/design/icon_font.h"

#include "src/core/platform/app_paths.h"
#include "src/core/platform/bundled_fonts.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

namespace IconFont {
namespace {
const QHash<QString, char32_t> &codepoints()
{
    static const QHash<QString, char32_t> map = [] {
        QHash<QString, char32_t> m;
        QFile file(QDir(AppPaths::dataDir()).filePath(QStringLiteral("icons/codepoints.json")));
        if (!file.open(QIODevice::ReadOnly)) {
            qWarning().noquote() << QStringLiteral("[icons] code-point map missing: ") + file.fileName();
            return m;
        }
        const QJsonObject obj = QJsonDocument::fromJson(file.readAll()).object();
        for (auto it = obj.begin(); it != obj.end(); ++it)
            m.insert(it.key(), static_cast<char32_t>(it.value().toInt()));
        return m;
    }();
    return map;
}
} // namespace

QString glyph(const QString &name)
{
    const auto it = codepoints().constFind(name);
    // toInt() stored 0 for a value that is no integer, so such an entry counts as missing too.
    if (it == codepoints().constEnd() || *it == 0)
        return {};
    const char32_t cp = *it;
    return QString::fromUcs4(&cp, 1);
}

QFont font(qreal pixelSize)
{
    QFont f(BundledFonts::iconFamily);
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    // Keeps Qt from taking a missing glyph from another font.
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

} // namespace IconFont
