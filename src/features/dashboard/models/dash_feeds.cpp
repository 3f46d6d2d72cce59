/*
 * Turns loosely typed server replies into the dashboard's creative and change feeds. A feed reader
 * takes the list under its key, passes each element to the element reader and leaves out those
 * that come back as none, so one bad element does not cost the rest. Fields are checked by stored
 * type before use, and most have a fallback. Both feeds then read their platform lists through the
 * same helper.
 */
#include "src/features/dashboard/models/dash_feeds.h"

#include "src/features/dashboard/models/dash_wire.h"

#include <QVariantMap>

namespace {

// A missing key gives an invalid QVariant, which fails the type check like any other non-list, so
// callers can loop over the result without testing it.
QVariantList listAt(const QVariantMap &map, const char *key)
{
    const QVariant value = map.value(QLatin1String(key));
    return value.typeId() == QMetaType::QVariantList ? value.toList() : QVariantList();
}

std::optional<AdPlatform> platformOf(const QVariant &value)
{
    const std::optional<QString> id = dash_wire::textOf(value);
    return id ? adPlatformTryFromId(*id) : std::nullopt;
}

// `unsupported`: platform ids; `errors`: maps naming a platform. Unknown ones are skipped.
void readPlatformLists(const QVariantMap &map, QList<AdPlatform> &unsupported, QList<AdPlatform> &errors)
{
    for (const QVariant &item : listAt(map, "unsupported")) {
        if (const auto platform = platformOf(item))
            unsupported.append(*platform);
    }
    // Unlike "unsupported", these elements are maps, and only their "platform" entry is used.
    for (const QVariant &item : listAt(map, "errors")) {
        if (item.typeId() != QMetaType::QVariantMap)
            continue;
        if (const auto platform = platformOf(item.toMap().value(QStringLiteral("platform"))))
            errors.append(*platform);
    }
}

QVariantMap mapOf(const QVariant &raw)
{
    return raw.typeId() == QMetaType::QVariantMap ? raw.toMap() : QVariantMap();
}

} // namespace

// The platform is the one required field; the others fall back to a default or none.
std::optional<TopCreative> TopCreative::fromMap(const QVariant &raw)
{
    if (raw.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = raw.toMap();
    const std::optional<AdPlatform> platform = platformOf(map.value(QStringLiteral("platform")));
    if (!platform)
        return std::nullopt;
    TopCreative creative;
    creative.platform = *platform;
    creative.name = dash_wire::textOf(map.value(QStringLiteral("name"))).value_or(QString());
    const QVariant ctr = map.value(QStringLiteral("ctr"));
    creative.ctr = dash_wire::isNumber(ctr) ? ctr.toDouble() : 0;
    const QVariant roas = map.value(QStringLiteral("roas"));
    // Left as none when it is not a number, so a missing return stays distinct from a real 0. The
    // click rate above does not keep that difference.
    if (dash_wire::isNumber(roas))
        creative.roas = roas.toDouble();
    creative.thumbnailUrl = dash_wire::nonEmptyText(map.value(QStringLiteral("thumbnailUrl")));
    const QVariant isVideo = map.value(QStringLiteral("isVideo"));
    // The type check comes first because QVariant would also convert texts and numbers to bool;
    // only a real true counts.
    creative.isVideo = isVideo.typeId() == QMetaType::Bool && isVideo.toBool();
    const QVariant studio = map.value(QStringLiteral("studio"));
    creative.studio = studio.typeId() == QMetaType::Bool && studio.toBool();
    return creative;
}

CreativeFeed CreativeFeed::fromMap(const QVariant &raw)
{
    const QVariantMap map = mapOf(raw);
    CreativeFeed feed;
    for (const QVariant &item : listAt(map, "creatives")) {
        if (std::optional<TopCreative> creative = TopCreative::fromMap(item))
            feed.creatives.append(std::move(*creative));
    }
    readPlatformLists(map, feed.unsupported, feed.errors);
    return feed;
}

// An absent text equals none of the literals, so it ends as a person, as does an unknown word.
ChangeActorKind changeActorKindFromWire(const std::optional<QString> &text)
{
    if (text == QLatin1String("agent"))
        return ChangeActorKind::agent;
    if (text == QLatin1String("brisko"))
        return ChangeActorKind::brisko;
    if (text == QLatin1String("platform"))
        return ChangeActorKind::platform;
    return ChangeActorKind::person;
}

// The time is required because chart markers are placed by it; the other fields may be missing.
std::optional<ChangeEntry> ChangeEntry::fromMap(const QVariant &raw)
{
    if (raw.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = raw.toMap();
    const QVariant atMs = map.value(QStringLiteral("atMs"));
    if (!dash_wire::isNumber(atMs))
        return std::nullopt;
    ChangeEntry entry;
    // The number is read as a double, which holds present-day millisecond counts exactly, and
    // becomes a local time.
    entry.at = QDateTime::fromMSecsSinceEpoch(qint64(atMs.toDouble()));
    // An entry without an id takes the text of its timestamp instead.
    entry.id = dash_wire::textOf(map.value(QStringLiteral("id"))).value_or(*dash_wire::textOf(atMs));
    entry.platform = platformOf(map.value(QStringLiteral("platform")));
    // An empty title is treated like a missing one, so a row has something to show.
    entry.title = dash_wire::nonEmptyText(map.value(QStringLiteral("title"))).value_or(QStringLiteral("Change"));
    entry.entity = dash_wire::nonEmptyText(map.value(QStringLiteral("entity")));
    entry.actor = dash_wire::nonEmptyText(map.value(QStringLiteral("actor")));
    entry.actorKind = changeActorKindFromWire(dash_wire::textOf(map.value(QStringLiteral("actorKind"))));
    entry.approvedBy = dash_wire::nonEmptyText(map.value(QStringLiteral("approvedBy")));
    entry.from = dash_wire::nonEmptyText(map.value(QStringLiteral("from")));
    entry.to = dash_wire::nonEmptyText(map.value(QStringLiteral("to")));
    return entry;
}

// The people chip takes in two actor kinds, while the agent and platform chips take one each. An
// agent's change therefore passes `all` and `agent` only.
bool matches(ChangeFilter filter, const ChangeEntry &entry)
{
    switch (filter) {
    case ChangeFilter::all: return true;
    case ChangeFilter::people: return entry.actorKind == ChangeActorKind::person || entry.actorKind == ChangeActorKind::brisko;
    case ChangeFilter::agent: return entry.actorKind == ChangeActorKind::agent;
    case ChangeFilter::platform: return entry.actorKind == ChangeActorKind::platform;
    }
    // Reached only by a value outside the enumerators, which then filters nothing out.
    return true;
}

ChangeFeed ChangeFeed::fromMap(const QVariant &raw)
{
    const QVariantMap map = mapOf(raw);
    ChangeFeed feed;
    for (const QVariant &item : listAt(map, "changes")) {
        if (std::optional<ChangeEntry> entry = ChangeEntry::fromMap(item))
            feed.changes.append(std::move(*entry));
    }
    readPlatformLists(map, feed.unsupported, feed.errors);
    return feed;
}
