/*
 * Keeps the user accounts, the signed-in session and the password resets of one workspace, in
 * memory and in JSON files under its folder. The constructor loads the signing key, the accounts
 * and the session. Account changes then go through commit(), which writes the file before the new
 * map replaces the old one, and startSession() and endSession() switch the signed-in user.
 * Password hashing runs on a pool while the coroutine waits, so state read before a wait is looked
 * up again after it. ID tokens and the stored session carry the account's generation, and a
 * password reset raises it to void them.
 */
#include "cloud/embedded_auth.h"

#include "cloud/auth_files.h"
#include "cloud/cloud_error.h"
#include "cloud/coro_wait.h"
#include "cloud/work_pools.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

namespace cloud {
namespace {
// The text of the weak-password error spells this number out, so the two must change together.
constexpr int kMinPasswordLength = 6;
// How far ahead of this clock a token's issue time may lie before verifyIdToken() refuses it.
constexpr qint64 kClockSkewMs = 60 * 1000;
constexpr auto kMaxTokenRefreshMargin = std::chrono::minutes(5);
// The throttle's key for unknown reset codes; never an e-mail address, which has an "@".
const QString kResetCodeAttempts = QStringLiteral("#password-reset-codes");

QString normalisedEmail(const QString &email)
{
    return email.trimmed().toLower();
}

bool isValidEmail(const QString &email)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^[^\s@]+@[^\s@.]+(\.[^\s@.]+)+$)"));
    return email.size() <= 254 && pattern.match(email).hasMatch();
}

// The hash has no salt, so the same code gives the same digest each time and can be compared with
// what every account holds.
QByteArray codeHash(const QString &code)
{
    return QCryptographicHash::hash(code.toUtf8(), QCryptographicHash::Sha256);
}

Error invalidEmail()
{
    return Error(QStringLiteral("invalid-email"), QStringLiteral("The email address is badly formatted."));
}

// An unknown address, a wrong password and a password changed during the check all end in this one
// error, so the caller cannot tell which it was.
Error invalidCredential()
{
    return Error(QStringLiteral("invalid-credential"), QStringLiteral("The email address or password is incorrect."));
}

Error noCurrentUser()
{
    return Error(QStringLiteral("no-current-user"), QStringLiteral("No user is signed in."));
}

// Thrown by a coroutine that resumes after its object was destroyed; at that point no member may
// be touched.
Error abandoned()
{
    return Error(QStringLiteral("cancelled"), QStringLiteral("The sign-in service was closed."));
}

Error userDisabled()
{
    return Error(QStringLiteral("user-disabled"), QStringLiteral("This account has been disabled."));
}

void requireStrongPassword(const QString &password)
{
    // QString::size() counts UTF-16 units, so a character outside the basic plane counts as two.
    if (password.size() < kMinPasswordLength)
        throw Error(QStringLiteral("weak-password"), QStringLiteral("The password must be at least 6 characters long."));
}

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

// JSON numbers are doubles, which hold whole milliseconds exactly up to 2^53, far beyond present
// dates. A missing or non-numeric value reads as 0.
qint64 msOf(const QJsonObject &object, const char *name)
{
    return qint64(object.value(key(name)).toDouble());
}

// Password hashing is slow on purpose, so it runs on the compute pool. The pool thread gives back
// the crypto library's state before it returns to the pool (see releaseThreadState).
QFuture<auth_password::Hash> hashInBackground(QString password, int iterations)
{
    // The password and the count are captured by value: the job may outlive both the caller's
    // frame and the EmbeddedAuth object.
    return QtConcurrent::run(&computePool(), [password, iterations] {
        auto hash = auth_password::hash(password, iterations);
        auth_password::releaseThreadState();
        return hash;
    });
}

// Works on a copy of the stored hash, so the account may change or vanish while the pool computes.
// signIn() compares the digests again afterwards for that reason.
QFuture<bool> matchInBackground(QString password, auth_password::Hash stored)
{
    return QtConcurrent::run(&computePool(), [password, stored] {
        const bool matches = auth_password::matches(password, stored);
        auth_password::releaseThreadState();
        return matches;
    });
}
} // namespace

