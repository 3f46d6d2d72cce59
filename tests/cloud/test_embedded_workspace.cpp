#include "firestore_fixture.h"

#include "cloud/embedded_keys.h"
#include "cloud/firestore_backend.h"
#include "cloud/values.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>
#include <QtConcurrent>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <leveldb/db.h>
#include <leveldb/write_batch.h>

#ifdef Q_OS_LINUX
#include <sys/mount.h>
#include <cerrno>
#include <cstring>
#endif
#include <sys/resource.h>

#include <atomic>
#include <thread>
#include <csignal>

namespace {
QString childProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/cloud_workspace_child");
}

// Starts the child and waits until it printed a line starting with `marker`; what it printed
// otherwise is logged. The time-outs only catch a hang: a sanitized child starts slowly on a busy
// machine.
bool startChild(QProcess &child, const QStringList &args, const QByteArray &marker)
{
    child.start(childProgram(), args);
    if (!child.waitForStarted(60000)) {
        qWarning() << "the child did not start:" << child.errorString();
        return false;
    }
    QByteArray printed;
    while (child.waitForReadyRead(60000)) {
        while (child.canReadLine()) {
            const QByteArray line = child.readLine();
            if (line.startsWith(marker))
                return true;
            printed += line;
        }
    }
    qWarning() << "the child printed" << printed << "and then nothing more (" << child.errorString() << ")";
    return false;
}

// A tiny disk of its own (a tmpfs), unmounted when the test ends however it ends. Where
// mounting is not allowed (not root, a container without the right), `skipReason` says why.
class SmallDisk {
public:
    explicit SmallDisk(int kilobytes)
    {
#ifdef Q_OS_LINUX
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k";
        if (::mount("tmpfs", m_dir.path().toLocal8Bit().constData(), "tmpfs", 0, options.constData()) != 0)
            skipReason = QStringLiteral("cannot mount a small tmpfs here (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
        else
            m_mounted = true;
#else
        Q_UNUSED(kilobytes);
        skipReason = QStringLiteral("small disks are mounted on Linux only");
#endif
    }
    ~SmallDisk()
    {
#ifdef Q_OS_LINUX
        if (m_mounted)
            ::umount2(m_dir.path().toLocal8Bit().constData(), MNT_DETACH);
#endif
    }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    // Takes every byte left with a ballast file.
    void fill()
    {
        QFile ballast(filePath(QStringLiteral("ballast")));
        QVERIFY(ballast.open(QIODevice::Append));
        const QByteArray chunk(4096, 'b');
        while (ballast.write(chunk) == chunk.size() && ballast.flush()) {
        }
    }
    void free() { QVERIFY(QFile::remove(filePath(QStringLiteral("ballast")))); }
    // Gives back `bytes` of the ballast.
    void freeSome(qint64 bytes)
    {
        QFile ballast(filePath(QStringLiteral("ballast")));
        QVERIFY(ballast.resize(ballast.size() - bytes));
    }

    QString skipReason;

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

// Larger than a memory page, so that it needs fresh space on the disk.
QVariantMap bigDocument(int n)
{
    return {{QStringLiteral("n"), n}, {QStringLiteral("payload"), QString(20000, u'p')}};
}

// The query shape the index tests declare, a query of it, and its result worked out by hand.
cloud::QuerySpec kindByNShape()
{
    return cloud::QuerySpec{{QStringLiteral("items")},
                            {{cloud::FieldPath({QStringLiteral("kind")}), QVariant()}},
                            {{cloud::FieldPath({QStringLiteral("n")}), true}}};
}
cloud::Query kindByN(cloud::Firestore &db, const QString &kind)
{
    return db.collection(QStringLiteral("items")).where(QStringLiteral("kind"), kind).orderBy(QStringLiteral("n"), true);
}
QString itemId(int i)
{
    return QStringLiteral("i%1").arg(i, 5, 10, QLatin1Char('0'));
}
QVariantMap itemData(int i)
{
    return {{QStringLiteral("kind"), QStringLiteral("k%1").arg(i % 3)}, {QStringLiteral("n"), (i * 37) % 101},
            {QStringLiteral("payload"), QString(200, u'p')}};
}
QStringList expectedKindByN(int count, const QString &kind)
{
    QList<std::pair<int, QString>> found;
    for (int i = 0; i < count; ++i) {
        if (itemData(i).value(QStringLiteral("kind")).toString() == kind)
            found.append({(i * 37) % 101, itemId(i)});
    }
    std::sort(found.begin(), found.end(),
              [](const auto &a, const auto &b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });
    QStringList ids;
    for (const auto &entry : std::as_const(found))
        ids << entry.second;
    return ids;
}
// Writes `count` items into a workspace that declares no index.
void writeItems(const QString &folder, int count)
{
    auto db = cloud::openEmbeddedWorkspace(folder, {.indexes = QList<cloud::QuerySpec>{}});
    for (int first = 0; first < count; first += 500) {
        auto batch = db->batch();
        for (int i = first; i < std::min(count, first + 500); ++i)
            batch.set(db->doc(QStringLiteral("items/") + itemId(i)), itemData(i));
        batch.commitNow();
    }
}
// Index entries in a closed workspace's database.
int indexEntryCount(const QString &folder)
{
    leveldb::DB *raw = nullptr;
    if (!leveldb::DB::Open(leveldb::Options(), folder.toStdString(), &raw).ok())
        return -1;
    std::unique_ptr<leveldb::DB> db(raw);
    std::unique_ptr<leveldb::Iterator> it(db->NewIterator(leveldb::ReadOptions()));
    int count = 0;
    for (it->Seek("i"); it->Valid() && it->key().starts_with("i"); it->Next())
        ++count;
    return count;
}
// The index entries of a closed workspace's database, keys and values.
QList<std::pair<std::string, std::string>> indexEntries(const QString &folder)
{
    leveldb::DB *raw = nullptr;
    if (!leveldb::DB::Open(leveldb::Options(), folder.toStdString(), &raw).ok())
        return {};
    std::unique_ptr<leveldb::DB> db(raw);
    std::unique_ptr<leveldb::Iterator> it(db->NewIterator(leveldb::ReadOptions()));
    QList<std::pair<std::string, std::string>> entries;
    for (it->Seek("i"); it->Valid() && it->key().starts_with("i"); it->Next())
        entries.append({it->key().ToString(), it->value().ToString()});
    return entries;
}

// Set from the index worker's thread when it reports that it could not write.
std::atomic<bool> workerFailed = false;
QtMessageHandler previousHandler = nullptr;

// Holds the index worker at its first batch (its iterator open) until released.
struct HeldWorker {
    std::atomic<int> batches = 0;
    QSemaphore released;
    std::function<void()> hook()
    {
        return [this] {
            if (batches++ == 0)
                released.acquire();
        };
    }
    ~HeldWorker() { released.release(); }
};

// Notes, from any thread, which of some phrases the log has shown while it lives.
class LogFlags {
public:
    explicit LogFlags(QStringList phrases)
    {
        s_phrases = std::move(phrases);
        s_seen = std::vector<std::atomic<bool>>(s_phrases.size());
        s_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            for (qsizetype i = 0; i < s_phrases.size(); ++i) {
                if (text.contains(s_phrases[i]))
                    s_seen[size_t(i)] = true;
            }
            s_previous(type, context, text);
        });
    }
    ~LogFlags() { qInstallMessageHandler(s_previous); }
    bool seen(const QString &phrase) const { return s_seen[size_t(s_phrases.indexOf(phrase))]; }
    void forget(const QString &phrase) { s_seen[size_t(s_phrases.indexOf(phrase))] = false; }

private:
    static inline QStringList s_phrases;
    static inline std::vector<std::atomic<bool>> s_seen;
    static inline QtMessageHandler s_previous = nullptr;
};
const QString kFillFailed = QStringLiteral("query indexes could not be filled");

