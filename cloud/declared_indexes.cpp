/*
 * Holds the program's index declarations as JSON text and turns them into query shapes. Parsing
 * goes entry by entry: the collection group becomes a one-segment collection, the "equal" fields
 * become filters without values, and the "order" texts become sort orders. The first bad entry
 * throws, so a caller gets the whole list or none of it. The built-in text takes the same path as
 * any other input and is parsed once, on first use.
 */
#include "cloud/declared_indexes.h"

#include "cloud/cloud_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace cloud {

namespace {

// Every shape the program queries. A new query shape gets its line here (the log names any that
// is missing: "no index is declared for the query ...").
constexpr char kIndexFile[] = R"json({"indexes": [
  {"collectionGroup": "analytics_batches", "order": ["receivedAt"]},
  {"collectionGroup": "campaignActions", "order": ["createdAt desc"]},
  {"collectionGroup": "campaignActions", "equal": ["lifecycle"]},
  {"collectionGroup": "campaigns", "equal": ["parentCampaignGroupId"]},
  {"collectionGroup": "chats", "order": ["createdAt desc"]},
  {"collectionGroup": "events", "order": ["seq"]},
  {"collectionGroup": "google_discovered", "equal": ["discoveredByUserId"]},
  {"collectionGroup": "integrations", "equal": ["connectedByUserId"], "order": ["connectedAt desc"]},
  {"collectionGroup": "integrations", "equal": ["accountId", "connectedByUserId", "platform"]},
  {"collectionGroup": "knowledge", "equal": ["status"]},
  {"collectionGroup": "linkedin_discovered", "equal": ["discoveredByUserId"]},
  {"collectionGroup": "messages", "order": ["timestamp"]},
  {"collectionGroup": "messages", "order": ["timestamp desc"]},
  {"collectionGroup": "messages", "equal": ["role"]},
  {"collectionGroup": "meta_discovered", "equal": ["discoveredByUserId"]},
  {"collectionGroup": "oauth_states", "equal": ["uid"]},
  {"collectionGroup": "org_invites", "equal": ["email"]},
  {"collectionGroup": "org_invites", "equal": ["organisationId"]},
  {"collectionGroup": "org_invites", "equal": ["email", "status"]},
  {"collectionGroup": "org_invites", "equal": ["organisationId", "status"]},
  {"collectionGroup": "org_invites", "equal": ["email", "organisationId", "status"]},
  {"collectionGroup": "organisation_members", "equal": ["organisationId"]},
  {"collectionGroup": "organisation_members", "equal": ["userId"]},
  {"collectionGroup": "organisations", "equal": ["ownerId"]},
  {"collectionGroup": "pinterest_discovered", "equal": ["discoveredByUserId"]},
  {"collectionGroup": "projects", "equal": ["organisationId"]},
  {"collectionGroup": "projects", "equal": ["organisationId"], "order": ["createdAt desc"]},
  {"collectionGroup": "reports", "equal": ["createdByUserId"], "order": ["generatedAt desc"]},
  {"collectionGroup": "shopify_discovered", "equal": ["discoveredByUserId"]},
  {"collectionGroup": "studio_assets", "equal": ["orgId", "projectId"]},
  {"collectionGroup": "studio_assets", "equal": ["orgId", "projectId"], "order": ["createdAt desc"]},
  {"collectionGroup": "studio_jobs", "equal": ["orgId", "projectId"], "order": ["createdAt desc"]},
  {"collectionGroup": "tiktok_discovered", "equal": ["discoveredByUserId"]}
]})json";

Error invalidDeclaration(const QString &why)
{
    return Error(QStringLiteral("invalid-argument"), QStringLiteral("The index declarations are invalid: %1").arg(why));
}

} // namespace

// Fields keep the order in which the text lists them, and repeated entries are kept as separate
// shapes.
QList<QuerySpec> parseIndexDeclarations(const QByteArray &json)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        throw invalidDeclaration(parseError.errorString());
    QList<QuerySpec> shapes;
    // A missing "indexes" value, or one that is not an array, reads as an empty array and gives an
    // empty list, not an error. An entry that is not an object reads as an empty one and fails the
    // group check below.
    for (const QJsonValue &entry : document.object().value(QStringLiteral("indexes")).toArray()) {
        const QJsonObject object = entry.toObject();
        QuerySpec shape;
        const QString group = object.value(QStringLiteral("collectionGroup")).toString();
        // A slash would turn the single id into a path. A group that is not a string reads as
        // empty and is refused here too.
        if (group.isEmpty() || group.contains(u'/'))
            throw invalidDeclaration(QStringLiteral("an index without a collection group"));
        shape.collection = {group};
        // The invalid QVariant only fills the value's place; the shape is about which field is
        // compared.
        for (const QJsonValue &field : object.value(QStringLiteral("equal")).toArray())
            shape.filters.append({FieldPath::fromDotted(field.toString()), QVariant()});
        for (const QJsonValue &order : object.value(QStringLiteral("order")).toArray()) {
            // "createdAt desc" gives two parts and a descending order, "receivedAt" one part and
            // an ascending one. Three words, or a second word other than asc or desc, are refused.
            // Extra spaces do not matter, because empty parts are skipped.
            const QStringList parts = order.toString().split(u' ', Qt::SkipEmptyParts);
            if (parts.isEmpty() || parts.size() > 2 || (parts.size() == 2 && parts[1] != u"asc" && parts[1] != u"desc"))
                throw invalidDeclaration(QStringLiteral("the order \"%1\"").arg(order.toString()));
            shape.orders.append({FieldPath::fromDotted(parts[0]), parts.size() == 2 && parts[1] == u"desc"});
        }
        // A shape needs at least one filter or order; the group's name alone describes no index.
        if (shape.filters.isEmpty() && shape.orders.isEmpty())
            throw invalidDeclaration(QStringLiteral("an index of \"%1\" without fields").arg(group));
        shapes.append(shape);
    }
    return shapes;
}

// The returned reference stays valid until the program's static objects are destroyed. C++ runs
// the initialisation once even when several threads arrive together; if parsing throws, the error
// reaches the caller and the next call tries again.
const QList<QuerySpec> &declaredIndexes()
{
    static const QList<QuerySpec> shapes = parseIndexDeclarations(QByteArray(kIndexFile));
    return shapes;
}

} // namespace cloud
