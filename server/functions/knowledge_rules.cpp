/*
 * Checks a list of direct writes against the rules for knowledge cards and refuses by throwing, so
 * a normal return means no rule objected. checkKnowledgeWrites picks out the writes under a
 * project's knowledge, checks the caller and the project, then branches on the kind of write. New
 * cards and field updates go through separate key lists but share checkValue for the form of each
 * value. No state is kept between calls apart from the two constant key sets.
 */
#include "server/functions/knowledge_rules.h"

#include "cloud/value_limits.h"

#include "server/functions/rule_checks.h"

#include <QSet>

namespace server {

namespace {

const QSet<QString> &createKeys()
{
    static const QSet<QString> keys{QStringLiteral("title"),   QStringLiteral("category"),       QStringLiteral("summary"),
                                    QStringLiteral("confidence"), QStringLiteral("status"),    QStringLiteral("source"),
                                    QStringLiteral("evidenceSource"), QStringLiteral("pinned"), QStringLiteral("tags"),
                                    QStringLiteral("keywords"), QStringLiteral("createdAt"),   QStringLiteral("updatedAt")};
    return keys;
}

// Narrower than createKeys: source, evidenceSource, confidence, tags and createdAt can be given
// when a card is created but are fixed from then on.
const QSet<QString> &updateKeys()
{
    static const QSet<QString> keys{QStringLiteral("title"),  QStringLiteral("category"), QStringLiteral("summary"),
                                    QStringLiteral("status"), QStringLiteral("pinned"),   QStringLiteral("keywords"),
                                    QStringLiteral("updatedAt")};
    return keys;
}

// Matches deeper paths too, so that checkKnowledgeWrites can refuse them. With a test for exactly
// four segments, projects/p/knowledge/c/x/y would count as another rule's business and be skipped.
bool isKnowledgeCard(const QStringList &document)
{
    return document.size() >= 4 && document.at(0) == QLatin1String("projects") && document.at(2) == QLatin1String("knowledge");
}

// One field's value as the knowledge screens write it.
void checkValue(const QString &key, const QVariant &value)
{
    // A key that no branch names keeps ok true and passes, so callers must have checked the key
    // against createKeys or updateKeys first.
    bool ok = true;
    // Title and summary return early because checkText takes the wording and the key itself; the
    // other keys share the checkForm call at the end.
    if (key == QLatin1String("title"))
        return rules::checkText(value, 0, cloud::limits::kMaxKnowledgeTitle, QStringLiteral("A knowledge card"), key);
    if (key == QLatin1String("summary"))
        return rules::checkText(value, 0, cloud::limits::kMaxKnowledgeSummary, QStringLiteral("A knowledge card"), key);
    if (key == QLatin1String("category") || key == QLatin1String("source") || key == QLatin1String("evidenceSource"))
        ok = rules::isText(value, 0, 40);
    else if (key == QLatin1String("status"))
        ok = value.typeId() == QMetaType::QString
            && (value.toString() == QLatin1String("accepted") || value.toString() == QLatin1String("rejected"));
    else if (key == QLatin1String("pinned"))
        ok = value.typeId() == QMetaType::Bool;
    else if (key == QLatin1String("createdAt") || key == QLatin1String("updatedAt"))
        ok = rules::isTimestamp(value); // the client's clock, never a server stamp
    else if (key == QLatin1String("confidence"))
        ok = value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int;
    else if (key == QLatin1String("keywords") || key == QLatin1String("tags"))
        ok = value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QVariantList;
    rules::checkForm(ok, QStringLiteral("A knowledge card"), key);
}

// A card must arrive whole: a merge, or a set over an existing card, would bypass the narrower key
// list that updates are held to.
void checkCreate(const cloud::Write &write, bool exists)
{
    if (write.merge || exists)
        rules::refuse(QStringLiteral("Knowledge cards are changed field by field, not replaced."));
    const QString what = QStringLiteral("A new knowledge card");
    rules::onlyKeys(write.data, createKeys(), what);
    for (auto it = write.data.cbegin(); it != write.data.cend(); ++it)
        checkValue(it.key(), it.value());
    rules::requireKeys(write.data, {"title", "summary", "category", "status", "source", "createdAt", "updatedAt"}, what);
    // checkValue also lets "rejected" through, since an update may set it. A new card with status
    // "rejected" therefore passes the loop above and is refused here.
    if (write.data.value(QStringLiteral("status")).toString() != QLatin1String("accepted")
        || write.data.value(QStringLiteral("source")).toString() != QLatin1String("user"))
        rules::refuse(QStringLiteral("Cards written here are accepted cards by the user."));
}

void checkUpdate(const cloud::Write &write)
{
    for (const auto &[path, value] : write.fields) {
        // A path with two segments, such as title.x, would write inside a value that checkValue
        // only judges whole, so just single top-level keys pass.
        const QStringList segments = path.segments();
        if (segments.size() != 1 || !updateKeys().contains(segments.first()))
            rules::refuse(QStringLiteral("Only a knowledge card's text, category, status and pin can be changed here."));
        checkValue(segments.first(), value);
    }
}

} // namespace

void checkKnowledgeWrites(cloud::Firestore &db, const std::optional<QString> &uid, const QList<cloud::Write> &writes)
{
    for (const cloud::Write &write : writes) {
        if (!isKnowledgeCard(write.document))
            continue;
        const QString &caller = rules::requireCaller(uid, QStringLiteral("Sign in to change a client's knowledge."));
        if (write.document.size() != 4)
            rules::refuse(QStringLiteral("Knowledge cards have nothing under them."));
        rules::requireProjectMember(db, write.document.at(1), caller,
                                    QStringLiteral("Only members of the client's organisation can change its knowledge."));
        switch (write.kind) {
        case cloud::Write::Kind::Delete:
            break;
        // The refusal has to throw, as there is no break before the Set case.
        case cloud::Write::Kind::DeleteRecursive:
            rules::refuse(QStringLiteral("Knowledge cards are deleted one at a time."));
        case cloud::Write::Kind::Set:
            // The stored card is read for Set alone, because only there does the outcome depend on
            // whether it exists.
            checkCreate(write, db.doc(write.document.join(u'/')).getNow().exists());
            break;
        case cloud::Write::Kind::Update:
            checkUpdate(write);
            break;
        }
    }
}

} // namespace server
