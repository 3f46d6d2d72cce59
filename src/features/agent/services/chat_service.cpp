/*
 * Streams a project's chats and messages to handlers and carries out single changes to them.
 * Lists, transcripts and activity come from Firestore listeners that last as long as their
 * registration; changes are awaited writes, except deletion, which is a server function call. New
 * chats and messages get their id on the client before the write, so the object returned to the
 * caller already names its document.
 */
#include "src/features/agent/services/chat_service.h"

#include "src/core/firebase/firebase_services.h"
#include "src/core/firebase/http_functions_platform.h"
#include "src/features/agent/services/message_stream_reader.h"

#include <QSet>

#include <memory>

namespace {
const QString kTimestamp = QStringLiteral("timestamp");
} // namespace

cloud::ListenerRegistration ChatService::watchChats(const QString &projectId, Handler<QList<Chat>> onData,
                                                    ErrorHandler onError)
{
    // The second argument asks for descending order, so the newest chat comes first.
    return m_fb.chats(projectId).orderBy(QStringLiteral("createdAt"), true).addSnapshotListener(
        [onData = std::move(onData)](const cloud::QuerySnapshot &snapshot) {
            QList<Chat> chats;
            chats.reserve(snapshot.size());
            for (const cloud::DocumentSnapshot &doc : snapshot.docs())
                chats << Chat::fromDoc(doc);
            onData(chats);
        },
        std::move(onError));
}

cloud::ListenerRegistration ChatService::watchMessages(const QString &projectId, const QString &chatId,
                                                       Handler<QList<Message>> onData, ErrorHandler onError)
{
    // The reader goes with the registration: a snapshot still being read on a worker then
    // delivers nothing.
    auto reader = std::make_shared<MessageStreamReader>(std::move(onData));
    // The callback holds the reader weakly; a strong pointer would keep it alive with the
    // listener, and dropping it below would no longer stop delivery.
    auto listening = std::make_shared<cloud::ListenerRegistration>(m_fb.messages(projectId, chatId).orderBy(kTimestamp).addSnapshotListener(
        [weak = std::weak_ptr<MessageStreamReader>(reader)](const cloud::QuerySnapshot &snapshot) {
            if (const std::shared_ptr<MessageStreamReader> alive = weak.lock())
                alive->read(snapshot);
        },
        std::move(onError)));
    return cloud::ListenerRegistration([reader, listening]() mutable {
        // Listening ends before the reader is dropped; a callback that still runs afterwards finds
        // its weak pointer expired and does nothing.
        listening->remove();
        reader.reset();
    });
}

cloud::ListenerRegistration ChatService::watchActivity(const QString &projectId, const QString &chatId,
                                                       Handler<ChatActivity> onData, ErrorHandler onError)
{
    return m_fb.messages(projectId, chatId).orderBy(kTimestamp, true).limit(1).addSnapshotListener(
        [onData = std::move(onData)](const cloud::QuerySnapshot &snapshot) {
            // The empty test must come first, as first() needs an element; a chat without messages
            // reports a default ChatActivity.
            onData(snapshot.empty() ? ChatActivity{} : ChatActivity::fromMessage(Message::fromDoc(snapshot.docs().first())));
        },
        std::move(onError));
}

QCoro::Task<Chat> ChatService::createChat(QString projectId)
{
    Chat chat;
    chat.title = QStringLiteral("New conversation");
    chat.createdAt = QDateTime::currentDateTime();
    // doc() without a name only picks a fresh id locally; nothing is stored until set() runs.
    const cloud::DocumentReference ref = m_fb.chats(projectId).doc();
    chat.id = ref.id();
    // Awaited, so a failed write reaches the caller instead of handing out a chat that never existed.
    co_await ref.set(chat.toMap());
    co_return chat;
}

QCoro::Task<Message> ChatService::addMessage(QString projectId, QString chatId, QString content)
{
    Message message;
    message.role = MessageRole::user;
    message.content = content;
    message.status = MessageStatus::complete;
    message.timestamp = QDateTime::currentDateTime();
    const cloud::DocumentReference ref = m_fb.messages(projectId, chatId).doc();
    message.id = ref.id();
    // The server's clock, as on the agent's replies: a client clock running fast would put the
    // reply above its prompt.
    QVariantMap data = message.toMap();
    // insert() replaces any timestamp toMap() wrote. The returned message keeps the local time, so
    // the two can differ: with a client clock five seconds fast, the caller holds 12:00:05 and the
    // document 12:00:00.
    data.insert(QStringLiteral("timestamp"), cloud::FieldValue::serverTimestamp());
    co_await ref.set(data);
    co_return message;
}