void flipBytesInTheMiddle(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    const qint64 middle = file.size() / 2;
    file.seek(middle);
    QByteArray bytes = file.read(64);
    for (char &c : bytes)
        c = char(~c);
    file.seek(middle);
    file.write(bytes);
}
} // namespace

class TestEmbeddedWorkspace : public QObject {
    Q_OBJECT
private slots:
    void writesSurviveAKilledProcess();
    void secondOpenIsRefused();
    void openedOnAWorkerDeliversHere();
    void damagedDatabaseGivesAClearError_data();
    void damagedDatabaseGivesAClearError();
    void damagedDocumentGivesAClearError();
    void damagedDocumentFailsALongIndexedRead();
    void fullDiskRefusesWritesAndLosesNothing();
    void openingOnAFullDiskIsUnavailable();
    void workspaceFromBeforeIndexesAnswersQueries();
    void indexesAreFilledOnAWorkerWithoutHoldingReaders();
    void aWholeCollectionReadHoldsNoOneUp();
    void aListenerReadingItsCollectionHoldsNoOneUp_data();
    void aListenerReadingItsCollectionHoldsNoOneUp();
    void undeclaredShapesAreReadWithoutAnIndex();
    void indexesNobodyDeclaresAreDropped();
    void fullDiskWhileIndexesFill();
    void closingStopsAFillWithinAFewHundredDocuments();
    void entriesOfAnotherFormatAreDeletedByTheWorker();
    void entriesLeftBehindByEarlierVersionsAreDeleted();
    void fillStoppedByAFullDiskLeavesTheWorkspaceReadable();
    void aWriteThatFitsAfterAFullDiskIsTakenWhileAQueryReads_data();
    void aWriteThatFitsAfterAFullDiskIsTakenWhileAQueryReads();
    void theFillLeavesRoomForWritesAfterAReopen();
    void deferredCommitsAreAcknowledgedOnceOnTheDisk();
    void groupsSyncBesideTheWritesAfterThem();
    void fullDiskFailsTheWholeUnsyncedGroup_data();
    void fullDiskFailsTheWholeUnsyncedGroup();
};

void TestEmbeddedWorkspace::writesSurviveAKilledProcess()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("workspace"));
    QProcess child;
    QVERIFY(startChild(child, {QStringLiteral("write"), folder}, "written 30"));
    child.kill(); // SIGKILL, in the middle of further writes
    QVERIFY(child.waitForFinished(10000));
    int reported = 30;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (line.startsWith("written "))
            reported = line.mid(8).toInt();
    }

    auto db = cloud::openEmbeddedWorkspace(folder);
    const auto items = db->collection(QStringLiteral("items"));
    for (int i = 0; i <= reported; ++i) {
        const auto doc = items.doc(QString::number(i)).getNow();
        QVERIFY2(doc.exists(), qPrintable(QStringLiteral("write %1 of %2 was lost").arg(i).arg(reported)));
        QCOMPARE(doc.get(QStringLiteral("i")), QVariant(qlonglong(i)));
    }
    QVERIFY(items.getNow().size() >= reported + 1);
}

// The program opens its workspace on a worker while the toolkit starts: what the workspace tells
// its listeners still arrives on the thread that was named for it.
void TestEmbeddedWorkspace::openedOnAWorkerDeliversHere()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("workspace"));
    QThread *const here = QThread::currentThread();
    std::unique_ptr<cloud::Firestore> db;
    std::thread opener([&] {
        cloud::EmbeddedWorkspaceOptions options;
        options.deliveryThread = here;
        db = cloud::openEmbeddedWorkspace(folder, std::move(options));
    });
    opener.join();
    QVERIFY(db);
    QList<QStringList> seen;
    QList<QThread *> threads;
    auto listener = db->collection(QStringLiteral("items")).addSnapshotListener([&](const cloud::QuerySnapshot &s) {
        threads << QThread::currentThread();
        seen.append(idsOf(s));
    });
    db->doc(QStringLiteral("items/a")).setNow({{QStringLiteral("n"), 1}});
    QTRY_VERIFY(!seen.isEmpty() && seen.last() == QStringList{QStringLiteral("a")});
    for (QThread *thread : std::as_const(threads))
        QCOMPARE(thread, here);
}

void TestEmbeddedWorkspace::secondOpenIsRefused()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("workspace"));
    {
        QProcess holder;
        QVERIFY(startChild(holder, {QStringLiteral("hold"), folder}, "open"));
        QCOMPARE(errorCodeOf([&] { cloud::openEmbeddedWorkspace(folder); }), QStringLiteral("workspace-in-use"));
        try {
            cloud::openEmbeddedWorkspace(folder);
        } catch (const cloud::Error &error) {
            QVERIFY(error.message().startsWith(QStringLiteral("workspace in use")));
        }
        holder.kill();
        QVERIFY(holder.waitForFinished(10000));
    }
    auto db = cloud::openEmbeddedWorkspace(folder); // free again once the holder is gone
    QCOMPARE(errorCodeOf([&] { cloud::openEmbeddedWorkspace(folder); }), QStringLiteral("workspace-in-use"));
    // The other process sees it in use as well.
    QProcess second;
    QVERIFY(startChild(second, {QStringLiteral("hold"), folder}, "error workspace-in-use"));
    QVERIFY(second.waitForFinished(10000));
}

void TestEmbeddedWorkspace::damagedDatabaseGivesAClearError_data()
{
    QTest::addColumn<QString>("damage"); // "current" or "table"
    QTest::newRow("garbage CURRENT file") << QStringLiteral("current");
    QTest::newRow("damaged table file") << QStringLiteral("table");
}

void TestEmbeddedWorkspace::damagedDatabaseGivesAClearError()
{
    QFETCH(QString, damage);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("workspace"));
    {
        auto db = cloud::openEmbeddedWorkspace(folder);
        auto batch = db->batch();
        for (int i = 0; i < 300; ++i)
            batch.set(db->doc(QStringLiteral("items/%1").arg(i)), {{QStringLiteral("text"), QString(100, QChar(u'a' + i % 26))}});
        batch.commitNow();
    }
    cloud::openEmbeddedWorkspace(folder); // reopening moves the log into a table file
    if (damage == u"current") {
        QFile current(folder + QStringLiteral("/CURRENT"));
        QVERIFY(current.open(QIODevice::WriteOnly | QIODevice::Truncate));
        current.write("not a manifest name");
    } else {
        const QStringList tables = QDir(folder).entryList({QStringLiteral("*.ldb")}, QDir::Files, QDir::Size);
        QVERIFY(!tables.isEmpty());
        flipBytesInTheMiddle(folder + u'/' + tables.first());
    }
    // A damaged manifest shows at open; a damaged table when its documents are read (opening
    // reads no documents).
    QCOMPARE(errorCodeOf([&] { cloud::openEmbeddedWorkspace(folder)->collection(QStringLiteral("items")).getNow(); }),
             QStringLiteral("data-loss"));
}

