#pragma once

#include "src/features/settings/models/ai_usage.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class FirebaseServices;

// Asks "getAiUsageSummary" for the usage of an organisation or of a project's organisation. The
// request holds `projectId` and `organisationId` only when given; the answer must be a map and
// reads strictly. Failures of the call and of the reading reach the caller unchanged.
QCoro::Task<AiUsageSummary> fetchAiUsage(FirebaseServices &fb, std::optional<QString> organisationId,
                                         std::optional<QString> projectId = std::nullopt);
