#pragma once

// A complete local workspace for the accounts tests: the embedded database (behind a backend
// that can refuse commits and deliver made-up snapshots), embedded accounts, the local server
// with every workspace function, and the application's own server-functions client pointed at it.

#include "cloud/embedded_app_check.h"
#include "cloud/embedded_auth.h"
#include "cloud/embedded_workspace.h"
#include "cloud/firestore_backend.h"
#include "server/functions/workspace_functions.h"
#include "server/workspace_server.h"
#include "src/core/firebase/firebase_services.h"
#include "src/core/firebase/http_functions_platform.h"
#include "server/functions/ai_usage_counters.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QHash>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <memory>
#include <mutex>

// Forwards to the real backend. It can refuse commits that write under one top-level collection,
// and hands test-made snapshots to the query listeners that asked for metadata changes, the way
// the hosted database reports local writes before the server confirms them.
class TestBackend : public cloud::FirestoreBackend {
public:
    explicit TestBackend(std::shared_ptr<cloud::FirestoreBackend> inner) : m_inner(std::move(inner)) {}

    QString refuseWritesTo; // a top-level collection; empty: refuse nothing
    int refusedCommits = 0;
    // Collection name -> how many more query listens on a collection of that name fail: the
    // stream reports an error soon after, as a lost stream does, and delivers nothing.
    QHash<QString, int> failListens;
    int queryListens = 0;  // query listens asked for
    int liveListeners = 0; // document and query listens not yet removed
    QStringList queried;   // the collection of every query run (and every child collection read), in order

    void injectQuerySnapshot(const cloud::QuerySnapshot &snapshot)
    {
        const auto listeners = m_metadataListeners;
        for (const auto &listener : listeners) {
            if (auto alive = listener.lock())
                (*alive)(snapshot);
        }
    }

    VersionedDocument readDocument(const QStringList &document) override { return m_inner->readDocument(document); }
    QList<std::pair<QStringList, QVariantMap>> runQuery(const cloud::QuerySpec &query) override
    {
        queried << query.collection.join(QLatin1Char('/'));
        return m_inner->runQuery(query);
    }
    QList<std::pair<QStringList, QVariantMap>> readChildren(const QStringList &parentCollection, const QStringList &parentIds,
                                                            const QStringList &collectionIds) override
    {
        {
            // It may run on a worker thread.
            std::lock_guard lock(m_queriedMutex);
            for (const QString &parent : parentIds) {
                for (const QString &id : collectionIds)
                    queried << (parentCollection + QStringList{parent, id}).join(QLatin1Char('/'));
            }
        }
        return m_inner->readChildren(parentCollection, parentIds, collectionIds);
    }
    void visitChildren(const QStringList &parentCollection, const QStringList &parentIds, const QStringList &collectionIds,
                       const cloud::StoredFieldsVisitor &visit) override
    {
        {
            std::lock_guard lock(m_queriedMutex);
            for (const QString &parent : parentIds) {
                for (const QString &id : collectionIds)
                    queried << (parentCollection + QStringList{parent, id}).join(QLatin1Char('/'));
            }
        }
        m_inner->visitChildren(parentCollection, parentIds, collectionIds, visit);
    }
    QStringList listCollectionIds(const QStringList &document) override { return m_inner->listCollectionIds(document); }
    void commit(const QList<cloud::Write> &writes, const QList<Precondition> &preconditions) override
    {
        for (const cloud::Write &write : writes) {
            if (!refuseWritesTo.isEmpty() && write.document.value(0) == refuseWritesTo) {
                ++refusedCommits;
                throw cloud::Error(QStringLiteral("unavailable"), QStringLiteral("The database is unreachable."));
            }
        }
        m_inner->commit(writes, preconditions);
    }
    cloud::ListenerRegistration listenDocument(const QStringList &document, cloud::DocumentListener onNext,
                                               cloud::ErrorListener onError, cloud::MetadataChanges changes) override
    {
        return counted(m_inner->listenDocument(document, std::move(onNext), std::move(onError), changes));
    }
    cloud::ListenerRegistration listenQuery(const cloud::QuerySpec &query, cloud::QueryListener onNext,
                                            cloud::ErrorListener onError, cloud::MetadataChanges changes) override
    {
        // A listen may be asked for on a worker thread; the failure still comes on the UI thread.
        bool fails = false;
        {
            std::lock_guard lock(m_listensMutex);
            ++queryListens;
            if (auto it = failListens.find(query.collection.value(query.collection.size() - 1));
                it != failListens.end() && *it > 0) {
                --*it;
                fails = true;
            }
        }
        if (fails) {
            auto alive = std::make_shared<std::atomic<bool>>(true);
            QMetaObject::invokeMethod(QCoreApplication::instance(), [alive, onError] {
                if (*alive)
                    onError(cloud::Error(QStringLiteral("unavailable"), QStringLiteral("The stream was lost.")));
            }, Qt::QueuedConnection);
            return counted(cloud::ListenerRegistration([alive] { *alive = false; }));
        }
        return counted(listenQueryOf(query, std::move(onNext), std::move(onError), changes));
    }
    void close() override {} // the server's Firestore owns the storage and closes it

private:
    std::mutex m_queriedMutex;
    std::mutex m_listensMutex;
    cloud::ListenerRegistration counted(cloud::ListenerRegistration inner)
    {
        {
            std::lock_guard lock(m_listensMutex);
            ++liveListeners;
        }
        auto holder = std::make_shared<cloud::ListenerRegistration>(std::move(inner));
        return cloud::ListenerRegistration([this, holder] {
            holder->remove();
            std::lock_guard lock(m_listensMutex);
            --liveListeners;
        });
    }
    cloud::ListenerRegistration listenQueryOf(const cloud::QuerySpec &query, cloud::QueryListener onNext,
                                              cloud::ErrorListener onError, cloud::MetadataChanges changes)
    {
        if (changes == cloud::MetadataChanges::Include) {
            auto shared = std::make_shared<cloud::QueryListener>(onNext);
            m_metadataListeners.append(shared);
            auto inner = m_inner->listenQuery(query, [shared](const cloud::QuerySnapshot &s) { (*shared)(s); },
                                              std::move(onError), changes);
            auto holder = std::make_shared<cloud::ListenerRegistration>(std::move(inner));
            return cloud::ListenerRegistration([shared, holder]() mutable {
                holder->remove();
                *shared = [](const cloud::QuerySnapshot &) {};
            });
        }
        return m_inner->listenQuery(query, std::move(onNext), std::move(onError), changes);
    }

