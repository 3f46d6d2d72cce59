/*
 * Carries out sign-in, registration and password reset, and keeps the busy flag and messages the
 * screen reads. Each action is wrapped in a function and given to run(), which clears old
 * messages, optionally probes the credential store, awaits the action and turns exceptions into a
 * sentence. Changes are announced through changed() after the fields are set. Code resuming from
 * an await checks that the controller still exists before it touches members.
 */
#include "src/features/accounts/controllers/auth_controller.h"

#include "src/features/accounts/models/auth_error.h"
#include "src/features/accounts/models/auth_messages.h"
#include "src/features/accounts/services/auth_service.h"

#include <QDir>
#include <QPointer>

#include <exception>

AuthController::AuthController(AuthService &service, QObject *parent)
    : QObject(parent)
    , m_service(service)
{
}

QCoro::Task<bool> AuthController::run(Action action, bool probe)
{
    // The controller may be deleted while this coroutine is suspended; self then reads null.
    // Locals and parameters live in the coroutine frame and stay usable.
    QPointer self(this);
    m_busy = true;
    m_error.clear();
    m_keychainProblem = false;
    m_notice.clear();
    emit changed();

    bool ok = false;
    bool probeFailed = false;
    if (probe && m_probe) {
        KeychainHealth health;
        try {
            health = co_await m_probe();
        } catch (const std::exception &error) {
            // A probe that throws counts as an unusable store: the user gets the general sentence,
            // the console the exception's text.
            health = {.usable = false, .userMessage = genericFailureMessage(), .diagnostics = QString::fromUtf8(error.what())};
        }
        if (!self)
            co_return false;
        if (!health.usable) {
            qWarning().noquote() << health.diagnostics;
            m_error = health.userMessage;
            m_keychainProblem = true;
            // The action is skipped, so nothing is sent to the service, but the busy flag is still
            // lowered below.
            probeFailed = true;
        }
    }

    if (!probeFailed) {
        try {
            co_await action();
            ok = true;
        } catch (const AuthError &error) {
            if (self) {
                m_error = friendlyAuthMessage(error.code(), error.message());
                // The store can also fail during the action itself; this raises the same flag as a
                // failed probe.
                m_keychainProblem = error.code() == u"keychain-error";
            }
        } catch (...) {
            if (self)
                m_error = genericFailureMessage();
        }
        // The caller still learns the action's real outcome, though there are no fields left to
        // update.
        if (!self)
            co_return ok;
    }

    m_busy = false;
    emit changed();
    co_return ok;
}

QCoro::Task<bool> AuthController::signIn(QString email, QString password)
{
    // This is not a coroutine itself and returns run()'s task. The captured copies live in the
    // Action held by run()'s frame, so they outlast this call.
    return run([this, email, password] { return m_service.signIn(email, password); }, true);
}

QCoro::Task<bool> AuthController::registerAccount(bool consent, QString fullName, QString email, QString password)
{
    if (!consent) {
        m_error = QStringLiteral("Accept the Terms of Service and Privacy Policy to continue.");
        m_keychainProblem = false;
        emit changed();
        // Gives the caller a task that yields false without starting run(). The lambda captures
        // nothing, so its coroutine does not depend on the temporary closure.
        return []() -> QCoro::Task<bool> { co_return false; }();
    }
    return run([this, consent, fullName, email, password] {
        return m_service.registerAccount(consent, fullName, email, password);
    }, true);
}

// An unknown address returns normally, which run() counts as success. Other authentication errors
// are kept and rethrown after the handler, and exceptions of other types pass straight through, so
// run() words them all.
QCoro::Task<> AuthController::resetTreatingUnknownAsSent(QString email)
{
    std::exception_ptr failure;
    try {
        co_await m_service.sendPasswordReset(email);
    } catch (const AuthError &error) {
        if (error.code() != u"user-not-found")
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<bool> AuthController::sendPasswordReset(QString email)
{
    QPointer self(this);
    // The action is named before the co_await: g++ 12 destroys a lambda built inside a co_await
    // expression twice, which here freed the e-mail text the login screen's field still shows.
    Action reset = [this, email] { return resetTreatingUnknownAsSent(email); };
    const bool ok = co_await run(std::move(reset), false);
    // The notice is set after run() because run() clears it at the start. A true result can also
    // come back after the controller is gone, hence the second check.
    if (ok && self) {
        m_notice = resetNotice(email, m_service.mailOutbox());
        emit changed();
    }
    co_return ok;
}

QString AuthController::resetNotice(const QString &email, const std::optional<QString> &outbox)
{
    // The conditional wording fits both outcomes, since an unknown address also leads here.
    const QString head = QStringLiteral("If an account exists for ") + email.trimmed() + QStringLiteral(", a reset link is on its way.");
    // A workspace without mail keeps the message in a folder: saying "inbox" would send the
    // user looking in the wrong place.
    if (outbox)
        return head + QStringLiteral(" This workspace sends no e-mail: open the message in ") + QDir::toNativeSeparators(*outbox)
            + QLatin1Char('.');
    return head + QStringLiteral(" Check your inbox — and the spam folder.");
}

void AuthController::clearMessages()
{
    if (m_notice.isEmpty() && m_error.isEmpty() && !m_keychainProblem)
        return;
    m_notice.clear();
    m_error.clear();
    m_keychainProblem = false;
    emit changed();
}

void AuthController::clearNotice()
{
    if (m_notice.isEmpty())
        return;
    m_notice.clear();
    emit changed();
}
