#pragma once

#include "cloud/auth.h"
#include "cloud/auth_password.h"
#include "cloud/auth_throttle.h"
#include "cloud/auth_token.h"

#include <QHash>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

namespace cloud {

struct EmbeddedAuthOptions {
    // Stretching of new password hashes. Only tests lower it; sign-in uses each hash's own count.
    int passwordIterations = auth_password::kIterations;
    std::chrono::milliseconds idTokenLifetime = std::chrono::hours(1);
    std::chrono::milliseconds resetCodeLifetime = std::chrono::hours(1);
    AuthThrottle::Policy throttle;
    auth_token::Clock clock;
};

// What a valid ID token proves.
struct VerifiedIdToken {
    QString uid;
    QString email;
    QDateTime expiresAt;
};

// What a password-reset code is good for.
enum class ResetCodeStatus {
    Valid,
    Expired,
    Used,            // it set a new password already
    Unknown,         // never issued, or replaced by a newer one
    TooManyAttempts, // too many unknown codes were tried lately
};

struct ResetCodeCheck {
    ResetCodeStatus status = ResetCodeStatus::Unknown;
    QString email; // the account's address, for a valid, expired or used code
};

// Accounts kept in the workspace folder:
//   auth/users.json     the accounts with their salted password hashes
//   auth/session.json   the signed-in account of this installation
//   auth/signing.key    the secret that signs ID tokens
//   outbox/             password reset messages (there is no mail server)
// Files are written atomically and readable by the owner only.
//
// A reset message links to the reset page of the local workspace server, which tells the page's
// address with setPasswordResetPage() once it listens; without a page the message carries the
// code itself. Only the SHA-256 of a code is kept; a code works once, for resetCodeLifetime, and
// a newer one replaces it. Unknown codes count as failed attempts of one throttle, so codes
// cannot be guessed in bulk.
class EmbeddedAuth final : public Auth {
    Q_OBJECT
public:
    // Throws cloud::Error ("internal") when the workspace's sign-in data cannot be read; a damaged
    // file is left as it is.
    explicit EmbeddedAuth(QString workspaceFolder, EmbeddedAuthOptions options = {}, QObject *parent = nullptr);
    ~EmbeddedAuth() override;

    // Creates the workspace's signing key where it has none, as the constructor would, so that
    // the constructor only reads it: for a start that prepares the workspace on a worker. Throws
    // as the constructor does.
    static void prepareKey(const QString &workspaceFolder);

    std::optional<User> currentUser() const override;
    QCoro::Task<User> signUp(QString email, QString password) override;
    QCoro::Task<User> signIn(QString email, QString password) override;
    void signOut() override;
    QCoro::Task<> sendPasswordResetEmail(QString email) override;
    QCoro::Task<> confirmPasswordReset(QString code, QString newPassword) override;
    QCoro::Task<QString> idToken(bool forceRefresh = false) override;
    QCoro::Task<> updateDisplayName(QString displayName) override;
    QCoro::Task<> deleteUser() override;

    // For the local server: the account a token proves, or none when the token is malformed,
    // forged, expired, issued before the account's last password reset, or the account is gone
    // or disabled.
    std::optional<VerifiedIdToken> verifyIdToken(QStringView token) const;

    // The address reset messages link to, "http://127.0.0.1:PORT/path"; the code goes in its
    // "code" query item. Empty: the messages carry the code.
    void setPasswordResetPage(const QString &pageUrl) { m_resetPage = pageUrl; }
    QString passwordResetPage() const { return m_resetPage; }
    // For the reset page. An unknown code counts as a failed attempt.
    ResetCodeCheck checkPasswordResetCode(const QString &code);

    // Administration for the server functions; synchronous. Tokens of a deleted or disabled
    // account stop working at once; this installation's session ends when it next asks for a
    // token (idToken() then fails and signs out), as with the hosted service.
    std::optional<User> userById(const QString &uid) const;
    std::optional<User> userByEmail(const QString &email) const;
    bool deleteUserById(const QString &uid);
    void setUserDisabled(const QString &uid, bool disabled);

    const AuthThrottle &throttle() const { return m_throttle; }
    QString outboxFolder() const;

private:
    struct Account {
        QString uid;
        QString email;
        QString displayName;
        auth_password::Hash password;
        qint64 createdAt = 0;
        qint64 lastSignInAt = 0;
        int generation = 0;          // raised by a password reset: older tokens and sessions are void
        bool disabled = false;
        QByteArray resetCodeHash;    // SHA-256 of the pending reset code, never the code
        qint64 resetExpiresAt = 0;
        QByteArray usedResetCodeHash; // SHA-256 of the code that set the password last

        QJsonObject toJson() const;
        static std::optional<Account> fromJson(const QString &uid, const QJsonObject &object);
        User toUser() const;
    };
    using Accounts = QHash<QString, Account>;

    QDateTime now() const { return auth_token::now(m_options.clock); }
    QString usersPath() const;
    QString sessionPath() const;
    void load();
    const Account *findByEmail(const QString &normalisedEmail) const;
    // Applies a change to a copy of the accounts, writes it, and only then keeps it.
    void commit(const std::function<void(Accounts &)> &change);
    void startSession(const QString &uid);
    void endSession();
    QString writeResetMessage(const QString &email, const QString &code, const QDateTime &expiresAt) const;
    const Account *pendingResetHolder(const QByteArray &codeHash) const;

    QString m_folder;
    EmbeddedAuthOptions m_options;
    QByteArray m_signingKey;
    Accounts m_accounts;
    QString m_currentUid;
    User m_signedInUser; // the account as it was signed in, for after a deletion by the server
    QString m_cachedToken;
    QDateTime m_cachedTokenExpiry;
    // The claims of the token verified last, whose signature then matched: the rules check the
    // same token on every commit, and its times and account are still checked on each call.
    struct VerifiedClaims {
        QString token;
        QString uid;
        int generation = -1;
        qint64 issuedAt = 0;
        qint64 expiresAt = 0;
    };
    mutable std::mutex m_verifiedMutex; // the local server may verify on another thread
    mutable std::optional<VerifiedClaims> m_lastVerified;
    AuthThrottle m_throttle;
    QString m_resetPage;
};

std::unique_ptr<EmbeddedAuth> openEmbeddedAuth(QString workspaceFolder, EmbeddedAuthOptions options = {});

} // namespace cloud
