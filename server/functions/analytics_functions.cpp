/*
 * Checks a batch of events sent by the app and hands it to the log as a whole. trackEvents tests
 * the caller, the database and the outer arguments, then runs every event through checkedEvent,
 * which passes each parameter to checkParam. A failed check throws, so AnalyticsLog is reached
 * only once the full list has passed and its size is within the limit.
 */
#include "server/functions/analytics_functions.h"

#include "server/function_error.h"
#include "server/function_registry.h"
#include "server/functions/analytics_log.h"

#include <algorithm>
#include <cmath>

namespace server {

namespace {

constexpr qsizetype kMaxClientIdLength = 64;
// Event names and parameter keys are short identifiers ("screen_view", "engagement_time_msec").
constexpr qsizetype kMaxNameLength = 40;
constexpr qsizetype kMaxParams = 50;
constexpr qsizetype kMaxTextLength = 500;

// Does not return, so the code after a check can rely on what was tested.
[[noreturn]] void refuse(const QString &message)
{
    throw FunctionError(QStringLiteral("invalid-argument"), message);
}

bool isText(const QVariant &value)
{
    return value.typeId() == QMetaType::QString;
}

// Goes by the stored type, not the value: a whole number held as a double, such as 5.0, is no
// integer here and is refused as a timestamp.
bool isInteger(const QVariant &value)
{
    return value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int;
}

bool isNumber(const QVariant &value)
{
    return isInteger(value) || (value.typeId() == QMetaType::Double && std::isfinite(value.toDouble()));
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// A letter, then letters, digits and "_".
bool isIdentifier(const QString &text)
{
    // The empty test has to come first, as front() needs at least one character.
    if (text.isEmpty() || text.size() > kMaxNameLength || !isAsciiLetter(text.front()))
        return false;
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return isAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'_'; });
}

// What an event takes in the log: its texts as UTF-8, every other value as 8 bytes.
qsizetype storedBytes(const QString &name, const QVariantMap &params)
{
    // The first 8 bytes are for the timestamp. For example, "screen_view" with "page" = "Home" and
    // "count" = 3 takes 11 + 8, then 4 + 4, then 5 + 8: 40 bytes.
    qsizetype bytes = name.toUtf8().size() + 8;
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        bytes += it.key().toUtf8().size() + (isText(it.value()) ? it.value().toString().toUtf8().size() : 8);
    return bytes;
}

// One parameter value: flat (a text, a number, true or false), nothing nested.
void checkParam(const QString &where, const QString &key, const QVariant &value)
{
    // The key is tested before the messages below quote it. A valid key holds no "%", so the
    // second arg() there cannot mistake part of it for a placeholder.
    if (!isIdentifier(key))
        refuse(where + QStringLiteral("parameter names must be 1 to %1 letters, digits or \"_\", starting with a letter.").arg(kMaxNameLength));
    if (isText(value)) {
        if (value.toString().size() > kMaxTextLength)
            refuse(where + QStringLiteral("parameter \"%1\" is longer than %2 characters.").arg(key).arg(kMaxTextLength));
        return;
    }
    if (!isNumber(value) && value.typeId() != QMetaType::Bool)
        refuse(where + QStringLiteral("parameter \"%1\" must be a text, a number, true or false.").arg(key));
}

// One event as the client recorded it, checked field by field.
QVariantMap checkedEvent(const QVariant &value, qsizetype index)
{
    const QString where = QStringLiteral("Event %1: ").arg(index + 1);
    if (value.typeId() != QMetaType::QVariantMap)
        refuse(where + QStringLiteral("must be an object."));
    const QVariantMap event = value.toMap();

    const QVariant name = event.value(QStringLiteral("name"));
    if (!isText(name) || !isIdentifier(name.toString()))
        refuse(where + QStringLiteral("\"name\" must be 1 to %1 letters, digits or \"_\", starting with a letter.").arg(kMaxNameLength));

    QVariantMap params;
    // Leaving "params" out gives an empty map, but a null given for it is refused, as it is not an
    // object.
    if (event.contains(QStringLiteral("params"))) {
        const QVariant given = event.value(QStringLiteral("params"));
        if (given.typeId() != QMetaType::QVariantMap)
            refuse(where + QStringLiteral("\"params\" must be an object."));
        params = given.toMap();
        if (params.size() > kMaxParams)
            refuse(where + QStringLiteral("at most %1 parameters are kept.").arg(kMaxParams));
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            checkParam(where, it.key(), it.value());
    }

    // A missing timestamp arrives as an invalid value, which is no integer, so it is refused too.
    const QVariant timestamp = event.value(QStringLiteral("timestampMicros"));
    if (!isInteger(timestamp) || timestamp.toLongLong() < 0)
        refuse(where + QStringLiteral("\"timestampMicros\" must be a whole number of microseconds."));

    // Built from the three known fields alone: anything else the client put in the event is
    // dropped without an error.
    return {
        {QStringLiteral("name"), name.toString()},
        {QStringLiteral("params"), params},
        {QStringLiteral("timestampMicros"), timestamp.toLongLong()},
    };
}

// A bad event refuses the whole call: the client drops a refused batch and logs the sentence,
// which is where a faulty event shows; keeping part of a batch would hide it.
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
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QVariantMap event = checkedEvent(list.at(i), i);
        bytes += storedBytes(event.value(QStringLiteral("name")).toString(), event.value(QStringLiteral("params")).toMap());
        // The limits on counts and lengths do not bound the bytes: 50 texts of 500 characters can
        // take 75,000 bytes at three bytes each, above the 65,536 allowed. Testing inside the loop
        // stops at the first event that goes over.
        if (bytes > kAnalyticsBytesPerCall)
            refuse(QStringLiteral("The events of one call can take at most %1 KB.").arg(kAnalyticsBytesPerCall / 1024));
        events.append(event);
    }
    // Stops before the log is touched: an empty batch would take up one of the kept places and,
    // with the log full, push out a batch that holds events.
    if (events.isEmpty())
        return QVariantMap{{QStringLiteral("accepted"), 0}};

    // The user id comes from the signed-in caller and not from the arguments, as the log finds,
    // exports and removes a user's batches by it. append throws when its commit fails, so
    // "accepted" is answered only for events that were written.
    AnalyticsLog(*call.firestore).append(caller.uid, clientId.toString(), events);
    return QVariantMap{{QStringLiteral("accepted"), events.size()}};
}

} // namespace

void registerAnalyticsFunctions(FunctionRegistry &registry)
{
    registry.add(QStringLiteral("trackEvents"), &trackEvents);
}

} // namespace server
