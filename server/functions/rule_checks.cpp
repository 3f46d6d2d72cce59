/*
 * Supplies the small checks from which rule sets for direct database writes are built. The is...
 * functions only answer yes or no, while the others return quietly or throw a cloud::Error by way
 * of refuse or malformed. The two differ in code: one says the caller may not do this, the other
 * that the value is wrong. Messages are assembled from the caller's wording, so a rule set passes
 * in what it is talking about.
 */
#include "server/functions/rule_checks.h"

#include "cloud/value_limits.h"

#include "server/function_error.h"
#include "server/functions/accounts_store.h"

#include "cloud/cloud_error.h"
#include "cloud/timestamp.h"

#include <algorithm>

namespace server::rules {

void refuse(const QString &message)
{
    throw cloud::Error(QStringLiteral("permission-denied"), message);
}

void malformed(const QString &message)
{
    throw cloud::Error(QStringLiteral("invalid-argument"), message);
}

// Returns a reference into the optional, so the optional must outlive its use. A present but empty
// id counts as signed out.
const QString &requireCaller(const std::optional<QString> &uid, const QString &signIn)
{
    if (!uid || uid->isEmpty())
        refuse(signIn);
    return *uid;
}

// Both bounds are inclusive. The length is QString's count of UTF-16 units, so an emoji outside
// the basic plane counts as 2.
bool isText(const QVariant &value, qsizetype minLength, qsizetype maxLength)
{
    if (value.typeId() != QMetaType::QString)
        return false;
    const qsizetype length = value.toString().size();
    return length >= minLength && length <= maxLength;
}

// A null pointer from FieldValue::from means the value is no field operation, so plain data gives
// false.
bool isOperation(const QVariant &value, cloud::FieldValue::Kind kind)
{
    const cloud::FieldValue *operation = cloud::FieldValue::from(value);
    return operation && operation->kind() == kind;
}

bool isTimestamp(const QVariant &value)
{
    return value.typeId() == qMetaTypeId<cloud::Timestamp>();
}

bool isServerTime(const QVariant &value)
{
    return isOperation(value, cloud::FieldValue::Kind::ServerTimestamp);
}

bool isTime(const QVariant &value)
{
    return isTimestamp(value) || isServerTime(value);
}

void onlyKeys(const QVariantMap &data, const QSet<QString> &allowed, const QString &what)
{
    for (auto it = data.cbegin(); it != data.cend(); ++it) {
        // Both placeholders are filled in one arg call, so a key that itself contains "%1" is
        // shown as it is.
        if (!allowed.contains(it.key()))
            refuse(QStringLiteral("%1 cannot set \"%2\".").arg(what, it.key()));
    }
}

void onlyKeys(const QVariantMap &data, std::initializer_list<const char *> allowed, const QString &what)
{
    for (auto it = data.cbegin(); it != data.cend(); ++it) {
        const QString &key = it.key();
        if (std::none_of(allowed.begin(), allowed.end(), [&key](const char *name) { return key == QLatin1String(name); }))
            refuse(QStringLiteral("%1 cannot set \"%2\".").arg(what, key));
    }
}

// Tests presence alone: a key held with a null value passes. The first missing name in the order
// of `keys` is the one reported.
void requireKeys(const QVariantMap &data, std::initializer_list<const char *> keys, const QString &what)
{
    for (const char *key : keys) {
        const QLatin1String name(key);
        // Compared in place: looking a Latin-1 name up would build a QString for every key.
        if (std::none_of(data.keyBegin(), data.keyEnd(), [name](const QString &held) { return held == name; }))
            malformed(QStringLiteral("%1 needs \"%2\".").arg(what, name));
    }
}

void checkForm(bool ok, const QString &what, const QString &key)
{
    if (!ok)
        malformed(QStringLiteral("%1's \"%2\" has the wrong form.").arg(what, key));
}

void checkText(const QVariant &value, qsizetype minLength, qsizetype maxLength, const QString &what, const QString &key)
{
    // Tested ahead of the general form so the message can name the limit. With a maximum of 200, a
    // text of 201 gets that message, while a number or a text that is too short gets the "wrong
    // form" one.
    if (value.typeId() == QMetaType::QString && value.toString().size() > maxLength)
        malformed(cloud::limits::tooLong(QStringLiteral("%1's %2").arg(what, key), maxLength));
    checkForm(isText(value, minLength, maxLength), what, key);
}

// Turns the FunctionError of the shared lookup into the cloud::Error that rule sets throw. Only
// the message survives: whatever code the original carried, the result is "permission-denied".
void requireProjectMember(cloud::Firestore &db, const QString &projectId, const QString &uid, const QString &refusal)
{
    try {
        accounts_store::requireProjectMember(db, projectId, uid, refusal);
    } catch (const FunctionError &e) {
        refuse(e.message());
    }
}

} // namespace server::rules