void TestEmbeddedWorkspace::damagedDocumentGivesAClearError()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("workspace"));
    {
        leveldb::Options options;
        options.create_if_missing = true;
        leveldb::DB *raw = nullptr;
        QVERIFY(leveldb::DB::Open(options, folder.toStdString(), &raw).ok());
        std::unique_ptr<leveldb::DB> raw_db(raw);
        const QByteArray key = cloud::keys::documentKey({QStringLiteral("items"), QStringLiteral("bad")});
        QVERIFY(raw_db->Put(leveldb::WriteOptions(), key.toStdString(), "\x01m\x05garbage").ok());
    }
    auto db = cloud::openEmbeddedWorkspace(folder);
    QCOMPARE(errorCodeOf([&] { db->doc(QStringLiteral("items/bad")).getNow(); }), QStringLiteral("data-loss"));
    QCOMPARE(errorCodeOf([&] { db->collection(QStringLiteral("items")).getNow(); }), QStringLiteral("data-loss"));
    QList<cloud::Error> errors;
    auto reg = db->collection(QStringLiteral("items")).addSnapshotListener([](const cloud::QuerySnapshot &) { QFAIL("no data expected"); },
                                                                           [&](const cloud::Error &e) { errors.append(e); });
    QTRY_COMPARE(errors.size(), 1);
    QCOMPARE(errors.first().code(), QStringLiteral("data-loss"));
    // Replacing the damaged document repairs it.
    db->doc(QStringLiteral("items/bad")).setNow({{QStringLiteral("ok"), true}});
    QCOMPARE(db->collection(QStringLiteral("items")).getNow().size(), 1);
}

void TestEmbeddedWorkspace::fullDiskRefusesWritesAndLosesNothing()
{
    SmallDisk disk(2048);
    if (!disk.skipReason.isEmpty())
        QSKIP(qPrintable(disk.skipReason));
    const QString folder = disk.filePath(QStringLiteral("workspace"));
    {
        auto db = cloud::openEmbeddedWorkspace(folder);
        const auto items = db->collection(QStringLiteral("items"));
        QList<QStringList> seen;
        auto listener = items.addSnapshotListener([&](const cloud::QuerySnapshot &s) { seen.append(idsOf(s)); });
        items.doc(QStringLiteral("before")).setNow(bigDocument(1));

        disk.fill();
        std::optional<cloud::Error> refused;
        try {
            items.doc(QStringLiteral("refused")).setNow(bigDocument(2));
        } catch (const cloud::Error &error) {
            refused = error;
        }
        QVERIFY2(refused, "a write to a full disk was acknowledged");
        QCOMPARE(refused->code(), QStringLiteral("unavailable"));
        QVERIFY2(refused->message().contains(QStringLiteral("disk is full")), qPrintable(refused->message()));
        // Still full: refused again, the workspace is not used as it is.
        QCOMPARE(errorCodeOf([&] { items.doc(QStringLiteral("refused2")).setNow(bigDocument(3)); }), QStringLiteral("unavailable"));
        // Its database is closed until there is room, and the workspace is still this process's.
        QProcess second;
        QVERIFY(startChild(second, {QStringLiteral("hold"), folder}, "error workspace-in-use"));
        QVERIFY(second.waitForFinished(10000));

        disk.free();
        // The workspace reopens by itself once there is room; until then a write is refused.
        QTRY_COMPARE_WITH_TIMEOUT(errorCodeOf([&] { items.doc(QStringLiteral("after")).setNow(bigDocument(4)); }), QString(), 60000);
        QCOMPARE(items.doc(QStringLiteral("after")).getNow().get(QStringLiteral("n")), QVariant(qlonglong(4)));
        QTRY_VERIFY(!seen.isEmpty() && seen.last() == QStringList({QStringLiteral("after"), QStringLiteral("before")}));
        for (const QStringList &ids : std::as_const(seen))
            QVERIFY2(!ids.contains(QStringLiteral("refused")), "a refused write reached a listener");
    }
    // Everything acknowledged is on the disk; nothing refused is.
    auto reopened = cloud::openEmbeddedWorkspace(folder);
    QCOMPARE(idsOf(reopened->collection(QStringLiteral("items")).getNow()),
             QStringList({QStringLiteral("after"), QStringLiteral("before")}));
    reopened->doc(QStringLiteral("items/later")).setNow({{QStringLiteral("n"), 5}});
}

void TestEmbeddedWorkspace::openingOnAFullDiskIsUnavailable()
{
    SmallDisk disk(2048);
    if (!disk.skipReason.isEmpty())
        QSKIP(qPrintable(disk.skipReason));
    const QString folder = disk.filePath(QStringLiteral("workspace"));
    cloud::openEmbeddedWorkspace(folder)->doc(QStringLiteral("items/kept")).setNow(bigDocument(1));

    disk.fill();
    try {
        cloud::openEmbeddedWorkspace(folder);
        QFAIL("opened on a full disk");
    } catch (const cloud::Error &error) {
        QCOMPARE(error.code(), QStringLiteral("unavailable"));
        QVERIFY2(error.message().contains(QStringLiteral("free space")), qPrintable(error.message()));
    }
    disk.free();
    auto db = cloud::openEmbeddedWorkspace(folder);
    QCOMPARE(db->doc(QStringLiteral("items/kept")).getNow().get(QStringLiteral("n")), QVariant(qlonglong(1)));
}

// A long indexed read decodes its documents in runs on several threads: one damaged document in
// the middle of a run still fails the whole read, queried or listened to, with a clear error.
void TestEmbeddedWorkspace::damagedDocumentFailsALongIndexedRead()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("workspace"));
    constexpr int kItems = 600; // 200 of kind k1, over four runs
    const auto open = [&folder] { return cloud::openEmbeddedWorkspace(folder, {.indexes = QList<cloud::QuerySpec>{kindByNShape()}}); };
    {
        auto db = open();
        auto batch = db->batch();
        for (int i = 0; i < kItems; ++i)
            batch.set(db->doc(QStringLiteral("items/") + itemId(i)), itemData(i));
        batch.commitNow();
        QTRY_VERIFY(!cloud::embeddedIndexesBuilding(*db));
        QCOMPARE(idsOf(kindByN(*db, QStringLiteral("k1")).getNow()), expectedKindByN(kItems, QStringLiteral("k1")));
    }
    {
        leveldb::DB *raw = nullptr;
        QVERIFY(leveldb::DB::Open(leveldb::Options(), folder.toStdString(), &raw).ok());
        std::unique_ptr<leveldb::DB> rawDb(raw);
        const QString damaged = expectedKindByN(kItems, QStringLiteral("k1")).at(120);
        const QByteArray key = cloud::keys::documentKey({QStringLiteral("items"), damaged});
        QVERIFY(rawDb->Put(leveldb::WriteOptions(), key.toStdString(), "\x01m\x05garbage").ok());
    }
    auto db = open();
    QCOMPARE(errorCodeOf([&] { kindByN(*db, QStringLiteral("k1")).getNow(); }), QStringLiteral("data-loss"));
    QList<cloud::Error> errors;
    auto reg = kindByN(*db, QStringLiteral("k1")).addSnapshotListener([](const cloud::QuerySnapshot &) { QFAIL("no data expected"); },
                                                                      [&](const cloud::Error &e) { errors.append(e); });
    QTRY_COMPARE(errors.size(), 1);
    QCOMPARE(errors.first().code(), QStringLiteral("data-loss"));
    // The other kinds do not read it.
    QCOMPARE(idsOf(kindByN(*db, QStringLiteral("k2")).getNow()), expectedKindByN(kItems, QStringLiteral("k2")));
}

