#include "src/core/firebase/http_functions_platform.h"

#include "cloud/coro_wait.h"

#include <QTimer>

namespace {

HttpFunctionsPlatform *g_installed = nullptr;

// One attestation-token wait: the fetch stores its outcome here and wakes the waiter through
// the timer, which otherwise fires when the wait is over.
struct TokenWait {
    std::optional<QString> token;
    bool done = false;
    QTimer wake;
};

QCoro::Task<> fetchToken(std::shared_ptr<TokenWait> wait, CallableTokenSource source)
{
    try {
        wait->token = co_await source();
    } catch (...) {
        wait->token.reset(); // no attestation for this call; the call goes on
    }
    wait->done = true;
    wait->wake.start(0);
}

QCoro::Task<std::optional<QString>> tokenWithin(CallableTokenSource source,
                                                 std::chrono::milliseconds limit)
{
    auto wait = std::make_shared<TokenWait>();
    wait->wake.setSingleShot(true);
    wait->wake.start(std::max(limit, std::chrono::milliseconds(0)));
    fetchToken(wait, std::move(source)); // runs on by itself if it outlasts the limit
    // The timer's own awaiter: awaiting its timeout signal through qCoro() hands Qt's private
    // signal tag on as a null reference, which the undefined-behaviour checker reports.
    if (!wait->done) {
        coro_wait::Timeout woken(wait->wake);
        co_await woken;
    }
    if (!wait->done)
        co_return std::nullopt;
    co_return wait->token;
}

} // namespace

HttpFunctionsPlatform::HttpFunctionsPlatform(std::shared_ptr<CallableHttpTransport> transport)
    : m_transport(transport ? std::move(transport) : std::make_shared<CallableHttpTransport>())
{
}

bool HttpFunctionsPlatform::installIfNeeded()
{
    if (g_installed || !shouldInstall())
        return false;
    // Kept for the life of the process, as the one transport every call goes through.
    g_installed = new HttpFunctionsPlatform();
    return true;
}

HttpFunctionsPlatform *HttpFunctionsPlatform::instance()
{
    return g_installed;
}

QUrl HttpFunctionsPlatform::callableUri(const QString &name) const
{
    return CallableHttpTransport::callableUri(name, m_projectId, m_region);
}

HttpCallable HttpFunctionsPlatform::httpsCallable(const QString &name, CallableOptions options) const
{
    HttpCallable callable;
    callable.m_name = name;
    callable.m_uri = callableUri(name);
    callable.m_options = options;
    callable.m_transport = m_transport;
    callable.m_idToken = m_idToken;
    callable.m_appCheckToken = m_appCheckToken;
    callable.m_appCheckWait = m_appCheckWait;
    return callable;
}

QCoro::Task<QVariant> HttpCallable::call(QVariant data) const
{
    return perform(*this, std::move(data));
}

QCoro::Task<QVariant> HttpCallable::perform(HttpCallable self, QVariant data)
{
    // One after another: identity (no limit, its failure fails the call), attestation, send.
    std::optional<QString> idToken;
    if (self.m_idToken)
        idToken = co_await self.m_idToken();
    std::optional<QString> appCheckToken;
    if (self.m_appCheckToken)
        appCheckToken = co_await tokenWithin(self.m_appCheckToken, self.m_appCheckWait);
    co_return co_await self.m_transport->call(self.m_uri, std::move(data), self.m_options.timeout,
                                              std::move(idToken), std::move(appCheckToken));
}
