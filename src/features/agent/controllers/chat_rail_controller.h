#pragma once

#include "src/features/agent/models/chat.h"

#include "cloud/firestore.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class ChatService;
class QTimer;

// The state behind the client rail: each project's chats with their state marks. Streams are
// opened lazily for what the rail shows, kept open, and reopened on a growing delay when they
// fail. Also read marks, platform scans, rename, pin and a delete that can be undone for a
// few seconds. Created and disposed by the desktop shell body.
class ChatRailController : public QObject {
    Q_OBJECT
public:
    // Time base of the reopen schedule and the undo window; tests shrink them.
    struct Timing {
        std::chrono::milliseconds second{1000};
        std::chrono::milliseconds undoWindow{4000};
    };
    using FailureCallback = std::function<void(const QString &error)>;

    // An empty user id stands for nobody signed in.
    ChatRailController(ChatService &service, QString uid, QObject *parent = nullptr);
    ChatRailController(ChatService &service, QString uid, Timing timing, QObject *parent = nullptr);
    ~ChatRailController() override;

    // The signed-in user's id (empty: nobody).
    const QString &userId() const { return m_uid; }

    // The project's chats, newest first, without those being deleted; none until the first
    // list arrived. Opens the project's stream on first use.
    std::optional<QList<Chat>> chatsFor(const QString &projectId);
    // The chat's newest message in brief, or the empty activity. Opens its stream on first use.
    ChatActivity activityFor(const QString &projectId, const QString &chatId);
    ChatRailStatus statusFor(const QString &projectId, const Chat &chat);
    // Records that the user has seen the chat's latest finished reply.
    void markRead(const QString &projectId, const Chat &chat);
    // The platforms to show for the chat; none while a scan finds them.
    std::optional<QStringList> platformsFor(const QString &projectId, const Chat &chat);

    bool isOpen(const QString &projectId, bool fallback) const;
    void setOpen(const QString &projectId, bool open);
    bool showsAll(const QString &projectId) const { return m_showAll.value(projectId, false); }
    void toggleShowAll(const QString &projectId);

    void scheduleDelete(const QString &projectId, const Chat &chat, FailureCallback onFailure);
    void undoDelete(const QString &chatId);
    bool isDeleting(const QString &chatId) const { return m_pendingDeletes.count(chatId) > 0; }
    // Carries out every delete still in its undo window at once and completes when each has
    // been answered: a sign-out waits for them while the user's credentials still hold.
    QCoro::Task<> deletePendingNow();

    const std::optional<QString> &renamingChatId() const { return m_renamingChatId; }
    void startRename(const QString &chatId);
    void endRename();
    // Failures reach the caller.
    QCoro::Task<> rename(QString projectId, Chat chat, QString newTitle);
    QCoro::Task<> setPinned(QString projectId, Chat chat, bool pinned);

    // Cancels every stream and timer and carries out pending deletes at once; no notification
    // goes out afterwards.
    void dispose();
    bool isDisposed() const { return m_disposed; }

    // The reopen delay after `failures` failures in a row: 1, 2, 4, 8, 16 units, then 30.
    static std::chrono::milliseconds retryDelay(int failures, std::chrono::milliseconds unit = std::chrono::seconds(1));
    // Diagnostics of the reopen schedule: failures in a row, and the delay of a pending reopen.
    int retryCount(const QString &retryKey) const { return m_retryCounts.value(retryKey, 0); }
    std::optional<std::chrono::milliseconds> pendingRetry(const QString &retryKey) const;

signals:
    void changed();
    // The server deletion of a chat starts: when its undo window ends, or early when pending
    // deletes are carried out at once (before a sign-out, or when the rail goes). Undo has no
    // effect from here on. Also sent while disposing.
    void deleteStarted(const QString &chatId);

private:
    struct PendingDelete {
        QString projectId;
        std::unique_ptr<QTimer> timer;
        quint64 generation = 0;
        bool inFlight = false; // the server call has started
        FailureCallback onFailure;
    };

    void notify();
    void scheduleRetry(const QString &retryKey, std::map<QString, cloud::ListenerRegistration> &subscriptions,
                       const QString &subscriptionKey);
    QCoro::Task<> runScan(QString projectId, QString chatId);
    // The server call of a pending delete, started once; none when it is not pending any more.
    std::optional<QCoro::Task<>> startDelete(const QString &chatId, quint64 generation);
    QCoro::Task<> runDelete(QString projectId, QString chatId, quint64 generation, FailureCallback onFailure);
    QCoro::Task<> runMarkRead(QString projectId, QString chatId, QString messageId, QString uid);
    static QCoro::Task<> deleteDetached(ChatService &service, QString projectId, QString chatId);

    ChatService &m_service;
    QString m_uid;
    Timing m_timing;

    QHash<QString, QList<Chat>> m_chatLists;
    std::map<QString, cloud::ListenerRegistration> m_chatSubscriptions;
    QHash<QString, ChatActivity> m_activities;
    std::map<QString, cloud::ListenerRegistration> m_activitySubscriptions;
    QHash<QString, int> m_retryCounts;
    std::map<QString, std::unique_ptr<QTimer>> m_retryTimers;
    QHash<QString, QStringList> m_platformCache;
    QSet<QString> m_scansInFlight;
    QHash<QString, bool> m_open;
    QHash<QString, bool> m_showAll;
    std::map<QString, PendingDelete> m_pendingDeletes;
    QSet<QString> m_deletedChats;
    QSet<QString> m_readMarksSent;
    std::optional<QString> m_renamingChatId;
    quint64 m_deleteGeneration = 0;
    bool m_disposed = false;
};
