#pragma once

#include "cloud/cloud_error.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

namespace cloud {

// The signed-in account as the application sees it.
struct User {
    QString uid;
    QString email;            // trimmed and lower-cased; empty when the account has none
    QString displayName;      // may be empty
    QStringList providerIds;  // "password" for e-mail and password accounts
    QDateTime lastSignInAt;   // invalid when unknown

    friend bool operator==(const User &, const User &) = default;
};

// E-mail and password authentication.
//
// Every failure is a cloud::Error whose code is one of "invalid-email", "user-disabled",
// "user-not-found", "wrong-password", "invalid-credential", "email-already-in-use",
// "weak-password" (fewer than 6 characters), "network-request-failed", "too-many-requests",
// "no-current-user", "user-token-expired", "invalid-action-code", "expired-action-code" or
// "internal". A wrong password and an unknown address both fail as "invalid-credential".
//
// The sign-in survives a restart. authStateChanged() is emitted on every change of the signed-in
// account (sign-in, sign-up, sign-out, deletion, a session that ended), userChanged() when the
// signed-in account's profile changes.
class Auth : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Auth() override;

    virtual std::optional<User> currentUser() const = 0;

    // Creates the account and signs it in. The address is trimmed and lower-cased; the password
    // is used exactly as given.
    virtual QCoro::Task<User> signUp(QString email, QString password) = 0;
    virtual QCoro::Task<User> signIn(QString email, QString password) = 0;
    virtual void signOut() = 0;

    // Sends a one-time reset code to the address. An address without an account completes the
    // same way and nothing tells it apart.
    virtual QCoro::Task<> sendPasswordResetEmail(QString email) = 0;
    // Sets a new password with a code from the reset message; the code works once.
    virtual QCoro::Task<> confirmPasswordReset(QString code, QString newPassword) = 0;

    // A short-lived token that proves the signed-in account to the server functions. A cached
    // token is returned until it comes close to its expiry, then a new one is issued.
    virtual QCoro::Task<QString> idToken(bool forceRefresh = false) = 0;

    virtual QCoro::Task<> updateDisplayName(QString displayName) = 0;
    // Deletes the signed-in account and signs out.
    virtual QCoro::Task<> deleteUser() = 0;

signals:
    void authStateChanged();
    void userChanged();
};

} // namespace cloud
