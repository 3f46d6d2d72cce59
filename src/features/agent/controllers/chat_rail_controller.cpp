/*
 * Holds the state a chat list view reads and turns service streams and calls into `changed`
 * signals. The view pulls: asking chatsFor, activityFor or platformsFor opens the stream or scan
 * behind the question, and the arriving answer fills a cache and emits `changed`, so that the view
 * can ask again. A failed stream is reopened by the same pull: scheduleRetry drops the dead
 * registration after a delay, and the next question opens a new one. Deletes wait in
 * m_pendingDeletes until their undo window ends, and a generation number tells one schedule from
 * the next. After dispose no stream opens and `changed` stays silent.
 */
#include "src/features/agent/controllers/chat_rail_controller.h"

#include "src/core/firebase/server_function_error.h"
#include "src/features/agent/services/chat_service.h"

#include <QPointer>
#include <QTimer>

namespace {
QString errorText(const std::exception &e)
{
    // The callers catch by std::exception; the cast finds a ServerFunctionError behind it, so that
    // its own text is used instead of what().
    if (const auto *f = dynamic_cast<const ServerFunctionError *>(&e))
        return f->toString();
    return QString::fromUtf8(e.what());
}
} // namespace

ChatRailController::ChatRailController(ChatService &service, QString uid, QObject *parent)
    : ChatRailController(service, std::move(uid), Timing{}, parent)
{
}

ChatRailController::ChatRailController(ChatService &service, QString uid, Timing timing, QObject *parent)
    : QObject(parent), m_service(service), m_uid(std::move(uid)), m_timing(timing)
{
}

ChatRailController::~ChatRailController()
{
    // A scheduled delete is carried out, not dropped, also when nobody disposed the rail.
    dispose();
}

void ChatRailController::notify()
{
    if (!m_disposed)
        emit changed();
}

// Doubles by a shift: 3 failures give 1 << 2 = 4 units, 5 give 16. A sixth would give 32 and is
// held at 30, and larger counts never reach the shift, so it cannot overflow. Counts below 1 are
// taken as 1.
std::chrono::milliseconds ChatRailController::retryDelay(int failures, std::chrono::milliseconds unit)
{
    if (failures < 1)
        failures = 1;
    if (failures < 6)
        return unit * (1 << (failures - 1));
    return unit * 30;
}

// Returns the full delay the timer was started with, not the time left.
std::optional<std::chrono::milliseconds> ChatRailController::pendingRetry(const QString &retryKey) const
{
    const auto it = m_retryTimers.find(retryKey);
    if (it == m_retryTimers.end() || !it->second || !it->second->isActive())
        return std::nullopt;
    return it->second->intervalAsDuration();
}

// Serves both kinds of stream. The retry key carries a prefix ("chats/" or "activity/"), so that
// counts and timers of the two do not mix, while the subscription key is the bare id.
// `subscriptions` is captured by reference until the timer fires, so it has to be a member map of
// this object.
void ChatRailController::scheduleRetry(const QString &retryKey,
                                       std::map<QString, cloud::ListenerRegistration> &subscriptions,
                                       const QString &subscriptionKey)
{
    if (m_disposed)
        return;
    // The stream ends at its first error; the dead entry stays until the reopen is due, so the
    // rail does not resubscribe at once.
    if (auto it = subscriptions.find(subscriptionKey); it != subscriptions.end())
        it->second.remove();

    // The data callbacks remove this count, so a stream that has delivered since its last failure
    // starts again at one unit.
    const int failures = m_retryCounts.value(retryKey, 0) + 1;
    m_retryCounts.insert(retryKey, failures);

    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(retryDelay(failures, m_timing.second));
    connect(timer.get(), &QTimer::timeout, this, [this, retryKey, &subscriptions, subscriptionKey] {
        if (auto it = m_retryTimers.find(retryKey); it != m_retryTimers.end()) {
            it->second.release()->deleteLater(); // we are inside its own signal
            m_retryTimers.erase(it);
        }
        if (m_disposed)
            return;
        // Only a missing entry makes chatsFor or activityFor open a stream, so the erase has to
        // come before notify, whose listeners may ask at once. If nobody asks, the stream stays
        // closed.
        subscriptions.erase(subscriptionKey);
        notify();
    });
    timer->start();
    m_retryTimers[retryKey] = std::move(timer); // replaces (and stops) a pending one
}

