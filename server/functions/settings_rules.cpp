#include "server/functions/settings_rules.h"

#include "server/functions/rule_checks.h"

#include <QSet>

namespace server {

namespace {

void checkFeedback(cloud::Firestore &db, const std::optional<QString> &uid, const cloud::Write &write)
{
    if (!uid || uid->isEmpty())
        rules::refuse(QStringLiteral("Sign in to send feedback."));
    if (write.document.size() != 2)
        rules::refuse(QStringLiteral("Feedback has nothing under it."));
    if (write.kind != cloud::Write::Kind::Set || write.merge || db.doc(write.document.join(u'/')).getNow().exists())
        rules::refuse(QStringLiteral("Feedback cannot be changed once it is sent."));

    static const QSet<QString> required{QStringLiteral("uid"),     QStringLiteral("kind"),     QStringLiteral("message"),
                                        QStringLiteral("status"),  QStringLiteral("section"),  QStringLiteral("platform"),
                                        QStringLiteral("createdAt")};
    static const QSet<QString> optionalTexts{QStringLiteral("email"), QStringLiteral("displayName"),
                                             QStringLiteral("organisationId"), QStringLiteral("projectId"),
                                             QStringLiteral("appVersion")};
    for (auto it = write.data.cbegin(); it != write.data.cend(); ++it) {
        if (!required.contains(it.key()) && !optionalTexts.contains(it.key()))
            rules::refuse(QStringLiteral("Feedback cannot hold \"%1\".").arg(it.key()));
        if (optionalTexts.contains(it.key()) && !rules::isText(it.value(), 1, 320))
            rules::malformed(QStringLiteral("Feedback's \"%1\" has the wrong form.").arg(it.key()));
    }
    for (const QString &key : required) {
        if (!write.data.contains(key))
            rules::malformed(QStringLiteral("Feedback needs \"%1\".").arg(key));
    }
    if (write.data.value(QStringLiteral("uid")).toString() != *uid || !rules::isText(write.data.value(QStringLiteral("uid")), 1, 128))
        rules::refuse(QStringLiteral("Feedback is sent in your own name only."));
    const QVariant kind = write.data.value(QStringLiteral("kind"));
    if (!rules::isText(kind, 1, 16) || !QStringList{QStringLiteral("bug"), QStringLiteral("feature"), QStringLiteral("feedback")}.contains(kind.toString()))
        rules::malformed(QStringLiteral("Feedback's kind is one of bug, feature or feedback."));
    if (!rules::isText(write.data.value(QStringLiteral("message")), 1, 5000))
        rules::malformed(QStringLiteral("Feedback's message holds 1 to 5000 characters."));
    if (write.data.value(QStringLiteral("status")) != QVariant(QStringLiteral("new")))
        rules::malformed(QStringLiteral("New feedback has the status \"new\"."));
    if (!rules::isText(write.data.value(QStringLiteral("section")), 0, 40) || !rules::isText(write.data.value(QStringLiteral("platform")), 1, 40))
        rules::malformed(QStringLiteral("Feedback's section and platform are short texts."));
    if (!rules::isOperation(write.data.value(QStringLiteral("createdAt")), cloud::FieldValue::Kind::ServerTimestamp))
        rules::malformed(QStringLiteral("Feedback takes the server's time."));
}

// Whether the write changes the organisation's name, and to what.
std::optional<QVariant> nameChange(const cloud::Write &write)
{
    switch (write.kind) {
    case cloud::Write::Kind::Set:
        if (write.data.contains(QStringLiteral("name")))
            return write.data.value(QStringLiteral("name"));
        return std::nullopt;
    case cloud::Write::Kind::Update:
        for (const auto &[path, value] : write.fields) {
            if (path.segments().value(0) == QLatin1String("name"))
                return path.segments().size() == 1 ? value : QVariant();
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

void checkOrganisationName(cloud::Firestore &db, const std::optional<QString> &uid, const cloud::Write &write)
{
    if (write.document.size() != 2)
        return;
    const std::optional<QVariant> name = nameChange(write);
    if (!name)
        return;
    const cloud::DocumentSnapshot organisation = db.doc(write.document.join(u'/')).getNow();
    if (!organisation.exists())
        return; // a new organisation names itself; creating one is not this rule's business
    if (!uid || uid->isEmpty() || organisation.get(QStringLiteral("ownerId")).toString() != *uid)
        rules::refuse(QStringLiteral("Only the owner can rename the organisation."));
    if (!rules::isText(*name, 1, 80) || name->toString().trimmed().isEmpty())
        rules::malformed(QStringLiteral("An organisation's name holds 1 to 80 characters."));
}

} // namespace

void checkSettingsWrites(cloud::Firestore &db, const std::optional<QString> &uid, const QList<cloud::Write> &writes)
{
    for (const cloud::Write &write : writes) {
        const QString collection = write.document.value(0);
        if (collection == QLatin1String("feedback"))
            checkFeedback(db, uid, write);
        else if (collection == QLatin1String("organisations"))
            checkOrganisationName(db, uid, write);
    }
}

} // namespace server
