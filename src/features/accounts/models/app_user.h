#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

// The profile written once, at sign-up, to users/<id>.
struct AppUser {
    QString id;          // the authentication user id; the document id, not stored as a key
    QString email;       // trimmed and lower-cased
    QString displayName; // trimmed
    QDateTime createdAt;
    QString legalAcceptedVersion;
    QDateTime legalAcceptedAt;

    // email, displayName, createdAt, aiUsage (the usage defaults), legalAcceptedVersion,
    // legalAcceptedAt.
    QVariantMap toMap() const;
};
