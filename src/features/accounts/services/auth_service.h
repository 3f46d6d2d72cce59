#pragma once

#include "cloud/auth.h"
#include "cloud/firestore.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <map>
#include <optional>

class FirebaseServices;

// Stateless access to the authentication client and to the user's profile document.
// Failures of the authentication client reach the caller as AuthError (a cloud::Error with the
// client's code and message); failures of the database as they were raised.
class AuthService {
public:
    explicit AuthService(FirebaseServices &fb) : m_fb(fb) {}

    // Signs in with the address trimmed and lower-cased and the password as typed; logs "login".
    QCoro::Task<> signIn(QString email, QString password);

    // Creates the account, names it, writes users/<uid> and logs "sign_up". Without consent it
    // fails with std::logic_error("You must accept the Terms and Privacy Policy."). When any step
    // after the account's creation fails, the new account is deleted again before the failure
    // is passed on, so a retry starts from scratch and no account lives without its profile.
    QCoro::Task<> registerAccount(bool consent, QString fullName, QString email, QString password);

    // Asks for a reset e-mail to the address trimmed and lower-cased.
    QCoro::Task<> sendPasswordReset(QString email);
    // The folder the reset message lands in when this workspace sends no e-mail; none when it is
    // e-mailed. A workspace without mail names the folder in the authentication client's property
    // `mailOutboxProperty`.
    std::optional<QString> mailOutbox() const;
    static constexpr const char *mailOutboxProperty = "mailOutbox";

    // Logs "sign_out", runs the steps before sign-out, then signs out.
    QCoro::Task<> signOut();

    // Work that needs the signed-in user's credentials and must not be lost by a sign-out (the
    // deletes of the client rail still in their undo window). Every sign-out awaits the steps,
    // in the order they were added, before it ends the sign-in; a step that fails is logged and
    // does not hold the sign-out up. The step is removed with its registration.
    using SignOutStep = std::function<QCoro::Task<>()>;
    [[nodiscard]] cloud::ListenerRegistration beforeSignOut(SignOutStep step);
    // Runs those steps without signing out: the program ends, and what they carry out must
    // not be lost with it.
    QCoro::Task<> runStepsBeforeSignOut();

    std::optional<cloud::User> currentUser() const;

    // Calls `onChange` with the signed-in user (or none) once soon after subscribing and then on
    // every change of the sign-in state, until the registration is destroyed.
    [[nodiscard]] cloud::ListenerRegistration watchAuthState(
        std::function<void(const std::optional<cloud::User> &)> onChange) const;

    static QString normalisedEmail(const QString &email) { return email.trimmed().toLower(); }

private:
    QCoro::Task<> writeProfile(cloud::User user, QString fullName);

    FirebaseServices &m_fb;
    std::map<quint64, SignOutStep> m_signOutSteps;
    quint64 m_nextStepId = 0;
};