QCoro::Task<> ChatService::requestCancel(QString projectId, QString chatId, QString messageId)
{
    // This only raises a flag on the message. The merge leaves its content and status as they are,
    // so the turn is not marked as stopped here.
    const QVariantMap fields{{QStringLiteral("cancelRequested"), true},
                             {QStringLiteral("cancelRequestedAt"), cloud::FieldValue::serverTimestamp()}};
    co_await m_fb.messages(projectId, chatId).doc(messageId).set(fields, cloud::SetOptions::mergeAll());
}

QCoro::Task<> ChatService::markRead(QString projectId, QString chatId, QString messageId, QString userId)
{
    // The user id is one path segment, whatever characters it holds.
    const cloud::FieldUpdates fields{{cloud::FieldPath{QStringLiteral("readBy"), userId}, messageId}};
    // update() touches just this user's entry and leaves other readers' marks alone. It fails when
    // the chat document is missing, where a merging set() would create one.
    co_await m_fb.chats(projectId).doc(chatId).update(fields);
}

QCoro::Task<> ChatService::setPinned(QString projectId, QString chatId, bool pinned, QString userId)
{
    const QVariantList element{userId};
    // Union and removal work on the stored array, so users pin independently, pinning twice adds
    // no duplicate and unpinning an absent id changes nothing.
    const cloud::FieldUpdates fields{{cloud::FieldPath{QStringLiteral("pinnedBy")},
                                      pinned ? cloud::FieldValue::arrayUnion(element) : cloud::FieldValue::arrayRemove(element)}};
    co_await m_fb.chats(projectId).doc(chatId).update(fields);
}

QCoro::Task<> ChatService::renameChat(QString projectId, QString chatId, QString title)
{
    const cloud::FieldUpdates fields{{cloud::FieldPath{QStringLiteral("title")}, title}};
    // Because update() needs an existing document, a late rename cannot bring a deleted chat back
    // as a document holding only a title.
    co_await m_fb.chats(projectId).doc(chatId).update(fields);
}

QCoro::Task<> ChatService::deleteChat(QString projectId, QString chatId)
{
    const QVariantMap data{{QStringLiteral("projectId"), projectId}, {QStringLiteral("chatId"), chatId}};
    const std::chrono::milliseconds timeout = CallableOptions().timeout;
    // The reply's content is dropped; the caller learns only that the call finished or threw.
    co_await callFunction(QStringLiteral("deleteChat"), data, timeout);
}

QCoro::Task<QStringList> ChatService::scanPlatforms(QString projectId, QString chatId)
{
    const cloud::CollectionReference messages = m_fb.messages(projectId, chatId);
    // The limit counts messages of every role, so fewer than 40 may pass the filter below; at most
    // 40 replies lead to 80 reads.
    const cloud::QuerySnapshot newest = co_await messages.orderBy(kTimestamp, true).limit(40).get();

    // Start every read first so they run together, then collect them.
    std::vector<QCoro::Task<cloud::QuerySnapshot>> reads;
    for (const cloud::DocumentSnapshot &doc : newest.docs()) {
        const QVariant role = doc.data().value(QStringLiteral("role"));
        if (role.metaType().id() != QMetaType::QString || role.toString() != QLatin1String("assistant"))
            continue;
        reads.push_back(doc.reference().collection(QStringLiteral("events")).get());
        reads.push_back(doc.reference().collection(QStringLiteral("actions")).get());
    }

    QStringList platforms;
    QSet<QString> seen;
    // Results are taken in the order the reads were started, not in the order they finish, so
    // platforms of newer messages come first, with events before actions. A read that throws ends
    // the whole scan.
    for (auto &read : reads) {
        const cloud::QuerySnapshot snapshot = co_await std::move(read);
        for (const cloud::DocumentSnapshot &doc : snapshot.docs()) {
            const QVariant platform = doc.data().value(QStringLiteral("platform"));
            if (platform.metaType().id() != QMetaType::QString)
                continue;
            // Lower case makes spellings equal: "Alpha", "beta", "alpha" give "alpha", "beta". The
            // set answers the lookup while the list keeps first-seen order.
            const QString key = platform.toString().toLower();
            if (!key.isEmpty() && !seen.contains(key)) {
                seen.insert(key);
                platforms << key;
            }
        }
    }
    co_return platforms;
}

QCoro::Task<QVariant> ChatService::callFunction(QString name, QVariantMap data, std::chrono::milliseconds timeout)
{
    CallableOptions options;
    options.timeout = timeout;
    const HttpCallable callable = m_fb.functions().httpsCallable(name, options);
    // The local callable must live until the reply is there, which awaiting inside this coroutine
    // ensures.
    co_return co_await callable.call(data);
}
