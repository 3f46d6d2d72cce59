/*
 * Writes and reads the status of an integration through one table of ids; in both directions
 * connected is the answer when no row matches.
 */
#include "src/core/ads/integration_status.h"

namespace {

struct StatusInfo {
    IntegrationStatus status;
    const char *id;
};

constexpr StatusInfo kStatuses[] = {
    {IntegrationStatus::connected, "connected"},
    {IntegrationStatus::pending, "pending"},
    {IntegrationStatus::error, "error"},
    {IntegrationStatus::disconnected, "disconnected"},
};

} // namespace

QString toWire(IntegrationStatus status)
{
    for (const auto &s : kStatuses) {
        if (s.status == status)
            return QString::fromLatin1(s.id);
    }
    return QStringLiteral("connected");
}

IntegrationStatus integrationStatusFromString(const QString &text)
{
    // Spaces are dropped but case is kept: " error " reads as error, while "Error" matches no row
    // and reads as connected.
    const QString trimmed = text.trimmed();
    for (const auto &s : kStatuses) {
        if (trimmed == QLatin1String(s.id))
            return s.status;
    }
    return IntegrationStatus::connected;
}
