/*
 * Signs users in, up and out through the authentication client and writes a profile document for
 * each new account. Most client calls pass through authCall, which turns their failures into
 * AuthError; the profile write does not, so its errors keep their own type. Registration creates
 * the account first and the profile second, and takes the account back when the second part fails.
 * Sign-out awaits the registered steps before it ends the sign-in, because they may still need the
 * user's credentials.
 */
#include "src/features/accounts/services/auth_service.h"

#include "src/core/analytics/analytics.h"
#include "src/core/firebase/firebase_services.h"
#include "src/features/accounts/models/app_user.h"
#include "src/features/accounts/models/auth_error.h"
#include "src/features/accounts/models/legal_version.h"

#include <QTimer>

#include <exception>

namespace {

// Awaits a call of the authentication client and marks its failure as an authentication error.
template <typename T>
QCoro::Task<T> authCall(QCoro::Task<T> task)
{
    std::exception_ptr failure;
    try {
        co_return co_await std::move(task);
    } catch (const cloud::Error &error) {
        // Only cloud::Error is converted; any other exception leaves the coroutine unchanged.
        failure = std::make_exception_ptr(AuthError(error));
    }
    std::rethrow_exception(failure);
}

} // namespace

QCoro::Task<> AuthService::signIn(QString email, QString password)
{
    co_await authCall(m_fb.auth().signIn(normalisedEmail(email), password));
    // Reached only after a successful sign-in, since a failure throws out of the await above.
    Analytics::logEvent(QStringLiteral("login"), {{QStringLiteral("method"), QStringLiteral("password")}});
}

QCoro::Task<> AuthService::registerAccount(bool consent, QString fullName, QString email, QString password)
{
    if (!consent)
        throw std::logic_error("You must accept the Terms and Privacy Policy.");
    const cloud::User user = co_await authCall(m_fb.auth().signUp(normalisedEmail(email), password));

    // The failure is held in a variable because C++ allows no co_await inside a catch handler, and
    // undoing the account has to be awaited.
    std::exception_ptr failure;
    try {
        co_await writeProfile(user, fullName);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Undo the account so that the address is free for the next attempt.
        try {
            co_await m_fb.auth().deleteUser();
        } catch (const std::exception &error) {
            // A failed undo is only logged, so the caller still gets the error that stopped the
            // registration.
            qWarning().noquote() << "Could not undo the new account" << user.uid << ":" << error.what();
        }
        std::rethrow_exception(failure);
    }
    Analytics::logEvent(QStringLiteral("sign_up"), {{QStringLiteral("method"), QStringLiteral("password")}});
}

QCoro::Task<> AuthService::writeProfile(cloud::User user, QString fullName)
{
    const QString name = fullName.trimmed();
    co_await authCall(m_fb.auth().updateDisplayName(name));
    // One clock reading serves both createdAt and legalAcceptedAt, so they are equal in a new
    // profile.
    const QDateTime now = QDateTime::currentDateTime();
    const AppUser profile{
        .id = user.uid,
        .email = normalisedEmail(user.email),
        .displayName = name,
        .createdAt = now,
        .legalAcceptedVersion = currentLegalVersion(),
        .legalAcceptedAt = now,
    };
    co_await m_fb.users().doc(user.uid).set(profile.toMap());
}

QCoro::Task<> AuthService::sendPasswordReset(QString email)
{
    co_await authCall(m_fb.auth().sendPasswordResetEmail(normalisedEmail(email)));
}

std::optional<QString> AuthService::mailOutbox() const
{
    // An unset property is an invalid QVariant, which converts to an empty string and so gives
    // none.
    const QString folder = m_fb.auth().property(mailOutboxProperty).toString();
    return folder.isEmpty() ? std::nullopt : std::optional<QString>(folder);
}

QCoro::Task<> AuthService::signOut()
{
    Analytics::logEvent(QStringLiteral("sign_out"));
    co_await runStepsBeforeSignOut();
    m_fb.auth().signOut();
}

QCoro::Task<> AuthService::runStepsBeforeSignOut()
{
    // Copied because steps may be added or removed while one is awaited, which could invalidate an
    // iterator into the map. The copies also keep each callable alive while its coroutine runs. A
    // step removed meanwhile still runs; one added meanwhile does not.
    QList<SignOutStep> steps;
    for (const auto &[id, step] : m_signOutSteps)
        steps.append(step);
    for (const SignOutStep &step : steps) {
        try {
            QCoro::Task<> done = step();
            co_await done;
        } catch (const std::exception &error) {
            qWarning().noquote() << QStringLiteral("[auth] a step before sign-out failed: ") + QString::fromUtf8(error.what());
        }
    }
}

cloud::ListenerRegistration AuthService::beforeSignOut(SignOutStep step)
{
    // Ids grow from 1 and the map iterates by key, which gives the order of adding. The removal
    // captures this service, so the service must outlive the registration.
    const quint64 id = ++m_nextStepId;
    m_signOutSteps.emplace(id, std::move(step));
    return cloud::ListenerRegistration([this, id] { m_signOutSteps.erase(id); });
}

std::optional<cloud::User> AuthService::currentUser() const
{
    return m_fb.auth().currentUser();
}

cloud::ListenerRegistration AuthService::watchAuthState(
    std::function<void(const std::optional<cloud::User> &)> onChange) const
{
    // The receiver scopes both connections: deleting it ends the subscription.
    auto *receiver = new QObject;
    cloud::Auth *auth = &m_fb.auth();
    // Reads the user at delivery time, so a delayed first call reports the state as it is then.
    auto deliver = [auth, onChange = std::move(onChange)] { onChange(auth->currentUser()); };
    QObject::connect(auth, &cloud::Auth::authStateChanged, receiver, deliver);
    // The zero timer fires from the event loop, after the caller has received its registration.
    QTimer::singleShot(0, receiver, deliver);
    return cloud::ListenerRegistration([receiver] { delete receiver; });
}