// The uid is left out because commit() uses it as the key of the entry, and fromJson() gets it
// back from there.
QJsonObject EmbeddedAuth::Account::toJson() const
{
    QJsonObject object{
        {key("email"), email},
        {key("displayName"), displayName},
        {key("password"), password.toJson()},
        {key("createdAt"), double(createdAt)},
        {key("lastSignInAt"), double(lastSignInAt)},
        {key("generation"), generation},
        {key("disabled"), disabled},
    };
    // The expiry is written only beside a pending code; once a reset clears the hash, both
    // disappear from the file.
    if (!resetCodeHash.isEmpty()) {
        object.insert(key("resetCodeHash"), QString::fromLatin1(resetCodeHash.toBase64()));
        object.insert(key("resetExpiresAt"), double(resetExpiresAt));
    }
    if (!usedResetCodeHash.isEmpty())
        object.insert(key("usedResetCodeHash"), QString::fromLatin1(usedResetCodeHash.toBase64()));
    return object;
}

// Gives nothing when the uid, the address or the password hash is missing or unreadable. The other
// fields fall back to empty, 0 or false, so entries without them still load.
std::optional<EmbeddedAuth::Account> EmbeddedAuth::Account::fromJson(const QString &uid, const QJsonObject &object)
{
    const auto password = auth_password::Hash::fromJson(object.value(key("password")).toObject());
    const QString email = object.value(key("email")).toString();
    if (uid.isEmpty() || email.isEmpty() || !password)
        return std::nullopt;
    Account account;
    account.uid = uid;
    account.email = email;
    account.displayName = object.value(key("displayName")).toString();
    account.password = *password;
    account.createdAt = msOf(object, "createdAt");
    account.lastSignInAt = msOf(object, "lastSignInAt");
    account.generation = object.value(key("generation")).toInt();
    account.disabled = object.value(key("disabled")).toBool();
    // A missing value decodes to an empty array, which the rest of the code takes as "no pending
    // code".
    account.resetCodeHash = QByteArray::fromBase64(object.value(key("resetCodeHash")).toString().toLatin1());
    account.resetExpiresAt = msOf(object, "resetExpiresAt");
    account.usedResetCodeHash = QByteArray::fromBase64(object.value(key("usedResetCodeHash")).toString().toLatin1());
    return account;
}

User EmbeddedAuth::Account::toUser() const
{
    // A sign-in time of 0 means none is known and becomes a null QDateTime instead of the first
    // day of 1970.
    return User{
        .uid = uid,
        .email = email,
        .displayName = displayName,
        .providerIds = {QStringLiteral("password")},
        .lastSignInAt = lastSignInAt > 0 ? QDateTime::fromMSecsSinceEpoch(lastSignInAt, Qt::UTC) : QDateTime(),
    };
}

// The throttle is built from m_options, so m_options must stay declared before m_throttle in the
// class. An error thrown by load() leaves the constructor, and no object comes into being.
EmbeddedAuth::EmbeddedAuth(QString workspaceFolder, EmbeddedAuthOptions options, QObject *parent)
    : Auth(parent)
    , m_folder(std::move(workspaceFolder))
    , m_options(std::move(options))
    , m_throttle(m_options.throttle)
{
    load();
}

EmbeddedAuth::~EmbeddedAuth() = default;

QString EmbeddedAuth::usersPath() const
{
    return m_folder + QStringLiteral("/auth/users.json");
}

QString EmbeddedAuth::sessionPath() const
{
    return m_folder + QStringLiteral("/auth/session.json");
}

QString EmbeddedAuth::outboxFolder() const
{
    return m_folder + QStringLiteral("/outbox");
}

// Must use the same folder and key file as load(), or the constructor would create a second key of
// its own.
void EmbeddedAuth::prepareKey(const QString &workspaceFolder)
{
    auth_files::ensurePrivateFolder(workspaceFolder + QStringLiteral("/auth"));
    (void)auth_files::loadOrCreateKey(workspaceFolder + QStringLiteral("/auth/signing.key"));
}

