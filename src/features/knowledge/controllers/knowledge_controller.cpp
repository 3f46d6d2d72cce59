/*
 * Passes each knowledge write to the service while keeping a count of running operations and one
 * failure sentence. The public methods wrap a service call in a lambda and hand it to run, or to
 * runVoid when there is no value to return. Both call begin, await the service's task, and then
 * call end with the caught exception, if there was one. begin and end must stay paired, because
 * busy() is true as long as the count is above zero. The bootstrap methods differ only in the mode
 * and the request fields they fill in.
 */
#include "src/features/knowledge/controllers/knowledge_controller.h"

#include "src/core/firebase/server_function_error.h"
#include "src/features/knowledge/services/knowledge_service.h"

#include <QDebug>
#include <QPointer>

KnowledgeController::KnowledgeController(KnowledgeService &service, QObject *parent)
    : QObject(parent)
    , m_service(service)
{
}

void KnowledgeController::clearError()
{
    // With no error set, nothing is emitted, so listeners are not woken for an unchanged state.
    if (m_error.isEmpty())
        return;
    m_error.clear();
    emit changed();
}

void KnowledgeController::begin()
{
    // Starting an operation also drops the sentence left by an earlier one, even when others are
    // still running.
    ++m_running;
    m_error.clear();
    emit changed();
}

void KnowledgeController::end(const std::exception_ptr &failure)
{
    // A success leaves m_error alone. If one operation fails while a second is running, the
    // sentence is still there after the second succeeds, until the next begin or clearError.
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const ServerFunctionError &e) {
            // An empty message is replaced because an empty m_error means that there is no error,
            // which would hide the failure from the screens.
            m_error = e.message().isEmpty() ? genericError() : e.message();
            qWarning().noquote() << "KnowledgeController ServerFunctionError code=" + e.code()
                    + QStringLiteral(" message=") + e.message();
        } catch (const std::exception &e) {
            m_error = genericError();
            qWarning().noquote() << "KnowledgeController error:" << e.what();
        } catch (...) {
            m_error = genericError();
            qWarning().noquote() << "KnowledgeController error: unknown failure";
        }
    }
    // The count drops before the signal, so a listener that reads busy() in its slot already sees
    // the new state.
    --m_running;
    emit changed();
}

template <typename T>
QCoro::Task<std::optional<T>> KnowledgeController::run(std::function<QCoro::Task<T>()> action)
{
    // The controller can be destroyed while the task is suspended. The guarded pointer turns null
    // then, which is how the code after the await finds out.
    QPointer self(this);
    begin();
    std::optional<T> result;
    std::exception_ptr failure;
    try {
        // The action is called inside the try, so an exception thrown before a task even exists is
        // handled like one thrown by the await.
        QCoro::Task<T> task = action();
        T value = co_await std::move(task);
        result.emplace(std::move(value));
    } catch (...) {
        failure = std::current_exception();
    }
    // From here on a member may be touched only if the controller still exists. If it is gone, end
    // is skipped and the caller gets an absent result, the same as after a failure.
    if (!self)
        co_return std::nullopt;
    end(failure);
    co_return result; // empty after a failure
}

QCoro::Task<bool> KnowledgeController::runVoid(std::function<QCoro::Task<>()> action)
{
    QPointer self(this);
    begin();
    std::exception_ptr failure;
    try {
        QCoro::Task<> task = action();
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    // The same check as in run: without it, end would write to a destroyed object.
    if (!self)
        co_return false;
    end(failure);
    co_return !failure;
}

QCoro::Task<bool> KnowledgeController::accept(QString projectId, QString cardId)
{
    // The ids are captured by value because this function returns as soon as the operation
    // suspends. The copies live in the std::function that runVoid's coroutine keeps until the
    // operation is over.
    return runVoid([this, projectId, cardId] { return m_service.accept(projectId, cardId); });
}

QCoro::Task<bool> KnowledgeController::reject(QString projectId, QString cardId)
{
    return runVoid([this, projectId, cardId] { return m_service.reject(projectId, cardId); });
}

QCoro::Task<bool> KnowledgeController::setPinned(QString projectId, QString cardId, bool pinned)
{
    return runVoid([this, projectId, cardId, pinned] { return m_service.setPinned(projectId, cardId, pinned); });
}

QCoro::Task<bool> KnowledgeController::update(QString projectId, QString cardId, QString title, QString summary,
                                              KnowledgeCategory category, bool pinned)
{
    return runVoid([=, this] { return m_service.update(projectId, cardId, title, summary, category, pinned); });
}

QCoro::Task<std::optional<KnowledgeCard>> KnowledgeController::create(QString projectId, QString title, QString summary,
                                                                      KnowledgeCategory category, bool pinned)
{
    // The template argument is spelled out because T cannot be deduced from a lambda passed as a
    // std::function.
    return run<KnowledgeCard>([=, this] { return m_service.create(projectId, title, summary, category, pinned); });
}

QCoro::Task<bool> KnowledgeController::remove(QString projectId, QString cardId)
{
    return runVoid([this, projectId, cardId] { return m_service.remove(projectId, cardId); });
}

QCoro::Task<std::optional<KnowledgeBootstrapResult>> KnowledgeController::runBootstrap(QString projectId,
                                                                                       KnowledgeBootstrapRequest request)
{
    // The whole request is copied into the lambda, so the callers may build it as a local
    // variable.
    return run<KnowledgeBootstrapResult>([this, projectId, request] { return m_service.bootstrap(projectId, request); });
}

QCoro::Task<std::optional<KnowledgeBootstrapResult>> KnowledgeController::bootstrapWebsite(QString projectId, QString url)
{
    KnowledgeBootstrapRequest request;
    request.mode = QStringLiteral("website");
    request.url = url;
    return runBootstrap(projectId, request);
}

QCoro::Task<std::optional<KnowledgeBootstrapResult>> KnowledgeController::bootstrapPaste(QString projectId, QString label,
                                                                                         QString text)
{
    KnowledgeBootstrapRequest request;
    request.mode = QStringLiteral("paste");
    request.text = text;
    request.label = label;
    return runBootstrap(projectId, request);
}

QCoro::Task<std::optional<KnowledgeBootstrapResult>> KnowledgeController::bootstrapBrief(QString projectId, QVariantMap brief)
{
    KnowledgeBootstrapRequest request;
    request.mode = QStringLiteral("client_brief");
    request.brief = brief;
    return runBootstrap(projectId, request);
}

QCoro::Task<std::optional<KnowledgeBootstrapResult>> KnowledgeController::bootstrapConstraints(QString projectId,
                                                                                               QVariantList items)
{
    KnowledgeBootstrapRequest request;
    request.mode = QStringLiteral("constraints");
    request.items = items;
    return runBootstrap(projectId, request);
}

QCoro::Task<std::optional<KnowledgeBootstrapResult>> KnowledgeController::bootstrapPromo(QString projectId, QVariantList items)
{
    KnowledgeBootstrapRequest request;
    request.mode = QStringLiteral("promo");
    request.items = items;
    return runBootstrap(projectId, request);
}
