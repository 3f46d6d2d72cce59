/*
 * Reads audience search results from stored documents and prepares their rows for display and for
 * applying. An artifact's fromMap passes each result to the row's fromMap, which accepts several
 * key names for the same value. From a finished row, displayName and metricLabel build the visible
 * text, while toApplyPayload builds the map that is sent on.
 */
#include "src/features/agent/models/audience_research.h"

#include "src/core/text/bidi_isolate.h"
#include "src/features/agent/models/wire_value.h"

#include "cloud/firestore.h"

#include <cmath>

using namespace agent_wire;

AudienceResearchRow AudienceResearchRow::fromMap(const QVariantMap &map)
{
    // Tries the keys in the given order and returns the first text found, so the order sets the
    // priority.
    auto firstText = [&](std::initializer_list<const char *> keys) -> std::optional<QString> {
        for (const char *key : keys) {
            if (auto t = optText(map.value(QLatin1String(key))))
                return t;
        }
        return std::nullopt;
    };
    AudienceResearchRow r;
    r.id = firstText({"id", "urn"}).value_or(QString());
    // The last fallback is the row's id, itself the urn when there is no "id".
    r.name = firstText({"name", "text", "keyword"}).value_or(r.id);
    r.urn = optText(map.value(QStringLiteral("urn")));
    r.audienceSizeLower = number(map.value(QStringLiteral("audienceSizeLower")));
    r.audienceSizeUpper = number(map.value(QStringLiteral("audienceSizeUpper")));
    r.avgMonthlySearches = number(map.value(QStringLiteral("avgMonthlySearches")));
    r.pctGrowthYoy = number(map.value(QStringLiteral("pctGrowthYoy")));
    r.type = optText(map.value(QStringLiteral("type")));
    r.path = optText(map.value(QStringLiteral("path")));
    r.countryCode = optText(map.value(QStringLiteral("countryCode")));
    return r;
}

QString AudienceResearchRow::displayName() const
{
    // Name and path may run in different writing directions; isolating each keeps one from
    // reordering the other or the comma between them.
    if (path && !path->isEmpty())
        return bidi::isolate(name) + QStringLiteral(", ") + bidi::isolate(*path);
    return name;
}

QString AudienceResearchRow::compactNumber(qint64 value)
{
    if (value >= 1000000)
        return QString::number(static_cast<double>(value) / 1e6, 'f', 1) + QLatin1Char('M');
    // Negative values also end here and are written in full.
    if (value < 1000)
        return QString::number(value);
    return QString::number(static_cast<double>(value) / 1e3, 'f', 1) + QLatin1Char('K');
}

QString AudienceResearchRow::metricLabel() const
{
    // Drops the fraction, because compactNumber takes whole numbers.
    auto whole = [](double v) { return static_cast<qint64>(std::trunc(v)); };
    // Audience size comes first, then searches, then growth. The test is for presence, so a size
    // of 0 still hides the other figures. Bounds of 1200 and 3400000 give "1.2K–3.4M", and an
    // upper bound of 5000 alone gives "~5.0K".
    if (audienceSizeLower || audienceSizeUpper) {
        if (audienceSizeLower && audienceSizeUpper)
            return compactNumber(whole(*audienceSizeLower)) + QChar(0x2013) + compactNumber(whole(*audienceSizeUpper));
        if (audienceSizeUpper)
            return QLatin1Char('~') + compactNumber(whole(*audienceSizeUpper));
        return QLatin1Char('~') + compactNumber(whole(*audienceSizeLower));
    }
    if (avgMonthlySearches)
        return compactNumber(whole(*avgMonthlySearches)) + QStringLiteral("/mo");
    if (pctGrowthYoy) {
        // A negative number brings its own minus sign. The value is already in percent: 12.4 gives
        // "+12% YoY" and -3.2 gives "-3% YoY".
        const QString sign = *pctGrowthYoy >= 0 ? QStringLiteral("+") : QString();
        return sign + QString::number(*pctGrowthYoy, 'f', 0) + QStringLiteral("% YoY");
    }
    return {};
}

QVariantMap AudienceResearchRow::toApplyPayload() const
{
    // The id and name are sent even when empty; the optional keys below are left out instead.
    QVariantMap out{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}};
    auto addIfSet = [&](const char *key, const std::optional<QString> &value) {
        if (value && !value->isEmpty())
            out.insert(QLatin1String(key), *value);
    };
    addIfSet("urn", urn);
    addIfSet("type", type);
    addIfSet("countryCode", countryCode);
    return out;
}

AudienceResearchArtifact AudienceResearchArtifact::fromMap(const QString &id, const QVariantMap &data)
{
    AudienceResearchArtifact a;
    a.id = id;
    a.platform = text(data.value(QStringLiteral("platform")));
    a.category = text(data.value(QStringLiteral("category")), QStringLiteral("interests"));
    a.query = text(data.value(QStringLiteral("query")));
    const QVariantList results = list(data.value(QStringLiteral("results")));
    for (const QVariant &row : results) {
        // Entries that are not maps are skipped, and the others keep their order.
        if (isMap(row))
            a.results << AudienceResearchRow::fromMap(agent_wire::map(row));
    }
    return a;
}

AudienceResearchArtifact AudienceResearchArtifact::fromDoc(const cloud::DocumentSnapshot &doc)
{
    return fromMap(doc.id(), doc.data());
}