void TestEmbeddedWorkspace::workspaceFromBeforeIndexesAnswersQueries()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("workspace"));
    const auto item = [](const char *kind, int n) {
        return QVariantMap{{QStringLiteral("kind"), QString::fromLatin1(kind)}, {QStringLiteral("n"), n}};
    };
    const auto rawPut = [&folder](const QList<std::pair<QByteArray, QByteArray>> &records) {
        leveldb::Options options;
        options.create_if_missing = true;
        leveldb::DB *raw = nullptr;
        QVERIFY(leveldb::DB::Open(options, folder.toStdString(), &raw).ok());
        std::unique_ptr<leveldb::DB> db(raw);
        for (const auto &[key, value] : records)
            QVERIFY(db->Put(leveldb::WriteOptions(), key.toStdString(), value.toStdString()).ok());
    };
    const auto document = [](const QString &id, const QVariantMap &data) {
        return std::pair{cloud::keys::documentKey({QStringLiteral("items"), id}),
                         cloud::values::encodeDocument(cloud::values::normalize(data, QString()).toMap())};
    };
    // Documents as an earlier version stored them: no index entries, no format record.
    rawPut({document(QStringLiteral("a"), item("x", 2)), document(QStringLiteral("b"), item("x", 5)),
            document(QStringLiteral("c"), item("y", 9)), document(QStringLiteral("d"), item("x", 3))});
    const auto top2 = [](cloud::Firestore &db) { return idsOf(kindByN(db, QStringLiteral("x")).limit(2).getNow()); };
    const auto open = [&folder] {
        return cloud::openEmbeddedWorkspace(folder, {.indexes = QList<cloud::QuerySpec>{kindByNShape()}});
    };
    {
        auto db = open();
        QTRY_VERIFY(!cloud::embeddedIndexesBuilding(*db)); // filled from the documents already there
        QCOMPARE(top2(*db), (QStringList{QStringLiteral("b"), QStringLiteral("d")}));
        db->doc(QStringLiteral("items/c")).setNow(item("x", 4));
        QCOMPARE(top2(*db), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
    }
    // Index entries of another format are dropped and filled again: "a" changed behind the
    // index's back, and only a fresh fill finds it.
    rawPut({{cloud::keys::formatKey(), QByteArray("0")}, document(QStringLiteral("a"), item("x", 10))});
    auto db = open();
    QTRY_VERIFY(!cloud::embeddedIndexesBuilding(*db));
    QCOMPARE(top2(*db), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

// A query that reads its whole collection (no index is declared for its shape) holds no one up:
// held in the middle of its read, it lets a read of one document and a commit through on other
// threads, and answers with the collection as it stood when it began.
void TestEmbeddedWorkspace::aWholeCollectionReadHoldsNoOneUp()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("workspace"));
    constexpr int kItems = 300;
    writeItems(folder, kItems);
    QSemaphore reading;
    QSemaphore released;
    std::atomic<int> reads = 0;
    auto db = cloud::openEmbeddedWorkspace(folder, {.indexes = QList<cloud::QuerySpec>{}, .onCollectionRead = [&] {
                                                        if (reads++ == 0) {
                                                            reading.release();
                                                            released.acquire();
                                                        }
                                                    }});
    const auto letGo = qScopeGuard([&released] { released.release(); });
    auto scan = QtConcurrent::run([&db] { return idsOf(kindByN(*db, QStringLiteral("k1")).getNow()); });
    QVERIFY(reading.tryAcquire(1, 60000)); // the query is in the middle of its read
    auto others = QtConcurrent::run([&db] {
        const QVariant n = db->doc(QStringLiteral("items/") + itemId(7)).getNow().get(QStringLiteral("n"));
        db->doc(QStringLiteral("items/") + itemId(kItems + 1)).setNow(itemData(kItems + 1)); // of kind "k1"
        return n;
    });
    QTRY_VERIFY2_WITH_TIMEOUT(others.isFinished(), "a reader or a commit waited for the whole-collection read", 30000);
    QCOMPARE(others.result(), QVariant(qlonglong((7 * 37) % 101)));
    released.release();
    QTRY_VERIFY_WITH_TIMEOUT(scan.isFinished(), 60000);
    QCOMPARE(scan.result(), expectedKindByN(kItems, QStringLiteral("k1")));
    QCOMPARE(idsOf(kindByN(*db, QStringLiteral("k1")).getNow()), expectedKindByN(kItems + 2, QStringLiteral("k1")));
}

void TestEmbeddedWorkspace::aListenerReadingItsCollectionHoldsNoOneUp_data()
{
    QTest::addColumn<bool>("refill"); // held in the read of a commit that refills its window, else in its first read
    QTest::newRow("adding a listener") << false;
    QTest::newRow("a commit refilling its window") << true;
}

// A listener whose query reads its whole collection, when it is added or when a commit leaves a
// hole in its window, holds no one up either: held in the middle of that read, it lets a read of
// one document and a commit through on other threads, and its subscriber hears of that commit
// once, in the snapshot after the read.
void TestEmbeddedWorkspace::aListenerReadingItsCollectionHoldsNoOneUp()
{
    QFETCH(bool, refill);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("workspace"));
    constexpr int kItems = 300;
    writeItems(folder, kItems);
    QSemaphore reading;
    QSemaphore released;
    std::atomic<int> reads = 0;
    const int held = refill ? 1 : 0; // the listener's first read comes first
    auto db = cloud::openEmbeddedWorkspace(folder, {.indexes = QList<cloud::QuerySpec>{}, .onCollectionRead = [&] {
                                                        if (reads++ == held) {
                                                            reading.release();
                                                            released.acquire();
                                                        }
                                                    }});
    QList<QStringList> seen;
    std::optional<cloud::ListenerRegistration> listener;
    // However this test ends, the held read goes on and the threads end before what they use goes.
    const auto letGo = qScopeGuard([&released] {
        released.release();
        QThreadPool::globalInstance()->waitForDone();
    });
    const auto query = kindByN(*db, QStringLiteral("k1")).limit(5);
    const auto listen = [&] {
        listener = query.addSnapshotListener([&seen](const cloud::QuerySnapshot &s) { seen.append(idsOf(s)); });
    };
    QStringList all = expectedKindByN(kItems, QStringLiteral("k1"));
    const QStringList first = all.mid(0, 5);
    QFuture<void> heldRead;
    if (refill) {
        listen();
        QTRY_COMPARE(seen, QList<QStringList>{first});
        // Deleting the window's first document leaves a hole that only a read of the collection fills.
        heldRead = QtConcurrent::run([&db, id = all.first()] { db->doc(QStringLiteral("items/") + id).removeNow(); });
        all.removeFirst();
    } else {
        heldRead = QtConcurrent::run(listen);
    }
    QVERIFY(reading.tryAcquire(1, 60000)); // the listener's read is in the middle of the collection
    auto others = QtConcurrent::run([&db] {
        const QVariant n = db->doc(QStringLiteral("items/") + itemId(7)).getNow().get(QStringLiteral("n"));
        db->doc(QStringLiteral("items/top")).setNow({{QStringLiteral("kind"), QStringLiteral("k1")}, {QStringLiteral("n"), 500}});
        return n;
    });
    QTRY_VERIFY2_WITH_TIMEOUT(others.isFinished(), "a reader or a commit waited for the listener's read", 30000);
    QCOMPARE(others.result(), QVariant(qlonglong((7 * 37) % 101)));
    released.release();
    QTRY_VERIFY_WITH_TIMEOUT(heldRead.isFinished(), 60000);
    all.prepend(QStringLiteral("top"));
    QList<QStringList> expected{all.mid(0, 5)};
    if (refill)
        expected.prepend(first);
    QTRY_COMPARE(seen, expected);
    // The listener goes on hearing of commits after its read.
    db->doc(QStringLiteral("items/top")).removeNow();
    expected.append(all.mid(1, 5));
    QTRY_COMPARE(seen, expected);
}

