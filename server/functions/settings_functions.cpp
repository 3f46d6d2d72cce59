/*
 * Answers the workspace's calls about its AI key, paid support and AI usage. The key and support
 * handlers check the caller and then give a fixed answer or refuse, without storing anything. The
 * usage summary does the real work: it settles which organisation is meant, makes sure its
 * counters have been started, reads the counts for today and this month, and sets them against the
 * organisation's limits. Time comes from one replaceable clock, so the windows can be tested at a
 * chosen moment.
 */
#include "server/functions/settings_functions.h"

#include "server/function_error.h"
#include "server/function_registry.h"
#include "server/functions/accounts_store.h"
#include "server/functions/ai_usage_counters.h"

#include "cloud/field_value.h"
#include "cloud/timestamp.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace server {

namespace {

using namespace accounts_store;

// Holds the one clock that now() reads and setUsageClockForTesting replaces. It is returned by
// reference so the setter can assign to it, and a function-local static is built on first use,
// whatever the order of start-up.
std::function<QDateTime()> &usageClock()
{
    static std::function<QDateTime()> clock;
    return clock;
}

// An empty function means no clock was set, and the system's local time is used. Calling an empty
// std::function would throw, hence the test.
QDateTime now()
{
    return usageClock() ? usageClock()() : QDateTime::currentDateTime();
}

// The caller must be a member of the organisation; returns its data.
QVariantMap requireMemberOf(cloud::Firestore &db, const QString &organisationId, const QString &uid, const QString &refusal)
{
    // The organisation is read before membership is checked, so a refusal by requireOrganisation
    // comes ahead of `refusal`.
    const QVariantMap org = requireOrganisation(db, organisationId);
    requireMembership(db, organisationId, uid, refusal);
    return org;
}

// The answer is the same for every organisation; the lookup only decides whether the caller may
// hear it.
QVariant getAgentKeyStatus(const CallContext &call)
{
    const Caller &caller = call.requireCaller();
    cloud::Firestore &db = database(call);
    const QString organisationId = requireOrganisationId(call.dataMap(), QStringLiteral("organisationId"));
    requireMemberOf(db, organisationId, caller.uid, QStringLiteral("Only members of this organisation can see its AI provider key."));
    return QVariantMap{{QStringLiteral("hasKey"), false}};
}

// Stricter than requireMemberOf: the caller must be the one user stored as ownerId, and an
// ordinary member is refused.
void requireKeyOwner(const CallContext &call, const QString &refusal)
{
    const Caller &caller = call.requireCaller();
    cloud::Firestore &db = database(call);
    const QString organisationId = requireOrganisationId(call.dataMap(), QStringLiteral("organisationId"));
    const QVariantMap org = requireOrganisation(db, organisationId);
    if (org.value(QStringLiteral("ownerId")).toString() != caller.uid)
        throw FunctionError(QStringLiteral("permission-denied"), refusal);
}

// Only the owner check does any work. Nothing is written, so repeated calls give the same answer.
QVariant removeAgentKey(const CallContext &call)
{
    requireKeyOwner(call, QStringLiteral("Only the workspace owner can remove the API key."));
    return QVariantMap{{QStringLiteral("ok"), true}};
}

// The key is checked with the provider before anything is kept, and the provider is out of
// reach here: refuse, and let the key go no further than this call.
QVariant setAgentKey(const CallContext &call)
{
    requireKeyOwner(call, QStringLiteral("Only the workspace owner can change the API key."));
    throw FunctionError(QStringLiteral("failed-precondition"),
                        QStringLiteral("Checking an Anthropic key needs the hosted Brisko service, which this local "
                                       "workspace does not reach. Nothing was saved."));
}

// Membership is checked before the closing refusal, so someone outside the organisation gets the
// membership message instead.
QVariant createSupportRequest(const CallContext &call)
{
    const Caller &caller = call.requireCaller();
    cloud::Firestore &db = database(call);
    const QString organisationId = requireOrganisationId(call.dataMap(), QStringLiteral("organisationId"));
    requireMemberOf(db, organisationId, caller.uid, QStringLiteral("Only members of this organisation can ask for support."));
    throw FunctionError(QStringLiteral("failed-precondition"),
                        QStringLiteral("Paid support needs the hosted Brisko service, which this local workspace does "
                                       "not reach. Nothing was charged."));
}

// A whole limit from the organisation's settings: numbers only, never below 0.
qint64 limitOf(const QVariantMap &aiUsage, const QString &key)
{
    const QVariant value = aiUsage.value(key);
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double: {
        const double number = value.toDouble();
        // NaN and infinity must be caught here, since converting them to qint64 is undefined. An
        // infinite limit therefore ends as 0, not as unlimited.
        if (!std::isfinite(number) || number <= 0)
            return 0;
        // The cut at 9e18 lies just under the qint64 maximum of about 9.22e18, so the cast below
        // it cannot overflow.
        return number >= 9e18 ? std::numeric_limits<qint64>::max() : qint64(number);
    }
    default:
        return 0;
    }
}

