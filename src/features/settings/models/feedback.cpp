/*
 * Supplies the fixed texts and icons for each kind of feedback and builds the document that one
 * message is stored as. The text functions are plain switches over FeedbackKind, while document
 * combines the wire name of the kind with the user, the message and the place it was sent from.
 * Nothing is sent from here; the caller gets a map to write.
 */
#include "src/features/settings/models/feedback.h"

#include "cloud/field_value.h"

namespace feedback {

QList<FeedbackKind> allKinds()
{
    return {FeedbackKind::bug, FeedbackKind::feature, FeedbackKind::feedback};
}

// These names are stored with the message, so renaming one would split old and new documents of
// the same kind.
QString toWire(FeedbackKind kind)
{
    switch (kind) {
    case FeedbackKind::bug: return QStringLiteral("bug");
    case FeedbackKind::feature: return QStringLiteral("feature");
    case FeedbackKind::feedback: return QStringLiteral("feedback");
    }
    // Reached only by a value outside the enum, which is stored as general feedback so that the
    // field is never empty. The display functions below return an empty string in that case.
    return QStringLiteral("feedback");
}

QString label(FeedbackKind kind)
{
    switch (kind) {
    case FeedbackKind::bug: return QStringLiteral("Report a bug");
    case FeedbackKind::feature: return QStringLiteral("Request a feature");
    case FeedbackKind::feedback: return QStringLiteral("Share feedback");
    }
    return {};
}

QString description(FeedbackKind kind)
{
    switch (kind) {
    case FeedbackKind::bug: return QStringLiteral("Something broke");
    case FeedbackKind::feature: return QStringLiteral("Something missing");
    case FeedbackKind::feedback: return QStringLiteral("Anything else");
    }
    return {};
}

QString hint(FeedbackKind kind)
{
    switch (kind) {
    case FeedbackKind::bug:
        return QStringLiteral("What happened, and what did you expect? Steps to reproduce it help us most.");
    case FeedbackKind::feature: return QStringLiteral("What would you like Brisko to do, and what would it help you with?");
    case FeedbackKind::feedback: return QStringLiteral("Anything on your mind — what you love, what slows you down.");
    }
    return {};
}

QString icon(FeedbackKind kind)
{
    switch (kind) {
    case FeedbackKind::bug: return QStringLiteral("bug");
    case FeedbackKind::feature: return QStringLiteral("lightbulb");
    case FeedbackKind::feedback: return QStringLiteral("message-circle");
    }
    return {};
}

// Feature requests and general feedback share the second sentence.
QString thanks(FeedbackKind kind)
{
    return kind == FeedbackKind::bug ? QStringLiteral("We read every bug report and will look into this.")
                                     : QStringLiteral("We read every message. It goes straight to the team building Brisko.");
}

// The message is trimmed before it is cut, so outer blanks do not use up the limit: three spaces
// followed by 5000 characters keep all 5000. An empty message is not rejected here and gives a
// document with an empty text.
QVariantMap document(const cloud::User &user, FeedbackKind kind, const QString &message, const Place &place,
                     const std::optional<QString> &appVersion)
{
    QVariantMap doc{
        {QStringLiteral("uid"), user.uid},
        {QStringLiteral("kind"), toWire(kind)},
        {QStringLiteral("message"), message.trimmed().left(kMaxMessage)},
        {QStringLiteral("status"), QStringLiteral("new")},
        {QStringLiteral("section"), place.section},
        {QStringLiteral("platform"), QStringLiteral("windows")},
        {QStringLiteral("createdAt"), cloud::FieldValue::serverTimestamp()},
    };
    // From here on, a value that is not known leaves its key out altogether, so a reader must
    // expect these fields to be absent.
    if (!user.email.isEmpty())
        doc.insert(QStringLiteral("email"), user.email);
    if (!user.displayName.isEmpty())
        doc.insert(QStringLiteral("displayName"), user.displayName);
    // Only presence is tested for the two ids, whereas an empty app version counts as unknown.
    if (place.organisationId)
        doc.insert(QStringLiteral("organisationId"), *place.organisationId);
    if (place.projectId)
        doc.insert(QStringLiteral("projectId"), *place.projectId);
    if (appVersion && !appVersion->isEmpty())
        doc.insert(QStringLiteral("appVersion"), *appVersion);
    return doc;
}

} // namespace feedback
