/*
 * Chooses the sentence for a failure: a listed code gets its own, another code falls back on the
 * error's text, and an empty text on a fixed sentence. Codes are compared exactly, so
 * "auth/wrong-password" would not match "wrong-password".
 */
#include "src/features/accounts/models/auth_messages.h"

#include "src/features/accounts/accounts_links.h"

QString friendlyAuthMessage(const QString &code, const QString &message)
{
    if (code == u"invalid-email")
        return QStringLiteral("That email address looks invalid.");
    if (code == u"user-disabled")
        return QStringLiteral("This account has been disabled.");
    // One sentence for all three, so a sign-in never tells which of address or password was wrong.
    if (code == u"user-not-found" || code == u"wrong-password" || code == u"invalid-credential")
        return QStringLiteral("Incorrect email or password.");
    if (code == u"email-already-in-use")
        return QStringLiteral("An account already exists for that email.");
    if (code == u"weak-password")
        return QStringLiteral("Please choose a stronger password (at least 6 characters).");
    if (code == u"network-request-failed")
        return QStringLiteral("Network error. Check your connection and try again.");
    if (code == u"too-many-requests")
        return QStringLiteral("Too many attempts. Wait a few minutes and try again.");
    // AuthController::run() compares the same code to raise its credential-store flag, so a
    // renamed code has to change in both places.
    if (code == u"keychain-error")
        return QStringLiteral("macOS refused to let Brisko save your sign-in to the keychain. This usually "
                              "means the app was not signed correctly — download a fresh copy from ")
            + accounts_links::downloadPage().toString()
            + QStringLiteral(". If you built it yourself, check the keychain-access-groups entitlement.");
    // An unlisted code with the text "Quota reached" shows just that text.
    if (!message.isEmpty())
        return message;
    return QStringLiteral("Authentication failed.");
}

// Carries no detail of the error. AuthController uses it for a probe that throws and for
// exceptions other than AuthError.
QString genericFailureMessage()
{
    return QStringLiteral("Something went wrong. Please try again.");
}
