/*
 * Runs the real UpdateInstaller against a local TLS server and a temporary folder, and checks what
 * it downloads, names, verifies, starts and cleans up. One server and one folder serve the whole
 * run: initTestCase sets up routes with true, missing or wrong lengths, silence and redirects, and
 * the tests fetch them through the download helper. As both are shared, tests compare request
 * counts and folder lists before and after a step instead of expecting zero. On Unix, shell
 * scripts take the place of the installer program, and files they write show how far they have
 * come.
 */
#include "src/features/update/services/update_installer.h"
#include "src/features/update/services/update_messages.h"

#include "tls_fixture.h"
#include "update_test_support.h"

#include <QCryptographicHash>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>

using namespace test_support;
using namespace std::chrono_literals;

namespace {

// Counts the process objects of this thread that are deleted later, as the installer's object is
// once its program has ended.
class ProcessDeletions : public QObject {
public:
    // A filter on the application object sees the events of objects in the main thread. It must be
    // in place before apply is called so that no deletion is missed; Qt drops it when this object
    // is destroyed.
    ProcessDeletions() { QCoreApplication::instance()->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // deleteLater posts this event, and when it is delivered the object is still a whole
        // QProcess, so the cast works.
        if (event->type() == QEvent::DeferredDelete && qobject_cast<QProcess *>(watched))
            ++count;
        // The event has to pass on: returning true would swallow it and the process object would
        // never be deleted.
        return false;
    }
};

} // namespace

