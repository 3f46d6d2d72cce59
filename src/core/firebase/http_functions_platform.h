#pragma once

#include "src/core/firebase/callable_http_transport.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// A source of a token for the next call: none when there is none (nobody signed in, no
// attestation). A failure is an exception.
using CallableTokenSource = std::function<QCoro::Task<std::optional<QString>>()>;

struct CallableOptions {
    std::chrono::milliseconds timeout = std::chrono::seconds(60);
};

class HttpCallable;

// The server-functions client: hands out callables by name that go over the process's one
// CallableHttpTransport. The URL comes from the project id and the region setting (a region
// that is an "http(s)://" origin points every call at that server, e.g. the local workspace
// server). The identity token of the signed-in user goes with every call, its failure failing
// the call; the attestation token is waited for at most `appCheckWait` and left out when it
// fails or is late.
class HttpFunctionsPlatform {
public:
    static constexpr std::chrono::milliseconds kDefaultAppCheckWait = std::chrono::seconds(3);

    explicit HttpFunctionsPlatform(std::shared_ptr<CallableHttpTransport> transport = {});

    // Installs the process-wide platform (with a new transport) unless one is installed; returns
    // whether it installed. Needs the application object. The platform lives until the end.
    static bool installIfNeeded();
    static bool shouldInstall() { return true; }
    // The installed platform, or null before installIfNeeded.
    static HttpFunctionsPlatform *instance();

    const std::shared_ptr<CallableHttpTransport> &transport() const { return m_transport; }

    const QString &projectId() const { return m_projectId; }
    void setProjectId(QString projectId) { m_projectId = std::move(projectId); }
    const QString &region() const { return m_region; }
    void setRegion(QString region) { m_region = std::move(region); }
    void setIdTokenSource(CallableTokenSource source) { m_idToken = std::move(source); }
    void setAppCheckTokenSource(CallableTokenSource source) { m_appCheckToken = std::move(source); }
    std::chrono::milliseconds appCheckWait() const { return m_appCheckWait; }
    void setAppCheckWait(std::chrono::milliseconds wait) { m_appCheckWait = wait; }

    // The URL of a function under the current settings.
    QUrl callableUri(const QString &name) const;

    // A callable bound to the settings in effect now.
    HttpCallable httpsCallable(const QString &name, CallableOptions options = {}) const;

private:
    std::shared_ptr<CallableHttpTransport> m_transport;
    QString m_projectId;
    QString m_region = CallableHttpTransport::kDefaultRegion;
    CallableTokenSource m_idToken;
    CallableTokenSource m_appCheckToken;
    std::chrono::milliseconds m_appCheckWait = kDefaultAppCheckWait;
};

// One named server function. Copyable; a call keeps what it needs, so the callable (and the
// platform that made it) may go before the call completes.
class HttpCallable {
public:
    const QString &name() const { return m_name; }
    const QUrl &uri() const { return m_uri; }
    const CallableOptions &options() const { return m_options; }

    // Gets the identity token, then the attestation token, then sends. Completes with the
    // decoded result or throws a ServerFunctionError (the identity source's own error, and the
    // encoder's std::invalid_argument, pass unchanged).
    QCoro::Task<QVariant> call(QVariant data = {}) const;

private:
    friend class HttpFunctionsPlatform;
    HttpCallable() = default;
    static QCoro::Task<QVariant> perform(HttpCallable self, QVariant data);

    QString m_name;
    QUrl m_uri;
    CallableOptions m_options;
    std::shared_ptr<CallableHttpTransport> m_transport;
    CallableTokenSource m_idToken;
    CallableTokenSource m_appCheckToken;
    std::chrono::milliseconds m_appCheckWait{};
};
