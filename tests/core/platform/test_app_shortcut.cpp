/*
 * Pins down the program's keyboard shortcuts from three sides: the table that describes them, the
 * pure matching of a key with its modifiers, and real QShortcut objects installed on a window.
 * Each chord is reachable with either Ctrl or Meta, and the tests check that both routes give the
 * same shortcut while near misses give none. The data-driven tests take their rows from the
 * matching _data function, and the last test sends key clicks to an active window.
 */
#include "src/core/platform/app_shortcut.h"
#include "src/core/platform/host_platform.h"

#include <QKeyEvent>
#include <QShortcut>
#include <QTest>
#include <QWidget>

// Lets QTest store the optional in a data column and fetch it again in match().
Q_DECLARE_METATYPE(std::optional<AppShortcut>)

class TestAppShortcut : public QObject {
    Q_OBJECT
private slots:
    void listInOrder()
    {
        const QList<AppShortcutInfo> &all = AppShortcuts::all();
        QCOMPARE(all.size(), 11);
        // The enum values must equal the positions in the list, so inserting or moving an entry in
        // only one of the two breaks this loop.
        for (int i = 0; i < all.size(); ++i)
            QCOMPARE(int(all[i].value), i);
        QCOMPARE(all[0].description, QStringLiteral("Command palette"));
        QCOMPARE(all[8].description, QStringLiteral("Toggle client rail"));
        QCOMPARE(all[10].description, QStringLiteral("Open approvals in the dock"));
        // Approvals is the one chord with Shift; for the other entries the flag must be false.
        for (const AppShortcutInfo &i : all)
            QCOMPARE(i.shift, i.value == AppShortcut::Approvals);
    }

