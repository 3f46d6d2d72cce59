#pragma once

#include "cloud/firestore.h"

#include <optional>

namespace server {

// The studio's documents (`studio_jobs`, `studio_assets`, `studio_brand_kits`) are written by the
// studio's server functions only, which check the caller's membership and store the files: the
// program's own writes to them are refused ("permission-denied").
void checkStudioWrites(cloud::Firestore &db, const std::optional<QString> &uid, const QList<cloud::Write> &writes);

} // namespace server