    std::shared_ptr<cloud::FirestoreBackend> m_inner;
    QList<std::weak_ptr<cloud::QueryListener>> m_metadataListeners;
};

// QCoro::waitFor never returns when the task throws; this waits and passes the failure on.
template <typename T>
QCoro::Task<> captureResult(QCoro::Task<T> task, std::optional<T> *result, std::exception_ptr *error)
{
    try {
        result->emplace(co_await std::move(task));
    } catch (...) {
        *error = std::current_exception();
    }
}

inline QCoro::Task<> captureDone(QCoro::Task<> task, std::exception_ptr *error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
}

template <typename T>
T awaitTask(QCoro::Task<T> task)
{
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor(captureDone(std::move(task), &error));
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> result;
        QCoro::waitFor(captureResult(std::move(task), &result, &error));
        if (error)
            std::rethrow_exception(error);
        return std::move(*result);
    }
}

inline QCoro::Task<std::optional<QString>> currentIdToken(cloud::Auth *auth)
{
    if (!auth->currentUser())
        co_return std::nullopt;
    co_return co_await auth->idToken();
}

struct AccountsWorkspace {
    AccountsWorkspace()
    {
        cloud::EmbeddedAuthOptions options;
        options.passwordIterations = 1000;
        auth = cloud::openEmbeddedAuth(dir.path(), options);
        appCheck = cloud::openEmbeddedAppCheck(dir.path());
        serverDb = cloud::openEmbeddedWorkspace(dir.path(), server::workspaceOpenOptions());
        backend = std::make_shared<TestBackend>(serverDb->backend());
        db = std::make_unique<cloud::Firestore>(backend);

        server = std::make_unique<server::WorkspaceServer>(*auth, *appCheck);
        server->setFirestore(serverDb.get());
        server::registerWorkspaceFunctions(server->registry());
        functions.setProjectId(QStringLiteral("brisko-test"));
        functions.setRegion(server->start());
        cloud::Auth *client = auth.get();
        functions.setIdTokenSource([client] { return currentIdToken(client); });
        fb = std::make_unique<FirebaseServices>(*auth, *db, functions);
    }

    // Creates an account and leaves it signed in.
    cloud::User signUp(const QString &email, const QString &name = {})
    {
        cloud::User user = awaitTask(auth->signUp(email, QStringLiteral("secret123")));
        if (!name.isEmpty())
            awaitTask(auth->updateDisplayName(name));
        return user;
    }

    void signInAs(const QString &email)
    {
        awaitTask(auth->signIn(email, QStringLiteral("secret123")));
    }

    QTemporaryDir dir;
    std::unique_ptr<cloud::EmbeddedAuth> auth;
    std::unique_ptr<cloud::EmbeddedAppCheck> appCheck;
    std::unique_ptr<cloud::Firestore> serverDb;
    std::shared_ptr<TestBackend> backend;
    std::unique_ptr<cloud::Firestore> db;
    std::unique_ptr<server::WorkspaceServer> server;
    HttpFunctionsPlatform functions{std::make_shared<CallableHttpTransport>()};
    std::unique_ptr<FirebaseServices> fb;
};
