#pragma once

#include "src/core/ads/ad_platform.h"

#include <QString>

#include <optional>

namespace cloud { class Firestore; }

// Links, for one user, an ad account of every platform the client's campaigns run on (the
// accounts the campaigns name), as the connections page stores a link; the account of
// `reconnect`'s platform is marked as needing a reconnect (its access expired). Returns the
// number of accounts linked.
int seedIntegrations(cloud::Firestore &db, const QString &projectId, const QString &userId,
                     std::optional<AdPlatform> reconnect = std::nullopt);
