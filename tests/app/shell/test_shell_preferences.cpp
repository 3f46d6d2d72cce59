/*
 * Checks that stored preferences reach the shell and theme controllers at start, and that later
 * changes by the user are written back to the store. The Fixture joins real controllers to an
 * in-memory store with slow, asynchronous reads and writes. A test usually fills the store, starts
 * the preferences, changes a controller, waits for the writes to settle and then inspects the
 * store. The rest covers what must not be written, and preferences that are destroyed while a read
 * or write is still running.
 */
#include "src/app/shell/shell_controller.h"
#include "src/app/shell/shell_preferences.h"
#include "src/design/theme/theme_controller.h"

#include <QCoroTimer>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// An in-memory store whose writes take a few milliseconds, so overlapping writes would show.
class FakeStore : public ShellPreferenceStore {
public:
    QHash<QString, QString> values;
    // Holds one element per finished write with its entries kept together, so tests can tell one
    // merged write from several small ones.
    QList<Entries> writes;
    int running = 0;
    // Highest number of writes ever running together; it stays at 1 as long as they queue.
    int mostAtOnce = 0;
    int reading = 0;

    // The key is taken by value so that the coroutine keeps its own copy across the wait.
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        ++reading;
        co_await QCoro::sleepFor(1ms);
        --reading;
        if (values.contains(key))
            co_return values.value(key);
        co_return std::nullopt;
    }
    QCoro::Task<> write(Entries entries) override
    {
        ++running;
        mostAtOnce = std::max(mostAtOnce, running);
        co_await QCoro::sleepFor(5ms);
        for (const auto &[key, value] : entries)
            values.insert(key, value);
        // Recorded after the wait, so a write that has only started is not yet visible in values
        // or writes.
        writes.append(entries);
        --running;
    }
};

struct Fixture {
    ShellController shell;
    ThemeController theme{[] { return false; }};
    std::shared_ptr<FakeStore> store = std::make_shared<FakeStore>();
    // Declared last and so destroyed first, while the controllers it works on still exist.
    std::unique_ptr<ShellPreferences> prefs;

    void start(QHash<QString, QString> stored = {})
    {
        store->values = std::move(stored);
        prefs = std::make_unique<ShellPreferences>(shell, theme, store);
        // Runs the event loop until the stored values have been applied, so a test can check or
        // change the controllers straight after.
        QCoro::waitFor(prefs->start());
    }
    void settle()
    {
        // Asked first because the signal won't come if nothing is being written, and the wait
        // would then time out and fail. One settle also covers the follow-up write that merges
        // later changes.
        if (prefs->isWriting())
            QVERIFY(QSignalSpy(prefs.get(), &ShellPreferences::writesSettled).wait(1000));
    }
};

} // namespace

class TestShellPreferences : public QObject {
    Q_OBJECT
private slots:
    void restore_data()
    {
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("collapsed");
        QTest::addColumn<QString>("themeMode");
        QTest::addColumn<qreal>("expectedWidth");
        QTest::addColumn<bool>("expectedVisible");
        QTest::addColumn<ThemeMode>("expectedTheme");

        // A null QString means that the key is not stored at all, while an empty literal is stored
        // as an empty value.
        QTest::newRow("nothing stored") << QString() << QString() << QString() << 248.0 << true << ThemeMode::Light;
        QTest::newRow("all stored") << "300.0" << "true" << "dark" << 300.0 << false << ThemeMode::Dark;
        QTest::newRow("wide width clamps") << "1000" << "false" << "system" << 420.0 << true << ThemeMode::System;
        // 12.5 is a valid number and is raised to 200. The empty collapsed value is not "true", so
        // the rail stays visible.
        QTest::newRow("narrow width clamps") << "12.5" << "" << "light" << 200.0 << true << ThemeMode::Light;
        QTest::newRow("garbage ignored") << "wide" << "yes" << "purple" << 248.0 << true << ThemeMode::Light;
        // "inf" can parse as a number, so the width also has to be checked for being finite. Texts
        // match by exact case: "TRUE" and "Dark" leave the defaults.
        QTest::newRow("not finite ignored") << "inf" << "TRUE" << "Dark" << 248.0 << true << ThemeMode::Light;
    }
    void restore()
    {
        QFETCH(QString, width);
        QFETCH(QString, collapsed);
        QFETCH(QString, themeMode);
        QFETCH(qreal, expectedWidth);
        QFETCH(bool, expectedVisible);
        QFETCH(ThemeMode, expectedTheme);
        QHash<QString, QString> stored;
        if (!width.isNull())
            stored.insert(QStringLiteral("clientRailWidth"), width);
        if (!collapsed.isNull())
            stored.insert(QStringLiteral("clientRailCollapsed"), collapsed);
        if (!themeMode.isNull())
            stored.insert(QStringLiteral("themeMode"), themeMode);
        Fixture f;
        f.start(stored);
        QVERIFY(f.prefs->isStarted());
        QCOMPARE(f.shell.clientRailWidth(), expectedWidth);
        QCOMPARE(f.shell.clientRailVisible(), expectedVisible);
        QCOMPARE(f.theme.mode(), expectedTheme);
        // Restoring writes nothing back.
        f.settle();
        // Restoring changes the controllers, and those changes must not be taken for the user's
        // and saved again.
        QVERIFY(f.store->writes.isEmpty());
    }

