/*
 * Checks the look and behaviour of the buttons in two layers. A style is picked by variant and
 * brightness and then resolved with the current states into the colours and border to draw; this
 * is tested as plain values, without a widget. The widget tests then compare what a real button
 * shows with the same resolved values, through clicks, hover, focus, disabling and theme changes.
 * The theme is one object shared by the whole process, so a test that changes it sets the
 * brightness it needs first and goes back to light.
 */
#include "src/core/platform/app_paths.h"
#include "src/core/platform/bundled_fonts.h"
#include "src/design/brisko_button.h"
#include "src/design/brisko_buttons.h"
#include "src/design/theme/active_theme.h"
#include "src/design/theme/app_theme.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

// Makes both types known to Qt's meta-type system, which the test data columns use to store a
// value and fetch it again.
Q_DECLARE_METATYPE(BriskoButtonStyle)
Q_DECLARE_METATYPE(ButtonStates)

namespace {
// A QColor built from a QRgb is opaque whatever its top byte holds, so the alpha has to be set in
// a separate step.
QColor rgba(QRgb rgb, int alpha)
{
    QColor c(rgb);
    c.setAlpha(alpha);
    return c;
}
// Alpha is 0 here. In the border column this stands for "no border is drawn", and in the
// background column for a fill that lets the surface show through.
const QColor none(Qt::transparent);
} // namespace

class TestBriskoButtons : public QObject {
    Q_OBJECT
private slots:
    // The fonts are registered before any button exists, so the labels are measured with the
    // bundled families from the first test on.
    void initTestCase() { BundledFonts::registerAll(AppPaths::dataDir()); }

    // Size, padding, label type and timing must be the same for the five variants in both
    // brightnesses, so that swapping a variant never shifts a layout. Of the values checked here,
    // only the disabled factor and the focus ring depend on brightness.
    void sharedMetrics()
    {
        for (Brightness b : {Brightness::Light, Brightness::Dark}) {
            for (ButtonVariant v : {ButtonVariant::Primary, ButtonVariant::Secondary, ButtonVariant::Ghost,
                                    ButtonVariant::Danger, ButtonVariant::Agent}) {
                const BriskoButtonStyle s = BriskoButtons::of(v, b);
                QCOMPARE(s.label.weight, 500);
                QCOMPARE(s.label.size, 13.0);
                QCOMPARE(s.label.letterSpacing, -0.1);
                QCOMPARE(s.padding, QMargins(12, 0, 12, 0));
                QCOMPARE(s.minimumSize, QSize(0, 32));
                QCOMPARE(s.iconSize, 14);
                QCOMPARE(s.cornerRadius, 8.0);
                QCOMPARE(s.animationMs, 120);
                QCOMPARE(s.disabledFactor, b == Brightness::Light ? 0.45 : 0.40);
                QCOMPARE(s.focusRing, QColor(b == Brightness::Light ? 0x2B5EF6 : 0x4D78FF));
            }
        }
    }

