#pragma once

#include <QCoroTask>
#include <QObject>

#include <optional>
#include <QString>

#include <functional>

class AuthService;

// The login screen's controller: runs each action with a busy flag and turns every failure into
// one sentence. Never throws to its caller; the result and the fields tell the outcome.
class AuthController : public QObject {
    Q_OBJECT
public:
    // What the credential-store probe found. On the platforms this build runs on the store is
    // always usable.
    struct KeychainHealth {
        bool usable = true;
        QString userMessage; // for the user, when not usable
        QString diagnostics; // one line for the console
    };
    using KeychainProbe = std::function<QCoro::Task<KeychainHealth>()>;

    explicit AuthController(AuthService &service, QObject *parent = nullptr);

    // Asked before each sign-in and registration; without one the store counts as usable.
    void setKeychainProbe(KeychainProbe probe) { m_probe = std::move(probe); }

    bool busy() const { return m_busy; }
    const QString &error() const { return m_error; }     // empty: none
    bool keychainProblem() const { return m_keychainProblem; }
    const QString &notice() const { return m_notice; }   // empty: none

    QCoro::Task<bool> signIn(QString email, QString password);
    QCoro::Task<bool> registerAccount(bool consent, QString fullName, QString email, QString password);
    // "user-not-found" counts as success, so the screen never tells whether an address has an account.
    QCoro::Task<bool> sendPasswordReset(QString email);
    void clearNotice();
    // Forgets the notice, the error and the credential-store problem (on sign-out, so nothing of
    // one user's session, such as an address quoted in a message, is shown to the next).
    void clearMessages();

    // The notice after a reset request: where to look for the message (the folder it lands in
    // when this workspace sends no e-mail).
    static QString resetNotice(const QString &email, const std::optional<QString> &outbox);

signals:
    void changed();

private:
    using Action = std::function<QCoro::Task<>()>;
    QCoro::Task<bool> run(Action action, bool probe);
    QCoro::Task<> resetTreatingUnknownAsSent(QString email);

    AuthService &m_service;
    KeychainProbe m_probe;
    bool m_busy = false;
    QString m_error;
    bool m_keychainProblem = false;
    QString m_notice;
};
