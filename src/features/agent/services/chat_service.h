#pragma once

#include "src/features/agent/models/chat.h"
#include "src/features/agent/models/message.h"

#include "cloud/firestore.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <chrono>
#include <functional>

class FirebaseServices;

// Reads and writes a project's chats and messages. Stateless; errors reach the caller (tasks
// throw cloud::Error or ServerFunctionError, streams deliver them to their error callback).
// The operations are virtual so that controllers can be exercised against a fake.
class ChatService {
public:
    template <typename T>
    using Handler = std::function<void(const T &)>;
    using ErrorHandler = std::function<void(const cloud::Error &)>;

    explicit ChatService(FirebaseServices &fb) : m_fb(fb) {}
    virtual ~ChatService() = default;

    // The project's chats, newest first.
    [[nodiscard]] virtual cloud::ListenerRegistration watchChats(const QString &projectId, Handler<QList<Chat>> onData,
                                                                 ErrorHandler onError);
    // The chat's messages, oldest first.
    [[nodiscard]] virtual cloud::ListenerRegistration watchMessages(const QString &projectId, const QString &chatId,
                                                                    Handler<QList<Message>> onData, ErrorHandler onError);
    // The chat's newest message in brief; the empty activity for a chat without messages.
    [[nodiscard]] virtual cloud::ListenerRegistration watchActivity(const QString &projectId, const QString &chatId,
                                                                    Handler<ChatActivity> onData, ErrorHandler onError);

    // A new chat titled "New conversation", created now; completes once it is written.
    virtual QCoro::Task<Chat> createChat(QString projectId);
    // The user's prompt as a new message (role user, status complete, stamped with the server's
    // time; the returned message carries the local time until the document comes back).
    virtual QCoro::Task<Message> addMessage(QString projectId, QString chatId, QString content);
    virtual QCoro::Task<> requestCancel(QString projectId, QString chatId, QString messageId);
    virtual QCoro::Task<> markRead(QString projectId, QString chatId, QString messageId, QString userId);
    virtual QCoro::Task<> setPinned(QString projectId, QString chatId, bool pinned, QString userId);
    virtual QCoro::Task<> renameChat(QString projectId, QString chatId, QString title);
    // Server function "deleteChat": the chat goes with its messages.
    virtual QCoro::Task<> deleteChat(QString projectId, QString chatId);
    // The lower-cased platform keys that the agent's steps and actions of the chat's 40 newest
    // messages touched, in the order found.
    virtual QCoro::Task<QStringList> scanPlatforms(QString projectId, QString chatId);

protected:
    // Calls a named server function; a seam for tests.
    virtual QCoro::Task<QVariant> callFunction(QString name, QVariantMap data, std::chrono::milliseconds timeout);

    FirebaseServices &m_fb;
};