    // Each row: a style, its states, and the background, label, icon and border drawn.
    void resolve_data()
    {
        QTest::addColumn<BriskoButtonStyle>("style");
        QTest::addColumn<ButtonStates>("states");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("label");
        QTest::addColumn<QColor>("icon");
        QTest::addColumn<QColor>("border");
        QTest::addColumn<qreal>("borderInner");
        QTest::addColumn<qreal>("borderOuter");

        const auto L = Brightness::Light;
        const auto D = Brightness::Dark;
        QTest::newRow("primary idle") << BriskoButtons::primary(L) << ButtonStates{}
            << QColor(0x0F1B3D) << QColor(0xFFFFFF) << QColor(0xFFFFFF) << none << 0.0 << 0.0;
        // Disabling multiplies the alpha of each colour by the style's factor: 255 * 0.45 is
        // 114.75, which gives 115 in light, and 255 * 0.40 gives 102 in dark.
        QTest::newRow("primary disabled light") << BriskoButtons::primary(L) << ButtonStates{.disabled = true}
            << rgba(0x0F1B3D, 115) << rgba(0xFFFFFF, 115) << rgba(0xFFFFFF, 115) << none << 0.0 << 0.0;
        QTest::newRow("primary disabled dark") << BriskoButtons::primary(D) << ButtonStates{.disabled = true}
            << rgba(0xECEBE8, 102) << rgba(0x131313, 102) << rgba(0x131313, 102) << none << 0.0 << 0.0;
        // With several states set at once the order is disabled, then pressed, then hovered. This
        // row and the next fix that order.
        QTest::newRow("primary disabled wins over pressed") << BriskoButtons::primary(L)
            << ButtonStates{.disabled = true, .pressed = true, .hovered = true}
            << rgba(0x0F1B3D, 115) << rgba(0xFFFFFF, 115) << rgba(0xFFFFFF, 115) << none << 0.0 << 0.0;
        QTest::newRow("primary pressed wins over hover") << BriskoButtons::primary(L)
            << ButtonStates{.pressed = true, .hovered = true}
            << QColor(0x26345F) << QColor(0xFFFFFF) << QColor(0xFFFFFF) << none << 0.0 << 0.0;
        // The two numbers are distances from the edge of the body, negative ones inside it. The
        // focus ring runs from 0 to 2, outside the body, while a variant's own ring runs from -1
        // to 0, just inside.
        QTest::newRow("primary focused gets the focus ring") << BriskoButtons::primary(D) << ButtonStates{.focused = true}
            << QColor(0xECEBE8) << QColor(0x131313) << QColor(0x131313) << QColor(0x4D78FF) << 0.0 << 2.0;
        QTest::newRow("secondary idle ring and icon") << BriskoButtons::secondary(L) << ButtonStates{}
            << QColor(0xFFFFFF) << QColor(0x0F1B3D) << QColor(0x55618A) << QColor(0xD7DDE9) << -1.0 << 0.0;
        // Only one border can be drawn, so the focus ring takes the place of the variant's own
        // ring and brings its own distances with it.
        QTest::newRow("secondary focused: focus ring instead of ring") << BriskoButtons::secondary(L) << ButtonStates{.focused = true}
            << QColor(0xFFFFFF) << QColor(0x0F1B3D) << QColor(0x55618A) << QColor(0x2B5EF6) << 0.0 << 2.0;
        // A disabled button shows no focus ring even when it has the focus. Its own ring comes
        // back, faded like the other colours.
        QTest::newRow("secondary focused and disabled: faded ring") << BriskoButtons::secondary(L)
            << ButtonStates{.disabled = true, .focused = true}
            << rgba(0xFFFFFF, 115) << rgba(0x0F1B3D, 115) << rgba(0x55618A, 115) << rgba(0xD7DDE9, 115) << -1.0 << 0.0;
        QTest::newRow("ghost idle") << BriskoButtons::ghost(L) << ButtonStates{}
            << none << QColor(0x55618A) << QColor(0x55618A) << none << 0.0 << 0.0;
        QTest::newRow("ghost hovered: soft fill, ink") << BriskoButtons::ghost(L) << ButtonStates{.hovered = true}
            << QColor(0xF1F3F9) << QColor(0x0F1B3D) << QColor(0x0F1B3D) << none << 0.0 << 0.0;
        QTest::newRow("ghost pressed: pressed fill, ink") << BriskoButtons::ghost(L) << ButtonStates{.pressed = true}
            << QColor(0xE9EDF5) << QColor(0x0F1B3D) << QColor(0x0F1B3D) << none << 0.0 << 0.0;
        // Disabled also beats hovered here: the soft hover fill must not appear, and fading a
        // transparent fill leaves it transparent.
        QTest::newRow("ghost disabled stays transparent") << BriskoButtons::ghost(D) << ButtonStates{.disabled = true, .hovered = true}
            << none << rgba(0xA2A19C, 102) << rgba(0xA2A19C, 102) << none << 0.0 << 0.0;
        QTest::newRow("danger hovered") << BriskoButtons::danger(D) << ButtonStates{.hovered = true}
            << rgba(0xFF6B7A, 0x1A) << QColor(0xFF6B7A) << QColor(0xFF6B7A) << rgba(0xFF6B7A, 0x52) << -1.0 << 0.0;
        QTest::newRow("danger pressed has the hover fill") << BriskoButtons::danger(D) << ButtonStates{.pressed = true}
            << rgba(0xFF6B7A, 0x1A) << QColor(0xFF6B7A) << QColor(0xFF6B7A) << rgba(0xFF6B7A, 0x52) << -1.0 << 0.0;
        QTest::newRow("agent light idle") << BriskoButtons::agent(L) << ButtonStates{}
            << QColor(0xF1F5FE) << QColor(0x1F4AD1) << QColor(0x2B5EF6) << QColor(0xC3D4FD) << -1.0 << 0.0;
        QTest::newRow("agent dark pressed") << BriskoButtons::agent(D) << ButtonStates{.pressed = true}
            << rgba(0x4D78FF, 0x3D) << QColor(0xA9BFFF) << QColor(0xA9BFFF) << rgba(0x4D78FF, 0x4D) << -1.0 << 0.0;
    }
    void resolve()
    {
        QFETCH(BriskoButtonStyle, style);
        QFETCH(ButtonStates, states);
        QFETCH(QColor, background);
        QFETCH(QColor, label);
        QFETCH(QColor, icon);
        QFETCH(QColor, border);
        QFETCH(qreal, borderInner);
        QFETCH(qreal, borderOuter);
        const ButtonAppearance a = BriskoButtons::resolve(style, states);
        // Colours are compared as eight bits per channel. QColor's own equality looks at the finer
        // values it stores, where an alpha reached by multiplying can differ from one set as 115.
        QCOMPARE(a.background.rgba(), background.rgba());
        QCOMPARE(a.label.rgba(), label.rgba());
        QCOMPARE(a.icon.rgba(), icon.rgba());
        QCOMPARE(a.hasBorder(), border.alpha() > 0);
        // Without a border its colour and distances have no meaning, so rows with a transparent
        // border leave them uncompared.
        if (a.hasBorder()) {
            QCOMPARE(a.border.rgba(), border.rgba());
            QCOMPARE(a.borderInner, borderInner);
            QCOMPARE(a.borderOuter, borderOuter);
        }
    }

