/*
 * Judges a list of pending database writes and throws at the first one that breaks the rules for
 * reports; returning normally means no objection. Each write is sorted by its path, then checked
 * for a signed-in member, then by its kind. Updates go on field by field to checkField, which
 * compares them with the stored report. Nothing is written here.
 */
#include "server/functions/report_rules.h"

#include "server/functions/rule_checks.h"

#include "cloud/value_limits.h"

namespace server {

namespace {

// Matches a report and whatever lies deeper. For projects/p1/reports/r1 the size is 4 and index 2
// is "reports"; projects/p1/chats/c1 has the same size but fails on index 2. The size test comes
// first so the at() calls stay in range.
bool isUnderReports(const QStringList &document)
{
    return document.size() >= 4 && document.at(0) == QLatin1String("projects") && document.at(2) == QLatin1String("reports");
}

// A field that was never stored and one stored as null both count as absent.
bool isAbsent(const QVariant &value)
{
    return !value.isValid() || value.isNull() || value.typeId() == QMetaType::Nullptr;
}

// Refuses in two ways: a field outside the list is "permission-denied", while a listed field with
// a wrong value is "invalid-argument" through checkForm or checkText.
void checkField(const QString &key, const QVariant &value, const QString &uid, const QVariantMap &stored)
{
    bool ok = false;
    if (key == QLatin1String("content") || key == QLatin1String("originalContent")) {
        rules::checkText(value, 0, cloud::limits::kMaxNarrativeLength, QStringLiteral("A report"), QStringLiteral("narrative"));
        ok = true;
    } else if (key == QLatin1String("metrics") || key == QLatin1String("originalMetrics"))
        ok = value.typeId() == QMetaType::QVariantMap;
    else if (key == QLatin1String("manuallyEdited"))
        ok = value.typeId() == QMetaType::Bool;
    else if (key == QLatin1String("editedAt"))
        ok = rules::isServerTime(value) || rules::isOperation(value, cloud::FieldValue::Kind::Delete);
    else if (key == QLatin1String("editedByUid"))
        ok = (value.typeId() == QMetaType::QString && value.toString() == uid)
            || rules::isOperation(value, cloud::FieldValue::Kind::Delete);
    else
        rules::refuse(QStringLiteral("Only a report's narrative, metrics and edit marks can be changed here."));
    rules::checkForm(ok, QStringLiteral("A report"), key);
    // The first edit keeps the AI version; later writes never replace it.
    if ((key == QLatin1String("originalContent") || key == QLatin1String("originalMetrics")) && !isAbsent(stored.value(key)))
        rules::refuse(QStringLiteral("The report's original AI version is kept as it is."));
}

} // namespace

void checkReportWrites(cloud::Firestore &db, const std::optional<QString> &uid, const QList<cloud::Write> &writes)
{
    for (const cloud::Write &write : writes) {
        if (!isUnderReports(write.document))
            continue;
        const QString &caller = rules::requireCaller(uid, QStringLiteral("Sign in to change a client's reports."));
        // Segments alternate between collection and document, so 4 is the report itself and 6 an
        // entry in a collection below it. Other depths, or a collection not called "actions", are
        // refused even for members.
        const bool isReport = write.document.size() == 4;
        const bool isAction = write.document.size() == 6 && write.document.at(4) == QLatin1String("actions");
        if (!isReport && !isAction)
            rules::refuse(QStringLiteral("Reports hold only their proposed actions."));
        rules::requireProjectMember(db, write.document.at(1), caller,
                                    QStringLiteral("Only members of the client's organisation can change its reports."));
        switch (write.kind) {
        case cloud::Write::Kind::Delete:
        case cloud::Write::Kind::DeleteRecursive:
            break; // a report goes with its actions
        // No break is needed: refuse never returns, so control cannot fall through into Update.
        case cloud::Write::Kind::Set:
            rules::refuse(isReport ? QStringLiteral("Reports are written by the server.")
                            : QStringLiteral("A report's actions are written by the server."));
        case cloud::Write::Kind::Update: {
            if (isAction)
                rules::refuse(QStringLiteral("A report's actions are decided through the server."));
            // The report as stored before this write, which tells checkField whether an original
            // is already kept.
            const QVariantMap stored = db.doc(write.document.join(u'/')).getNow().data();
            // A path that reaches inside a field, such as metrics followed by one of its keys, is
            // refused because checkField judges whole top-level fields.
            for (const auto &[path, value] : write.fields) {
                if (path.size() != 1)
                    rules::refuse(QStringLiteral("Only a report's narrative, metrics and edit marks can be changed here."));
                checkField(path.first(), value, caller, stored);
            }
            break;
        }
        }
    }
}

} // namespace server