// The accounts are read before the session, since the session is checked against them.
void EmbeddedAuth::load()
{
    auth_files::ensurePrivateFolder(m_folder + QStringLiteral("/auth"));
    m_signingKey = auth_files::loadOrCreateKey(m_folder + QStringLiteral("/auth/signing.key"));

    const QJsonObject users = auth_files::readObject(usersPath()).value(key("users")).toObject();
    for (auto it = users.begin(); it != users.end(); ++it) {
        const auto account = Account::fromJson(it.key(), it.value().toObject());
        // One bad entry refuses the whole list. Skipping it would lose that account for good,
        // because the next commit() rewrites the file from the map in memory.
        if (!account)
            throw Error(QStringLiteral("internal"),
                        QStringLiteral("The account list %1 is damaged and was left untouched.")
                            .arg(QDir::toNativeSeparators(usersPath())));
        m_accounts.insert(account->uid, *account);
    }

    // A session outlives a restart unless its account is gone, disabled or had its password reset.
    const QJsonObject session = auth_files::readObject(sessionPath());
    const QString uid = session.value(key("uid")).toString();
    const auto it = m_accounts.constFind(uid);
    // A session stored at generation 0 no longer matches once a reset has raised the account to 1,
    // and the user must sign in again.
    if (it != m_accounts.constEnd() && !it->disabled && session.value(key("generation")).toInt() == it->generation) {
        m_currentUid = uid;
        m_signedInUser = it->toUser();
    } else if (!session.isEmpty()) {
        // A session that no longer holds is emptied on disk too, so it cannot come back if the
        // account is enabled again later.
        auth_files::writeObject(sessionPath(), {});
    }
}

// Expects an address that normalisedEmail() has treated. It scans all accounts, and the pointer it
// returns goes into m_accounts: it is void after the next commit(), so callers copy the uid or
// other fields they need first.
const EmbeddedAuth::Account *EmbeddedAuth::findByEmail(const QString &email) const
{
    for (const auto &account : m_accounts)
        if (account.email == email)
            return &account;
    return nullptr;
}

// If the change or the write throws, m_accounts keeps its old content and still agrees with the
// file. On success the map is replaced as a whole, which invalidates every pointer and iterator
// into it.
void EmbeddedAuth::commit(const std::function<void(Accounts &)> &change)
{
    Accounts changed = m_accounts;
    change(changed);
    QJsonObject users;
    // The file is rebuilt from all accounts each time, so the cost of a small change grows with
    // their number.
    for (const auto &account : std::as_const(changed))
        users.insert(account.uid, account.toJson());
    auth_files::writeObject(usersPath(), {{key("users"), users}});
    m_accounts = std::move(changed);
}

// The account must have been committed already, as its generation and user data are taken from
// m_accounts. The file is written first: if that throws, the session in memory stays as it was and
// no signal goes out.
void EmbeddedAuth::startSession(const QString &uid)
{
    auth_files::writeObject(sessionPath(), {{key("uid"), uid},
                                            {key("generation"), m_accounts.value(uid).generation},
                                            {key("signedInAt"), double(now().toMSecsSinceEpoch())}});
    m_currentUid = uid;
    m_signedInUser = m_accounts.value(uid).toUser();
    // The cached token names the user signed in before; idToken() would otherwise go on handing it
    // out.
    m_cachedToken.clear();
    emit authStateChanged();
}

// Goes the other way round from startSession(): memory is cleared first and a failed write is just
// logged, so signing out takes effect even when the disk refuses.
void EmbeddedAuth::endSession()
{
    m_currentUid.clear();
    m_signedInUser = {};
    m_cachedToken.clear();
    try {
        auth_files::writeObject(sessionPath(), {});
    } catch (const Error &error) {
        // Signing out in memory still holds for this run; the next start checks the account again.
        qWarning().noquote() << "[auth]" << error.message();
    }
    emit authStateChanged();
}

std::optional<User> EmbeddedAuth::currentUser() const
{
    if (m_currentUid.isEmpty())
        return std::nullopt;
    const auto it = m_accounts.constFind(m_currentUid);
    // An account deleted by a server function stays signed in here until this installation
    // signs out or asks for a new token, as with the hosted service.
    return it == m_accounts.constEnd() ? m_signedInUser : it->toUser();
}

