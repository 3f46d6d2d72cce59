/*
 * Goes through the writes of a commit and refuses the first research dismissal that breaks a rule;
 * writes of another shape pass without a check here. isResearchDismissal picks them by shape
 * alone, then checkAgentWrites tests the caller, the membership, the stored message and the ids in
 * that order, each test throwing on failure.
 */
#include "server/functions/agent_rules.h"

#include "server/functions/rule_checks.h"

#include "cloud/field_value.h"

namespace server {

namespace {

const QString kDismissed = QStringLiteral("dismissedResearchIds");

bool isMessage(const QStringList &document)
{
    return document.size() == 6 && document.at(0) == QLatin1String("projects") && document.at(2) == QLatin1String("chats")
           && document.at(4) == QLatin1String("messages");
}

// Research ids added with an array union: 1 to 50 texts of 1 to 128 characters.
bool isAddedIds(const QVariant &value)
{
    // A plain list is refused even when its ids are good: it would replace the stored list, where
    // a union adds to it.
    const cloud::FieldValue *operation = cloud::FieldValue::from(value);
    if (!operation || operation->kind() != cloud::FieldValue::Kind::ArrayUnion)
        return false;
    const QVariantList ids = operation->elements();
    if (ids.isEmpty() || ids.size() > 50)
        return false;
    for (const QVariant &id : ids) {
        if (!rules::isText(id, 1, 128))
            return false;
    }
    return true;
}

} // namespace

bool isResearchDismissal(const cloud::Write &write)
{
    return write.kind == cloud::Write::Kind::Set && write.merge && isMessage(write.document) && write.data.size() == 1
           && write.data.contains(kDismissed);
}

void checkAgentWrites(cloud::Firestore &db, const std::optional<QString> &uid, const QList<cloud::Write> &writes)
{
    for (const cloud::Write &write : writes) {
        if (!isResearchDismissal(write))
            continue;
        const QString &caller = rules::requireCaller(uid, QStringLiteral("Sign in to use a client's chats."));
        rules::requireProjectMember(db, write.document.at(1), caller,
                                    QStringLiteral("Only members of the client's organisation can use its chats."));
        // A merging set creates a document that is missing, so existence is tested here.
        // Membership is tested before it, so an outsider does not learn whether a message exists.
        if (!db.doc(write.document.join(u'/')).getNow().exists())
            rules::refuse(QStringLiteral("Only an existing message can be marked."));
        rules::checkForm(isAddedIds(write.data.value(kDismissed)), QStringLiteral("A message"), kDismissed);
    }
}

} // namespace server