std::optional<QList<Chat>> ChatRailController::chatsFor(const QString &projectId)
{
    if (!m_disposed && m_chatSubscriptions.find(projectId) == m_chatSubscriptions.end()) {
        const QString retryKey = QStringLiteral("chats/") + projectId;
        m_chatSubscriptions.emplace(projectId, m_service.watchChats(
            projectId,
            [this, projectId, retryKey](const QList<Chat> &chats) {
                m_retryCounts.remove(retryKey);
                m_chatLists.insert(projectId, chats);
                notify();
            },
            [this, projectId, retryKey](const cloud::Error &error) {
                qWarning().noquote() << QStringLiteral("ChatRail: chats(") + projectId + QStringLiteral("): ")
                                            + QString::fromUtf8(error.what());
                scheduleRetry(retryKey, m_chatSubscriptions, projectId);
            }));
    }
    // Looked up after the stream is opened, so a list delivered during watchChats is returned
    // already. Lists are kept when a stream fails, so the last known chats stay visible until the
    // reopen.
    const auto it = m_chatLists.constFind(projectId);
    if (it == m_chatLists.cend())
        return std::nullopt;
    if (m_pendingDeletes.empty() && m_deletedChats.isEmpty())
        return *it;
    QList<Chat> shown;
    // A chat in its undo window is hidden through the pending map, a deleted one through
    // m_deletedChats, since the list held here may still contain it.
    for (const Chat &chat : *it) {
        if (!isDeleting(chat.id) && !m_deletedChats.contains(chat.id))
            shown << chat;
    }
    return shown;
}

// Works like chatsFor, but streams and results are keyed by the chat id alone; the project id only
// serves to open the stream.
ChatActivity ChatRailController::activityFor(const QString &projectId, const QString &chatId)
{
    if (!m_disposed && m_activitySubscriptions.find(chatId) == m_activitySubscriptions.end()) {
        const QString retryKey = QStringLiteral("activity/") + chatId;
        m_activitySubscriptions.emplace(chatId, m_service.watchActivity(
            projectId, chatId,
            [this, chatId, retryKey](const ChatActivity &activity) {
                m_retryCounts.remove(retryKey);
                m_activities.insert(chatId, activity);
                notify();
            },
            [this, chatId, retryKey](const cloud::Error &error) {
                qWarning().noquote() << QStringLiteral("ChatRail: activity(") + chatId + QStringLiteral("): ")
                                            + QString::fromUtf8(error.what());
                scheduleRetry(retryKey, m_activitySubscriptions, chatId);
            }));
    }
    return m_activities.value(chatId);
}

ChatRailStatus ChatRailController::statusFor(const QString &projectId, const Chat &chat)
{
    return activityFor(projectId, chat.id).statusFor(chat, m_uid);
}

// Repeated calls send nothing new: a mark that readBy already holds is skipped, and so is one this
// controller has sent. While there is no finished reply the target is the empty string. Asking for
// the activity may open the chat's stream.
void ChatRailController::markRead(const QString &projectId, const Chat &chat)
{
    if (m_uid.isEmpty() || m_disposed)
        return;
    const QString target = activityFor(projectId, chat.id).latestFinishedReply().value_or(QString());
    if (const auto it = chat.readBy.constFind(m_uid); it != chat.readBy.cend() && *it == target)
        return;
    const QString key = chat.id + QLatin1Char('/') + target;
    if (m_readMarksSent.contains(key))
        return;
    // Recorded before the call, so a second markRead during the first one sends nothing. The key
    // includes the reply's id, so a newer reply is marked again.
    m_readMarksSent.insert(key);
    runMarkRead(projectId, chat.id, target, m_uid);
}

// The parameters are copies because the coroutine can outlive the caller's arguments. No member is
// touched after the co_await, so it may finish when the controller is gone.
QCoro::Task<> ChatRailController::runMarkRead(QString projectId, QString chatId, QString messageId, QString uid)
{
    try {
        co_await m_service.markRead(projectId, chatId, messageId, uid);
    } catch (const std::exception &e) {
        // Not retried: the mark stays recorded as sent.
        qWarning().noquote() << QStringLiteral("ChatRail: markRead(") + chatId + QStringLiteral("): ") + errorText(e);
    }
}

