#pragma once

#include "cloud/field_value.h"
#include "cloud/firestore.h"

#include <QString>
#include <QVariant>

// What the rule sets of the program's database handle share: their two refusals and the checks of
// a value's form that every set makes.
namespace server::rules {

// Refuses the commit: the caller may not make this change ("permission-denied").
[[noreturn]] void refuse(const QString &message);
// Refuses the commit: a value has the wrong form ("invalid-argument").
[[noreturn]] void malformed(const QString &message);

// A text of minLength to maxLength characters.
bool isText(const QVariant &value, qsizetype minLength, qsizetype maxLength);
// A field operation of that kind (a server time stamp, an array union, a delete).
bool isOperation(const QVariant &value, cloud::FieldValue::Kind kind);

// Refuses with `refusal` unless `uid` is a member of the organisation the stored project belongs to.
void requireProjectMember(cloud::Firestore &db, const QString &projectId, const QString &uid, const QString &refusal);

} // namespace server::rules
