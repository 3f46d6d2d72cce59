#include "src/features/campaigns/models/campaign_rows.h"

#include "src/features/campaigns/models/campaign_fields.h"

using namespace campaign_fields;

namespace {
double metric(const QVariantMap &map, const char *key)
{
    const QVariant v = map.value(QLatin1String(key));
    if (isNumber(v))
        return v.toDouble();
    bool ok = false;
    const double d = anyText(v).value_or(QString()).trimmed().toDouble(&ok);
    return ok ? d : 0;
}
} // namespace

CampaignMetricsRow CampaignMetricsRow::fromMap(const QVariantMap &map)
{
    CampaignMetricsRow r;
    for (const char *key : {"entityId", "campaignId", "adSetId", "adId"}) {
        if (auto id = anyText(map.value(QLatin1String(key)))) {
            r.entityId = *id;
            break;
        }
    }
    r.platform = anyText(map.value(QStringLiteral("platform"))).value_or(QStringLiteral("unknown"));
    r.entityLevel = anyText(map.value(QStringLiteral("entityLevel"))).value_or(QStringLiteral("campaign"));
    r.spend = metric(map, "spend");
    r.impressions = metric(map, "impressions");
    r.clicks = metric(map, "clicks");
    r.ctr = metric(map, "ctr");
    r.cpc = metric(map, "cpc");
    r.reach = metric(map, "reach");
    r.conversions = metric(map, "conversions");
    r.note = anyText(map.value(QStringLiteral("note")));
    return r;
}
