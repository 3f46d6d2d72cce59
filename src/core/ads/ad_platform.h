#pragma once

#include <QList>
#include <QString>

#include <optional>

// The closed list of platforms a client project can be connected to. The order is the order of
// every platform list in the product (menus, grids, scans).
enum class AdPlatform { meta, google, tiktok, pinterest, linkedin, shopify };

enum class AdPlatformCategory { ads, commerce };

// Every platform, in the fixed order.
const QList<AdPlatform> &allAdPlatforms();

// The wire id: the value's name ("meta", "google", ...).
QString toWire(AdPlatform platform);

// The platform whose wire id equals the id exactly (case-sensitive, no trimming); none for an
// empty id or one that names no platform.
std::optional<AdPlatform> adPlatformTryFromId(const QString &id);
// As above, but an unknown or empty id reads as Meta: every stored platform id is read this way.
AdPlatform adPlatformFromId(const QString &id);

// "Meta Ads", "Google Ads", ..., "Shopify".
QString label(AdPlatform platform);
// How a stored platform id is named where it is shown: the platform's label when Brisko knows the
// id, else the id as stored ("snapchat"), or "Unknown platform" when there is none. Shown as
// itself, a platform Brisko does not know is never taken for Meta on screen.
QString labelForId(const QString &id);
AdPlatformCategory category(AdPlatform platform);

// The logo image of a platform, relative to the data folder ("images/platforms/facebook.svg").
QString logoAsset(AdPlatform platform);
