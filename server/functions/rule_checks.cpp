#include "server/functions/rule_checks.h"

#include "server/function_error.h"
#include "server/functions/accounts_store.h"

#include "cloud/cloud_error.h"

namespace server::rules {

void refuse(const QString &message)
{
    throw cloud::Error(QStringLiteral("permission-denied"), message);
}

void malformed(const QString &message)
{
    throw cloud::Error(QStringLiteral("invalid-argument"), message);
}

bool isText(const QVariant &value, qsizetype minLength, qsizetype maxLength)
{
    if (value.typeId() != QMetaType::QString)
        return false;
    const qsizetype length = value.toString().size();
    return length >= minLength && length <= maxLength;
}

bool isOperation(const QVariant &value, cloud::FieldValue::Kind kind)
{
    const cloud::FieldValue *operation = cloud::FieldValue::from(value);
    return operation && operation->kind() == kind;
}

void requireProjectMember(cloud::Firestore &db, const QString &projectId, const QString &uid, const QString &refusal)
{
    try {
        accounts_store::requireProjectMember(db, projectId, uid, refusal);
    } catch (const FunctionError &e) {
        refuse(e.message());
    }
}

} // namespace server::rules
