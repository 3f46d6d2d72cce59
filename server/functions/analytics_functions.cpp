#include "server/functions/analytics_functions.h"

#include "cloud/firestore.h"
#include "cloud/timestamp.h"
#include "server/function_error.h"
#include "server/function_registry.h"

namespace server {

namespace {

constexpr qsizetype kMaxClientIdLength = 64;
constexpr qsizetype kMaxNameLength = 100;
constexpr qsizetype kMaxParams = 50;

[[noreturn]] void refuse(const QString &message)
{
    throw FunctionError(QStringLiteral("invalid-argument"), message);
}

bool isText(const QVariant &value)
{
    return value.typeId() == QMetaType::QString;
}

bool isInteger(const QVariant &value)
{
    return value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int;
}

// One event as the client recorded it, checked field by field.
QVariantMap checkedEvent(const QVariant &value, qsizetype index)
{
    const QString where = QStringLiteral("Event %1: ").arg(index + 1);
    if (value.typeId() != QMetaType::QVariantMap)
        refuse(where + QStringLiteral("must be an object."));
    const QVariantMap event = value.toMap();

    const QVariant name = event.value(QStringLiteral("name"));
    if (!isText(name) || name.toString().isEmpty() || name.toString().size() > kMaxNameLength)
        refuse(where + QStringLiteral("\"name\" must be a text of 1 to %1 characters.").arg(kMaxNameLength));

    QVariantMap params;
    if (event.contains(QStringLiteral("params"))) {
        const QVariant given = event.value(QStringLiteral("params"));
        if (given.typeId() != QMetaType::QVariantMap)
            refuse(where + QStringLiteral("\"params\" must be an object."));
        params = given.toMap();
        if (params.size() > kMaxParams)
            refuse(where + QStringLiteral("at most %1 parameters are kept.").arg(kMaxParams));
    }

    const QVariant timestamp = event.value(QStringLiteral("timestampMicros"));
    if (!isInteger(timestamp) || timestamp.toLongLong() < 0)
        refuse(where + QStringLiteral("\"timestampMicros\" must be a whole number of microseconds."));

    return {
        {QStringLiteral("name"), name.toString()},
        {QStringLiteral("params"), params},
        {QStringLiteral("timestampMicros"), timestamp.toLongLong()},
    };
}

QVariant trackEvents(const CallContext &call)
{
    const Caller &caller = call.requireCaller();
    if (!call.firestore)
        throw FunctionError(QStringLiteral("unavailable"), QStringLiteral("The workspace database is not open."));
    const QVariantMap args = call.dataMap();

    const QVariant clientId = args.value(QStringLiteral("clientId"));
    if (!isText(clientId) || clientId.toString().isEmpty() || clientId.toString().size() > kMaxClientIdLength)
        refuse(QStringLiteral("\"clientId\" must be a text of 1 to %1 characters.").arg(kMaxClientIdLength));
    const QVariant given = args.value(QStringLiteral("events"));
    if (given.typeId() != QMetaType::QVariantList)
        refuse(QStringLiteral("\"events\" must be a list."));
    const QVariantList list = given.toList();
    if (list.size() > kAnalyticsEventsPerCall)
        refuse(QStringLiteral("At most %1 events can be sent at once.").arg(kAnalyticsEventsPerCall));

    QVariantList events;
    events.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i)
        events.append(checkedEvent(list.at(i), i));
    if (events.isEmpty())
        return QVariantMap{{QStringLiteral("accepted"), 0}};

    // The log keeps the newest calls: the new one goes in and the oldest beyond the cap go out,
    // all in one commit.
    cloud::Firestore &db = *call.firestore;
    const cloud::CollectionReference log = db.collection(kAnalyticsCollection);
    const cloud::QuerySnapshot existing = log.orderBy(QStringLiteral("receivedAt")).getNow();
    cloud::WriteBatch batch = db.batch();
    batch.set(log.doc(), {
        {QStringLiteral("userId"), caller.uid},
        {QStringLiteral("clientId"), clientId.toString()},
        {QStringLiteral("receivedAt"), QVariant::fromValue(cloud::Timestamp::now())},
        {QStringLiteral("events"), events},
    });
    const qsizetype excess = existing.size() + 1 - kAnalyticsBatchesKept;
    for (qsizetype i = 0; i < excess; ++i)
        batch.remove(existing.docs().at(i).reference());
    batch.commitNow();
    return QVariantMap{{QStringLiteral("accepted"), events.size()}};
}

} // namespace

void registerAnalyticsFunctions(FunctionRegistry &registry)
{
    registry.add(QStringLiteral("trackEvents"), &trackEvents);
}

} // namespace server