// The arguments are taken by value so that they live in the coroutine's frame across the wait. The
// address is checked before the slow hashing, to fail early, and once more after it.
QCoro::Task<User> EmbeddedAuth::signUp(QString email, QString password)
{
    // Becomes null if the object is destroyed during a wait. It is tested after each co_await,
    // before a member is used.
    QPointer self(this);
    email = normalisedEmail(email);
    if (!isValidEmail(email))
        throw invalidEmail();
    requireStrongPassword(password);
    const auto alreadyInUse = [&] {
        return Error(QStringLiteral("email-already-in-use"),
                     QStringLiteral("The email address is already in use by another account."));
    };
    if (findByEmail(email))
        throw alreadyInUse();

    const auto hash = co_await hashInBackground(password, m_options.passwordIterations);
    if (!self)
        throw abandoned();
    if (findByEmail(email)) // a second sign-up for the address finished first
        throw alreadyInUse();

    Account account;
    // Draws again in the unlikely case that the id is taken; inserting under an existing uid would
    // overwrite that account.
    do
        account.uid = auth_token::randomCode(21);
    while (m_accounts.contains(account.uid));
    account.email = email;
    account.password = hash;
    account.createdAt = account.lastSignInAt = now().toMSecsSinceEpoch();
    // Comes before startSession(), which looks the new account up in m_accounts.
    commit([&](Accounts &accounts) { accounts.insert(account.uid, account); });
    startSession(account.uid);
    co_return account.toUser();
}

// The order matters: lock check, delay, password check, and only then the disabled flag. The
// throttle counts by normalised address, whether or not an account exists for it.
QCoro::Task<User> EmbeddedAuth::signIn(QString email, QString password)
{
    QPointer self(this);
    email = normalisedEmail(email);
    if (!isValidEmail(email))
        throw invalidEmail();
    if (m_throttle.isLocked(email, now()))
        throw Error(QStringLiteral("too-many-requests"),
                    QStringLiteral("Access to this account has been temporarily disabled due to many failed sign-in attempts."));
    // The delay is asked for before this attempt is recorded, so it reflects earlier attempts.
    // Recording comes before the waits, so that attempts running side by side count against each
    // other instead of all starting from the same state.
    const auto delay = m_throttle.delayBeforeAttempt(email, now());
    m_throttle.recordAttempt(email, now());
    if (delay.count() > 0) {
        co_await coro_wait::sleepFor(delay);
        if (!self)
            throw abandoned();
    }

    // An unknown address costs the same hashing as a wrong password, so timing tells nothing.
    const Account *account = findByEmail(email);
    auth_password::Hash stored;
    if (account) {
        // Copied because the account pointer may be void once the coroutine has been suspended.
        stored = account->password;
    } else {
        stored.salt = QByteArray(16, '\0');
        stored.digest = QByteArray(32, '\0');
        stored.iterations = m_options.passwordIterations;
    }
    const bool matches = co_await matchInBackground(password, stored);
    if (!self)
        throw abandoned();
    account = findByEmail(email); // the account may have gone meanwhile
    // A digest that differs from the one checked means the password was changed during the
    // hashing; the old password must not open a session then, even though it matched.
    if (!matches || !account || account->password.digest != stored.digest)
        throw invalidCredential();
    // Reported after the password matched, so someone without the password does not learn that the
    // account is disabled. The attempt is not recorded as a success in this case.
    if (account->disabled)
        throw userDisabled();

    m_throttle.recordSuccess(email);
    // Copied before commit(), which voids the account pointer.
    const QString uid = account->uid;
    commit([&](Accounts &accounts) { accounts[uid].lastSignInAt = now().toMSecsSinceEpoch(); });
    startSession(uid);
    co_return m_accounts.value(uid).toUser();
}

// Does nothing without a session, so authStateChanged is not emitted for a sign-out that changes
// nothing.
void EmbeddedAuth::signOut()
{
    if (m_currentUid.isEmpty())
        return;
    endSession();
}

// For an unknown address it finishes without an error, so the caller learns nothing about which
// addresses have accounts.
QCoro::Task<> EmbeddedAuth::sendPasswordResetEmail(QString email)
{
    email = normalisedEmail(email);
    if (!isValidEmail(email))
        throw invalidEmail();
    const Account *account = findByEmail(email);
    if (!account)
        co_return;

    const QString code = auth_token::randomCode();
    const QDateTime expiresAt = now().addMSecs(m_options.resetCodeLifetime.count());
    const QString uid = account->uid;
    // The hash is stored before the message is written, so a code that reaches a reader is already
    // known here. It replaces an earlier pending hash, and the earlier code becomes unknown.
    commit([&](Accounts &accounts) {
        accounts[uid].resetCodeHash = codeHash(code);
        accounts[uid].resetExpiresAt = expiresAt.toMSecsSinceEpoch();
    });
    const QString path = writeResetMessage(email, code, expiresAt);
    qInfo().noquote() << "[auth] Password reset message written to" << QDir::toNativeSeparators(path);
}