class TestUpdateInstaller : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TlsFixture> m_server;
    // Root of the private download folders in all tests. What one test leaves here is still
    // present in the next.
    QTemporaryDir m_temp;
    QByteArray m_body;

    // Needs the server from initTestCase, which supplies the client's TLS settings. The long
    // default for the stall time keeps a slow machine from ending downloads that are not about
    // stalling.
    UpdateInstaller::Options options(std::chrono::milliseconds stall = 30'000ms) const
    {
        UpdateInstaller::Options o;
        o.stallTimeout = stall;
        o.temporaryRoot = m_temp.path();
        o.tls = m_server->clientTls();
        return o;
    }

    // Starts a download and spins the event loop until it ends in a value or an error. The
    // progress list may be null; an entry without a value means that the fraction is not known.
    StepResult<QString> download(UpdateInstaller &installer, const QString &url, QList<std::optional<double>> *progress = nullptr,
                                 const QString &version = QStringLiteral("2.2.0"))
    {
        StepResult<QString> result;
        auto task = installer.download(url, InstallFormat::windowsInstaller,
                                       [progress](std::optional<double> f) { if (progress) progress->append(f); }, version);
        capture(std::move(task), &result);
        // Returning early is no option: the unfinished download would still hold a pointer to the
        // local result.
        if (!spinUntil([&] { return result.done; }))
            qFatal("the download never ended");
        return result;
    }

    QStringList folders() const
    {
        return QDir(m_temp.path()).entryList({QStringLiteral("brisko_update-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    }

private slots:
    void initTestCase()
    {
        // Comes first because the /moved.exe route below needs the address of the running server.
        m_server = std::make_unique<TlsFixture>();
        // 300 * 1024 + 3 = 307203 bytes. The different tail makes a body that was cut short or
        // wrongly joined show up in a comparison.
        m_body = QByteArray(300 * 1024, 'x') + "end";
        m_server->route(QStringLiteral("/Setup.exe"), {200, m_body});
        m_server->route(QStringLiteral("/nolength.exe"), {200, m_body, TlsRoute::Length::none});
        // Declares 4096 bytes but sends the 9 of "only some", so the end of the stream comes too
        // early.
        m_server->route(QStringLiteral("/short.exe"), {200, "only some", TlsRoute::Length::declared, 4096});
        // Declares 10 bytes but sends 19, so "-and-more" lies beyond the declared body.
        m_server->route(QStringLiteral("/long.exe"), {200, "0123456789-and-more", TlsRoute::Length::declared, 10});
        m_server->route(QStringLiteral("/stall.exe"), {200, m_body, TlsRoute::Length::honest, 0, {}, 1000});
        m_server->route(QStringLiteral("/gone.exe"), {404, "missing"});
        // Leads from https to plain http. The redirect must not be followed, so nothing has to
        // listen at the target.
        m_server->route(QStringLiteral("/down.exe"), {302, {}, TlsRoute::Length::honest, 0, "http://127.0.0.1:9/Setup.exe"});
        // The target is a full https address on the same server, which is the kind of redirect
        // that is followed.
        m_server->route(QStringLiteral("/moved.exe"), {301, {}, TlsRoute::Length::honest, 0, m_server->url(QStringLiteral("/Setup.exe")).toUtf8()});
    }
    void cleanupTestCase() { m_server.reset(); }

    void downloadsWithProgressIntoAFreshPrivateFolder()
    {
        UpdateInstaller installer(options());
        QList<std::optional<double>> progress;
        const auto result = download(installer, m_server->url(QStringLiteral("/Setup.exe")), &progress);
        // On failure the sentence of the installer is printed, which says more than a bare failed
        // check.
        QVERIFY2(!result.error, qPrintable(result.error.value_or(QString())));
        const QFileInfo file(*result.value);
        QCOMPARE(file.fileName(), QStringLiteral("Brisko-2.2.0.exe"));
        QVERIFY(file.absolutePath().startsWith(m_temp.path() + QStringLiteral("/brisko_update-")));
        QFile content(file.filePath());
        QVERIFY(content.open(QIODevice::ReadOnly));
        QCOMPARE(content.readAll(), m_body);
#ifdef Q_OS_UNIX
        const QFileInfo folder(file.absolutePath());
        // Keeps just the group and other bits; none may be set, so only the owner can read, enter
        // or change the folder.
        QCOMPARE(folder.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
                                         | QFileDevice::ExeOther | QFileDevice::WriteGroup | QFileDevice::ExeGroup),
                 QFileDevice::Permissions());
#endif
        QVERIFY(!progress.isEmpty());
        // With a declared length each report carries a fraction, and the fractions never go back.
        for (qsizetype i = 0; i < progress.size(); ++i) {
            QVERIFY(progress.at(i).has_value());
            QVERIFY(i == 0 || *progress.at(i) >= *progress.at(i - 1));
        }
        QCOMPARE(*progress.constLast(), 1.0);

        // The next download gets a new folder; this process's previous one goes.
        const auto again = download(installer, m_server->url(QStringLiteral("/Setup.exe")));
        QVERIFY(!again.error);
        QVERIFY(QFileInfo(*again.value).absolutePath() != file.absolutePath());
        QVERIFY(!QFileInfo::exists(file.absolutePath()));
        // Counts the whole shared root, so nothing but the newest download may be left there.
        QCOMPARE(folders().size(), 1);
    }

    void noDeclaredLengthIsIndeterminate()
    {
        UpdateInstaller installer(options());
        QList<std::optional<double>> progress;
        const auto result = download(installer, m_server->url(QStringLiteral("/nolength.exe")), &progress);
        QVERIFY2(!result.error, qPrintable(result.error.value_or(QString())));
        QCOMPARE(QFileInfo(*result.value).size(), m_body.size());
        QVERIFY(!progress.isEmpty());
        // Without a declared length there is no total to divide by, so not even the last report
        // has a value.
        for (const auto &fraction : progress)
            QVERIFY(!fraction.has_value());
    }

    void failures_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<int>("requests"); // how many reached the server
        // The placeholder becomes the port of the running server, so the address does lead to a
        // listener. The sentence shows that the scheme was refused and not that a connection
        // failed.
        QTest::newRow("http refused") << "http://127.0.0.1:%1/Setup.exe" << update_messages::notSecure() << 0;
        QTest::newRow("not a url") << "https://" << update_messages::notSecure() << 0;
        QTest::newRow("not found") << "/gone.exe" << update_messages::serverStatus(404) << 1;
        // The one request is the redirect itself; its 302 is then reported as the final status.
        QTest::newRow("https to http redirect") << "/down.exe" << update_messages::serverStatus(302) << 1;
        QTest::newRow("fewer bytes than declared") << "/short.exe" << update_messages::endedEarly() << 1;
        QTest::newRow("nobody listening") << "https://127.0.0.1:1/Setup.exe" << update_messages::unreachable() << 0;
    }
    void failures()
    {
        QFETCH(QString, url);
        QFETCH(QString, sentence);
        QFETCH(int, requests);
        // A path is completed to a server address, a placeholder takes the server's port, and any
        // other text is used as it stands.
        if (url.startsWith(u'/'))
            url = m_server->url(url);
        else if (url.contains(QStringLiteral("%1")))
            url = url.arg(QUrl(m_server->url({})).port());
        // The server counts requests over the whole run, so only the difference belongs to this
        // row.
        const int before = m_server->requests();
        const QStringList foldersBefore = folders();
        UpdateInstaller installer(options());
        const auto result = download(installer, url);
        QCOMPARE(result.error, sentence);
        QCOMPARE(m_server->requests() - before, requests);
        // The lists are compared as a whole, so folders from earlier downloads must also still be
        // there after a failed one.
        QCOMPARE(folders(), foldersBefore); // a failed download leaves no folder of its own
    }

    void followsASafeRedirect()
    {
        UpdateInstaller installer(options());
        const auto result = download(installer, m_server->url(QStringLiteral("/moved.exe")));
        QVERIFY2(!result.error, qPrintable(result.error.value_or(QString())));
        // The redirect's own answer has an empty body, so the full size proves that the file came
        // from the target.
        QCOMPARE(QFileInfo(*result.value).size(), m_body.size());
    }

    void keepsOnlyTheDeclaredBytes()
    {
        // The body is what the server declared; what follows it is never written.
        UpdateInstaller installer(options());
        const auto result = download(installer, m_server->url(QStringLiteral("/long.exe")));
        QVERIFY2(!result.error, qPrintable(result.error.value_or(QString())));
        QFile file(*result.value);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The first 10 of the 19 bytes sent. Surplus bytes are cut off without an error, while too
        // few bytes make the download fail.
        QCOMPARE(file.readAll(), QByteArray("0123456789"));
    }

    void stallTimesOutAndCanBeRetried()
    {
        // Long enough for the connection and the first bytes to come on a busy machine, so the
        // silence after them is what ends the download.
        UpdateInstaller installer(options(2'000ms));
        QList<std::optional<double>> progress;
        const auto result = download(installer, m_server->url(QStringLiteral("/stall.exe")), &progress);
        QCOMPARE(result.error, update_messages::stalled());
        QVERIFY(!progress.isEmpty()); // bytes came, then stopped
        // The same installer object is used again, so a timeout must not leave it in a state that
        // blocks the next download.
        const auto retry = download(installer, m_server->url(QStringLiteral("/Setup.exe")));
        QVERIFY2(!retry.error, qPrintable(retry.error.value_or(QString())));
    }

    void fileNameIsFixed_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "2.2.0" << "Brisko-2.2.0.exe";
        QTest::newRow("build") << "2.2.0+15" << "Brisko-2.2.0+15.exe";
        // Separators become underscores, a run of dots shrinks to one and leading dots go:
        // "../../evil" turns into ".._.._evil" and then "_._evil". No part is left that could
        // climb out of the folder.
        QTest::newRow("traversal") << "../../evil" << "Brisko-_._evil.exe";
        QTest::newRow("backslash") << "..\\..\\x" << "Brisko-_._x.exe";
        QTest::newRow("drive") << "C:" << "Brisko-C_.exe";
        // CON alone is a reserved device name on Windows; behind the fixed prefix it is an
        // ordinary file name.
        QTest::newRow("device") << "CON" << "Brisko-CON.exe";
        QTest::newRow("empty") << "" << "Brisko-update.exe";
        // Once the leading dots are gone nothing remains, so the same substitute is used as for an
        // empty version.
        QTest::newRow("dots only") << "..." << "Brisko-update.exe";
    }
    void fileNameIsFixed()
    {
        QFETCH(QString, version);
        QFETCH(QString, name);
        QCOMPARE(UpdateInstaller::fileNameFor(InstallFormat::windowsInstaller, version), name);
    }

    void hostileLinkNamesAreIgnored()
    {
        // %5C is an encoded backslash, so the decoded path holds parent folders and a device name
        // in Windows notation. None of it may reach the file name.
        m_server->route(QStringLiteral("/..%5C..%5CCON.exe"), {200, m_body});
        UpdateInstaller installer(options());
        // The name is built from the version alone: "../2.3" becomes ".._2.3" and, without its
        // leading dots, "_2.3".
        const auto result = download(installer, m_server->url(QStringLiteral("/..%5C..%5CCON.exe")), nullptr,
                                     QStringLiteral("../2.3"));
        QVERIFY2(!result.error, qPrintable(result.error.value_or(QString())));
        QCOMPARE(QFileInfo(*result.value).fileName(), QStringLiteral("Brisko-_2.3.exe"));
        QVERIFY(QFileInfo(*result.value).absolutePath().startsWith(m_temp.path() + QStringLiteral("/brisko_update-")));
    }

    void verifyDeletesAMismatch()
    {
        UpdateInstaller installer(options());
        const auto result = download(installer, m_server->url(QStringLiteral("/Setup.exe")));
        QVERIFY(!result.error);
        const QString good = QString::fromLatin1(QCryptographicHash::hash(m_body, QCryptographicHash::Sha256).toHex());

        StepResult<bool> match;
        // toHex gives lower-case digits, so passing them in upper case shows that the comparison
        // ignores case. This check must come before the mismatch, which deletes the file.
        captureVoid(installer.verify(*result.value, good.toUpper()), &match);
        QVERIFY(spinUntil([&] { return match.done; }));
        QVERIFY(!match.error);
        QVERIFY(QFileInfo::exists(*result.value));

        StepResult<bool> mismatch;
        // Has the right length and only valid digits, so it fails by its value and not by its
        // form.
        captureVoid(installer.verify(*result.value, QString(64, u'0')), &mismatch);
        QVERIFY(spinUntil([&] { return mismatch.done; }));
        QCOMPARE(mismatch.error, update_messages::checksumMismatch());
        QVERIFY(mismatch.error->contains(QStringLiteral("Download from brisko.app instead.")));
        QVERIFY(!QFileInfo::exists(*result.value));
    }

    void destroyingTheInstallerEndsItsDownload()
    {
        auto installer = std::make_unique<UpdateInstaller>(options());
        StepResult<QString> result;
        int calls = 0;
        capture(installer->download(m_server->url(QStringLiteral("/stall.exe")), InstallFormat::windowsInstaller,
                                    [&calls](std::optional<double>) { ++calls; }, QStringLiteral("2.0")),
                &result);
        // Waits for the first report, so the installer is destroyed while bytes are really under
        // way and not before the connection is made.
        QVERIFY(spinUntil([&] { return calls > 0; }));
        installer.reset();
        QVERIFY(spinUntil([&] { return result.done; })); // well before the 30 s stall would end it
        QVERIFY(result.error);
        // Once the result is in, the callback must stay silent, as it refers to a local of this
        // test.
        const int after = calls;
        QTest::qWait(50);
        QCOMPARE(calls, after);
    }

#ifdef Q_OS_UNIX
    void applyStartsTheInstallerAndWaitsForItsVerdict_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<bool>("started");
        // Runs until the test lets it end, so it is still running when the confirmation comes.
        QTest::newRow("keeps running") << QByteArray("while [ ! -e release ]; do sleep 0.05; done\n") << true;
        // An installer that ends within the confirmation time is judged by its exit code: zero
        // counts as started, anything else as refused, as the next row shows.
        QTest::newRow("ends well") << QByteArray("exit 0\n") << true;
        QTest::newRow("elevation refused") << QByteArray("exit 5\n") << false;
    }
    void applyStartsTheInstallerAndWaitsForItsVerdict()
    {
        QFETCH(QByteArray, script);
        QFETCH(bool, started);
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("Brisko-2.0.exe"));
        const QString argsFile = dir.filePath(QStringLiteral("args"));
        const QString endFile = dir.filePath(QStringLiteral("ran"));
        const bool keepsRunning = script.startsWith("while");
        {
            // The inner scope closes the file, and so flushes it, before it is run. Starting a
            // program that is still open for writing can fail.
            QFile file(program);
            QVERIFY(file.open(QIODevice::WriteOnly));
            const QByteArray touch = "touch '" + endFile.toUtf8() + "'";
            QByteArray body = script;
            // The marker must be written before the shell leaves: "exit 0" becomes "touch
            // '.../ran'; exit 0". The waiting script has no exit and reaches the touch appended
            // after its loop.
            body.replace("exit", QByteArray(touch + "; exit"));
            // Changing into the folder first lets the loop find the file named release by its bare
            // name. The arguments are written before the body, so they are recorded even when the
            // script exits with an error.
            file.write("#!/bin/sh\ncd '" + dir.path().toUtf8() + "'\necho \"$@\" > '" + argsFile.toUtf8() + "'\n" + body
                       + touch + "\n");
        }
        QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::WriteOwner);
        UpdateInstaller::Options o = options();
        // An installer that ends is judged as soon as it ends, however long that takes; one that
        // runs on is judged when the confirmation time is up.
        o.startConfirmation = keepsRunning ? 300ms : 120'000ms;
        UpdateInstaller installer(o);
        ProcessDeletions deletions;
        StepResult<bool> result;
        capture(installer.apply(program, InstallFormat::windowsInstaller), &result);
        // The limit is as long as the longest confirmation time set above, so a slow start does
        // not end the wait too soon.
        QVERIFY(spinUntil([&] { return result.done; }, 120'000));
        if (started) {
            QCOMPARE(result.value, true);
        } else {
            QCOMPARE(result.error, update_messages::cannotStart());
        }
        // A confirmed start does not say how far the script has come. The size is tested rather
        // than the existence, because the shell creates the file empty before echo fills it.
        QVERIFY(spinUntil([&] { return QFileInfo(argsFile).size() > 0; }));
        QFile args(argsFile);
        QVERIFY(args.open(QIODevice::ReadOnly));
        // echo joins the arguments with single spaces, so this checks their order as well as their
        // wording.
        QCOMPARE(args.readAll().trimmed(), QByteArray("/SILENT /CLOSEAPPLICATIONS /RESTARTAPPLICATIONS /NORESTART"));
        if (keepsRunning) {
            // Without the end marker the script is still in its loop, although apply has already
            // reported success.
            QVERIFY(!QFileInfo::exists(endFile));
            // Opening the file for writing creates it, and its existence is what ends the loop.
            QFile release(dir.filePath(QStringLiteral("release")));
            QVERIFY(release.open(QIODevice::WriteOnly));
        }
        // The installer outlives the call; wait for it to end, and for its process object to go
        // with it, so nothing is left running or behind.
        QVERIFY(spinUntil([&] { return QFileInfo::exists(endFile); }));
        QVERIFY(spinUntil([&] { return deletions.count == 1; }));
    }

    void applyReportsAProgramThatCannotStart()
    {
        UpdateInstaller installer(options());
        StepResult<bool> result;
        capture(installer.apply(m_temp.filePath(QStringLiteral("missing.exe")), InstallFormat::windowsInstaller), &result);
        QVERIFY(spinUntil([&] { return result.done; }));
        // A program that is missing altogether gives the same sentence as one that starts and is
        // refused.
        QCOMPARE(result.error, update_messages::cannotStart());
    }

    // The start is awaited, not waited for on the window's thread: the call returns to the event
    // loop while the process starts, and learns of a program that cannot start from the loop.
    void installerStartIsAwaited()
    {
        StepResult<InstallerStart> result;
        capture(startDetachedInstaller(m_temp.filePath(QStringLiteral("missing.exe")), {}, 1s), &result);
        // Checked before the event loop runs again: even for a missing program the outcome may not
        // be ready when the call returns.
        QVERIFY(!result.done);
        QVERIFY(spinUntil([&] { return result.done; }));
        // At this level the failure is a value with started unset and an error text, not an
        // exception; apply is what ends with a sentence for the user.
        QVERIFY(result.value);
        QVERIFY(!result.value->started);
        QVERIFY(!result.value->error.isEmpty());
    }
#endif

    // Folders earlier downloads left behind go when the next download starts: only ours, by
    // name, aged, and never through a link; a download another run is making keeps its own.
    void earlierDownloadsGoAtTheNextStart()
    {
        const QDir root(m_temp.path());
        QTemporaryDir outside;
        QVERIFY(outside.isValid());
        QFile keepMe(outside.filePath(QStringLiteral("keep.txt")));
        QVERIFY(keepMe.open(QIODevice::WriteOnly));
        keepMe.close();
        // Makes a download folder holding one file, and ages it by 30 hours if asked.
        const auto make = [&root](const QString &name, bool old) {
            QVERIFY(root.mkpath(name));
            QFile file(root.filePath(name + QStringLiteral("/Brisko-2.1.0.exe")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("installer");
            file.close();
            if (old) {
                const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(30);
                // Has to come after the file is written, since adding an entry sets the folder's
                // own modification time to now.
                std::filesystem::last_write_time(root.filePath(name).toStdString(), past);
            }
        };
        // mkdtemp fills in six characters, as in "old123". Only this folder has the prefix, a
        // suffix of that length and the age, so it alone may go.
        make(QStringLiteral("brisko_update-old123"), true);
        make(QStringLiteral("brisko_update-new456"), false);   // another run's download in progress
        make(QStringLiteral("brisko_update-toolong7"), true);  // not a name mkdtemp makes
        make(QStringLiteral("other-old123"), true);
        // The name fits the pattern, but the link leads out of the root. Neither the link nor the
        // file behind it may be removed.
        QVERIFY(QFile::link(outside.path(), root.filePath(QStringLiteral("brisko_update-link12"))));

        UpdateInstaller installer(options());
        const auto result = download(installer, m_server->url(QStringLiteral("/Setup.exe")));
        QVERIFY(!result.error);
        QVERIFY(!root.exists(QStringLiteral("brisko_update-old123")));
        for (const QString &kept : {QStringLiteral("brisko_update-new456"), QStringLiteral("brisko_update-toolong7"),
                                    QStringLiteral("other-old123"), QStringLiteral("brisko_update-link12")})
            QVERIFY2(QFileInfo::exists(root.filePath(kept)), qPrintable(kept));
        QVERIFY(QFileInfo::exists(keepMe.fileName()));
        QVERIFY(QFileInfo::exists(*result.value));

        for (const QString &name : {QStringLiteral("brisko_update-new456"), QStringLiteral("brisko_update-toolong7"),
                                    QStringLiteral("other-old123")})
            QDir(root.filePath(name)).removeRecursively();
        // Removes the link itself and leaves its target alone, which the temporary folder outside
        // cleans up on its own.
        QFile::remove(root.filePath(QStringLiteral("brisko_update-link12")));
    }
};

// Sets up a QCoreApplication without a GUI, which is enough for the event loop, sockets and
// processes used here.
QTEST_GUILESS_MAIN(TestUpdateInstaller)
#include "test_update_installer.moc"
