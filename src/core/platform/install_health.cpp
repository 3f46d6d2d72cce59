/*
 * Supplies a fixed healthy result for the credential store and turns such results into text for
 * the user or the console.
 */
#include "src/core/platform/install_health.h"

namespace {
QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
QString orDash(const QString &text) { return text.isEmpty() ? QStringLiteral("-") : text; }
} // namespace

KeychainHealth KeychainHealth::healthy()
{
    // The status and the strings keep their empty defaults, so two healthy values compare equal.
    KeychainHealth h;
    h.ok = true;
    h.isSigned = true;
    h.entitled = true;
    return h;
}

QString KeychainHealth::userMessage() const
{
    if (ok)
        return {};
    return QStringLiteral("Brisko could not use your system's credential store, so it cannot keep "
                          "you signed in. Check that the store is unlocked and try again.");
}

QString KeychainHealth::diagnostics() const
{
    // Absent values print as a dash, so every field keeps its place in the line.
    return QStringLiteral("keychain probe: ok=") + flag(ok)
        + QStringLiteral(" status=") + (status ? QString::number(*status) : QStringLiteral("-"))
        + QStringLiteral(" (") + orDash(statusText)
        + QStringLiteral(") signed=") + flag(isSigned)
        + QStringLiteral(" entitled=") + flag(entitled)
        + QStringLiteral(" authority=") + orDash(authority)
        + QStringLiteral(" team=") + orDash(team);
}

namespace InstallHealth {

QCoro::Task<KeychainHealth> keychain()
{
    // Built once and copied to each caller, so changing one result leaves the kept one alone.
    static const KeychainHealth cached = KeychainHealth::healthy();
    co_return cached;
}

} // namespace InstallHealth
