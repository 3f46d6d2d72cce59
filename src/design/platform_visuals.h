#pragma once

#include "src/core/ads/ad_platform.h"
#include "src/core/ads/integration_status.h"

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QString>

class QWidget;
struct Theme;

// How a platform is shown: its logo, brand colour and the colour of a linked account's status.
namespace PlatformVisuals {

// The platform's brand colour, fully opaque. Screens also use it at 12 % opacity behind a
// circular logo avatar.
QColor brandColor(AdPlatform platform);

// The platform's logo in a square of size × size logical pixels, scaled to fit with its aspect
// ratio kept, rendered for the device pixel ratio. When the logo cannot be loaded the outlined
// broken-image icon is drawn instead, same size, in the brand colour.
QPixmap logo(AdPlatform platform, int size, qreal devicePixelRatio = 1.0);
// The same as an image, made anew on each call and on any thread (a chart painted on a worker).
QImage logoImage(AdPlatform platform, int size, qreal devicePixelRatio = 1.0);

// The mark of a platform Brisko does not know: a neutral glyph in the given colour (a muted text
// colour of the theme in effect), in the same square as a logo. No brand is implied.
QPixmap unknownMark(int size, const QColor &colour, qreal devicePixelRatio = 1.0);

// The logo for a stored platform id: the platform's logo when Brisko knows the id, else the
// neutral mark in the given colour.
QPixmap logoForId(const QString &id, int size, const QColor &neutral, qreal devicePixelRatio = 1.0);

// As logo(), from an explicit image file (the fallback path is testable with a missing file).
QPixmap logoFromFile(const QString &path, AdPlatform platform, int size, qreal devicePixelRatio = 1.0);
QImage logoImageFromFile(const QString &path, AdPlatform platform, int size, qreal devicePixelRatio = 1.0);

// The colour of a linked account's status: connected is a fixed green, the others are the
// theme's tertiary, error and outline roles.
QColor statusColor(const Theme &theme, IntegrationStatus status);
QColor statusColor(const QWidget *context, IntegrationStatus status);

// The full path of the shipped logo image under the data folder.
QString logoPath(AdPlatform platform);

} // namespace PlatformVisuals