    void widgetClicksAndSizes()
    {
        BriskoButton button(nullptr, QStringLiteral("Save"), ButtonVariant::Secondary);
        QSignalSpy clicked(&button, &QAbstractButton::clicked);
        button.setIconName(QStringLiteral("check"));
        const QSize size = button.sizeHint();
        QCOMPARE(size.height(), 32 + 4); // the focus-ring margin on both sides
        BriskoButton textOnly(nullptr, QStringLiteral("Save"), ButtonVariant::Secondary);
        // Both buttons carry the same label, so the text width cancels out and the difference is
        // exactly the icon and its gap.
        QCOMPARE(size.width() - textOnly.sizeHint().width(), 14 + 8); // icon and gap
        button.resize(size);
        // The body leaves 2 pixels free on each side for the focus ring, so the 36 pixels of
        // height hold a body of 32.
        QCOMPARE(button.bodyRect(), QRect(2, 2, size.width() - 4, 32));
        button.show();
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        button.setEnabled(false);
        // A disabled button must not emit clicked, so the count stays at 1.
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        // The look blends towards the disabled one over the style's 120 ms, so it is polled
        // instead of read once.
        QTRY_COMPARE_WITH_TIMEOUT(button.appearance(),
                                  BriskoButtons::resolve(button.buttonStyle(), {.disabled = true}), 1000);
    }

