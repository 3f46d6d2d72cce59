#pragma once

#include <QString>

namespace server {

class FunctionRegistry;

// "trackEvents": {clientId, events: [{name, params, timestampMicros}]} from a signed-in caller
// -> {accepted: n}. Event names and parameter keys are short identifiers, parameter values flat
// (text, number, true or false); anything else refuses the whole call with "invalid-argument".
// Each call is kept as one batch of the capped log `analytics_batches` (see AnalyticsLog).
void registerAnalyticsFunctions(FunctionRegistry &registry);

inline const QString kAnalyticsCollection = QStringLiteral("analytics_batches");
// The list of the kept batches, one small document per batch (see AnalyticsLog).
inline const QString kAnalyticsKeptCollection = QStringLiteral("analytics_kept");
constexpr int kAnalyticsBatchesKept = 200;
constexpr int kAnalyticsEventsPerCall = 25;
// What the events of one call may take in the log (a full batch of the app's events takes about 8 KB).
constexpr qsizetype kAnalyticsBytesPerCall = 64 * 1024;

} // namespace server