    void oneWritePerDrag()
    {
        Fixture f;
        f.start();
        f.shell.beginClientRailDrag();
        for (int i = 0; i < 30; ++i)
            f.shell.dragClientRail(-5); // 248 → 98: hides on the way
        for (int i = 0; i < 30; ++i)
            f.shell.dragClientRail(10); // → 398
        // Sixty moves have been made by now, but nothing may be written until the drag ends.
        QVERIFY(!f.prefs->isWriting());
        f.shell.endClientRailDrag();
        f.settle();
        QCOMPARE(f.store->writes.size(), 1);
        // Hidden and shown again during the drag: only the width differs from what was stored.
        QCOMPARE(f.store->writes.first(),
                 (ShellPreferenceStore::Entries{{QStringLiteral("clientRailWidth"), QStringLiteral("398.0")}}));

        f.shell.beginClientRailDrag();
        // 398 - 300 = 98 is under the hiding limit of 130, so this drag changes the collapsed
        // flag.
        f.shell.dragClientRail(-300);
        f.shell.endClientRailDrag();
        f.settle();
        QCOMPARE(f.store->writes.size(), 2);
        QCOMPARE(f.store->values.value(QStringLiteral("clientRailCollapsed")), QStringLiteral("true"));
    }

    void writesNeverOverlap()
    {
        Fixture f;
        f.start();
        // These five calls run without returning to the event loop, so the first write can't
        // finish before the last change is made.
        f.shell.toggleClientRail();
        f.shell.restoreClientRailWidth(333);
        f.theme.set(ThemeMode::Dark);
        // The rail is back to visible, but the running write carries the collapsed state, so the
        // follow-up still has to write "false".
        f.shell.toggleClientRail();
        f.shell.restoreClientRailWidth(301.5);
        f.settle();
        QCOMPARE(f.store->mostAtOnce, 1);
        // The first write went at once; what came while it ran was merged into one more.
        QCOMPARE(f.store->writes.size(), 2);
        QCOMPARE(f.store->values.value(QStringLiteral("clientRailCollapsed")), QStringLiteral("false"));
        QCOMPARE(f.store->values.value(QStringLiteral("clientRailWidth")), QStringLiteral("301.5"));
        QCOMPARE(f.store->values.value(QStringLiteral("themeMode")), QStringLiteral("dark"));
    }

    void forcedRailStateIsNotStored()
    {
        Fixture f;
        f.start({{QStringLiteral("clientRailCollapsed"), QStringLiteral("true")}});
        // The width class opens the rail against the stored choice. Saving that would lose what
        // the user asked for.
        f.shell.applyBreakpoint(ShellBreakpoint::compact);
        QVERIFY(f.shell.clientRailVisible());
        f.shell.applyBreakpoint(ShellBreakpoint::tablet);
        f.shell.applyBreakpoint(ShellBreakpoint::full);
        f.settle();
        QVERIFY(f.store->writes.isEmpty());
        // The user's own choice is stored: hiding the forced-open rail matches what is stored,
        // showing it again is new.
        f.shell.toggleClientRail();
        f.settle();
        QVERIFY(f.store->writes.isEmpty());
        f.shell.toggleClientRail();
        f.settle();
        QCOMPARE(f.store->writes.size(), 1);
        QCOMPARE(f.store->values.value(QStringLiteral("clientRailCollapsed")), QStringLiteral("false"));
    }

    void nothingAfterDispose()
    {
        Fixture f;
        f.start();
        f.prefs->dispose();
        f.shell.toggleClientRail();
        f.theme.set(ThemeMode::Dark);
        // A write is recorded only after its 5 ms delay, so the test waits longer than that before
        // it looks for one.
        QTest::qWait(20);
        QVERIFY(f.store->writes.isEmpty());
    }

    void destroyedWhileWriting()
    {
        Fixture f;
        f.start();
        f.shell.toggleClientRail();
        QVERIFY(f.prefs->isWriting());
        // Arrives while the first write is running and would need a second one, which must not
        // follow once the preferences are gone.
        f.shell.restoreClientRailWidth(300);
        f.prefs.reset();
        // The running write finishes into the store, which it keeps alive; nothing else runs.
        QTRY_COMPARE(f.store->writes.size(), 1);
        QCOMPARE(f.store->running, 0);
    }

    void destroyedWhileStarting()
    {
        ShellController shell;
        ThemeController theme{[] { return false; }};
        auto store = std::make_shared<FakeStore>();
        // 400 lies within the allowed widths and differs from 248, so it would show if it were
        // applied.
        store->values.insert(QStringLiteral("clientRailWidth"), QStringLiteral("400"));
        auto prefs = std::make_unique<ShellPreferences>(shell, theme, store);
        // Not awaited on purpose: a QCoro task runs at once up to its first wait, so the
        // preferences are destroyed while the read is pending.
        prefs->start();
        prefs.reset();
        QTRY_COMPARE(store->reading, 0); // the read under way ends, into nothing
        QCOMPARE(shell.clientRailWidth(), 248.0);
    }

    void widthText_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<QString>("text");
        // Whole widths keep a ".0", so the stored text for 248 is "248.0" and never "248".
        QTest::newRow("whole") << 248.0 << "248.0";
        QTest::newRow("fraction") << 300.25 << "300.25";
    }
    void widthText()
    {
        QFETCH(qreal, width);
        QFETCH(QString, text);
        QCOMPARE(ShellPreferences::widthText(width), text);
    }
};

// No widgets are needed, but the coroutine timers need the event loop of the QCoreApplication made
// here.
QTEST_GUILESS_MAIN(TestShellPreferences)
#include "test_shell_preferences.moc"