    // Hover blends to the hover appearance over the style's time; keyboard focus shows the ring,
    // a mouse click does not.
    void stateChangesAnimateAndFocusRingIsForKeyboard()
    {
        QWidget window;
        // This button gives the focus somewhere else to go between the two focus checks below.
        auto *first = new BriskoButton(&window, QStringLiteral("First"), ButtonVariant::Ghost);
        auto *ghost = new BriskoButton(&window, QStringLiteral("Ghost"), ButtonVariant::Ghost);
        ghost->move(0, 50);
        window.resize(300, 120);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const BriskoButtonStyle st = ghost->buttonStyle();
        // Hover is sent as an event, so the result does not depend on where the real pointer
        // happens to be.
        QEvent enter(QEvent::HoverEnter);
        QApplication::sendEvent(ghost, &enter);
        QVERIFY(ghost->states().hovered);
        const ButtonAppearance hovered = BriskoButtons::resolve(st, {.hovered = true});
        // This has to come before anything that runs the event loop, since the blend moves on
        // there and could already have finished.
        QVERIFY(ghost->appearance() != hovered); // blending, not yet there
        QTRY_COMPARE_WITH_TIMEOUT(ghost->appearance(), hovered, 1000);
        QEvent leave(QEvent::HoverLeave);
        QApplication::sendEvent(ghost, &leave);
        QTRY_COMPARE_WITH_TIMEOUT(ghost->appearance(), BriskoButtons::resolve(st, {}), 1000);

        // The button does take the focus from a mouse click, but its focused state, which the ring
        // depends on, stays off.
        ghost->setFocus(Qt::MouseFocusReason);
        QVERIFY(ghost->hasFocus());
        QVERIFY(!ghost->states().focused);
        // The focus must leave first. Giving it to a widget that already has it would send no new
        // focus event, and the reason would stay the mouse.
        first->setFocus(Qt::OtherFocusReason);
        ghost->setFocus(Qt::TabFocusReason);
        QVERIFY(ghost->states().focused);
        QTRY_COMPARE_WITH_TIMEOUT(ghost->appearance(), BriskoButtons::resolve(st, {.focused = true}), 1000);
        QCOMPARE(ghost->appearance().border, st.focusRing);
        QCOMPARE(ghost->appearance().borderOuter, 2.0);
    }

    void followsTheThemeAndPinnedBrightness()
    {
        // An earlier test may have left another brightness in the shared theme, so the starting
        // point is set explicitly.
        ActiveTheme::instance().setBrightness(Brightness::Light, false);
        QWidget holder;
        auto *button = new BriskoButton(&holder, QStringLiteral("Go"), ButtonVariant::Primary);
        QCOMPARE(button->appearance().background, QColor(0x0F1B3D));
        ActiveTheme::instance().setBrightness(Brightness::Dark, false);
        // Read at once, without polling: this theme change must reach the button with no blend in
        // between.
        QCOMPARE(button->appearance().background, QColor(0xECEBE8));
        ActiveTheme::instance().setBrightness(Brightness::Light, false);

        QWidget darkHalf;
        // A brightness pinned on a widget holds for what is inside it and beats the theme, which
        // is light at this point. Moving the button in below is enough to turn it dark.
        AppTheme::pinBrightness(&darkHalf, Brightness::Dark);
        button->setParent(&darkHalf);
        QCOMPARE(button->appearance().background, QColor(0xECEBE8));
        // The colours are looked up from the place of the widget passed in. The button now sits in
        // the dark half and gets the dark set, while holder is outside it and still gets the light
        // one.
        QCOMPARE(BriskoButtons::agentOf(button).background, rgba(0x4D78FF, 0x1F));
        QCOMPARE(BriskoButtons::agentOf(&holder).background, QColor(0xF1F5FE));

        // Built inside a block that only later goes into the dark half: no event reaches the
        // button itself, yet it takes the dark look (the empty state's action in the gallery).
        QWidget block;
        // The plain widget in between matters: when block moves, the button's own parent stays the
        // same and only an ancestor further up changes.
        auto *nested = new BriskoButton(new QWidget(&block), QStringLiteral("Generate report"));
        QCOMPARE(nested->appearance().background, QColor(0x0F1B3D));
        block.setParent(&darkHalf);
        QCOMPARE(nested->appearance().background, QColor(0xECEBE8));
        QCOMPARE(nested->appearance().label, QColor(0x131313));
        // A parent deletes its children, and block lives on the stack, so it is taken out before
        // the locals are destroyed.
        block.setParent(nullptr);
    }
};

QTEST_MAIN(TestBriskoButtons)
#include "test_brisko_buttons.moc"