// Describes one period. A limit of 100 with 30 used gives 70 remaining and a fraction of 0.3; with
// 120 used, remaining stops at 0 and the fraction at 1.0.
QVariantMap window(qint64 limit, qint64 used, const QDateTime &resetsAt)
{
    // A limit of 0 cannot be divided by, so it shows as full once anything was used and as empty
    // before that.
    const double fraction = limit > 0 ? std::min(1.0, double(used) / double(limit)) : (used > 0 ? 1.0 : 0.0);
    return {
        {QStringLiteral("limitMessages"), limit},
        {QStringLiteral("remainingMessages"), std::max<qint64>(0, limit - used)},
        {QStringLiteral("usedFraction"), fraction},
        {QStringLiteral("resetsAt"), resetsAt.toUTC().toString(Qt::ISODateWithMs)},
    };
}

// Counts an organisation's answered messages in full, once: those written before the workspace
// kept counts. Sets every period's counters and the marker in one batch. A count kept already is
// never lowered: the messages it counted may have been deleted since, and deleting history takes
// nothing off.
void startCounting(cloud::Firestore &db, const QString &organisationId, const cloud::CollectionReference &counters)
{
    // Days and months share this map, keyed by the id that is also the counter document's name, so
    // one loop below can store both.
    QHash<QString, qint64> counts;
    for (const cloud::DocumentSnapshot &project :
         docsOf(db.collection(QStringLiteral("projects")).where(QStringLiteral("organisationId"), organisationId))) {
        for (const cloud::DocumentSnapshot &chat : docsOf(project.reference().collection(QStringLiteral("chats")))) {
            for (const cloud::DocumentSnapshot &message : docsOf(chat.reference().collection(QStringLiteral("messages")))) {
                // countedAt decides whether a message counts and at what time; without a time it
                // is skipped. A counted message adds one to its day and one to its month.
                if (const std::optional<QDateTime> at = ai_usage::countedAt(message.data())) {
                    ++counts[ai_usage::dayId(at->date())];
                    ++counts[ai_usage::monthId(at->date())];
                }
            }
        }
    }
    cloud::WriteBatch batch = db.batch();
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        // A counter without a value converts to 0, so any count found is then written. If 12 are
        // kept and 9 are found, the 12 stays.
        const qint64 kept = counters.doc(it.key()).getNow().get(ai_usage::kAnswered).toLongLong();
        if (it.value() > kept)
            batch.set(counters.doc(it.key()), {{ai_usage::kAnswered, it.value()}});
    }
    // The marker travels in the same batch as the counts and is set even when no messages were
    // found. Its presence is what stops getAiUsageSummary from scanning the whole history again.
    batch.set(counters.doc(ai_usage::kMarker), {{QStringLiteral("since"), cloud::FieldValue::serverTimestamp()}});
    batch.commitNow();
}