// The worker fills a declared index from the documents stored before; meanwhile readers (of any
// shape, the one being indexed too) are answered at once, from the documents.
void TestEmbeddedWorkspace::indexesAreFilledOnAWorkerWithoutHoldingReaders()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("workspace"));
    constexpr int kItems = 6000;
    writeItems(folder, kItems);
    HeldWorker worker;
    auto db = cloud::openEmbeddedWorkspace(folder, {.indexes = QList<cloud::QuerySpec>{kindByNShape()}, .onIndexBatch = worker.hook()});
    // Let the worker go however this test ends: the workspace waits for it when it closes.
    const auto letGo = qScopeGuard([&worker] { worker.released.release(); });
    QTRY_VERIFY(worker.batches > 0); // the worker is in the middle of its pass
    QVERIFY(cloud::embeddedIndexesBuilding(*db));

    auto reads = QtConcurrent::run([&db] {
        return std::tuple{db->doc(QStringLiteral("items/") + itemId(7)).getNow().get(QStringLiteral("n")),
                          idsOf(kindByN(*db, QStringLiteral("k1")).getNow()),
                          idsOf(db->collection(QStringLiteral("items")).limit(2).getNow())};
    });
    // A reader held by the worker would never finish; a busy machine only makes it slow.
    QTRY_VERIFY2_WITH_TIMEOUT(reads.isFinished(), "a reader waited for the index worker", 60000);
    const auto [n, indexedShape, plain] = reads.result();
    QCOMPARE(n, QVariant(qlonglong((7 * 37) % 101)));
    QCOMPARE(indexedShape, expectedKindByN(kItems, QStringLiteral("k1")));
    QCOMPARE(plain, (QStringList{itemId(0), itemId(1)}));
    // Commits made while the worker runs write their own entries, and the worker's agree with
    // them: for a document in the batch it holds, one it has not reached yet, one deleted before
    // it gets there, nothing is filed under a value the document no longer has.
    db->doc(QStringLiteral("items/") + itemId(kItems)).setNow(itemData(kItems));
    db->doc(QStringLiteral("items/") + itemId(1)).setNow({{QStringLiteral("kind"), QStringLiteral("gone")}});
    db->doc(QStringLiteral("items/") + itemId(kItems - 2)).setNow({{QStringLiteral("kind"), QStringLiteral("k9")}, {QStringLiteral("n"), 5}});
    db->doc(QStringLiteral("items/") + itemId(kItems - 1)).removeNow();

    worker.released.release();
    QTRY_VERIFY_WITH_TIMEOUT(!cloud::embeddedIndexesBuilding(*db), 60000);
    QStringList expected = expectedKindByN(kItems + 1, QStringLiteral("k1"));
    expected.removeAll(itemId(1));
    expected.removeAll(itemId(kItems - 2));
    expected.removeAll(itemId(kItems - 1));
    QCOMPARE(idsOf(kindByN(*db, QStringLiteral("k1")).getNow()), expected);
    QCOMPARE(idsOf(kindByN(*db, QStringLiteral("k9")).getNow()), QStringList{itemId(kItems - 2)});
    db.reset();
    // One per document with both fields: the 6 001 written, less the one without "n" and the
    // one deleted; none left behind.
    QCOMPARE(indexEntryCount(folder), kItems - 1);
}

void TestEmbeddedWorkspace::undeclaredShapesAreReadWithoutAnIndex()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("workspace"));
    writeItems(folder, 50);
    {
        auto db = cloud::openEmbeddedWorkspace(folder, {.indexes = QList<cloud::QuerySpec>{}});
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no index is declared for the query")));
        QCOMPARE(idsOf(kindByN(*db, QStringLiteral("k2")).getNow()), expectedKindByN(50, QStringLiteral("k2")));
        QCOMPARE(idsOf(kindByN(*db, QStringLiteral("k0")).limit(3).getNow()), expectedKindByN(50, QStringLiteral("k0")).mid(0, 3));
    }
    QCOMPARE(indexEntryCount(folder), 0);
}

// An index no declaration names any more goes, entries and all; one still declared stays.
void TestEmbeddedWorkspace::indexesNobodyDeclaresAreDropped()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("workspace"));
    const cloud::QuerySpec byN{{QStringLiteral("items")}, {}, {{cloud::FieldPath({QStringLiteral("n")}), false}}};
    writeItems(folder, 300);
    {
        auto db = cloud::openEmbeddedWorkspace(folder, {.indexes = QList<cloud::QuerySpec>{kindByNShape(), byN}});
        QTRY_VERIFY(!cloud::embeddedIndexesBuilding(*db));
    }
    QCOMPARE(indexEntryCount(folder), 600);
    {
        auto db = cloud::openEmbeddedWorkspace(folder, {.indexes = QList<cloud::QuerySpec>{kindByNShape()}});
        QTRY_VERIFY(!cloud::embeddedIndexesBuilding(*db));
        QCOMPARE(idsOf(kindByN(*db, QStringLiteral("k0")).getNow()), expectedKindByN(300, QStringLiteral("k0")));
    }
    QCOMPARE(indexEntryCount(folder), 300);
    // Declared again later, it is filled afresh under a new number.
    {
        auto db = cloud::openEmbeddedWorkspace(folder, {.indexes = QList<cloud::QuerySpec>{kindByNShape(), byN}});
        QTRY_VERIFY(!cloud::embeddedIndexesBuilding(*db));
        QCOMPARE(idsOf(db->collection(QStringLiteral("items")).orderBy(QStringLiteral("n")).limit(1).getNow()),
                 QStringList{itemId(0)});
    }
    QCOMPARE(indexEntryCount(folder), 600);
}

// The disk fills while the worker fills an index: the write that fails (a commit's, then the
// worker's) closes nothing the worker still reads through, the workspace stays locked to this
// process, queries answer once there is room, and the worker finishes by itself.
void TestEmbeddedWorkspace::fullDiskWhileIndexesFill()
{
    SmallDisk disk(12288);
    if (!disk.skipReason.isEmpty())
        QSKIP(qPrintable(disk.skipReason));
    const QString folder = disk.filePath(QStringLiteral("workspace"));
    constexpr int kItems = 5000;
    writeItems(folder, kItems);
    HeldWorker worker;
    auto db = cloud::openEmbeddedWorkspace(folder, {.indexes = QList<cloud::QuerySpec>{kindByNShape()}, .onIndexBatch = worker.hook()});
    QTRY_VERIFY(worker.batches > 0);
    workerFailed = false;
    previousHandler = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
        if (text.contains(QStringLiteral("query indexes could not be filled")))
            workerFailed = true;
        previousHandler(type, context, text);
    });
    const auto restore = qScopeGuard([] { qInstallMessageHandler(previousHandler); });

    disk.fill();
    QCOMPARE(errorCodeOf([&] { db->doc(QStringLiteral("items/refused")).setNow(bigDocument(1)); }), QStringLiteral("unavailable"));
    // Another process cannot take the workspace while its database is closed.
    QProcess second;
    QVERIFY(startChild(second, {QStringLiteral("hold"), folder}, "error workspace-in-use"));
    QVERIFY(second.waitForFinished(10000));

    worker.released.release(); // its iterator is still open; its write fails as well
    QTRY_VERIFY(workerFailed);
    disk.free();
    QTRY_VERIFY_WITH_TIMEOUT(!cloud::embeddedIndexesBuilding(*db), 30000);
    QCOMPARE(idsOf(kindByN(*db, QStringLiteral("k2")).getNow()), expectedKindByN(kItems, QStringLiteral("k2")));
    QVERIFY(!db->doc(QStringLiteral("items/refused")).getNow().exists());
}

