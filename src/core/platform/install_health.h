#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

// The result of probing the credential store that keeps the signed-in user.
struct KeychainHealth {
    bool ok = false;
    std::optional<int> status;  // the store's status code, when it gave one
    QString statusText;
    bool isSigned = false;      // whether the build is signed
    bool entitled = false;      // and entitled to the store
    QString authority;          // signing authority
    QString team;               // signing team

    // Usable, signed and entitled, with nothing else to report.
    static KeychainHealth healthy();

    // Empty when the store is usable; otherwise a sentence for the user.
    QString userMessage() const;
    // One console line: "keychain probe: ok=true status=- (-) signed=true entitled=true ...".
    QString diagnostics() const;

    bool operator==(const KeychainHealth &) const = default;
};

namespace InstallHealth {

// The health of the credential store. This platform's store needs no probe: the answer is the
// healthy value, kept after the first call.
QCoro::Task<KeychainHealth> keychain();

} // namespace InstallHealth
