#include "cloud/embedded_firestore.h"

#include "cloud/document_writes.h"
#include "cloud/embedded_keys.h"
#include "cloud/embedded_storage.h"
#include "cloud/query_eval.h"
#include "cloud/values.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLockFile>
#include <QScopeGuard>
#include <QSet>
#include <QStorageInfo>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <string>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

#include <leveldb/db.h>
#include <leveldb/env.h>
#include <leveldb/write_batch.h>

namespace cloud {

using storage::bytes;
using storage::pathKey;
using storage::slice;
using storage::startsWith;
using storage::statusText;
using storage::storageError;

namespace {

// Below this much free space an I/O failure is taken for a full disk.
constexpr qint64 kFreeSpaceMargin = 1 << 20;
// How often a workspace whose database failed a write tries to reopen it without being asked.
constexpr int kReopenIntervalMs = 2000;
// What an open writes besides the table of its logs and its manifest: the CURRENT file and its
// temporary, a fresh log's first block, LevelDB's own info log, each taking whole blocks.
constexpr qint64 kReopenOverhead = 64 * 1024;
// How long a write that reopens the database waits for the readers of the old handle to finish.
// They read without the lock and end by themselves; one still reading after this is not waited for.
constexpr auto kReadersWait = std::chrono::seconds(10);

bool isDiskFull(const leveldb::Status &status, const QString &folder)
{
    if (!status.IsIOError())
        return false;
    if (statusText(status).contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
        return true;
    const QStorageInfo storage(folder);
    return storage.isValid() && storage.bytesAvailable() < kFreeSpaceMargin;
}

Error diskFullError()
{
    return Error(QStringLiteral("unavailable"),
                 QStringLiteral("The change was not saved because the disk is full. Free some space on the disk; "
                                "the workspace carries on by itself once there is room."));
}

// The room an open of the database in `folder` takes on the disk: it writes what its logs hold
// into a table (about their size: the same records, with keys sharing their prefixes) and a
// fresh manifest (no larger than the one it replaces), then the old ones go.
qint64 roomToReopen(const QString &folder)
{
    qint64 bytes = kReopenOverhead;
    const QDir dir(folder);
    for (const QFileInfo &file : dir.entryInfoList({QStringLiteral("*.log"), QStringLiteral("MANIFEST-*")}, QDir::Files))
        bytes += file.size();
    return bytes;
}

Error noRoomToOpen(const QString &folder)
{
    return Error(QStringLiteral("unavailable"),
                 QStringLiteral("There is not enough free space on the disk to open the workspace in \"%1\". "
                                "Free some space and open it again.").arg(folder));
}

// Why a workspace cannot be opened, in the words the user reads.
Error openError(const QString &folder, const leveldb::Status &status)
{
    const QString text = statusText(status);
    if (status.IsIOError() && text.startsWith(QLatin1StringView("IO error: lock ")))
        return Error(QStringLiteral("workspace-in-use"),
                     QStringLiteral("workspace in use: another Brisko process has the workspace \"%1\" open.").arg(folder));
    if (isDiskFull(status, folder))
        return noRoomToOpen(folder);
    if (status.IsIOError())
        return Error(QStringLiteral("unavailable"),
                     QStringLiteral("The workspace database in \"%1\" cannot be opened: %2").arg(folder, text));
    return Error(QStringLiteral("data-loss"),
                 QStringLiteral("The workspace database in \"%1\" cannot be read: %2").arg(folder, text));
}

// Why a write was refused after the database failed to take one.
Error writeError(const QString &folder, const leveldb::Status &status)
{
    if (isDiskFull(status, folder))
        return diskFullError();
    return Error(QStringLiteral("unavailable"),
                 QStringLiteral("The change was not saved because the workspace database could not be written. "
                                "The workspace tries again by itself."));
}

// A descriptor of a database's log of its own: the sync thread syncs the log through it while
// LevelDB goes on appending, outside LevelDB's queue of writers (a sync inside it would hold
// every write until the disk answers). LevelDB hands each record to the system before its
// write returns, so a sync started afterwards covers it.
struct LogDescriptor {
    explicit LogDescriptor(int fd) : fd(fd) {}
    ~LogDescriptor()
    {
#ifdef Q_OS_UNIX
        ::close(fd);
#endif
    }
    LogDescriptor(const LogDescriptor &) = delete;
    LogDescriptor &operator=(const LogDescriptor &) = delete;
    int fd;
};

// Per database folder: the log LevelDB appends to now, and whether a log closed since the
// database opened failed its sync (what it held may not be on the disk).
struct FolderLog {
    std::shared_ptr<LogDescriptor> current;
    std::string failure;
};
std::mutex logsMutex;
std::map<std::string, FolderLog> &folderLogs()
{
    static auto *const logs = new std::map<std::string, FolderLog>; // outlives every database, as the env does
    return *logs;
}

std::string folderOf(const std::string &file)
{
    return file.substr(0, file.rfind('/'));
}

// A log file that is synced when LevelDB closes it for a fresh one. Commits written without a
// sync are covered by the next sync, which only syncs the current log: the log before it must
// already be on the disk by then.
class SyncedOnCloseLog final : public leveldb::WritableFile {
public:
    SyncedOnCloseLog(leveldb::WritableFile *file, std::string folder, std::shared_ptr<LogDescriptor> descriptor)
        : m_file(file), m_folder(std::move(folder)), m_descriptor(std::move(descriptor))
    {
        std::lock_guard lock(logsMutex);
        folderLogs()[m_folder].current = m_descriptor;
    }
    ~SyncedOnCloseLog() override
    {
        std::lock_guard lock(logsMutex);
        const auto found = folderLogs().find(m_folder);
        if (found != folderLogs().end() && found->second.current == m_descriptor) {
            found->second.current.reset();
            if (found->second.failure.empty())
                folderLogs().erase(found);
        }
    }
    leveldb::Status Append(const leveldb::Slice &data) override { return m_file->Append(data); }
    leveldb::Status Flush() override { return m_file->Flush(); }
    leveldb::Status Sync() override { return m_file->Sync(); }
    leveldb::Status Close() override
    {
        const leveldb::Status synced = m_file->Sync();
        if (!synced.ok()) {
            std::lock_guard lock(logsMutex);
            folderLogs()[m_folder].failure = "sync of a closed log: " + synced.ToString();
        }
        const leveldb::Status closed = m_file->Close();
        return synced.ok() ? closed : synced;
    }

private:
    std::unique_ptr<leveldb::WritableFile> m_file;
    std::string m_folder;
    std::shared_ptr<LogDescriptor> m_descriptor;
};

class LogSyncingEnv final : public leveldb::EnvWrapper {
public:
    LogSyncingEnv() : EnvWrapper(leveldb::Env::Default()) {}
    leveldb::Status NewWritableFile(const std::string &name, leveldb::WritableFile **result) override
    {
        const leveldb::Status status = target()->NewWritableFile(name, result);
        if (status.ok() && name.size() > 4 && name.compare(name.size() - 4, 4, ".log") == 0) {
            std::shared_ptr<LogDescriptor> descriptor;
#ifdef Q_OS_UNIX
            if (const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0)
                descriptor = std::make_shared<LogDescriptor>(fd);
#endif
            *result = new SyncedOnCloseLog(*result, folderOf(name), std::move(descriptor));
        }
        return status;
    }
};

// Forgets a failed sync of an earlier handle's log, before the database opens again.
void forgetLogFailure(const QString &folder)
{
    std::lock_guard lock(logsMutex);
    const auto found = folderLogs().find(folder.toStdString());
    if (found == folderLogs().end())
        return;
    found->second.failure.clear();
    if (!found->second.current)
        folderLogs().erase(found);
}

// Syncs the log the database in `folder` appends to now. Not done where the database has no
// such log of ours (its writes must then be synced through LevelDB); a failure's text otherwise.
struct LogSync {
    bool done = false;
    std::string failure;
};
LogSync syncCurrentLog(const std::string &folder)
{
    std::shared_ptr<LogDescriptor> log;
    {
        std::lock_guard lock(logsMutex);
        const auto found = folderLogs().find(folder);
        if (found == folderLogs().end())
            return {};
        if (!found->second.failure.empty())
            return {true, found->second.failure};
        log = found->second.current;
    }
    if (!log)
        return {};
#ifdef Q_OS_UNIX
#ifdef Q_OS_LINUX
    const int synced = ::fdatasync(log->fd);
#else
    const int synced = ::fsync(log->fd);
#endif
    if (synced != 0)
        return {true, std::string("sync of the log: ") + std::strerror(errno)};
#endif
    // A log closed for a fresh one meanwhile was synced then; if that failed, its writes may be lost.
    std::lock_guard lock(logsMutex);
    const auto found = folderLogs().find(folder);
    if (found != folderLogs().end() && !found->second.failure.empty())
        return {true, found->second.failure};
    return {true, {}};
}

// Runs a function on the receiver's thread, ahead of the events queued there at normal priority:
// writers hear that their group is on the disk before the event loop takes on more work.
class CallEvent final : public QEvent {
public:
    explicit CallEvent(std::function<void()> run) : QEvent(kind()), run(std::move(run)) {}
    static QEvent::Type kind()
    {
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }
    std::function<void()> run;
};

class Dispatcher final : public QObject {
public:
    bool event(QEvent *event) override
    {
        if (event->type() != CallEvent::kind())
            return QObject::event(event);
        static_cast<CallEvent *>(event)->run();
        return true;
    }
};

void postFirst(QObject *receiver, std::function<void()> run)
{
    QCoreApplication::postEvent(receiver, new CallEvent(std::move(run)), Qt::HighEventPriority);
}

leveldb::Options databaseOptions()
{
    static auto *const env = new LogSyncingEnv; // outlives every database, as Env::Default() does
    leveldb::Options options;
    options.env = env;
    options.create_if_missing = true;
    options.paranoid_checks = true;
    return options;
}

bool isBelow(const QStringList &path, const QStringList &document)
{
    if (path.size() <= document.size())
        return false;
    for (qsizetype i = 0; i < document.size(); ++i) {
        if (path.at(i) != document.at(i))
            return false;
    }
    return true;
}

// The workspace's own lock, held from open to close. LevelDB's lock goes with its handle, which
// is closed and reopened after a failed write: without this one, another process could open the
// workspace in between and write beside this one.
std::unique_ptr<QLockFile> lockWorkspace(const QString &folder)
{
    auto lock = std::make_unique<QLockFile>(QDir(folder).filePath(QStringLiteral("brisko.lock")));
    lock->setStaleLockTime(0); // held for as long as the process runs, however long that is
    if (lock->tryLock(0))
        return lock;
    if (lock->error() == QLockFile::LockFailedError)
        throw Error(QStringLiteral("workspace-in-use"),
                    QStringLiteral("workspace in use: another Brisko process has the workspace \"%1\" open.").arg(folder));
    const QStorageInfo storage(folder);
    if (storage.isValid() && storage.bytesAvailable() < kFreeSpaceMargin)
        throw noRoomToOpen(folder);
    throw Error(QStringLiteral("unavailable"),
                QStringLiteral("The workspace in \"%1\" cannot be locked for this process.").arg(folder));
}

} // namespace

// Workspaces open in this process. LevelDB must never be asked to open one of them again:
// its refusal closes a descriptor of the lock file, which drops the process's lock on it and
// would let another process in.
Q_GLOBAL_STATIC(QSet<QString>, openFolders)
Q_GLOBAL_STATIC(std::mutex, openFoldersMutex)

std::shared_ptr<EmbeddedFirestore> EmbeddedFirestore::open(const QString &folder, Options options)
{
    if (folder.isEmpty() || !QDir().mkpath(folder))
        throw Error(QStringLiteral("unavailable"),
                    QStringLiteral("The workspace folder \"%1\" cannot be created.").arg(folder));
    const QString canonical = QDir(folder).canonicalPath();
    {
        std::lock_guard lock(*openFoldersMutex);
        if (openFolders->contains(canonical))
            throw Error(QStringLiteral("workspace-in-use"),
                        QStringLiteral("workspace in use: the workspace \"%1\" is already open in this process.").arg(folder));
        openFolders->insert(canonical);
    }
    try {
        auto lock = lockWorkspace(canonical);
        auto opened = openUnregistered(canonical, std::move(options));
        opened->m_lock = std::move(lock);
        return opened;
    } catch (...) {
        std::lock_guard lock(*openFoldersMutex);
        openFolders->remove(canonical);
        throw;
    }
}

std::shared_ptr<EmbeddedFirestore> EmbeddedFirestore::openUnregistered(const QString &folder, Options options)
{
    leveldb::DB *raw = nullptr;
    forgetLogFailure(folder);
    const leveldb::Status status = leveldb::DB::Open(databaseOptions(), folder.toStdString(), &raw);
    if (!status.ok())
        throw openError(folder, status);
    std::shared_ptr<leveldb::DB> db(raw);
    // Opening reads no documents: every read verifies the checksums of what it reads, so damage
    // shows up as "data-loss" where it is, without a scan of the whole database at each start.
    std::shared_ptr<EmbeddedFirestore> opened(new EmbeddedFirestore(std::move(db)));
    std::lock_guard lock(opened->m_mutex);
    opened->m_folder = folder;
    opened->m_onIndexBatch = std::move(options.onIndexBatch);
    opened->m_onIndexRead = std::move(options.onIndexRead);
    opened->m_onSync = std::move(options.onSync);
    opened->m_onCollectionRead = std::move(options.onCollectionRead);
    opened->m_derive = std::move(options.derive);
    // Opened on a worker for the main thread: what it delivers goes there from the first event.
    if (options.deliveryThread)
        opened->m_dispatcher->moveToThread(options.deliveryThread);
    opened->loadIndexes(options.indexes);
    opened->startIndexWork();
    return opened;
}

EmbeddedFirestore::EmbeddedFirestore(std::shared_ptr<leveldb::DB> db)
    : m_db(std::move(db)), m_dispatcher(std::make_unique<Dispatcher>())
{
    m_reopenTimer = new QTimer(m_dispatcher.get());
    m_reopenTimer->setInterval(kReopenIntervalMs);
    QObject::connect(m_reopenTimer, &QTimer::timeout, m_dispatcher.get(), [this] {
        std::lock_guard lock(m_mutex);
        if (!m_db && !m_closed)
            reopen();
    });
}

EmbeddedFirestore::~EmbeddedFirestore()
{
    close();
}

void EmbeddedFirestore::close()
{
    stopIndexWork(); // it lets go of the database before the lock goes
    stopSyncThread();
    std::vector<std::pair<DurableCallback, std::optional<Error>>> settled;
    {
        std::lock_guard lock(m_mutex);
        for (const auto &target : std::as_const(m_documentTargets)) {
            for (const auto &subscriber : target->subscribers)
                subscriber->active = false;
        }
        for (const auto &target : std::as_const(m_queryTargets)) {
            for (const auto &subscriber : target->subscribers)
                subscriber->active = false;
        }
        m_documentTargets.clear();
        m_queryTargets.clear();
        m_queryTargetsByCollection.clear();
        m_pending.clear();
        if (m_closed)
            return;
        m_closed = true;
        // Whoever waits for the last group hears of it now: no turn of the event loop is left.
        syncNow();
        for (auto &[upTo, waiter] : m_durableWaiters)
            m_settled.emplace_back(std::move(waiter), std::nullopt);
        m_durableWaiters.clear();
        settled.swap(m_settled);
        m_db.reset();
        m_writeFailure.reset();
        m_lock.reset();
        QMetaObject::invokeMethod(m_reopenTimer, &QTimer::stop);
        std::lock_guard folders(*openFoldersMutex);
        openFolders->remove(m_folder);
    }
    for (const auto &[done, failure] : settled)
        done(failure);
}

void EmbeddedFirestore::checkOpen()
{
    if (m_closed)
        throw Error(QStringLiteral("unavailable"), QStringLiteral("The workspace is closed."));
    if (!m_db && !reopen())
        throw *m_writeFailure;
}

void EmbeddedFirestore::holdWritesAfter(const leveldb::Status &status)
{
    if (!m_reopenBeforeWrite)
        m_reopenBeforeWrite = writeError(m_folder, status);
}

std::optional<Error> EmbeddedFirestore::reopenForWrites(qint64 writeBytes, bool waitForReaders)
{
    if (!m_reopenBeforeWrite)
        return std::nullopt;
    // The index worker's write failed: LevelDB's log may end in a torn record, and a record
    // appended behind it would be lost at the next open. Only a fresh handle writes safely, and
    // opening one needs room on the disk for what the open writes and for the write itself;
    // until there is, the old one goes on serving reads.
    const QStorageInfo storage(m_folder);
    if (storage.isValid() && storage.bytesAvailable() < roomToReopen(m_folder) + writeBytes)
        return diskFullError();
    // Readers that took the handle before (a query reading its collection, without the lock)
    // finish through it first: closing it under them would fail them, and failing the write
    // instead would tell of a full disk that is not. None takes it anew while the lock is held.
    // The write waits for them without the lock (commit()), so that other threads read on
    // meanwhile; nothing is written before then.
    if (m_db.use_count() > 1) {
        if (!waitForReaders)
            return *m_reopenBeforeWrite;
        throw ReadersHoldTheHandle{m_db};
    }
    m_writeFailure = std::exchange(m_reopenBeforeWrite, std::nullopt);
    m_retiredDb = m_db;
    m_db.reset();
    if (!reopen())
        return *m_writeFailure;
    return std::nullopt;
}

void EmbeddedFirestore::failWrite(const leveldb::Status &status, const QStringList &touched)
{
    throw dropHandle(status, touched);
}

Error EmbeddedFirestore::dropHandle(const leveldb::Status &status, QStringList touched)
{
    // LevelDB may have left a torn record at the end of its log: appending behind it would hide
    // every later write from the next open. Only a fresh open drops the torn tail safely.
    qWarning().noquote() << "cloud: a write to the workspace database failed; reopening it:" << statusText(status);
    m_retiredDb = m_db;
    m_db.reset();
    m_writeFailure = writeError(m_folder, status);
    const Error error = *m_writeFailure;
    if (m_unsynced) {
        // Commits not synced yet are lost for all their writers know: none is acknowledged, and
        // no listener hears of them (what the disk holds is sent again once it is reopened).
        touched += m_unsyncedDocuments;
        ++m_losses;
        m_lastLoss = error;
        m_unsynced = false;
        m_unsyncedDocuments.clear();
        m_synced = m_written;
        for (auto &[upTo, waiter] : m_durableWaiters)
            m_settled.emplace_back(std::move(waiter), error);
        m_durableWaiters.clear();
        scheduleSettle();
        std::erase_if(m_pending, [](const Delivery &delivery) { return delivery.snapshot; });
        m_redeliverAll = true;
    }
    // The failed writes may have reached the disk all the same: a transaction that read one of
    // these documents before must not commit on top of them.
    ++m_sequence;
    for (const QString &key : std::as_const(touched))
        m_versions.insert(key, m_sequence);
    if (!m_closed)
        reopen();
    return error;
}

quint64 EmbeddedFirestore::beginDeferredSync()
{
    std::lock_guard lock(m_mutex);
    ++m_deferDepth;
    return m_losses;
}

void EmbeddedFirestore::endDeferredSync()
{
    std::lock_guard lock(m_mutex);
    --m_deferDepth;
}

bool EmbeddedFirestore::isDurable(quint64 since)
{
    std::lock_guard lock(m_mutex);
    return since == m_losses && !m_unsynced && m_durableWaiters.empty() && m_settled.empty();
}

void EmbeddedFirestore::whenDurable(quint64 since, DurableCallback done)
{
    {
        std::lock_guard lock(m_mutex);
        if (since != m_losses) {
            m_settled.emplace_back(std::move(done), m_lastLoss);
            scheduleSettle();
            return;
        }
        if (m_unsynced || !m_durableWaiters.empty() || !m_settled.empty()) {
            m_durableWaiters.emplace_back(m_written, std::move(done));
            scheduleSettle();
            return;
        }
    }
    done(std::nullopt);
}

void EmbeddedFirestore::syncNow()
{
    if (!m_unsynced || !m_db)
        return;
    if (m_reopenBeforeWrite) {
        // No record goes into a log that may end torn: its file is synced directly.
        const LogSync result = syncCurrentLog(m_folder.toStdString());
        if (!result.done || !result.failure.empty())
            return; // the group's sync tells its writers
        m_unsynced = false;
        m_unsyncedDocuments.clear();
        m_synced = m_written;
        return;
    }
    leveldb::WriteBatch nothing;
    leveldb::WriteOptions options;
    options.sync = true;
    const leveldb::Status status = m_db->Write(options, &nothing);
    if (!status.ok()) {
        dropHandle(status, {});
        return;
    }
    m_unsynced = false;
    m_unsyncedDocuments.clear();
    m_synced = m_written;
}

void EmbeddedFirestore::scheduleSettle()
{
    if (m_settleScheduled || !m_dispatcher)
        return;
    m_settleScheduled = true;
    postFirst(m_dispatcher.get(), [weak = weakSelf()] {
        if (const auto self = weak.lock())
            self->settle();
    });
}

// After a turn of the event loop: the commits written in it go to the sync thread as a group
// (unless a group is syncing, then they make the next one), and whoever waits for commits
// already on the disk hears of it.
void EmbeddedFirestore::settle()
{
    std::vector<std::pair<DurableCallback, std::optional<Error>>> settled;
    {
        std::lock_guard lock(m_mutex);
        m_settleScheduled = false;
        startGroupSync();
        releaseDurableWaiters();
        settled.swap(m_settled);
    }
    for (const auto &[done, failure] : settled)
        done(failure);
}

void EmbeddedFirestore::releaseDurableWaiters()
{
    while (!m_durableWaiters.empty() && m_durableWaiters.front().first <= m_synced) {
        m_settled.emplace_back(std::move(m_durableWaiters.front().second), std::nullopt);
        m_durableWaiters.pop_front();
    }
}

void EmbeddedFirestore::startGroupSync()
{
    if (!m_unsynced || !m_db || m_closed || m_groupSyncing)
        return;
    m_groupSyncing = true;
    {
        std::lock_guard lock(m_syncMutex);
        m_syncJob = GroupSync{m_losses, m_written, weakSelf()};
    }
    if (!m_syncThread.joinable())
        m_syncThread = std::thread(&EmbeddedFirestore::runSyncThread, this);
    m_syncWake.notify_one();
}

void EmbeddedFirestore::runSyncThread()
{
    const std::string folder = m_folder.toStdString(); // set before the first group, never changed
    for (;;) {
        GroupSync group;
        {
            std::unique_lock lock(m_syncMutex);
            m_syncWake.wait(lock, [this] { return m_stopSync || m_syncJob.has_value(); });
            if (m_stopSync)
                return;
            group = *std::exchange(m_syncJob, std::nullopt);
        }
        if (m_onSync)
            m_onSync();
        const LogSync result = syncCurrentLog(folder);
        std::optional<QString> failure;
        if (!result.done)
            failure = QString(); // no log of ours: synced through LevelDB on the event loop
        else if (!result.failure.empty())
            failure = QString::fromStdString(result.failure);
        postFirst(m_dispatcher.get(), [group, failure] {
            if (const auto self = group.self.lock())
                self->groupSynced(group.losses, group.upTo, failure);
        });
    }
}

void EmbeddedFirestore::stopSyncThread()
{
    if (!m_syncThread.joinable())
        return;
    {
        std::lock_guard lock(m_syncMutex);
        m_stopSync = true;
    }
    m_syncWake.notify_one();
    m_syncThread.join();
}

// `failure`: none when the group is on the disk, an empty text when it still needs syncing here.
void EmbeddedFirestore::groupSynced(quint64 losses, quint64 upTo, const std::optional<QString> &failure)
{
    std::vector<std::pair<DurableCallback, std::optional<Error>>> settled;
    {
        std::lock_guard lock(m_mutex);
        m_groupSyncing = false;
        // After a loss the group's writers have already heard that their commits are not saved.
        if (losses == m_losses && m_db && !m_closed) {
            if (failure && failure->isEmpty()) {
                syncNow();
            } else if (failure) {
                dropHandle(leveldb::Status::IOError(failure->toStdString()), {});
            } else {
                m_synced = std::max(m_synced, upTo);
                if (m_synced == m_written) {
                    m_unsynced = false;
                    m_unsyncedDocuments.clear();
                }
            }
        }
        startGroupSync(); // the commits written while this group synced
        releaseDurableWaiters();
        settled.swap(m_settled);
    }
    for (const auto &[done, failure] : settled)
        done(failure);
}

bool EmbeddedFirestore::reopen()
{
    if (!m_retiredDb.expired()) {
        // The index worker still reads through the dropped handle; it lets go at its next batch.
        QMetaObject::invokeMethod(m_reopenTimer, qOverload<>(&QTimer::start));
        return false;
    }
    leveldb::DB *raw = nullptr;
    forgetLogFailure(m_folder);
    const leveldb::Status status = leveldb::DB::Open(databaseOptions(), m_folder.toStdString(), &raw);
    if (!status.ok()) {
        qWarning().noquote() << "cloud: the workspace database cannot be reopened yet:" << statusText(status);
        const Error error = openError(m_folder, status);
        // What readers and writers hear until it opens: why it does not, now.
        m_writeFailure = error.code() == u"data-loss" ? error : writeError(m_folder, status);
        QMetaObject::invokeMethod(m_reopenTimer, qOverload<>(&QTimer::start));
        return false;
    }
    m_db.reset(raw);
    m_writeFailure.reset();
    m_reopenBeforeWrite.reset(); // a fresh handle writes
    QMetaObject::invokeMethod(m_reopenTimer, &QTimer::stop);
    qInfo().noquote() << "cloud: the workspace database is open again.";
    reloadTargets();
    startIndexWork();
    return true;
}

leveldb::ReadOptions EmbeddedFirestore::readOptions()
{
    leveldb::ReadOptions options;
    options.verify_checksums = true;
    return options;
}

void EmbeddedFirestore::write(leveldb::WriteBatch &batch, bool sync, const QStringList &touched)
{
    leveldb::WriteOptions options;
    // A completed write survives a crash of the process. A synced write covers every write
    // before it (a log is synced when LevelDB moves on to the next); inside a deferral the sync
    // comes with the group's (see settle()).
    options.sync = sync && m_deferDepth == 0;
    if (const std::optional<Error> refused = reopenForWrites(qint64(batch.ApproximateSize()), true))
        throw *refused;
    const leveldb::Status status = m_db->Write(options, &batch);
    if (!status.ok())
        failWrite(status, touched);
    if (options.sync) {
        m_unsynced = false;
        m_unsyncedDocuments.clear();
        m_synced = m_written;
    } else {
        ++m_written;
        m_unsynced = true;
        m_unsyncedDocuments += touched;
        scheduleSettle();
    }
}

std::optional<QVariantMap> EmbeddedFirestore::storedDocument(const QStringList &document)
{
    std::string value;
    const leveldb::Status status = m_db->Get(readOptions(), slice(keys::documentKey(document)), &value);
    if (status.IsNotFound())
        return std::nullopt;
    if (!status.ok())
        throw storageError(status);
    return values::decodeDocument(value.data(), value.size());
}

FirestoreBackend::VersionedDocument EmbeddedFirestore::readDocument(const QStringList &document)
{
    std::lock_guard lock(m_mutex);
    checkOpen();
    return {storedDocument(document), m_versions.value(pathKey(document), 0)};
}

QList<std::pair<QStringList, QVariantMap>> EmbeddedFirestore::runQuery(const QuerySpec &query)
{
    const QuerySpec shape = query::validated(query);
    // A query that reads its whole collection (hundreds of thousands of documents, for a second)
    // takes the handle and a snapshot under the lock and reads without it, as readChildren does:
    // other readers and commits go on meanwhile.
    PinnedRead read;
    {
        std::lock_guard lock(m_mutex);
        checkOpen();
        read = pinRead(shape);
    }
    const QList<ResultEntry> results = evaluateAt(read, shape);
    QList<std::pair<QStringList, QVariantMap>> out;
    out.reserve(results.size());
    for (const auto &entry : results)
        out.append({entry.doc.reference().segments(), entry.doc.data()});
    return out;
}

void EmbeddedFirestore::passChildren(const QStringList &parentCollection, const QStringList &parentIds, const QStringList &collectionIds,
                                     const std::function<void(const QStringList &document, const char *data, size_t size)> &each)
{
    // The handle and a snapshot are taken under the lock; the keys are then read and decoded
    // without it, so a large read on a worker holds up neither commits nor other readers. The
    // handle stays open while this reference lives, as for the index worker.
    std::shared_ptr<leveldb::DB> db;
    const leveldb::Snapshot *snapshot = nullptr;
    {
        std::lock_guard lock(m_mutex);
        checkOpen();
        db = m_db;
        snapshot = db->GetSnapshot();
    }
    const auto release = qScopeGuard([&] { db->ReleaseSnapshot(snapshot); });
    leveldb::ReadOptions options = readOptions();
    options.snapshot = snapshot;
    // A read of many documents' sub-collections passes over each block once: its blocks do not go
    // into the database's block cache, where they would push out what other reads use again (and
    // keep up to the cache's size of memory for a large account's read that is not made twice).
    options.fill_cache = false;
    QStringList wanted = collectionIds;
    wanted.sort(); // the order of their keys below each parent
    wanted.removeDuplicates();

    std::unique_ptr<leveldb::Iterator> it(db->NewIterator(options));
    for (const QString &parent : parentIds) {
        for (const QString &collectionId : std::as_const(wanted)) {
            QStringList path = parentCollection;
            path << parent << collectionId;
            const QByteArray prefix = keys::collectionPrefix(path); // its own documents, not deeper ones
            path << QString();
            for (it->Seek(slice(prefix)); it->Valid() && startsWith(it->key(), prefix); it->Next()) {
                const leveldb::Slice key = it->key();
                path.last() = keys::unescapeSegment(QByteArray(key.data() + prefix.size(), qsizetype(key.size()) - qsizetype(prefix.size())));
                each(path, it->value().data(), it->value().size());
            }
            if (!it->status().ok())
                throw storageError(it->status());
        }
    }
}

QList<std::pair<QStringList, QVariantMap>> EmbeddedFirestore::readChildren(const QStringList &parentCollection,
                                                                           const QStringList &parentIds,
                                                                           const QStringList &collectionIds)
{
    QList<std::pair<QStringList, QVariantMap>> out;
    passChildren(parentCollection, parentIds, collectionIds, [&out](const QStringList &document, const char *data, size_t size) {
        out.append({document, values::decodeDocument(data, size)});
    });
    return out;
}

void EmbeddedFirestore::visitChildren(const QStringList &parentCollection, const QStringList &parentIds,
                                      const QStringList &collectionIds, const StoredFieldsVisitor &visit)
{
    passChildren(parentCollection, parentIds, collectionIds, [&visit](const QStringList &document, const char *data, size_t size) {
        visit(document, StoredFields(data, size));
    });
}

QStringList EmbeddedFirestore::listCollectionIds(const QStringList &document)
{
    std::lock_guard lock(m_mutex);
    checkOpen();
    const QByteArray prefix = keys::subtreePrefix(document);
    QStringList ids;
    std::unique_ptr<leveldb::Iterator> it(m_db->NewIterator(readOptions()));
    it->Seek(slice(prefix));
    while (it->Valid() && startsWith(it->key(), prefix)) {
        const QByteArray key = bytes(it->key());
        qsizetype escapedSize = 0;
        const QString id = keys::nextSegment(key, prefix.size(), &escapedSize);
        if (escapedSize == 0)
            break;
        ids << id;
        // Skip the rest of this sub-collection: its keys continue with 00 01 or 00 02.
        QByteArray next = key.left(prefix.size() + escapedSize);
        next.append('\0');
        next.append('\x03');
        it->Seek(slice(next));
    }
    if (!it->status().ok())
        throw storageError(it->status());
    return ids;
}

QList<QStringList> EmbeddedFirestore::listDocumentsBelow(const QStringList &document)
{
    std::lock_guard lock(m_mutex);
    checkOpen();
    const QByteArray prefix = keys::subtreePrefix(document);
    QList<QStringList> found;
    std::unique_ptr<leveldb::Iterator> it(m_db->NewIterator(readOptions()));
    for (it->Seek(slice(prefix)); it->Valid() && startsWith(it->key(), prefix); it->Next()) {
        QStringList below = keys::documentPath(bytes(it->key()));
        if (!below.isEmpty() && below != document)
            found << std::move(below);
    }
    if (!it->status().ok())
        throw storageError(it->status());
    return found;
}

void EmbeddedFirestore::commit(const QList<Write> &writes, const QList<Precondition> &preconditions)
{
    std::vector<TargetLoad> loads;
    const auto deadline = std::chrono::steady_clock::now() + kReadersWait;
    bool waited = false;
    for (;;) {
        std::weak_ptr<leveldb::DB> held;
        {
            std::lock_guard lock(m_mutex);
            try {
                loads = commitLocked(writes, preconditions);
                break;
            } catch (const ReadersHoldTheHandle &readers) {
                if (std::chrono::steady_clock::now() >= deadline)
                    throw Error(QStringLiteral("unavailable"), QStringLiteral("The change was not saved because the workspace "
                                                                              "database is busy. Try again in a moment."));
                held = readers.handle;
            }
        }
        // The handle must be reopened before this write, and queries that took it before still
        // read through it. They are waited for here, without the lock: every other thread reads
        // and delivers on meanwhile (through that same handle), and only this one waits.
        if (!std::exchange(waited, true))
            qInfo().noquote() << "cloud: a write waits for the reads under way before the workspace database is reopened";
        while (held.use_count() > 1 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A listener's window the commit left a hole in is read again here, without the lock.
    runLoads(std::move(loads));
}

std::vector<EmbeddedFirestore::TargetLoad> EmbeddedFirestore::commitLocked(const QList<Write> &writes,
                                                                           const QList<Precondition> &preconditions)
{
    checkOpen();
    for (const auto &precondition : preconditions) {
        if (m_versions.value(pathKey(precondition.document), 0) != precondition.version)
            throw Error(QStringLiteral("aborted"),
                        QStringLiteral("The document %1 changed during the transaction.").arg(pathKey(precondition.document)));
    }

    struct Staged {
        QStringList document;
        std::optional<QVariantMap> before;
        std::optional<QVariantMap> after;
        std::optional<Error> damaged; // the stored data cannot be read
    };
    QList<Staged> staged;
    QHash<QString, qsizetype> stagedIndex;
    const auto stage = [&](const QStringList &document) -> Staged & {
        const QString key = pathKey(document);
        if (const auto found = stagedIndex.constFind(key); found != stagedIndex.cend())
            return staged[*found];
        Staged entry{document, std::nullopt, std::nullopt, std::nullopt};
        try {
            entry.before = storedDocument(document);
        } catch (const Error &error) {
            if (error.code() != u"data-loss")
                throw;
            // A replacing set or a delete can still repair a damaged document.
            entry.before = QVariantMap();
            entry.damaged = error;
        }
        entry.after = entry.before;
        stagedIndex.insert(key, staged.size());
        staged.append(std::move(entry));
        return staged.last();
    };

    const Timestamp commitTime = Timestamp::now();
    for (const Write &write : writes) {
        if (write.document.size() < 2 || write.document.size() % 2 != 0)
            throw Error(QStringLiteral("invalid-argument"),
                        QStringLiteral("\"%1\" is not a document path.").arg(pathKey(write.document)));
        if (write.kind == Write::Kind::DeleteRecursive) {
            const QByteArray prefix = keys::subtreePrefix(write.document);
            std::unique_ptr<leveldb::Iterator> it(m_db->NewIterator(readOptions()));
            for (it->Seek(slice(prefix)); it->Valid() && startsWith(it->key(), prefix); it->Next()) {
                const QStringList below = keys::documentPath(bytes(it->key()));
                if (below.isEmpty())
                    continue;
                const QString key = pathKey(below);
                if (const auto found = stagedIndex.constFind(key); found != stagedIndex.cend()) {
                    staged[*found].after.reset();
                } else {
                    // Stored, so it existed. Its data tells which index entries go with it; a
                    // damaged one leaves its entries behind, and queries skip those.
                    QVariantMap before;
                    try {
                        before = values::decodeDocument(it->value().data(), it->value().size());
                    } catch (const Error &) {
                    }
                    stagedIndex.insert(key, staged.size());
                    staged.append({below, before, std::nullopt, std::nullopt});
                }
            }
            if (!it->status().ok())
                throw storageError(it->status());
            for (auto &entry : staged) {
                if (isBelow(entry.document, write.document))
                    entry.after.reset();
            }
        }
        Staged &target = stage(write.document);
        const bool readsCurrent = write.kind == Write::Kind::Update || (write.kind == Write::Kind::Set && write.merge);
        if (target.damaged && readsCurrent)
            throw *target.damaged;
        target.after = writes::apply(write, target.after, commitTime);
        target.damaged.reset();
    }

    if (m_derive) {
        QList<CommitChange> changes;
        for (const auto &entry : std::as_const(staged)) {
            const bool same = entry.before.has_value() == entry.after.has_value()
                && (!entry.before || values::identical(*entry.before, *entry.after));
            if (!same)
                changes.append({entry.document, entry.before, entry.after});
        }
        if (!changes.isEmpty()) {
            const CommitReader read = [&](const QStringList &document) -> std::optional<QVariantMap> {
                if (const auto found = stagedIndex.constFind(pathKey(document)); found != stagedIndex.cend())
                    return staged[*found].after;
                return storedDocument(document);
            };
            for (const Write &derived : m_derive(changes, read)) {
                Staged &target = stage(derived.document);
                target.after = writes::apply(derived, target.after, commitTime);
                target.damaged.reset();
            }
        }
    }

    leveldb::WriteBatch batch;
    for (const auto &entry : std::as_const(staged)) {
        if (entry.after)
            batch.Put(slice(keys::documentKey(entry.document)), slice(values::encodeDocument(*entry.after)));
        else if (entry.before)
            batch.Delete(slice(keys::documentKey(entry.document)));
        indexChange(batch, entry.document, entry.before, entry.after);
    }
    QStringList touched;
    for (const auto &entry : std::as_const(staged))
        touched << pathKey(entry.document);
    write(batch, true, touched);

    ++m_sequence;
    QList<Change> changes;
    for (auto &entry : staged) {
        if (!entry.before && !entry.after)
            continue;
        m_versions.insert(pathKey(entry.document), m_sequence);
        const bool same = entry.before && entry.after && values::identical(*entry.before, *entry.after);
        if (!same)
            changes.append({std::move(entry.document), std::move(entry.after)});
    }
    if (changes.isEmpty())
        return {};
    return notify(changes);
}

} // namespace cloud