QString EmbeddedAuth::writeResetMessage(const QString &email, const QString &code, const QDateTime &expiresAt) const
{
    // The time orders the files by name; the random part keeps two messages of the same
    // millisecond apart.
    const QString path = outboxFolder() + QStringLiteral("/password-reset-")
        + now().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")) + QLatin1Char('-') + auth_token::randomCode(6)
        + QStringLiteral(".txt");
    // Whole minutes, rounded down: one hour is 3,600,000 / 60,000 = 60, while 90 seconds would
    // read as 1.
    const QString minutes = QString::number(m_options.resetCodeLifetime.count() / 60000);
    const QString validity = QStringLiteral("It works once and expires in ") + minutes + QStringLiteral(" minutes (")
        + expiresAt.toString(Qt::ISODate) + QStringLiteral(")");
    QString text = QStringLiteral("To: ") + email + QStringLiteral("\n"
        "Subject: Reset your Brisko password\n"
        "\n"
        "Someone asked to reset the password of the Brisko account for ") + email + QStringLiteral(".\n");
    if (m_resetPage.isEmpty()) {
        text += QStringLiteral("Use this code to choose a new password. ") + validity + QStringLiteral(":\n\n    ") + code
            + QStringLiteral("\n");
    } else {
        // The page is served by this installation's local server, at a port chosen at each start.
        text += QStringLiteral("Open this link on this computer, while Brisko is running, to choose a new password. ")
            + validity + QStringLiteral(":\n\n    ") + m_resetPage + QStringLiteral("?code=") + code + QStringLiteral("\n\n"
            "If Brisko was restarted since, the link no longer opens: ask for a new one on the sign-in screen.\n");
    }
    text += QStringLiteral("\nIf you did not ask for this, ignore this message; your password stays as it is.\n");
    auth_files::writePrivate(path, text.toUtf8());
    return path;
}

// Does not look at the expiry, which checkPasswordResetCode() compares. The pointer is void after
// the next commit().
const EmbeddedAuth::Account *EmbeddedAuth::pendingResetHolder(const QByteArray &hashOfCode) const
{
    for (const auto &account : std::as_const(m_accounts))
        if (!account.resetCodeHash.isEmpty() && auth_token::equalSecrets(account.resetCodeHash, hashOfCode))
            return &account;
    return nullptr;
}

// Looking a code up does not use it up, so the reset page may ask before confirmPasswordReset()
// does. While the throttle is locked, valid codes are turned away as well.
ResetCodeCheck EmbeddedAuth::checkPasswordResetCode(const QString &code)
{
    if (m_throttle.isLocked(kResetCodeAttempts, now()))
        return {ResetCodeStatus::TooManyAttempts, {}};
    const QByteArray hashOfCode = codeHash(code);
    if (const Account *holder = pendingResetHolder(hashOfCode)) {
        // A code is expired from its very last millisecond on: an expiry equal to the current time
        // no longer counts as valid.
        const bool expired = holder->resetExpiresAt <= now().toMSecsSinceEpoch();
        return {expired ? ResetCodeStatus::Expired : ResetCodeStatus::Valid, holder->email};
    }
    // Searched after the pending codes, so that a code which has done its work is reported as used
    // and not counted as a guess.
    for (const auto &account : std::as_const(m_accounts))
        if (!account.usedResetCodeHash.isEmpty() && auth_token::equalSecrets(account.usedResetCodeHash, hashOfCode))
            return {ResetCodeStatus::Used, account.email};
    m_throttle.recordAttempt(kResetCodeAttempts, now());
    return {ResetCodeStatus::Unknown, {}};
}

