/*
 * Vets the writes whose path starts in `feedback` and refuses by throwing, so the first bad one
 * ends the check of the whole list. The checks go from who is calling, to whether the write makes
 * a new document, to which fields are there, and last to each field's value. Writes to other
 * collections pass through unjudged.
 */
#include "server/functions/settings_rules.h"

#include "cloud/value_limits.h"

#include "server/functions/rule_checks.h"

#include <QSet>

namespace server {

namespace {

void checkFeedback(cloud::Firestore &db, const std::optional<QString> &uid, const cloud::Write &write)
{
    const QString &caller = rules::requireCaller(uid, QStringLiteral("Sign in to send feedback."));
    // The path is a list of segments: two are the collection and the id, while a document nested
    // under a feedback would have four.
    if (write.document.size() != 2)
        rules::refuse(QStringLiteral("Feedback has nothing under it."));
    // Any other kind of write, or a merge, is refused before the database is read. A plain Set
    // still needs that read, as it would replace a document already stored under the id.
    if (write.kind != cloud::Write::Kind::Set || write.merge || db.doc(write.document.join(u'/')).getNow().exists())
        rules::refuse(QStringLiteral("Feedback cannot be changed once it is sent."));

    const QString what = QStringLiteral("Feedback");
    static const QSet<QString> required{QStringLiteral("uid"),     QStringLiteral("kind"),     QStringLiteral("message"),
                                        QStringLiteral("status"),  QStringLiteral("section"),  QStringLiteral("platform"),
                                        QStringLiteral("createdAt")};
    static const QSet<QString> optionalTexts{QStringLiteral("email"), QStringLiteral("displayName"),
                                             QStringLiteral("organisationId"), QStringLiteral("projectId"),
                                             QStringLiteral("appVersion")};
    for (auto it = write.data.cbegin(); it != write.data.cend(); ++it) {
        if (!required.contains(it.key()) && !optionalTexts.contains(it.key()))
            rules::refuse(QStringLiteral("Feedback cannot hold \"%1\".").arg(it.key()));
        // The optional texts share the e-mail's length cap. The minimum is 1, so a sender with
        // nothing to give leaves the key out.
        if (optionalTexts.contains(it.key()))
            rules::checkText(it.value(), 1, cloud::limits::kMaxEmail, what, it.key());
    }
    // The loop above sees only the keys that are present; this finds the ones left out.
    rules::requireKeys(write.data, {"uid", "kind", "message", "status", "section", "platform", "createdAt"}, what);
    if (write.data.value(QStringLiteral("uid")).toString() != caller || !rules::isText(write.data.value(QStringLiteral("uid")), 1, 128))
        rules::refuse(QStringLiteral("Feedback is sent in your own name only."));
    const QVariant kind = write.data.value(QStringLiteral("kind"));
    if (!rules::isText(kind, 1, 16) || !QStringList{QStringLiteral("bug"), QStringLiteral("feature"), QStringLiteral("feedback")}.contains(kind.toString()))
        rules::malformed(QStringLiteral("Feedback's kind is one of bug, feature or feedback."));
    if (!rules::isText(write.data.value(QStringLiteral("message")), 1, cloud::limits::kMaxFeedbackMessage))
        rules::malformed(QStringLiteral("Feedback's message holds 1 to %1 characters.").arg(cloud::limits::grouped(cloud::limits::kMaxFeedbackMessage)));
    if (write.data.value(QStringLiteral("status")) != QVariant(QStringLiteral("new")))
        rules::malformed(QStringLiteral("New feedback has the status \"new\"."));
    // The section may be empty, the platform may not.
    if (!rules::isText(write.data.value(QStringLiteral("section")), 0, 40) || !rules::isText(write.data.value(QStringLiteral("platform")), 1, 40))
        rules::malformed(QStringLiteral("Feedback's section and platform are short texts."));
    if (!rules::isServerTime(write.data.value(QStringLiteral("createdAt"))))
        rules::malformed(QStringLiteral("Feedback takes the server's time."));
}

} // namespace

void checkSettingsWrites(cloud::Firestore &db, const std::optional<QString> &uid, const QList<cloud::Write> &writes)
{
    for (const cloud::Write &write : writes) {
        if (write.document.value(0) == QLatin1String("feedback"))
            checkFeedback(db, uid, write);
    }
}

} // namespace server
