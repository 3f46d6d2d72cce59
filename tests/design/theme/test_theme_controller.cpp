/*
 * Checks ThemeController, which holds the chosen mode, answers whether that means dark, and
 * signals when the mode changes. The platform's own setting comes in through a function given to
 * the constructor, so each test can play a light or a dark desktop. The last test covers the free
 * functions that turn a mode into its stored name and back.
 */
#include "src/design/theme/theme_controller.h"

#include <QSignalSpy>
#include <QTest>

// Makes ThemeMode known to Qt's meta-type system, through which QtTest stores and fetches data
// columns.
Q_DECLARE_METATYPE(ThemeMode)

class TestThemeController : public QObject {
    Q_OBJECT
private slots:
    void startsLightAndNotifiesOnlyOnChange()
    {
        // The platform reports dark, yet the controller must start in Light: the platform counts
        // in System mode only.
        ThemeController controller([] { return true; });
        QCOMPARE(controller.mode(), ThemeMode::Light);
        QSignalSpy spy(&controller, &ThemeController::changed);
        controller.set(ThemeMode::Light);
        QCOMPARE(spy.count(), 0);
        controller.set(ThemeMode::Dark);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(controller.mode(), ThemeMode::Dark);
        controller.set(ThemeMode::Dark);
        QCOMPARE(spy.count(), 1);
    }

    void isDarkAndToggle_data()
    {
        QTest::addColumn<ThemeMode>("mode");
        QTest::addColumn<bool>("platformDark");
        QTest::addColumn<bool>("isDark");
        QTest::addColumn<ThemeMode>("afterToggle");
        QTest::newRow("light on dark platform") << ThemeMode::Light << true << false << ThemeMode::Dark;
        QTest::newRow("light on light platform") << ThemeMode::Light << false << false << ThemeMode::Dark;
        QTest::newRow("dark on light platform") << ThemeMode::Dark << false << true << ThemeMode::Light;
        // Toggling from System picks the opposite of what is showing, as a fixed mode: dark
        // showing gives Light, light showing gives Dark.
        QTest::newRow("system on dark platform") << ThemeMode::System << true << true << ThemeMode::Light;
        QTest::newRow("system on light platform") << ThemeMode::System << false << false << ThemeMode::Dark;
    }
    void isDarkAndToggle()
    {
        QFETCH(ThemeMode, mode);
        QFETCH(bool, platformDark);
        QFETCH(bool, isDark);
        QFETCH(ThemeMode, afterToggle);
        ThemeController controller([platformDark] { return platformDark; });
        controller.set(mode);
        QCOMPARE(controller.isDark(), isDark);
        // The spy is made after set(), so the one signal counted is the toggle's.
        QSignalSpy spy(&controller, &ThemeController::changed);
        controller.toggle();
        QCOMPARE(controller.mode(), afterToggle);
        QCOMPARE(spy.count(), 1);
    }

    void systemModeFollowsThePlatformLive()
    {
        bool platformDark = false;
        ThemeController controller([&platformDark] { return platformDark; });
        controller.set(ThemeMode::System);
        QVERIFY(!controller.isDark());
        // Nothing tells the controller about this change; isDark() has to ask the platform
        // function again on each call.
        platformDark = true;
        QVERIFY(controller.isDark());
    }

    void wireNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::optional<ThemeMode>>("mode");
        QTest::newRow("system") << QStringLiteral("system") << std::optional(ThemeMode::System);
        QTest::newRow("light") << QStringLiteral("light") << std::optional(ThemeMode::Light);
        QTest::newRow("dark") << QStringLiteral("dark") << std::optional(ThemeMode::Dark);
        // Names match exactly, case included; anything else, an empty name too, gives no mode
        // rather than a default.
        QTest::newRow("capitalised") << QStringLiteral("Dark") << std::optional<ThemeMode>();
        QTest::newRow("unknown") << QStringLiteral("sepia") << std::optional<ThemeMode>();
        QTest::newRow("empty") << QString() << std::optional<ThemeMode>();
    }
    void wireNames()
    {
        QFETCH(QString, name);
        QFETCH(std::optional<ThemeMode>, mode);
        QCOMPARE(themeModeFromWire(name), mode);
        // Only names that gave a mode can be turned back, and they must come out unchanged.
        if (mode)
            QCOMPARE(toWire(*mode), name);
    }
};

QTEST_MAIN(TestThemeController)
#include "test_theme_controller.moc"
