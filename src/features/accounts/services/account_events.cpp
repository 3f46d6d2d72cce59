#include "src/features/accounts/services/account_events.h"

// Analytics is the application core's process-wide recorder; builds that do not carry it yet
// record nothing.
#if __has_include("src/core/analytics/analytics.h")
#include "src/core/analytics/analytics.h"
#define BRISKO_HAS_ANALYTICS 1
#endif

namespace account_events {

void log(const QString &name, const QVariantMap &params)
{
#ifdef BRISKO_HAS_ANALYTICS
    Analytics::logEvent(name, params);
#else
    Q_UNUSED(name)
    Q_UNUSED(params)
#endif
}

} // namespace account_events