// Only the worker's write fails on the full disk: the fill stops and waits, reads answer from
// the handle already open (the query from its collection) without trying to open the database
// again, a write that does not fit is refused clearly, and once there is room writes go on and
// the fill finishes.
std::atomic<int> reopenWarnings = 0;
void TestEmbeddedWorkspace::fillStoppedByAFullDiskLeavesTheWorkspaceReadable()
{
    SmallDisk disk(12288);
    if (!disk.skipReason.isEmpty())
        QSKIP(qPrintable(disk.skipReason));
    const QString folder = disk.filePath(QStringLiteral("workspace"));
    constexpr int kItems = 5000;
    writeItems(folder, kItems);
    HeldWorker worker;
    auto db = cloud::openEmbeddedWorkspace(folder, {.indexes = QList<cloud::QuerySpec>{kindByNShape()}, .onIndexBatch = worker.hook()});
    QTRY_VERIFY(worker.batches > 0);
    workerFailed = false;
    reopenWarnings = 0;
    previousHandler = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
        if (text.contains(QStringLiteral("query indexes could not be filled")))
            workerFailed = true;
        if (text.contains(QStringLiteral("reopen")))
            ++reopenWarnings;
        previousHandler(type, context, text);
    });
    const auto restore = qScopeGuard([] { qInstallMessageHandler(previousHandler); });

    disk.fill();
    worker.released.release();
    QTRY_VERIFY(workerFailed);
    const auto readsAnswer = [&] {
        QCOMPARE(db->doc(QStringLiteral("items/") + itemId(7)).getNow().get(QStringLiteral("n")), QVariant(qlonglong((7 * 37) % 101)));
        QCOMPARE(idsOf(kindByN(*db, QStringLiteral("k2")).getNow()), expectedKindByN(kItems, QStringLiteral("k2")));
    };
    for (int i = 0; i < 3; ++i)
        readsAnswer();
    QString refused;
    try {
        db->doc(QStringLiteral("items/refused")).setNow(bigDocument(1));
    } catch (const cloud::Error &error) {
        refused = error.code() + u' ' + error.message();
    }
    QVERIFY2(refused.startsWith(QStringLiteral("unavailable The change was not saved because the disk is full")), qPrintable(refused));
    readsAnswer();
    QCOMPARE(reopenWarnings.load(), 0);
    QVERIFY(cloud::embeddedIndexesBuilding(*db));

    disk.free();
    db->doc(QStringLiteral("items/") + itemId(kItems)).setNow(itemData(kItems));
    QTRY_VERIFY_WITH_TIMEOUT(!cloud::embeddedIndexesBuilding(*db), 30000);
    QCOMPARE(idsOf(kindByN(*db, QStringLiteral("k2")).getNow()), expectedKindByN(kItems + 1, QStringLiteral("k2")));
    QVERIFY(!db->doc(QStringLiteral("items/refused")).getNow().exists());
}

void TestEmbeddedWorkspace::aWriteThatFitsAfterAFullDiskIsTakenWhileAQueryReads_data()
{
    QTest::addColumn<qint64>("freed"); // bytes given back after the fill stopped; 0: all of them
    QTest::newRow("328 KiB left") << qint64(328 * 1024);
    QTest::newRow("the disk freed") << qint64(0);
}

// The fill stopped at a full disk, then room came back: a small write that fits (reopening the
// database and writing) is taken while another thread's query reads through the old handle. The
// reopen waits for that query, which gets its whole answer, and neither the write nor a read
// meanwhile hears of a full disk. The write waits without the workspace's lock: a third thread
// reads while it still waits.
void TestEmbeddedWorkspace::aWriteThatFitsAfterAFullDiskIsTakenWhileAQueryReads()
{
    QFETCH(qint64, freed);
    SmallDisk disk(12288);
    if (!disk.skipReason.isEmpty())
        QSKIP(qPrintable(disk.skipReason));
    const QString folder = disk.filePath(QStringLiteral("workspace"));
    constexpr int kItems = 5000;
    writeItems(folder, kItems);
    HeldWorker worker;
    QSemaphore reading;
    QSemaphore goOn;
    std::atomic<bool> holdNextRead = false;
    auto db = cloud::openEmbeddedWorkspace(folder, {.indexes = QList<cloud::QuerySpec>{kindByNShape()},
                                                    .onIndexBatch = worker.hook(), .onCollectionRead = [&] {
                                                        if (holdNextRead.exchange(false)) {
                                                            reading.release();
                                                            goOn.acquire();
                                                        }
                                                    }});
    const auto letGo = qScopeGuard([&goOn] { goOn.release(); });
    QTRY_VERIFY(worker.batches > 0);
    const QString writeWaits = QStringLiteral("waits for the reads");
    LogFlags log({kFillFailed, writeWaits});

    disk.fill();
    worker.released.release();
    QTRY_VERIFY(log.seen(kFillFailed));
    freed > 0 ? disk.freeSome(freed) : disk.free();

    holdNextRead = true;
    auto query = QtConcurrent::run([&db] { return idsOf(kindByN(*db, QStringLiteral("k2")).getNow()); });
    QVERIFY(reading.tryAcquire(1, 60000)); // the query reads its collection through the handle
    auto write = QtConcurrent::run([&db]() -> QString {
        try {
            db->doc(QStringLiteral("items/small")).setNow({{QStringLiteral("n"), 1}});
        } catch (const cloud::Error &error) {
            return error.code() + u' ' + error.message();
        }
        return QString();
    });
    QTRY_VERIFY(log.seen(writeWaits)); // for the held query
    QString readFailure;
    try {
        QCOMPARE(db->doc(QStringLiteral("items/") + itemId(7)).getNow().get(QStringLiteral("n")), QVariant(qlonglong((7 * 37) % 101)));
    } catch (const cloud::Error &error) {
        readFailure = error.code() + u' ' + error.message();
    }
    QVERIFY2(!write.isFinished(), "the read waited until the write had given up waiting");
    goOn.release();
    QTRY_VERIFY_WITH_TIMEOUT(write.isFinished(), 60000);
    QCOMPARE(write.result(), QString());
    QCOMPARE(readFailure, QString());
    QTRY_VERIFY_WITH_TIMEOUT(query.isFinished(), 60000);
    QCOMPARE(query.result(), expectedKindByN(kItems, QStringLiteral("k2")));
    QCOMPARE(db->doc(QStringLiteral("items/small")).getNow().get(QStringLiteral("n")), QVariant(qlonglong(1)));
}

// After a full disk the user frees a little room and writes: the write reopens the database,
// and the fill that starts again leaves that room to the writes that follow rather than taking
// it; it finishes once the disk has room.
void TestEmbeddedWorkspace::theFillLeavesRoomForWritesAfterAReopen()
{
    SmallDisk disk(12288);
    if (!disk.skipReason.isEmpty())
        QSKIP(qPrintable(disk.skipReason));
    const QString folder = disk.filePath(QStringLiteral("workspace"));
    constexpr int kItems = 5000;
    writeItems(folder, kItems);
    HeldWorker worker;
    auto db = cloud::openEmbeddedWorkspace(folder, {.indexes = QList<cloud::QuerySpec>{kindByNShape()}, .onIndexBatch = worker.hook()});
    QTRY_VERIFY(worker.batches > 0);
    const QString fillWaits = QStringLiteral("query indexes wait for room");
    LogFlags log({kFillFailed, fillWaits});

    disk.fill();
    worker.released.release();
    QTRY_VERIFY(log.seen(kFillFailed));
    disk.freeSome(328 * 1024);
    log.forget(kFillFailed);
    db->doc(QStringLiteral("items/first")).setNow({{QStringLiteral("n"), 1}}); // reopens; the fill starts again
    QTRY_VERIFY(log.seen(fillWaits) || log.seen(kFillFailed));
    QVERIFY2(!log.seen(kFillFailed), "the fill took the room freed for writes");
    for (int i = 0; i < 3; ++i)
        db->doc(QStringLiteral("items/after%1").arg(i)).setNow({{QStringLiteral("n"), i}});
    QCOMPARE(idsOf(kindByN(*db, QStringLiteral("k2")).getNow()), expectedKindByN(kItems, QStringLiteral("k2")));

    disk.free();
    QTRY_VERIFY_WITH_TIMEOUT(!cloud::embeddedIndexesBuilding(*db), 30000);
    QCOMPARE(idsOf(kindByN(*db, QStringLiteral("k2")).getNow()), expectedKindByN(kItems, QStringLiteral("k2")));
}