// Accepts a project or an organisation. Each route ends with an organisation id whose membership
// is checked before any count is read.
QVariant getAiUsageSummary(const CallContext &call)
{
    const Caller &caller = call.requireCaller();
    cloud::Firestore &db = database(call);
    const QVariantMap args = call.dataMap();
    QString organisationId;
    // The project takes precedence when both ids are given. The organisation then comes from the
    // stored project, and the one in the request only has to agree with it.
    if (args.contains(QStringLiteral("projectId"))) {
        const QString projectId = requireId(args, QStringLiteral("projectId"));
        const cloud::DocumentReference project = requireProjectMember(
            db, projectId, caller.uid, QStringLiteral("Only members of the client's organisation can see its AI usage."));
        organisationId = project.getNow().get(QStringLiteral("organisationId")).toString();
        if (args.contains(QStringLiteral("organisationId"))
            && requireOrganisationId(args, QStringLiteral("organisationId")) != organisationId)
            throw FunctionError(QStringLiteral("invalid-argument"), QStringLiteral("That client belongs to another organisation."));
    } else if (args.contains(QStringLiteral("organisationId"))) {
        organisationId = requireOrganisationId(args, QStringLiteral("organisationId"));
    } else {
        throw FunctionError(QStringLiteral("invalid-argument"), QStringLiteral("The request needs an organisation or a client."));
    }
    // Also runs after the project route, which has already checked the caller, because the
    // organisation's data is needed for its limits.
    const QVariantMap org = requireMemberOf(db, organisationId, caller.uid,
                                            QStringLiteral("Only members of this organisation can see its AI usage."));

    // The windows are cut by the local clock: the day from midnight, the month from its first.
    const QDateTime current = now();
    const QDate today = current.date();
    const QDateTime dayStart(today, QTime(0, 0));
    const QDateTime monthStart(QDate(today.year(), today.month(), 1), QTime(0, 0));
    // Calendar steps are used instead of 24 hours or 30 days, so a daylight saving change or a
    // short month still ends on the right date. From 31 December both results are 1 January.
    const QDateTime nextDay = dayStart.addDays(1);
    const QDateTime nextMonth = monthStart.addMonths(1);

    // One count everywhere: the messages the agent answered, by the time of the answer. A prompt
    // that was refused (no reply, or a reply that failed) does not count against the allowance.
    // The workspace keeps the counts as messages are written (ai_usage_counters.h).
    const cloud::CollectionReference counters =
        db.collection(QStringLiteral("organisations")).doc(organisationId).collection(ai_usage::kCollection);
    // Must come before the counts are read: startCounting commits its batch before returning, so
    // the reads below include the older messages.
    if (!counters.doc(ai_usage::kMarker).getNow().exists())
        startCounting(db, organisationId, counters);
    const auto counted = [&counters](const QString &period) {
        return counters.doc(period).getNow().get(ai_usage::kAnswered).toLongLong();
    };
    const qint64 usedToday = counted(ai_usage::dayId(today));
    const qint64 usedThisMonth = counted(ai_usage::monthId(today));

    const QVariantMap aiUsage = org.value(QStringLiteral("aiUsage")).toMap();
    const QVariantMap month = window(limitOf(aiUsage, QStringLiteral("monthlyRequests")), usedThisMonth, nextMonth);
    const QVariantMap day = window(limitOf(aiUsage, QStringLiteral("dailyRequests")), usedToday, nextDay);
    // The window with fewer messages left is the one that binds. With 20 left today and 15 this
    // month the month binds, and a tie also goes to the month.
    const bool dayBinds = day.value(QStringLiteral("remainingMessages")).toLongLong()
        < month.value(QStringLiteral("remainingMessages")).toLongLong();
    return QVariantMap{
        {QStringLiteral("messagesSentThisMonth"), usedThisMonth},
        {QStringLiteral("sharedAcrossTeam"), true},
        {QStringLiteral("month"), month},
        {QStringLiteral("day"), day},
        {QStringLiteral("binding"), dayBinds ? QStringLiteral("day") : QStringLiteral("month")},
        {QStringLiteral("byokAllowed"), false},
        {QStringLiteral("byokActive"), false},
    };
}

} // namespace

// Replaces the clock for later calls throughout the process; passing an empty function brings back
// the system time.
void setUsageClockForTesting(std::function<QDateTime()> clock)
{
    usageClock() = std::move(clock);
}

// The handlers are private to this source, so these names are how the registry reaches them.
void registerSettingsFunctions(FunctionRegistry &registry)
{
    registry.add(QStringLiteral("getAgentKeyStatus"), &getAgentKeyStatus);
    registry.add(QStringLiteral("removeAgentKey"), &removeAgentKey);
    registry.add(QStringLiteral("setAgentKey"), &setAgentKey);
    registry.add(QStringLiteral("getAiUsageSummary"), &getAiUsageSummary);
    registry.add(QStringLiteral("createSupportRequest"), &createSupportRequest);
}

} // namespace server
