/*
 * Checks the values a Theme is built from and how the running application takes a theme on. The
 * first tests only compare Theme values: toast insets, colour tokens, typography and the blend
 * between light and dark. The later ones work on live widgets and on ActiveTheme, a single
 * instance shared by all tests, which can follow a ThemeController and passes its theme on to the
 * application palette and the tooltips. Since that instance outlives each test, those that let it
 * follow a local controller detach it again and put the light theme back.
 */
#include "src/design/theme/active_theme.h"
#include "src/design/theme/app_theme.h"
#include "src/design/theme/theme_controller.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

class TestAppTheme : public QObject {
    Q_OBJECT
private slots:
    void toastInset_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QMargins>("expected");
        // Below 600 the toast spans the width with 16 at the sides and bottom.
        QTest::newRow("narrow") << 320 << QMargins(16, 0, 16, 16);
        QTest::newRow("just below 600") << 599 << QMargins(16, 0, 16, 16);
        // From 600 on the toast sits at the right: the left inset is the width less 400, so 600
        // gives 200 and 1280 gives 880. With 20 on the right, that leaves 380 for the toast at
        // every such width.
        QTest::newRow("wide at 600") << 600 << QMargins(200, 0, 20, 20);
        QTest::newRow("default window") << 1280 << QMargins(880, 0, 20, 20);
    }
    void toastInset()
    {
        QFETCH(int, width);
        QFETCH(QMargins, expected);
        QCOMPARE(AppTheme::toastInset(width), expected);
    }

    void withToastInsetChangesOnlyTheNoticeInsets()
    {
        const Theme dark = AppTheme::dark();
        // A theme starts out with the narrow insets until withToastInset is given a width.
        QCOMPARE(dark.notice.insets, QMargins(16, 0, 16, 16));
        const Theme wide = AppTheme::withToastInset(dark, 1000);
        QCOMPARE(wide.notice.insets, QMargins(600, 0, 20, 20));
        // The copy may differ from its source in the insets only; the scheme and the notice
        // background stand for the rest.
        QCOMPARE(wide.scheme, dark.scheme);
        QCOMPARE(wide.notice.background, dark.notice.background);
    }

    // The same token names carry each brightness's own value.
    void tokensPerBrightness_data()
    {
        QTest::addColumn<QColor>("light");
        QTest::addColumn<QColor>("dark");
        QTest::addColumn<QColor>("expectedLight");
        QTest::addColumn<QColor>("expectedDark");
        const Theme l = AppTheme::light(), d = AppTheme::dark();
        // QColor built from a six-digit number is fully opaque, and the comparison includes alpha,
        // so a translucent token would fail its row.
        QTest::newRow("primary") << l.scheme.primary << d.scheme.primary << QColor(0x2B5EF6) << QColor(0x4D78FF);
        QTest::newRow("surface") << l.scheme.surface << d.scheme.surface << QColor(0xFFFFFF) << QColor(0x1A1A19);
        QTest::newRow("on surface variant") << l.scheme.onSurfaceVariant << d.scheme.onSurfaceVariant << QColor(0x55618A) << QColor(0xA2A19C);
        QTest::newRow("inverse surface") << l.scheme.inverseSurface << d.scheme.inverseSurface << QColor(0x0B1738) << QColor(0xE9EDF5);
        QTest::newRow("legacy background") << l.scheme.background << d.scheme.background << QColor(0xFFFFFF) << QColor(0x121212);
        QTest::newRow("page background") << l.colors.pageBackground << d.colors.pageBackground << QColor(0xF6F7FB) << QColor(0x131313);
        QTest::newRow("hover border") << l.colors.hoverBorder << d.colors.hoverBorder << QColor(0xD7DDE9) << QColor(0x3A3A36);
        QTest::newRow("control border") << l.colors.controlBorder << d.colors.controlBorder << QColor(0xB4BCD1) << QColor(0x31312E);
        QTest::newRow("tooltip") << l.colors.tooltip << d.colors.tooltip << QColor(0x0B1738) << QColor(0xECEBE8);
        QTest::newRow("tooltip text") << l.colors.onTooltip << d.colors.onTooltip << QColor(0xFFFFFF) << QColor(0x131313);
        // Component settings are built from the tokens.
        QTest::newRow("card border is the hairline") << l.card.border << d.card.border << QColor(0xE4E8F2) << QColor(0x31312E);
        QTest::newRow("notice background") << l.notice.background << d.notice.background << QColor(0xFFFFFF) << QColor(0x242422);
        QTest::newRow("focused input border") << l.input.focusedBorder << d.input.focusedBorder << QColor(0x2B5EF6) << QColor(0x4D78FF);
        QTest::newRow("menu border is the divider") << l.popupMenu.border << d.popupMenu.border << QColor(0xE9EDF5) << QColor(0x31312E);
        QTest::newRow("chip selected border") << l.chip.selectedBorder << d.chip.selectedBorder << QColor(0x8B95B2) << QColor(0x7A7975);
        QTest::newRow("switch thumb") << l.switchStyle.thumb << d.switchStyle.thumb << QColor(0xFFFFFF) << QColor(0xFFFFFF);
        // Unlike the focused input border, the filled button does not use scheme.primary: light
        // expects 0x0F1B3D here, not 0x2B5EF6.
        QTest::newRow("filled button is primary") << l.filledButton().background << d.filledButton().background << QColor(0x0F1B3D) << QColor(0xECEBE8);
        QTest::newRow("text button is ghost") << l.textButton().foreground << d.textButton().foreground << QColor(0x55618A) << QColor(0xA2A19C);
    }
    void tokensPerBrightness()
    {
        QFETCH(QColor, light);
        QFETCH(QColor, dark);
        QFETCH(QColor, expectedLight);
        QFETCH(QColor, expectedDark);
        QCOMPARE(light, expectedLight);
        QCOMPARE(dark, expectedDark);
    }

    void componentTypography()
    {
        const Theme t = AppTheme::light();
        QCOMPARE(t.fontFamily, QStringLiteral("Plus Jakarta Sans"));
        QCOMPARE(t.dialog.title, t.text.headlineSmall);
        QCOMPARE(t.tooltip.text.size, 12.0);
        QCOMPARE(t.tooltip.text.weight, 500);
        QCOMPARE(t.input.label.weight, 600);
        QCOMPARE(t.input.hint.height, 1.0);
        QCOMPARE(t.input.hint.color, t.scheme.onSurfaceVariant);
        // The tolerance allows for alpha rounded to 8 bits: 0.12 becomes 31/255, about 0.1216,
        // which is within 0.005.
        QVERIFY(qAbs(t.slider.overlay.alphaF() - 0.12) < 0.005);
        QCOMPARE(t.tabBar.unselectedLabel.weight, 600);
    }

    void lerpBlendsColours()
    {
        const Theme l = AppTheme::light(), d = AppTheme::dark();
        // Both ends must give back the schemes exactly, with no rounding left over from the blend.
        QCOMPARE(AppTheme::lerp(l, d, 0).scheme, l.scheme);
        QCOMPARE(AppTheme::lerp(l, d, 1).scheme, d.scheme);
        const Theme mid = AppTheme::lerp(l, d, 0.5);
        // #FFFFFF -> #1A1A19 halfway is about #8D8D8C.
        QVERIFY(qAbs(mid.scheme.surface.red() - 0x8D) <= 1);
        QVERIFY(qAbs(mid.card.background.red() - 0x8D) <= 1); // components follow the blend
        // (15 + 236) / 2 is 125 in whole numbers, so 124 to 126 passes.
        QVERIFY(qAbs(mid.text.bodyLarge.color->red() - (0x0F + 0xEC) / 2) <= 1);
        // Brightness cannot be blended; at the halfway point it already counts as the target's.
        QCOMPARE(mid.brightness, Brightness::Dark);
    }

    void pinnedSubtreeUsesItsBrightness()
    {
        QWidget root;
        auto *pinned = new QWidget(&root);
        auto *child = new QWidget(pinned);
        // The pin is set on the parent after the child exists, so the child has to find it through
        // its ancestors, and its palette has to be updated as well.
        AppTheme::pinBrightness(pinned, Brightness::Dark);
        QCOMPARE(AppTheme::of(child).brightness, Brightness::Dark);
        QCOMPARE(AppTheme::of(child).scheme, AppTheme::dark().scheme);
        // The pin works downwards only: the parent of the pinned widget keeps the application's
        // theme.
        QCOMPARE(AppTheme::of(&root).brightness, ActiveTheme::theme().brightness);
        QCOMPARE(child->palette().color(QPalette::Window), QColor(0x131313));
        AppTheme::unpinBrightness(pinned);
        QCOMPARE(AppTheme::of(child).brightness, ActiveTheme::theme().brightness);
        // Unpinning must also undo the palette, or the child would keep dark colours under a light
        // theme.
        QCOMPARE(child->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Window));
    }

    // The application theme moves to the controller's brightness over 200 ms, notifying on
    // every frame; the palette and tooltip colours follow.
    void activeThemeFollowsController()
    {
        ThemeController controller([] { return false; });
        ActiveTheme &active = ActiveTheme::instance();
        // Following takes on the controller's current brightness before it returns; the checks
        // below do not wait for events.
        active.follow(&controller);
        QCOMPARE(ActiveTheme::theme().brightness, Brightness::Light);
        QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(0xF6F7FB));

        QSignalSpy spy(&active, &ActiveTheme::changed);
        controller.set(ThemeMode::Dark);
        QVERIFY(active.isTransitioning());
        // brightness() names the target as soon as the change starts, while theme() still moves
        // through the blended frames.
        QCOMPARE(active.brightness(), Brightness::Dark);
        QTRY_VERIFY_WITH_TIMEOUT(!active.isTransitioning(), 2000);
        // A single jump to the dark theme would notify once; two or more signals show that there
        // were frames in between.
        QVERIFY(spy.count() >= 2);
        QCOMPARE(ActiveTheme::theme().scheme, AppTheme::dark().scheme);
        QCOMPARE(ActiveTheme::theme().buttons.primary, AppTheme::dark().buttons.primary);
        QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(0x131313));
        QCOMPARE(QApplication::palette().color(QPalette::ToolTipBase), QColor(0xECEBE8));
        QCOMPARE(QToolTip::palette().color(QPalette::ToolTipText), QColor(0x131313));

        // Same mode: nothing moves.
        spy.clear();
        controller.set(ThemeMode::Dark);
        QVERIFY(!active.isTransitioning());
        QCOMPARE(spy.count(), 0);

        // Reversing mid-change starts from where the change had got to, not from either end.
        controller.set(ThemeMode::Light);
        // Waits for the first frame that has left the dark surface, so the reversal below happens
        // with the change under way.
        QTRY_VERIFY_WITH_TIMEOUT(ActiveTheme::theme().scheme.surface != AppTheme::dark().scheme.surface, 2000);
        const QColor partway = ActiveTheme::theme().scheme.surface;
        controller.set(ThemeMode::Dark);
        // Cleared after the reversal, so that wait() returns on a frame that belongs to the way
        // back.
        spy.clear();
        QVERIFY(spy.wait(1000));
        // Going back to dark, the surface may only get darker than where it was caught. A restart
        // from the light end would show a lighter surface first.
        QVERIFY(ActiveTheme::theme().scheme.surface.lightness() <= partway.lightness());
        QTRY_VERIFY_WITH_TIMEOUT(!active.isTransitioning(), 2000);
        QCOMPARE(ActiveTheme::theme().scheme.surface, AppTheme::dark().scheme.surface);

        // The controller is local and ActiveTheme is not, so it must be detached before this test
        // returns. The change of mode that follows shows that a detached controller no longer has
        // an effect.
        active.follow(nullptr);
        controller.set(ThemeMode::Light);
        QVERIFY(!active.isTransitioning());
        // With false the theme switches at once, without a transition, which is why the next line
        // can compare without waiting.
        active.setBrightness(Brightness::Light, false);
        QCOMPARE(ActiveTheme::theme().scheme, AppTheme::light().scheme);
    }

    void tooltipsFollowTheTheme()
    {
        ActiveTheme::instance().setBrightness(Brightness::Dark, false);
        QWidget window;
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QToolTip::showText(window.mapToGlobal(QPoint(10, 10)), QStringLiteral("Tip"), &window);
        QWidget *tip = nullptr;
        // QToolTip gives no access to its widget, so it is looked up among the top-level windows
        // by its class name.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->inherits("QTipLabel"))
                tip = w;
        QVERIFY(tip);
        // Drawn by the application's style: the background in the padding, the text's colour.
        const auto background = [tip] { return tip->grab().toImage().pixelColor(4, tip->height() / 2); };
        QCOMPARE(background(), QColor(0xECEBE8));
        QCOMPARE(tip->palette().color(QPalette::ToolTipText), QColor(0x131313));
        ActiveTheme::instance().setBrightness(Brightness::Light, false);
        // The same tooltip, still open, must be repainted in the light colours; it is not shown
        // anew.
        QCOMPARE(background(), QColor(0x0B1738));
        QCOMPARE(tip->palette().color(QPalette::ToolTipText), QColor(0xFFFFFF));
        // The label's own margins must therefore be 10, 7, 10 and 7, one less on each side than
        // the 11 and 8 compared with.
        QCOMPARE(tip->contentsMargins() + QMargins(1, 1, 1, 1), QMargins(11, 8, 11, 8));
        QCOMPARE(QToolTip::font().weight(), QFont::Medium);
        QVERIFY(!tip->mask().contains(QPoint(0, 0)));              // the corner is cut
        // A widget without a mask returns an empty region, which would pass the corner check too;
        // this shows that a mask is really set.
        QVERIFY(tip->mask().contains(tip->rect().center()));
        QToolTip::hideText();
    }

    void systemModeUsesPlatform()
    {
        bool platformDark = true;
        // The controller reads the variable by reference, so it is declared first and outlives the
        // controller.
        ThemeController controller([&] { return platformDark; });
        controller.set(ThemeMode::System);
        ActiveTheme::instance().follow(&controller);
        QCOMPARE(ActiveTheme::theme().brightness, Brightness::Dark);
        // Leaves the shared instance detached and light, as the other tests do.
        ActiveTheme::instance().follow(nullptr);
        ActiveTheme::instance().setBrightness(Brightness::Light, false);
    }
};

QTEST_MAIN(TestAppTheme)
#include "test_app_theme.moc"