// A workspace whose index entries are of another format: the worker deletes them while queries
// answer from their collections, fills the declared index afresh, and a workspace closed halfway
// deletes the rest when it opens again.
void TestEmbeddedWorkspace::entriesOfAnotherFormatAreDeletedByTheWorker()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("workspace"));
    constexpr int kItems = 3000;
    constexpr int kOldEntries = 9000;
    writeItems(folder, kItems);
    {
        auto db = cloud::openEmbeddedWorkspace(folder, {.indexes = QList<cloud::QuerySpec>{kindByNShape()}});
        QTRY_VERIFY_WITH_TIMEOUT(!cloud::embeddedIndexesBuilding(*db), 30000);
    }
    {
        leveldb::DB *raw = nullptr;
        QVERIFY(leveldb::DB::Open(leveldb::Options(), folder.toStdString(), &raw).ok());
        std::unique_ptr<leveldb::DB> db(raw);
        leveldb::WriteBatch batch;
        batch.Put(cloud::keys::formatKey().toStdString(), "0");
        for (int i = 0; i < kOldEntries; ++i)
            batch.Put(QByteArray(cloud::keys::indexEntriesBegin() + "old" + QByteArray::number(i)).toStdString(), "x");
        QVERIFY(db->Write(leveldb::WriteOptions(), &batch).ok());
    }
    QCOMPARE(indexEntryCount(folder), kItems + kOldEntries);
    {
        HeldWorker worker;
        auto db = cloud::openEmbeddedWorkspace(folder, {.indexes = QList<cloud::QuerySpec>{kindByNShape()}, .onIndexBatch = worker.hook()});
        QTRY_VERIFY(worker.batches > 0); // held before its first batch of deletions
        QVERIFY(cloud::embeddedIndexesBuilding(*db));
        QCOMPARE(idsOf(kindByN(*db, QStringLiteral("k1")).getNow()), expectedKindByN(kItems, QStringLiteral("k1")));
        worker.released.release();
        db.reset(); // most likely halfway
    }
    {
        auto db = cloud::openEmbeddedWorkspace(folder, {.indexes = QList<cloud::QuerySpec>{kindByNShape()}});
        QTRY_VERIFY_WITH_TIMEOUT(!cloud::embeddedIndexesBuilding(*db), 30000);
        QCOMPARE(idsOf(kindByN(*db, QStringLiteral("k1")).getNow()), expectedKindByN(kItems, QStringLiteral("k1")));
    }
    QCOMPARE(indexEntryCount(folder), kItems);
}

// Closing while the worker fills an index over many documents that make no entries (no "kind")
// waits for a few hundred more of them at most, not for the rest of the pass.
// Earlier versions left index entries behind when commits ran during a fill: for deleted
// documents and for values a document no longer holds. The worker looks for them once, deletes
// them and records that it did; the entries of every document stay, and so do the results.
void TestEmbeddedWorkspace::entriesLeftBehindByEarlierVersionsAreDeleted()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("workspace"));
    constexpr int kItems = 300;
    writeItems(folder, kItems);
    const auto open = [&folder] { return cloud::openEmbeddedWorkspace(folder, {.indexes = QList<cloud::QuerySpec>{kindByNShape()}}); };
    const auto results = [](cloud::Firestore &db) {
        QList<QStringList> byKind;
        for (const char *kind : {"k0", "k1", "k2"})
            byKind.append(idsOf(kindByN(db, QString::fromLatin1(kind)).getNow()));
        return byKind;
    };
    {
        auto db = open();
        QTRY_VERIFY(!cloud::embeddedIndexesBuilding(*db));
    }
    const auto filled = indexEntries(folder);
    QCOMPARE(filled.size(), kItems);
    QList<QStringList> expected;
    {
        auto db = open();
        db->doc(QStringLiteral("items/") + itemId(1)).removeNow();
        db->doc(QStringLiteral("items/") + itemId(2)).setNow({{QStringLiteral("kind"), QStringLiteral("k2")}, {QStringLiteral("n"), 7}});
        db->doc(QStringLiteral("items/") + itemId(4)).setNow({{QStringLiteral("kind"), QStringLiteral("k0")}, {QStringLiteral("n"), 3}});
        expected = results(*db);
    }
    {
        // As an earlier version left it: the entries these commits replaced are still there, and
        // nothing records that the entries were looked at.
        leveldb::DB *raw = nullptr;
        QVERIFY(leveldb::DB::Open(leveldb::Options(), folder.toStdString(), &raw).ok());
        std::unique_ptr<leveldb::DB> rawDb(raw);
        leveldb::WriteBatch batch;
        for (const auto &[key, value] : filled)
            batch.Put(key, value);
        batch.Delete(cloud::keys::entriesCheckedKey().toStdString());
        QVERIFY(rawDb->Write(leveldb::WriteOptions(), &batch).ok());
    }
    QCOMPARE(indexEntryCount(folder), kItems - 1 + 3);
    {
        auto db = open();
        QTRY_VERIFY(!cloud::embeddedIndexesBuilding(*db));
        QCOMPARE(results(*db), expected);
    }
    QCOMPARE(indexEntryCount(folder), kItems - 1);
    {
        leveldb::DB *raw = nullptr;
        QVERIFY(leveldb::DB::Open(leveldb::Options(), folder.toStdString(), &raw).ok());
        std::unique_ptr<leveldb::DB> rawDb(raw);
        std::string value;
        QVERIFY2(rawDb->Get(leveldb::ReadOptions(), cloud::keys::entriesCheckedKey().toStdString(), &value).ok(),
                 "the look for stale entries was not recorded");
    }
}

void TestEmbeddedWorkspace::closingStopsAFillWithinAFewHundredDocuments()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("workspace"));
    constexpr int kDocuments = 20000;
    {
        auto db = cloud::openEmbeddedWorkspace(folder, {.indexes = QList<cloud::QuerySpec>{}});
        for (int first = 0; first < kDocuments; first += 1000) {
            auto batch = db->batch();
            for (int i = first; i < first + 1000; ++i)
                batch.set(db->doc(QStringLiteral("items/") + itemId(i)), {{QStringLiteral("n"), i}});
            batch.commitNow();
        }
    }
    std::atomic<int> read = 0;
    QSemaphore released;
    auto db = cloud::openEmbeddedWorkspace(folder, {.indexes = QList<cloud::QuerySpec>{kindByNShape()}, .onIndexRead = [&] {
                                                        if (read++ == 0)
                                                            released.acquire();
                                                    }});
    QTRY_VERIFY(read > 0); // the worker holds at its first document
    released.release();
    db.reset();
    QVERIFY2(read - 1 < 2000, qPrintable(QStringLiteral("the worker read %1 more documents before it stopped").arg(read - 1)));
}

using Outcome = std::optional<std::optional<cloud::Error>>; // not yet / durable / lost