std::optional<QStringList> ChatRailController::platformsFor(const QString &projectId, const Chat &chat)
{
    if (!chat.platforms.isEmpty())
        return chat.platforms;
    if (const auto it = m_platformCache.constFind(chat.id); it != m_platformCache.cend())
        return *it;
    if (!m_disposed && !m_scansInFlight.contains(chat.id)) {
        // Marked before the scan starts, because runScan may finish before it returns. Set
        // afterwards, the mark would never be removed.
        m_scansInFlight.insert(chat.id);
        runScan(projectId, chat.id);
        if (const auto it = m_platformCache.constFind(chat.id); it != m_platformCache.cend())
            return *it; // the scan finished at once
    }
    return std::nullopt;
}

QCoro::Task<> ChatRailController::runScan(QString projectId, QString chatId)
{
    QPointer self(this);
    QStringList platforms;
    try {
        platforms = co_await m_service.scanPlatforms(projectId, chatId);
    } catch (const std::exception &e) {
        qWarning().noquote() << QStringLiteral("ChatRail: scanPlatforms(") + chatId + QStringLiteral("): ") + errorText(e);
        // A failed scan is cached as an empty list, so platformsFor answers with that and does not
        // scan the chat again.
        platforms.clear();
    }
    // The controller may have been destroyed during the wait, so this check comes before the
    // members are used.
    if (!self)
        co_return;
    m_platformCache.insert(chatId, platforms);
    m_scansInFlight.remove(chatId);
    notify();
}

bool ChatRailController::isOpen(const QString &projectId, bool fallback) const
{
    return m_open.value(projectId, fallback);
}

// Compares with the stored value, not with a caller's fallback: the first call for a project
// stores and notifies even when it sets what isOpen returned by fallback.
void ChatRailController::setOpen(const QString &projectId, bool open)
{
    const auto it = m_open.constFind(projectId);
    if (it != m_open.cend() && *it == open)
        return;
    m_open.insert(projectId, open);
    notify();
}

void ChatRailController::toggleShowAll(const QString &projectId)
{
    m_showAll.insert(projectId, !showsAll(projectId));
    notify();
}

void ChatRailController::scheduleDelete(const QString &projectId, const Chat &chat, FailureCallback onFailure)
{
    if (m_disposed)
        return;
    m_pendingDeletes.erase(chat.id); // a second schedule restarts the window
    // Tells this schedule from earlier ones of the same chat. If it was scheduled as 1, undone and
    // scheduled again as 2, a late answer for 1 finds 2 in the map and leaves that entry alone.
    const quint64 generation = ++m_deleteGeneration;
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    timer->setInterval(m_timing.undoWindow);
    const QString chatId = chat.id;
    // The returned task is dropped here; a QCoro coroutine starts at once and runs on without it.
    connect(timer.get(), &QTimer::timeout, this, [this, chatId, generation] { startDelete(chatId, generation); });
    timer->start();
    m_pendingDeletes[chat.id] = PendingDelete{projectId, std::move(timer), generation, false, std::move(onFailure)};
    notify();
}

// Reached from the window's timer and from deletePendingNow. Whichever comes first sets inFlight,
// and the other gets none.
std::optional<QCoro::Task<>> ChatRailController::startDelete(const QString &chatId, quint64 generation)
{
    const auto it = m_pendingDeletes.find(chatId);
    if (it == m_pendingDeletes.end() || it->second.generation != generation || it->second.inFlight || m_disposed)
        return std::nullopt;
    it->second.inFlight = true;
    it->second.timer->stop(); // when started early; it may be the timer's own signal
    // Copied before the signal goes out, because a slot may erase the entry, for example through
    // undoDelete, and `it` would then be invalid.
    const QString projectId = it->second.projectId;
    const FailureCallback onFailure = it->second.onFailure;
    QPointer self(this);
    emit deleteStarted(chatId);
    if (!self)
        return std::nullopt;
    return runDelete(projectId, chatId, generation, onFailure);
}

