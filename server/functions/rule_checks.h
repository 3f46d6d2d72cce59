#pragma once

#include "cloud/field_value.h"
#include "cloud/firestore.h"

#include <QSet>
#include <QString>
#include <QVariant>

#include <initializer_list>
#include <optional>

// What the rule sets of the program's database handle share: their two refusals and the checks of
// a caller and of a value's form that every set makes.
namespace server::rules {

// Refuses the commit: the caller may not make this change ("permission-denied").
[[noreturn]] void refuse(const QString &message);
// Refuses the commit: a value has the wrong form ("invalid-argument").
[[noreturn]] void malformed(const QString &message);

// The signed-in caller; refuses with `signIn` when no one is.
const QString &requireCaller(const std::optional<QString> &uid, const QString &signIn);

// A text of minLength to maxLength characters.
bool isText(const QVariant &value, qsizetype minLength, qsizetype maxLength);
// A field operation of that kind (a server time stamp, an array union, a delete).
bool isOperation(const QVariant &value, cloud::FieldValue::Kind kind);
// A time the client stamped.
bool isTimestamp(const QVariant &value);
// The server's time, stamped when the commit is written.
bool isServerTime(const QVariant &value);
// Either of the two.
bool isTime(const QVariant &value);

// Refuses a key outside `allowed`: "<what> cannot set "<key>"."
void onlyKeys(const QVariantMap &data, const QSet<QString> &allowed, const QString &what);
// The same for a few keys, without building a set on every write.
void onlyKeys(const QVariantMap &data, std::initializer_list<const char *> allowed, const QString &what);
// Refuses as malformed when a key is missing: "<what> needs "<key>"."
void requireKeys(const QVariantMap &data, std::initializer_list<const char *> keys, const QString &what);
// Refuses as malformed unless `ok`: "<what>'s "<key>" has the wrong form."
void checkForm(bool ok, const QString &what, const QString &key);
// Refuses as malformed unless `value` is a text of minLength to maxLength characters; a longer
// text is refused with its limit named: "<what>'s <key> can be at most 200 characters."
void checkText(const QVariant &value, qsizetype minLength, qsizetype maxLength, const QString &what, const QString &key);

// Refuses as malformed when `data` holds `key` with a value `ok` does not accept (an optional field).
template <typename Check>
void checkOptional(const QVariantMap &data, const QString &key, const QString &what, Check &&ok)
{
    const auto found = data.constFind(key);
    if (found != data.cend())
        checkForm(ok(*found), what, key);
}

// Refuses with `refusal` unless `uid` is a member of the organisation the stored project belongs to.
void requireProjectMember(cloud::Firestore &db, const QString &projectId, const QString &uid, const QString &refusal);

} // namespace server::rules