// Checks the code, hashes the new password, then looks for the code again, because two
// confirmations of it may run at once: the first to commit clears the pending hash and the second
// finds no holder.
QCoro::Task<> EmbeddedAuth::confirmPasswordReset(QString code, QString newPassword)
{
    QPointer self(this);
    const auto invalidCode = [] {
        return Error(QStringLiteral("invalid-action-code"), QStringLiteral("The reset code is invalid or was already used."));
    };
    switch (checkPasswordResetCode(code).status) {
    case ResetCodeStatus::Valid:
        break;
    case ResetCodeStatus::Expired:
        throw Error(QStringLiteral("expired-action-code"), QStringLiteral("The reset code has expired."));
    case ResetCodeStatus::TooManyAttempts:
        throw Error(QStringLiteral("too-many-requests"),
                    QStringLiteral("Too many invalid reset codes were tried. Wait a few minutes and try again."));
    case ResetCodeStatus::Used:
    case ResetCodeStatus::Unknown:
        throw invalidCode();
    }
    // Checked before anything is changed, so a password that is too short does not cost the user
    // the code.
    requireStrongPassword(newPassword);

    const auto hash = co_await hashInBackground(newPassword, m_options.passwordIterations);
    if (!self)
        throw abandoned();
    const QByteArray hashOfCode = codeHash(code);
    const Account *holder = pendingResetHolder(hashOfCode); // used or replaced meanwhile?
    if (!holder)
        throw invalidCode();

    // Both are copied because commit() voids holder and they are needed after it.
    const QString uid = holder->uid;
    const QString email = holder->email;
    // One commit, so the new password, the spent code and the raised generation reach the file
    // together. With the generation going from 0 to 1, a token carrying 0 fails in verifyIdToken()
    // and a stored session with 0 is dropped by load().
    commit([&](Accounts &accounts) {
        Account &account = accounts[uid];
        account.password = hash;
        account.resetCodeHash.clear();
        account.resetExpiresAt = 0;
        account.usedResetCodeHash = hashOfCode;
        ++account.generation;
    });
    // Recorded under the address, the key signIn() counts under; the counter for unknown reset
    // codes is a separate key and is left alone.
    m_throttle.recordSuccess(email);
    // Sessions from before the reset are void, this installation's own included.
    if (m_currentUid == uid)
        endSession();
}

// Where a session whose account was deleted or disabled meanwhile comes to its end: it is closed
// first, then the error is thrown.
QCoro::Task<QString> EmbeddedAuth::idToken(bool forceRefresh)
{
    if (m_currentUid.isEmpty())
        throw noCurrentUser();
    const auto it = m_accounts.constFind(m_currentUid);
    if (it == m_accounts.constEnd()) {
        endSession();
        throw Error(QStringLiteral("user-token-expired"), QStringLiteral("The account no longer exists. Please sign in again."));
    }
    if (it->disabled) {
        endSession();
        throw userDisabled();
    }

    const QDateTime current = now();
    // A token is renewed this long before it expires, so callers get one with some life left. With
    // one hour, a quarter is 15 minutes and the cap of 5 applies; with 8 minutes, the margin is 2.
    const auto margin = std::min<std::chrono::milliseconds>(kMaxTokenRefreshMargin, m_options.idTokenLifetime / 4);
    if (!forceRefresh && !m_cachedToken.isEmpty() && current.msecsTo(m_cachedTokenExpiry) > margin.count())
        co_return QString(m_cachedToken); // a copy: the task would move a plain member out of the cache

    m_cachedTokenExpiry = current.addMSecs(m_options.idTokenLifetime.count());
    // The times are in milliseconds since the epoch, not seconds, and verifyIdToken() reads them
    // back as such. A change of claim names or units must be made in both places.
    m_cachedToken = auth_token::sign({{key("typ"), key("id")},
                                      {key("uid"), it->uid},
                                      {key("email"), it->email},
                                      {key("gen"), it->generation},
                                      {key("iat"), double(current.toMSecsSinceEpoch())},
                                      {key("exp"), double(m_cachedTokenExpiry.toMSecsSinceEpoch())}},
                                     m_signingKey);
    co_return QString(m_cachedToken);
}

