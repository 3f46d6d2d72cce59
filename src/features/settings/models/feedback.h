#pragma once

#include "cloud/auth.h"
#include "cloud/value_limits.h"

#include <QString>
#include <QVariantMap>

#include <optional>

// What a feedback message is about; the first is the dialog's initial choice.
enum class FeedbackKind { bug, feature, feedback };

namespace feedback {

inline constexpr qsizetype kMaxMessage = cloud::limits::kMaxFeedbackMessage;

QList<FeedbackKind> allKinds();
QString toWire(FeedbackKind kind);   // "bug", "feature", "feedback"
QString label(FeedbackKind kind);    // "Report a bug", …
QString description(FeedbackKind kind);
QString hint(FeedbackKind kind);     // the empty message field's hint
QString icon(FeedbackKind kind);     // a glyph of the icon font
// The thanks view's second line.
QString thanks(FeedbackKind kind);

// Where the user is when sending.
struct Place {
    std::optional<QString> organisationId;
    std::optional<QString> projectId;
    QString section; // the shell section's name, "home", "studio", "settings", …
};

// The document one send adds to `feedback`: the user, the kind, the trimmed message cut to 5000
// characters, where the user is, the running version when known, and the server's time.
QVariantMap document(const cloud::User &user, FeedbackKind kind, const QString &message, const Place &place,
                     const std::optional<QString> &appVersion);

} // namespace feedback
