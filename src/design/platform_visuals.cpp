/*
 * Supplies colours and square pictures for ad platforms and integration states. A logo call builds
 * a path in the data directory, has renderLogo() draw that file into a square, and falls back to a
 * tinted icon-font glyph when that fails. The QPixmap functions look in the pixmap cache first;
 * the QImage ones draw afresh on each call. Sizes are in logical pixels and are multiplied by the
 * device pixel ratio for the buffer.
 */
#include "src/design/platform_visuals.h"

#include "src/core/platform/app_paths.h"
#include "src/design/icon_font.h"
#include "src/design/theme/app_theme.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace {

QImage fallbackIcon(AdPlatform platform, int size, qreal dpr)
{
    QImage image(QSize(size, size) * dpr, QImage::Format_ARGB32_Premultiplied);
    // Set before painting, so the painter works in logical units and the text rectangle is size by
    // size; renderLogo() paints in device pixels instead.
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(IconFont::font(size));
    p.setPen(PlatformVisuals::brandColor(platform));
    p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, IconFont::glyph(QStringLiteral("image-off")));
    return image;
}

// Draws the image centred in the square, scaled to fit with its aspect ratio kept.
QImage renderLogo(const QString &path, int size, qreal dpr)
{
    if (!QFileInfo::exists(path))
        return {};
    // The product is rounded: size 15 at a ratio of 1.25 gives 19 device pixels, not 18.75.
    const QSize device = QSize(size, size) * dpr;
    QImage image;
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        QSvgRenderer renderer(path);
        if (!renderer.isValid())
            return {};
        // An SVG without a usable size of its own is drawn over the whole square.
        QSizeF natural = renderer.defaultSize();
        if (natural.isEmpty())
            natural = QSizeF(device);
        // At size 24 and ratio 2 the square is 48 x 48; a 100 x 50 drawing becomes 48 x 24 and
        // starts 12 pixels down.
        const QSizeF fitted = natural.scaled(QSizeF(device), Qt::KeepAspectRatio);
        image = QImage(device, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        renderer.render(&p, QRectF(QPointF((device.width() - fitted.width()) / 2,
                                           (device.height() - fitted.height()) / 2), fitted));
    } else {
        QImageReader reader(path);
        QImage source = reader.read();
        if (source.isNull())
            return {};
        const QImage scaled = source.scaled(device, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        image = QImage(device, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.drawImage((device.width() - scaled.width()) / 2, (device.height() - scaled.height()) / 2, scaled);
    }
    // Set only after painting: with the ratio in place earlier, the painter would scale the
    // device-pixel offsets and sizes above once more.
    image.setDevicePixelRatio(dpr);
    return image;
}

} // namespace

namespace PlatformVisuals {

QColor brandColor(AdPlatform platform)
{
    switch (platform) {
    case AdPlatform::meta: return QColor(0x18, 0x77, 0xF2);
    case AdPlatform::google: return QColor(0x42, 0x85, 0xF4);
    case AdPlatform::tiktok: return QColor(0x01, 0x01, 0x01);
    case AdPlatform::pinterest: return QColor(0xE6, 0x00, 0x23);
    case AdPlatform::linkedin: return QColor(0x0A, 0x66, 0xC2);
    case AdPlatform::shopify: return QColor(0x5E, 0x8E, 0x3E);
    }
    // Reached only by a value outside the enumerators above; it gets the same blue as meta.
    return QColor(0x18, 0x77, 0xF2);
}

// Connected has one fixed colour in every theme. The other states read the theme's scheme, so a
// caller has to ask again after a theme change.
QColor statusColor(const Theme &theme, IntegrationStatus status)
{
    switch (status) {
    case IntegrationStatus::connected: return QColor(0x2E, 0x7D, 0x32);
    case IntegrationStatus::pending: return theme.scheme.tertiary;
    case IntegrationStatus::error: return theme.scheme.error;
    case IntegrationStatus::disconnected: return theme.scheme.outline;
    }
    return theme.scheme.outline;
}

QColor statusColor(const QWidget *context, IntegrationStatus status)
{
    return statusColor(AppTheme::of(context), status);
}

QString logoPath(AdPlatform platform)
{
    return QDir(AppPaths::dataDir()).filePath(logoAsset(platform));
}

QPixmap logoFromFile(const QString &path, AdPlatform platform, int size, qreal devicePixelRatio)
{
    if (size <= 0)
        return {};
    const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // The platform belongs in the key because the fallback glyph is painted in its brand colour:
    // one path can give different pixmaps.
    const QString key = QStringLiteral("platform-logo:%1:%2:%3:%4")
                            .arg(path, toWire(platform)).arg(size).arg(dpr);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    pixmap = QPixmap::fromImage(logoImageFromFile(path, platform, size, dpr));
    pixmap.setDevicePixelRatio(dpr);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

// A size of 0 or less gives a null image; a missing or unreadable file gives the fallback glyph,
// so a failed load still shows something.
QImage logoImageFromFile(const QString &path, AdPlatform platform, int size, qreal devicePixelRatio)
{
    if (size <= 0)
        return {};
    const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const QImage image = renderLogo(path, size, dpr);
    return image.isNull() ? fallbackIcon(platform, size, dpr) : image;
}

QPixmap logo(AdPlatform platform, int size, qreal devicePixelRatio)
{
    return logoFromFile(logoPath(platform), platform, size, devicePixelRatio);
}

QImage logoImage(AdPlatform platform, int size, qreal devicePixelRatio)
{
    return logoImageFromFile(logoPath(platform), platform, size, devicePixelRatio);
}

QPixmap unknownMark(int size, const QColor &colour, qreal devicePixelRatio)
{
    const QString key = QStringLiteral("platform-unknown:%1:%2:%3").arg(size).arg(colour.rgba()).arg(devicePixelRatio);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    pixmap = QPixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(IconFont::font(size));
    p.setPen(colour);
    p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, IconFont::glyph(QStringLiteral("circle-dashed")));
    // Painting has to end before the pixmap is shared with the cache and the caller.
    p.end();
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

// The neutral colour tints only the mark of an unrecognised id; a known platform's logo ignores
// it.
QPixmap logoForId(const QString &id, int size, const QColor &neutral, qreal devicePixelRatio)
{
    if (const std::optional<AdPlatform> platform = adPlatformTryFromId(id))
        return logo(*platform, size, devicePixelRatio);
    return unknownMark(size, neutral, devicePixelRatio);
}

} // namespace PlatformVisuals
