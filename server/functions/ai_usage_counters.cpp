/*
 * Turns the changes of one commit into the writes that keep the usage counters in step with it.
 * counterWrites asks countedAt when each message counted before and after its change, adds up the
 * differences per counter document, then reads each counter that moved and writes its new total.
 * workspaceOpenOptions hands this to the workspace as its derived writes.
 */
#include "server/functions/ai_usage_counters.h"

#include "cloud/field_value.h"
#include "cloud/timestamp.h"

#include <map>

namespace server {

namespace ai_usage {

QString dayId(const QDate &day)
{
    return QStringLiteral("day-") + day.toString(QStringLiteral("yyyy-MM-dd"));
}

QString monthId(const QDate &day)
{
    return QStringLiteral("month-") + day.toString(QStringLiteral("yyyy-MM"));
}

std::optional<QDateTime> countedAt(const QVariantMap &message)
{
    // A message without a role or status passes both tests, so its time alone decides whether it
    // counts.
    if (message.value(QStringLiteral("role")).toString() == QLatin1String("user")
        || message.value(QStringLiteral("status")).toString() == QLatin1String("failed"))
        return std::nullopt;
    const QVariant time = message.value(QStringLiteral("timestamp"));
    // Periods are local, so a UTC time is converted before its date is taken: 23:30 on 14 December
    // falls on the 15th at UTC+1.
    if (time.typeId() == qMetaTypeId<cloud::Timestamp>())
        return time.value<cloud::Timestamp>().toUtcDateTime().toLocalTime();
    if (time.typeId() == QMetaType::QDateTime && time.toDateTime().isValid())
        return time.toDateTime().toLocalTime();
    return std::nullopt;
}

namespace {

// projects/{project}/chats/{chat}/messages/{message}
bool isMessage(const QStringList &document)
{
    return document.size() == 6 && document[0] == QLatin1String("projects") && document[2] == QLatin1String("chats")
        && document[4] == QLatin1String("messages");
}

bool isOrganisation(const QStringList &document)
{
    return document.size() == 2 && document[0] == QLatin1String("organisations");
}

} // namespace

QList<cloud::Write> counterWrites(const QList<cloud::CommitChange> &changes, const cloud::CommitReader &read)
{
    // Changes are summed before any counter is read, as read cannot see the writes gathered here:
    // with 5 stored and two new answers on one day, the sum gives one write of 7, where a write
    // per message would give 6 twice.
    std::map<QStringList, qint64> deltas; // counter document -> change
    QList<cloud::Write> markers;
    QHash<QString, QString> organisationOf; // project -> organisation
    for (const cloud::CommitChange &change : changes) {
        // A new organisation has nothing to count from before: its counts start with it, and no
        // first summary counts its messages again.
        if (isOrganisation(change.document) && !change.before && change.after) {
            cloud::Write marker;
            marker.kind = cloud::Write::Kind::Set;
            marker.document = {QStringLiteral("organisations"), change.document[1], kCollection, kMarker};
            marker.data = {{QStringLiteral("since"), cloud::FieldValue::serverTimestamp()}};
            markers.append(std::move(marker));
            continue;
        }
        // Usage is what was asked of the agent: deleting history (a message, its chat, its client)
        // takes nothing back. Only a message that is still there and changed moves its count.
        if (!isMessage(change.document) || !change.after)
            continue;
        const std::optional<QDateTime> before = change.before ? countedAt(*change.before) : std::nullopt;
        const std::optional<QDateTime> after = countedAt(*change.after);
        // Two empty times are equal, so a message that counts neither before nor after stops here,
        // as does an edit that keeps the day.
        if (before == after || (before && after && before->date() == after->date()))
            continue;
        const QString &project = change.document[1];
        auto organisation = organisationOf.constFind(project);
        if (organisation == organisationOf.cend()) {
            // A missing project is remembered as an empty text, so its other messages do not read
            // it again.
            const std::optional<QVariantMap> stored = read({QStringLiteral("projects"), project});
            organisation = organisationOf.insert(project, stored ? stored->value(QStringLiteral("organisationId")).toString()
                                                                 : QString());
        }
        if (organisation->isEmpty())
            continue;
        const auto add = [&](const QDate &day, qint64 delta) {
            const QStringList base{QStringLiteral("organisations"), *organisation, kCollection};
            deltas[base + QStringList{dayId(day)}] += delta;
            deltas[base + QStringList{monthId(day)}] += delta;
        };
        // An answer moved from 14 to 15 December takes one off the first day and adds one to the
        // second; the month gets both, sums to 0 and is not written.
        if (before)
            add(before->date(), -1);
        if (after)
            add(after->date(), +1);
    }

    QList<cloud::Write> writes = std::move(markers);
    for (const auto &[counter, delta] : deltas) {
        if (delta == 0)
            continue;
        const std::optional<QVariantMap> stored = read(counter);
        const qint64 current = stored ? stored->value(kAnswered).toLongLong() : 0;
        cloud::Write write;
        write.kind = cloud::Write::Kind::Set;
        write.document = counter;
        write.merge = true;
        // The floor matters for an answer its counter never included, such as one older than the
        // counting: 0 stored and a change of -1 give 0.
        write.data = {{kAnswered, std::max<qint64>(0, current + delta)}};
        writes.append(std::move(write));
    }
    return writes;
}

} // namespace ai_usage

cloud::DerivedWrites workspaceDerivedWrites()
{
    return [](const QList<cloud::CommitChange> &changes, const cloud::CommitReader &read) {
        return ai_usage::counterWrites(changes, read);
    };
}

cloud::EmbeddedWorkspaceOptions workspaceOpenOptions()
{
    cloud::EmbeddedWorkspaceOptions options;
    options.derive = workspaceDerivedWrites();
    return options;
}

} // namespace server
