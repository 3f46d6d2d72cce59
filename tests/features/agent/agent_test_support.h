#pragma once

#include "src/core/firebase/firebase_services.h"
#include "src/core/firebase/http_functions_platform.h"

#include "cloud/embedded_auth.h"
#include "cloud/firestore.h"

#include <QTemporaryDir>
#include <QVariantMap>

#include <memory>

// A private embedded workspace for one test: the document database, the accounts and the
// shared handle the services hold. Server functions are not reached (tests use fakes).
struct TestWorkspace {
    TestWorkspace();
    ~TestWorkspace();

    QTemporaryDir dir;
    std::unique_ptr<cloud::Firestore> db;
    std::unique_ptr<cloud::EmbeddedAuth> auth;
    HttpFunctionsPlatform functions;
    std::unique_ptr<FirebaseServices> fb;
};

// Writes a turn into the workspace the way the hosted agent does: the assistant message with
// its live text and usage, then steps, proposed actions, audience research and chart visuals,
// then the final status. Lets controllers and screens be driven through a whole turn without a
// model.
class AgentTurnFixture {
public:
    AgentTurnFixture(cloud::Firestore &db, QString projectId, QString chatId)
        : m_db(db), m_projectId(std::move(projectId)), m_chatId(std::move(chatId)) {}

    // The running assistant message; returns its id.
    QString startTurn(const QString &liveText = QStringLiteral("Looking at your accounts"));
    void streamText(const QString &liveText, qint64 inputTokens, qint64 outputTokens);
    void addEvent(const QString &label, const QString &status, int seq, const QString &platform = {},
                  const QString &kind = QStringLiteral("tool_read"));
    // A proposal awaiting approval; returns its id.
    QString addAction(const QString &tool, const QString &platform, const QVariantMap &args, qint64 createdAtMs);
    void setActionLifecycle(const QString &actionId, const QString &lifecycle);
    QString addResearch(const QString &platform, const QString &category, const QVariantList &results);
    // Ends the turn with the final text (markers included), a visual and the final usage.
    void finish(const QString &status, const QString &content, const QVariantMap &visualPayload);

    const QString &messageId() const { return m_messageId; }
    cloud::DocumentReference message() const;

private:
    cloud::Firestore &m_db;
    QString m_projectId;
    QString m_chatId;
    QString m_messageId;
};

#include <QCoroTask>
#include <QEventLoop>

#include <exception>

// Runs a task to its end on a nested event loop and gives its result (or rethrows its error).
// Unlike QCoro::waitFor it also returns for a task that finishes without ever suspending.
namespace agent_test {
namespace detail {
template <typename T>
struct TaskState {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
};
template <>
struct TaskState<void> {
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
};

template <typename T>
QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<TaskState<T>> state)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            state->value.emplace(co_await std::move(task));
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    state->loop.quit();
}
} // namespace detail

template <typename T>
T run(QCoro::Task<T> &&task)
{
    auto state = std::make_shared<detail::TaskState<T>>();
    detail::drive<T>(std::move(task), state);
    if (!state->done)
        state->loop.exec();
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->value);
}
} // namespace agent_test