    // The expected texts use Ctrl, so the rows hold only where the host's modifier label is Ctrl,
    // which the last row checks on its own.
    void labels_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("expected");
        QTest::newRow("palette") << AppShortcuts::label(AppShortcut::Palette) << QStringLiteral("Ctrl+K");
        QTest::newRow("home") << AppShortcuts::label(AppShortcut::Home) << QStringLiteral("Ctrl+1");
        QTest::newRow("client rail") << AppShortcuts::label(AppShortcut::ClientRail) << QStringLiteral("Ctrl+\\");
        QTest::newRow("dock") << AppShortcuts::label(AppShortcut::Dock) << QStringLiteral("Ctrl+.");
        QTest::newRow("approvals") << AppShortcuts::label(AppShortcut::Approvals) << QStringLiteral("Ctrl+Shift+A");
        QTest::newRow("return key") << HostPlatform::shortcut(QStringLiteral("↵")) << QStringLiteral("Ctrl+↵");
        QTest::newRow("modifier") << HostPlatform::modifierLabel() << QStringLiteral("Ctrl");
    }
    void labels()
    {
        QFETCH(QString, label);
        QFETCH(QString, expected);
        QCOMPARE(label, expected);
    }

    void activators()
    {
        // List comparison is sensitive to order: the Meta sequence comes first, then the Ctrl one.
        QCOMPARE(AppShortcuts::activators(AppShortcut::Home),
                 (QList<QKeySequence>{QKeySequence(Qt::META | Qt::Key_1), QKeySequence(Qt::CTRL | Qt::Key_1)}));
        QCOMPARE(AppShortcuts::activators(AppShortcut::Approvals),
                 (QList<QKeySequence>{QKeySequence(Qt::META | Qt::SHIFT | Qt::Key_A),
                                      QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A)}));
    }

    void match_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<std::optional<AppShortcut>>("expected");
        // An empty optional is the expected result for a chord that belongs to no shortcut.
        const std::optional<AppShortcut> nothing;
        QTest::newRow("Ctrl+1") << int(Qt::Key_1) << Qt::KeyboardModifiers(Qt::ControlModifier) << std::optional(AppShortcut::Home);
        QTest::newRow("Meta+1") << int(Qt::Key_1) << Qt::KeyboardModifiers(Qt::MetaModifier) << std::optional(AppShortcut::Home);
        QTest::newRow("Ctrl+Shift+1") << int(Qt::Key_1) << (Qt::ControlModifier | Qt::ShiftModifier) << nothing;
        // With Shift held, many keyboard layouts report the 1 key as an exclamation mark, so both
        // key codes are tried.
        QTest::newRow("Ctrl+Shift+1 as typed (!)") << int(Qt::Key_Exclam) << (Qt::ControlModifier | Qt::ShiftModifier) << nothing;
        // The keypad digit has the same key code as the one in the top row; only KeypadModifier
        // tells them apart.
        QTest::newRow("Ctrl+keypad 1") << int(Qt::Key_1) << (Qt::ControlModifier | Qt::KeypadModifier) << nothing;
        QTest::newRow("plain 1") << int(Qt::Key_1) << Qt::KeyboardModifiers() << nothing;
        // Ctrl and Meta are alternatives, so holding both at once matches nothing.
        QTest::newRow("Ctrl+Meta+1") << int(Qt::Key_1) << (Qt::ControlModifier | Qt::MetaModifier) << nothing;
        QTest::newRow("Ctrl+Alt+1") << int(Qt::Key_1) << (Qt::ControlModifier | Qt::AltModifier) << nothing;
        QTest::newRow("Ctrl+Shift+A") << int(Qt::Key_A) << (Qt::ControlModifier | Qt::ShiftModifier) << std::optional(AppShortcut::Approvals);
        QTest::newRow("Meta+Shift+A") << int(Qt::Key_A) << (Qt::MetaModifier | Qt::ShiftModifier) << std::optional(AppShortcut::Approvals);
        // Approvals needs its Shift, just as Home must not have one.
        QTest::newRow("Ctrl+A") << int(Qt::Key_A) << Qt::KeyboardModifiers(Qt::ControlModifier) << nothing;
        QTest::newRow("Ctrl+backslash") << int(Qt::Key_Backslash) << Qt::KeyboardModifiers(Qt::ControlModifier) << std::optional(AppShortcut::ClientRail);
        QTest::newRow("Ctrl+full stop") << int(Qt::Key_Period) << Qt::KeyboardModifiers(Qt::ControlModifier) << std::optional(AppShortcut::Dock);
        QTest::newRow("Meta+6") << int(Qt::Key_6) << Qt::KeyboardModifiers(Qt::MetaModifier) << std::optional(AppShortcut::Connections);
        QTest::newRow("Ctrl+7") << int(Qt::Key_7) << Qt::KeyboardModifiers(Qt::ControlModifier) << nothing;
    }
    void match()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(std::optional<AppShortcut>, expected);
        QCOMPARE(AppShortcuts::match(key, modifiers), expected);
        // The overload that takes a key event must agree with the one that takes a key and
        // modifiers.
        const QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QCOMPARE(AppShortcuts::match(event), expected);
    }

    // Installed shortcuts fire for both activators of a chord and for nothing else (not for a
    // digit of the keypad).
    void installedShortcutsTrigger()
    {
        QWidget window;
        QList<AppShortcut> fired;
        const QList<QShortcut *> shortcuts =
            AppShortcuts::install(&window, [&fired](AppShortcut s) { fired << s; });
        // 11 shortcuts with 2 activators each give 22 objects.
        QCOMPARE(shortcuts.size(), 22);
        window.show();
        window.activateWindow();
        // A QShortcut with the default context fires only in the active window, so the clicks must
        // wait for activation.
        QVERIFY(QTest::qWaitForWindowActive(&window));

        QTest::keyClick(&window, Qt::Key_1, Qt::ControlModifier);
        QTest::keyClick(&window, Qt::Key_1, Qt::MetaModifier);
        QTest::keyClick(&window, Qt::Key_1, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClick(&window, Qt::Key_1, Qt::ControlModifier | Qt::KeypadModifier);
        QTest::keyClick(&window, Qt::Key_2, Qt::MetaModifier | Qt::KeypadModifier);
        QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
        // Of the seven clicks, the first two each add Home and the last adds Approvals.
        // Ctrl+Shift+1, the two keypad digits and Ctrl+A add nothing.
        QCOMPARE(fired, (QList<AppShortcut>{AppShortcut::Home, AppShortcut::Home, AppShortcut::Approvals}));
    }
};

QTEST_MAIN(TestAppShortcut)
#include "test_app_shortcut.moc"