// Starts all the calls first and only then waits, so that they overlap. Deletes already in flight
// are not waited for. runDelete catches std::exception itself, so one failed delete does not end
// the wait for the others.
QCoro::Task<> ChatRailController::deletePendingNow()
{
    QPointer self(this);
    QList<std::pair<QString, quint64>> waiting;
    for (const auto &[chatId, pending] : m_pendingDeletes) {
        if (!pending.inFlight)
            waiting.append({chatId, pending.generation});
    }
    // Started one by one: a call that ends at once changes the pending list.
    std::vector<QCoro::Task<>> calls;
    for (const auto &[chatId, generation] : waiting) {
        if (std::optional<QCoro::Task<>> call = startDelete(chatId, generation))
            calls.push_back(std::move(*call));
    }
    for (QCoro::Task<> &call : calls) {
        co_await call;
        if (!self)
            co_return;
    }
}

QCoro::Task<> ChatRailController::runDelete(QString projectId, QString chatId, quint64 generation, FailureCallback onFailure)
{
    QPointer self(this);
    std::optional<QString> failure;
    try {
        co_await m_service.deleteChat(projectId, chatId);
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    if (!self)
        co_return;
    // On success the id enters m_deletedChats before the pending entry goes, so the chat stays
    // hidden throughout. On failure only the entry goes, and the chat shows again.
    if (!failure) {
        m_deletedChats.insert(chatId);
        m_activitySubscriptions.erase(chatId);
    } else if (onFailure && !m_disposed) {
        // The callback is the caller's code and may destroy the controller, so `self` is checked
        // once more after it.
        onFailure(*failure);
        if (!self)
            co_return;
    }
    if (const auto it = m_pendingDeletes.find(chatId); it != m_pendingDeletes.end() && it->second.generation == generation)
        m_pendingDeletes.erase(it);
    notify();
}

// Erasing the entry destroys its timer, so a window still running never ends in a server call.
// Listeners are notified even when the id was not pending.
void ChatRailController::undoDelete(const QString &chatId)
{
    m_pendingDeletes.erase(chatId);
    notify();
}

void ChatRailController::startRename(const QString &chatId)
{
    m_renamingChatId = chatId;
    notify();
}

void ChatRailController::endRename()
{
    if (!m_renamingChatId)
        return;
    m_renamingChatId.reset();
    notify();
}

QCoro::Task<> ChatRailController::rename(QString projectId, Chat chat, QString newTitle)
{
    // Comes before the title is checked, so a blank or unchanged title closes the edit too. The
    // comparison uses the trimmed title: " Plan " for a chat titled "Plan" sends nothing.
    endRename();
    const QString title = newTitle.trimmed();
    if (title.isEmpty() || title == chat.title)
        co_return;
    co_await m_service.renameChat(projectId, chat.id, title);
}

QCoro::Task<> ChatRailController::setPinned(QString projectId, Chat chat, bool pinned)
{
    if (m_uid.isEmpty())
        co_return;
    co_await m_service.setPinned(projectId, chat.id, pinned, m_uid);
}

// Static and given the service directly, so it uses nothing of the controller, which may be in its
// destructor. A failure is logged and does not reach the FailureCallback.
QCoro::Task<> ChatRailController::deleteDetached(ChatService &service, QString projectId, QString chatId)
{
    try {
        co_await service.deleteChat(projectId, chatId);
    } catch (const std::exception &e) {
        qWarning().noquote() << QStringLiteral("ChatRail: delete: ") + errorText(e);
    }
}

void ChatRailController::dispose()
{
    // An explicit dispose followed by the destructor ends here the second time, so no delete is
    // sent twice.
    if (m_disposed)
        return;
    // Set first, so that a callback arriving from here on neither notifies nor schedules a reopen.
    m_disposed = true;
    m_chatSubscriptions.clear();
    m_activitySubscriptions.clear();
    m_retryTimers.clear();
    QStringList started;
    for (auto &[chatId, pending] : m_pendingDeletes) {
        pending.timer.reset();
        // One whose server call already runs needs no second call.
        if (!pending.inFlight) {
            deleteDetached(m_service, pending.projectId, chatId);
            started << chatId;
        }
    }
    m_pendingDeletes.clear();
    // Emitted from a local list once the map is cleared, so a slot cannot change m_pendingDeletes
    // during the loop above. Unlike in startDelete, the server call has begun before the signal.
    for (const QString &chatId : std::as_const(started))
        emit deleteStarted(chatId);
}
