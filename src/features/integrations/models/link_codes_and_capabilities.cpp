/*
 * Reads two server replies into typed values: the code that links a Shopify store and the report
 * on missing TikTok features. Each reader first demands a map, then checks the fields; a reply it
 * cannot accept throws std::invalid_argument. The link code is strict about both fields, while the
 * report lets absent ones keep their defaults.
 */
#include "src/features/integrations/models/link_codes_and_capabilities.h"

#include <stdexcept>

namespace {

// Numbers may arrive as whole or real depending on how the reply was decoded. Text that merely
// looks like a number is refused.
bool isNumber(const QVariant &value)
{
    const int type = value.typeId();
    return type == QMetaType::LongLong || type == QMetaType::Int || type == QMetaType::Double
        || type == QMetaType::ULongLong || type == QMetaType::UInt;
}

[[noreturn]] void unreadable(const char *what)
{
    throw std::invalid_argument(what);
}

} // namespace

ShopifyLinkCode ShopifyLinkCode::fromResponse(const QVariant &response)
{
    if (response.typeId() != QMetaType::QVariantMap)
        unreadable("the link-code reply is not a map");
    const QVariantMap map = response.toMap();
    const QVariant code = map.value(QStringLiteral("code"));
    const QVariant expiresAt = map.value(QStringLiteral("expiresAt"));
    // A missing key gives an invalid QVariant, whose type is not text either, so this one test
    // covers both absent and wrongly typed. An empty text passes.
    if (code.typeId() != QMetaType::QString)
        unreadable("the link-code reply has no code");
    if (!isNumber(expiresAt))
        unreadable("the link-code reply has no expiry");
    // The cast drops any fraction of a millisecond from a real value.
    const qint64 ms = expiresAt.typeId() == QMetaType::Double ? qint64(expiresAt.toDouble()) : expiresAt.toLongLong();
    return ShopifyLinkCode{code.toString(), QDateTime::fromMSecsSinceEpoch(ms).toLocalTime()};
}

TikTokCapabilityReport TikTokCapabilityReport::fromResponse(const QVariant &response)
{
    if (response.typeId() != QMetaType::QVariantMap)
        unreadable("the capability reply is not a map");
    const QVariantMap map = response.toMap();
    TikTokCapabilityReport report;

    const QVariant connected = map.value(QStringLiteral("connected"));
    if (connected.isValid() && !connected.isNull()) {
        if (connected.typeId() != QMetaType::Bool)
            unreadable("\"connected\" is not a truth value");
        report.connected = connected.toBool();
    }

    const QVariant gaps = map.value(QStringLiteral("gaps"));
    // A missing "gaps" or one that is not a list leaves the list empty instead of failing the
    // reply.
    if (gaps.typeId() == QMetaType::QVariantList) {
        for (const QVariant &element : gaps.toList()) {
            if (element.typeId() != QMetaType::QVariantMap)
                continue;
            const QVariantMap gap = element.toMap();
            const QVariant needs = gap.value(QStringLiteral("needs"));
            // "needs" is checked but not kept, so a wrong type there still rejects the whole
            // reply.
            if (needs.isValid() && !needs.isNull() && needs.typeId() != QMetaType::QString)
                unreadable("a gap's \"needs\" is not text");
            const QVariant capability = gap.value(QStringLiteral("capability"));
            if (capability.isValid() && !capability.isNull() && capability.typeId() != QMetaType::QString)
                unreadable("a gap's \"capability\" is not text");
            // A gap without a capability is still added, with an empty name, and so counts as a
            // gap.
            report.gaps.append(TikTokCapabilityGap{capability.toString()});
        }
    }

    const QVariant canCreate = map.value(QStringLiteral("canCreate"));
    if (canCreate.typeId() == QMetaType::QVariantList) {
        // Elements are converted rather than checked: a number becomes its digits, and a value
        // with no text form becomes an empty entry.
        for (const QVariant &element : canCreate.toList())
            report.canCreate << element.toString();
    }

    const QVariant resolution = map.value(QStringLiteral("resolution"));
    if (resolution.isValid() && !resolution.isNull()) {
        if (resolution.typeId() != QMetaType::QString)
            unreadable("\"resolution\" is not text");
        report.resolution = resolution.toString();
    }
    return report;
}

QStringList TikTokCapabilityReport::capabilityNames() const
{
    QStringList names;
    for (const TikTokCapabilityGap &gap : gaps)
        names << gap.capability;
    return names;
}

// Gaps are compared through their names because the gap type has no comparison of its own. Order
// counts: the same gaps in another order make the reports unequal.
bool TikTokCapabilityReport::operator==(const TikTokCapabilityReport &other) const
{
    return connected == other.connected && capabilityNames() == other.capabilityNames()
        && canCreate == other.canCreate && resolution == other.resolution;
}
