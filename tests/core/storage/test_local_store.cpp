/*
 * Exercises the key-value store that keeps each named store as one JSON object in the support
 * folder. Test data goes in as raw bytes and comes back through the store, or is written by the
 * store and checked as bytes on disk, so reading and writing are tested apart. The support folder
 * is redirected into a temporary directory, and log output is gathered in a shared list that tests
 * count. Both are set up afresh before each test row, so no row depends on the files or messages
 * of an earlier one.
 */
#include "src/core/platform/app_paths.h"
#include "src/core/storage/local_store.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The first line of a file, or its absence.
std::optional<QByteArray> fileBytes(const QString &path)
{
    // A file that cannot be opened gives nullopt, while an existing empty file gives an empty
    // array. Callers that dereference the result directly rely on the file being there.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

int countMessages(const QStringList &lines, const QString &needle)
{
    int n = 0;
    for (const QString &line : lines)
        if (line.contains(needle))
            ++n;
    return n;
}

// A Qt message handler is a plain function and can capture nothing, so the list it fills has to
// live at namespace scope.
QStringList g_log;
void captureLog(QtMsgType, const QMessageLogContext &, const QString &msg) { g_log << msg; }
} // namespace

class TestLocalStore : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_home;
    QString supportFolder() const { return m_home.filePath(QStringLiteral("support/Brisko")); }
    QString shellFile() const { return QDir(supportFolder()).filePath(QStringLiteral("shell.json")); }
    // Puts content on disk without going through the store, so broken JSON can be set up too. The
    // file is closed when f goes out of scope, which means the bytes are flushed before the caller
    // reads them.
    void writeRaw(const QByteArray &bytes)
    {
        QDir().mkpath(supportFolder());
        QFile f(shellFile());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

private slots:
    // Qt Test runs this before every test function and again before every data row. The folder is
    // removed and not recreated, so a test starts with neither folder nor file.
    void init()
    {
        const QString folder = supportFolder();
        QDir(folder).removeRecursively();
        // The path is captured by value because the override is called long after this function
        // has returned. The second member of SupportDir is the reason given when there is no
        // folder, and stays empty here.
        AppPaths::overrideSupportDir([folder] { return AppPaths::SupportDir{folder, {}}; });
        g_log.clear();
        qInstallMessageHandler(captureLog);
    }
    void cleanup()
    {
        // A null handler puts Qt's default one back, and the empty function below clears the
        // folder override.
        qInstallMessageHandler(nullptr);
        AppPaths::overrideSupportDir({});
    }

    void missingFileReadsEmptyAndFirstWriteCreatesIt()
    {
        const LocalStore shell(QStringLiteral("shell"));
        QCOMPARE(QCoro::waitFor(shell.read(QStringLiteral("themeMode"))), std::nullopt);
        // Reading must not create the folder as a side effect; the first write does that.
        QVERIFY(!QFileInfo::exists(supportFolder()));

        QCoro::waitFor(shell.write(QStringLiteral("themeMode"), QStringLiteral("dark")));
        const auto bytes = fileBytes(shellFile());
        QVERIFY(bytes);
        QCOMPARE(*bytes, QByteArray(R"({"themeMode":"dark"})")); // compact, one key
        QCOMPARE(QCoro::waitFor(shell.read(QStringLiteral("themeMode"))), QStringLiteral("dark"));
    }

    // Existing file content, then what reading "k" gives and what the file holds after writing k=new.
    void existingContent_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<std::optional<QString>>("readBack");
        QTest::addColumn<bool>("logsUnreadable");
        QTest::addColumn<QJsonObject>("afterWrite");

        // Rows whose content has no other usable key end up with just this one entry.
        const QJsonObject onlyNew{{QStringLiteral("k"), QStringLiteral("new")}};
        // Valid JSON that is not an object reads as having no key, yet is not reported as
        // unreadable. Text that fails to parse, as in the next two rows, is reported.
        QTest::newRow("array") << QByteArray("[1,2]") << std::optional<QString>() << false << onlyNew;
        QTest::newRow("corrupt") << QByteArray("{\"k\": \"v") << std::optional<QString>() << true << onlyNew;
        QTest::newRow("empty file") << QByteArray() << std::optional<QString>() << true << onlyNew;
        // Values that are not strings come back as text, so 42 reads as "42". Writing k afterwards
        // leaves the entry o in place.
        QTest::newRow("number value") << QByteArray(R"({"k":42,"o":"x"})") << std::optional<QString>(QStringLiteral("42"))
                                      << false << QJsonObject{{QStringLiteral("k"), QStringLiteral("new")}, {QStringLiteral("o"), QStringLiteral("x")}};
        QTest::newRow("real value") << QByteArray(R"({"k":1.5})") << std::optional<QString>(QStringLiteral("1.5")) << false << onlyNew;
        QTest::newRow("bool value") << QByteArray(R"({"k":true})") << std::optional<QString>(QStringLiteral("true")) << false << onlyNew;
        QTest::newRow("other keys kept") << QByteArray(R"({"a":"1","k":"old","z":"2"})") << std::optional<QString>(QStringLiteral("old"))
                                         << false << QJsonObject{{QStringLiteral("a"), QStringLiteral("1")}, {QStringLiteral("k"), QStringLiteral("new")}, {QStringLiteral("z"), QStringLiteral("2")}};
    }
    void existingContent()
    {
        QFETCH(QByteArray, content);
        QFETCH(std::optional<QString>, readBack);
        QFETCH(bool, logsUnreadable);
        QFETCH(QJsonObject, afterWrite);

        writeRaw(content);
        QCOMPARE(local_store::readNow(QStringLiteral("shell"), QStringLiteral("k")), readBack);
        // Counted before the write below, so that only messages from the single read are included.
        QCOMPARE(countMessages(g_log, QStringLiteral("[local_store] unreadable shell, resetting: ")), logsUnreadable ? 1 : 0);
        QCOMPARE(*fileBytes(shellFile()), content); // a read never touches the file

        local_store::writeNow(QStringLiteral("shell"), QStringLiteral("k"), QStringLiteral("new"));
        // Both sides are compared as parsed objects, so key order and spacing do not matter. For
        // the last row a and z survive and k goes from "old" to "new".
        QCOMPARE(QJsonDocument::fromJson(*fileBytes(shellFile())).object(), afterWrite);
    }

    void writingTwiceKeepsOneEntry()
    {
        const LocalStore shell(QStringLiteral("shell"));
        QCoro::waitFor(shell.write(QStringLiteral("a"), QStringLiteral("1")));
        QCoro::waitFor(shell.write(QStringLiteral("b"), QStringLiteral("first")));
        QCoro::waitFor(shell.write(QStringLiteral("b"), QStringLiteral("second")));
        // The second write to b replaces its value and leaves a as it was.
        const QJsonObject obj = QJsonDocument::fromJson(*fileBytes(shellFile())).object();
        QCOMPARE(obj, (QJsonObject{{QStringLiteral("a"), QStringLiteral("1")}, {QStringLiteral("b"), QStringLiteral("second")}}));
    }

    void readBool_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("fallback");
        QTest::addColumn<bool>("expected");
        // In the first three rows the fallback is the opposite of the expected result, so
        // returning the fallback by mistake would fail.
        QTest::newRow("true") << QByteArray(R"({"k":"true"})") << false << true;
        QTest::newRow("false") << QByteArray(R"({"k":"false"})") << true << false;
        QTest::newRow("json bool") << QByteArray(R"({"k":false})") << true << false;
        // Only the exact text "true" counts as true: "TRUE" and "1" give false. An empty value,
        // like an absent key, gives the fallback instead.
        QTest::newRow("upper case") << QByteArray(R"({"k":"TRUE"})") << false << false;
        QTest::newRow("digit") << QByteArray(R"({"k":"1"})") << false << false;
        QTest::newRow("empty") << QByteArray(R"({"k":""})") << true << true;
        QTest::newRow("missing") << QByteArray(R"({})") << true << true;
    }
    void readBool()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, fallback);
        QFETCH(bool, expected);
        writeRaw(content);
        const LocalStore shell(QStringLiteral("shell"));
        QCOMPARE(QCoro::waitFor(shell.readBool(QStringLiteral("k"), fallback)), expected);
    }

    void writeBoolStoresText()
    {
        const LocalStore analytics(QStringLiteral("analytics"));
        QCoro::waitFor(analytics.writeBool(QStringLiteral("enabled"), false));
        QCOMPARE(local_store::readNow(QStringLiteral("analytics"), QStringLiteral("enabled")), QStringLiteral("false"));
        // The fallback is true, so a false result can only come from the stored text.
        QCOMPARE(QCoro::waitFor(analytics.readBool(QStringLiteral("enabled"), true)), false);
    }

    void noSupportFolder()
    {
        // With no folder, the reason text in the second member is expected to appear in the log
        // line.
        AppPaths::overrideSupportDir([] { return AppPaths::SupportDir{std::nullopt, QStringLiteral("none here")}; });
        const LocalStore shell(QStringLiteral("shell"));
        QCOMPARE(QCoro::waitFor(shell.read(QStringLiteral("k"))), std::nullopt);
        QCOMPARE(countMessages(g_log, QStringLiteral("[local_store] no support dir: none here")), 1);

        g_log.clear();
        QCoro::waitFor(shell.write(QStringLiteral("k"), QStringLiteral("v")));
        // One write is expected to log twice here, where one read logs once. The shorter prefix
        // matches whatever reason follows it.
        QCOMPARE(countMessages(g_log, QStringLiteral("[local_store] no support dir: ")), 2);
        QVERIFY(!QFileInfo::exists(supportFolder()));
    }

    void unwritableFolderLogsAndReturns()
    {
        // A plain file where the folder should be: the folder cannot be created.
        QDir().mkpath(QFileInfo(supportFolder()).absolutePath());
        QFile blocker(supportFolder());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        // The failure is expected to show up as one log line; the call itself reports nothing to
        // its caller.
        local_store::writeNow(QStringLiteral("shell"), QStringLiteral("k"), QStringLiteral("v"));
        QCOMPARE(countMessages(g_log, QStringLiteral("[local_store] write failed for shell: ")), 1);
        // The blocker is a file, and the recursive removal in init acts on folders, so it has to
        // be deleted here or it would stand in the way of later tests.
        QVERIFY(QFile::remove(supportFolder()));
    }

    void replaceIsAtomic()
    {
        // The old content stays whole until the new one is complete: no temporary is left behind
        // and the file is never truncated in place.
        writeRaw(R"({"keep":"yes"})");
        local_store::writeNow(QStringLiteral("shell"), QStringLiteral("k"), QString(4096, QLatin1Char('x')));
        // Hidden files are listed too, so a leftover temporary whose name starts with a dot would
        // be noticed.
        const QStringList left = QDir(supportFolder()).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(left, QStringList{QStringLiteral("shell.json")});
        QCOMPARE(local_store::readNow(QStringLiteral("shell"), QStringLiteral("keep")), QStringLiteral("yes"));
    }
};

// No window or font is needed, so a core application is enough; it supplies the event loop that
// waiting on the coroutines uses.
QTEST_GUILESS_MAIN(TestLocalStore)
#include "test_local_store.moc"
