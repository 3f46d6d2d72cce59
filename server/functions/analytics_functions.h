#pragma once

#include <QString>

namespace server {

class FunctionRegistry;

// "trackEvents": {clientId, events: [{name, params, timestampMicros}]} from a signed-in caller
// -> {accepted: n}. Each call is kept as one document of the capped log `analytics_batches`
// (the newest kAnalyticsBatchesKept calls; older ones go in the same commit).
void registerAnalyticsFunctions(FunctionRegistry &registry);

inline const QString kAnalyticsCollection = QStringLiteral("analytics_batches");
constexpr int kAnalyticsBatchesKept = 200;
constexpr int kAnalyticsEventsPerCall = 25;

} // namespace server