void TestEmbeddedWorkspace::deferredCommitsAreAcknowledgedOnceOnTheDisk()
{
    FirestoreFixture db;
    const auto items = db->collection(QStringLiteral("items"));
    QList<QStringList> seen;
    auto listener = items.addSnapshotListener([&](const cloud::QuerySnapshot &s) { seen.append(idsOf(s)); });
    QTRY_COMPARE(seen.size(), 1);

    Outcome outcome;
    {
        const cloud::DeferredSync deferred(db->backend().get());
        items.doc(QStringLiteral("a")).setNow({{QStringLiteral("n"), 1}});
        // A transaction inside the group reads the write before it, as without the deferral.
        db->runTransactionNow([&](cloud::Transaction &t) {
            const qlonglong n = t.get(items.doc(QStringLiteral("a"))).get(QStringLiteral("n")).toLongLong();
            t.set(items.doc(QStringLiteral("b")), {{QStringLiteral("n"), n + 1}});
        });
        QCOMPARE(items.doc(QStringLiteral("b")).getNow().get(QStringLiteral("n")), QVariant(qlonglong(2)));
        QVERIFY(!deferred.isDurable());
        deferred.whenDurable([&](const std::optional<cloud::Error> &failure) { outcome = failure; });
        QVERIFY2(!outcome, "acknowledged before the sync");
    }
    QTRY_VERIFY(outcome.has_value());
    if (outcome->has_value())
        QFAIL(qPrintable((*outcome)->message()));
    QTRY_COMPARE(seen.last(), QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    QVERIFY(cloud::DeferredSync(db->backend().get()).isDurable());

    // Closing the workspace syncs a waiting group and answers its writers then.
    Outcome atClose;
    {
        const cloud::DeferredSync deferred(db->backend().get());
        items.doc(QStringLiteral("c")).setNow({{QStringLiteral("n"), 3}});
        deferred.whenDurable([&](const std::optional<cloud::Error> &failure) { atClose = failure; });
    }
    db.db.reset();
    QVERIFY(atClose.has_value() && !atClose->has_value());
    auto reopened = cloud::openEmbeddedWorkspace(db.dir.filePath(QStringLiteral("workspace")));
    QVERIFY(reopened->doc(QStringLiteral("items/c")).getNow().exists());
}

// Writers hear of their group once the sync thread has it on the disk. Meanwhile the event loop
// and later writes go on; a write made while a group syncs waits for the next group.
void TestEmbeddedWorkspace::groupsSyncBesideTheWritesAfterThem()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("workspace"));
    std::atomic<int> syncs = 0;
    QSemaphore released;
    {
        auto db = cloud::openEmbeddedWorkspace(folder, {.onSync = [&] {
            ++syncs;
            released.acquire();
        }});
        const auto letGo = qScopeGuard([&released] { released.release(100); });
        const auto items = db->collection(QStringLiteral("items"));

        Outcome first;
        {
            const cloud::DeferredSync deferred(db->backend().get());
            items.doc(QStringLiteral("a")).setNow({{QStringLiteral("n"), 1}});
            deferred.whenDurable([&](const std::optional<cloud::Error> &failure) { first = failure; });
        }
        QTRY_COMPARE(syncs.load(), 1); // the group is on the sync thread, held there

        Outcome second;
        int secondCalls = 0;
        {
            const cloud::DeferredSync deferred(db->backend().get());
            items.doc(QStringLiteral("b")).setNow({{QStringLiteral("n"), 2}});
            QVERIFY(items.doc(QStringLiteral("a")).getNow().exists());
            deferred.whenDurable([&](const std::optional<cloud::Error> &failure) {
                second = failure;
                ++secondCalls;
            });
        }
        drainEvents();
        QVERIFY2(!first, "acknowledged before its group was synced");
        QVERIFY(!second);

        released.release();
        QTRY_VERIFY(first.has_value());
        if (first->has_value())
            QFAIL(qPrintable((*first)->message()));
        QTRY_COMPARE(syncs.load(), 2); // the write made meanwhile is the next group
        drainEvents();
        QVERIFY2(!second, "acknowledged with a group synced before the write");

        released.release();
        QTRY_VERIFY(second.has_value());
        QVERIFY(!second->has_value());
        QVERIFY(cloud::DeferredSync(db->backend().get()).isDurable());
        drainEvents();
        QCOMPARE(secondCalls, 1);
    }
    auto reopened = cloud::openEmbeddedWorkspace(folder);
    QCOMPARE(idsOf(reopened->collection(QStringLiteral("items")).getNow()), QStringList({QStringLiteral("a"), QStringLiteral("b")}));
}

void TestEmbeddedWorkspace::fullDiskFailsTheWholeUnsyncedGroup_data()
{
    QTest::addColumn<bool>("syncing");
    QTest::newRow("the group waits for its sync") << false;
    QTest::newRow("the group is being synced") << true;
}

void TestEmbeddedWorkspace::fullDiskFailsTheWholeUnsyncedGroup()
{
    QFETCH(bool, syncing);
    SmallDisk disk(2048);
    if (!disk.skipReason.isEmpty())
        QSKIP(qPrintable(disk.skipReason));
    const QString folder = disk.filePath(QStringLiteral("workspace"));
    QStringList lastSeen;
    {
        // The first group's sync is held on the sync thread until the test lets it go.
        std::atomic<int> syncs = 0;
        QSemaphore released;
        auto db = cloud::openEmbeddedWorkspace(folder, {.onSync = [&] {
            if (syncs++ == 0)
                released.acquire();
        }});
        const auto letGo = qScopeGuard([&released] { released.release(); });
        const auto items = db->collection(QStringLiteral("items"));
        QList<QStringList> seen;
        auto listener = items.addSnapshotListener([&](const cloud::QuerySnapshot &s) { seen.append(idsOf(s)); });
        QTRY_COMPARE(seen.size(), 1);

        Outcome early;
        int earlyCalls = 0;
        Outcome failed;
        {
            // One call's write waits for the group's sync; the next call's write hits the full disk.
            // Held on the sync thread, it stays outside the listened collection: a delivery to a
            // listener would sync it at once.
            const cloud::DeferredSync first(db->backend().get());
            db->doc(syncing ? QStringLiteral("pending/early") : QStringLiteral("items/early")).setNow({{QStringLiteral("n"), 1}});
            first.whenDurable([&](const std::optional<cloud::Error> &failure) {
                early = failure;
                ++earlyCalls;
            });
        }
        if (syncing)
            QTRY_COMPARE(syncs.load(), 1);
        disk.fill();
        {
            const cloud::DeferredSync second(db->backend().get());
            QCOMPARE(errorCodeOf([&] { items.doc(QStringLiteral("big")).setNow(bigDocument(2)); }), QStringLiteral("unavailable"));
            second.whenDurable([&](const std::optional<cloud::Error> &failure) { failed = failure; });
        }
        QTRY_VERIFY(early.has_value() && failed.has_value());
        // The early write was never synced: it is not acknowledged, and no listener heard of it.
        QVERIFY2(early->has_value(), "a write that was never synced was acknowledged");
        QCOMPARE((*early)->code(), QStringLiteral("unavailable"));
        QVERIFY(failed->has_value());
        released.release();
        for (const QStringList &ids : std::as_const(seen))
            QVERIFY2(ids.isEmpty(), qPrintable(ids.join(u',')));

        disk.free();
        QTRY_COMPARE_WITH_TIMEOUT(errorCodeOf([&] { items.doc(QStringLiteral("after")).setNow({{QStringLiteral("n"), 3}}); }), QString(), 60000);
        // The next group starts only once the one held over the loss has ended, and what that one
        // ended with changes nothing for writers who heard of the loss.
        Outcome later;
        {
            const cloud::DeferredSync deferred(db->backend().get());
            items.doc(QStringLiteral("later")).setNow({{QStringLiteral("n"), 4}});
            deferred.whenDurable([&](const std::optional<cloud::Error> &failure) { later = failure; });
        }
        QTRY_VERIFY(later.has_value());
        QVERIFY(!later->has_value());
        QCOMPARE(earlyCalls, 1);
        QVERIFY(early->has_value());
        QTRY_VERIFY(seen.last().contains(QStringLiteral("after")) && seen.last().contains(QStringLiteral("later")));
        lastSeen = seen.last();
    }
    // What the listener shows in the end is what the disk holds.
    auto reopened = cloud::openEmbeddedWorkspace(folder);
    QCOMPARE(idsOf(reopened->collection(QStringLiteral("items")).getNow()), lastSeen);
}

QTEST_GUILESS_MAIN(TestEmbeddedWorkspace)
#include "test_embedded_workspace.moc"