// Checking the signature is the part that is remembered, for one token. The times, the account and
// its generation are compared on every call, so a deletion or a reset shows at once even for a
// remembered token.
std::optional<VerifiedIdToken> EmbeddedAuth::verifyIdToken(QStringView token) const
{
    std::optional<VerifiedClaims> verified;
    {
        const std::lock_guard lock(m_verifiedMutex);
        // Copied out under the lock, so the rest works on its own copy while another thread may
        // replace the remembered one.
        if (m_lastVerified && m_lastVerified->token == token)
            verified = m_lastVerified;
    }
    if (!verified) {
        const auto claims = auth_token::verify(token, m_signingKey);
        // A correctly signed token of another type is refused too: the key alone does not make it
        // an ID token.
        if (!claims || claims->value(key("typ")).toString() != key("id"))
            return std::nullopt;
        // A token without a generation gets -1, which matches no account counting up from 0.
        verified = VerifiedClaims{token.toString(), claims->value(key("uid")).toString(), claims->value(key("gen")).toInt(-1),
                                  msOf(*claims, "iat"), msOf(*claims, "exp")};
        const std::lock_guard lock(m_verifiedMutex);
        m_lastVerified = verified;
    }
    const qint64 current = now().toMSecsSinceEpoch();
    // Expiry has no tolerance, while the issue time may lie up to 60 seconds ahead, for instance
    // after the clock was set back a little.
    if (verified->expiresAt <= current || verified->issuedAt > current + kClockSkewMs)
        return std::nullopt;
    const auto it = m_accounts.constFind(verified->uid);
    if (it == m_accounts.constEnd() || it->disabled || verified->generation != it->generation)
        return std::nullopt;
    // The address comes from the account as it is now, not from the token's claim.
    return VerifiedIdToken{it->uid, it->email, QDateTime::fromMSecsSinceEpoch(verified->expiresAt, Qt::UTC)};
}

QCoro::Task<> EmbeddedAuth::updateDisplayName(QString displayName)
{
    // The second test covers an account deleted by a server function while its session is still
    // open here. Without it, accounts[uid] would insert an empty account.
    if (m_currentUid.isEmpty() || !m_accounts.contains(m_currentUid))
        throw noCurrentUser();
    const QString uid = m_currentUid;
    commit([&](Accounts &accounts) { accounts[uid].displayName = displayName; });
    // Keeps the copy that currentUser() falls back on in step with the account.
    m_signedInUser.displayName = displayName;
    emit userChanged();
    co_return;
}

QCoro::Task<> EmbeddedAuth::deleteUser()
{
    if (m_currentUid.isEmpty() || !m_accounts.contains(m_currentUid))
        throw noCurrentUser();
    // Deleting comes first because endSession() clears m_currentUid. If the write fails, the error
    // leaves here and the user stays signed in to an account that still exists.
    deleteUserById(m_currentUid);
    endSession();
    co_return;
}

std::optional<User> EmbeddedAuth::userById(const QString &uid) const
{
    const auto it = m_accounts.constFind(uid);
    if (it == m_accounts.constEnd())
        return std::nullopt;
    return it->toUser();
}

// Normalises the address itself, so callers may pass it as the user typed it.
std::optional<User> EmbeddedAuth::userByEmail(const QString &email) const
{
    const Account *account = findByEmail(normalisedEmail(email));
    if (!account)
        return std::nullopt;
    return account->toUser();
}

// Returns false for an unknown uid, without writing the file. A session of the deleted account is
// left to deleteUser() or idToken() to close.
bool EmbeddedAuth::deleteUserById(const QString &uid)
{
    if (!m_accounts.contains(uid))
        return false;
    commit([&](Accounts &accounts) { accounts.remove(uid); });
    return true;
}

void EmbeddedAuth::setUserDisabled(const QString &uid, bool disabled)
{
    // Needed because operator[] in the change below would create an empty account for an unknown
    // uid.
    if (!m_accounts.contains(uid))
        throw Error(QStringLiteral("user-not-found"), QStringLiteral("There is no account with that id."));
    // The generation stays as it is, so tokens that have not expired work again if the account is
    // enabled in time.
    commit([&](Accounts &accounts) { accounts[uid].disabled = disabled; });
}

// The object has no QObject parent, so the returned pointer is its sole owner. Errors of the
// constructor pass through.
std::unique_ptr<EmbeddedAuth> openEmbeddedAuth(QString workspaceFolder, EmbeddedAuthOptions options)
{
    return std::make_unique<EmbeddedAuth>(std::move(workspaceFolder), std::move(options));
}

} // namespace cloud
