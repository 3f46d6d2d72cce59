/*
 * Drives a toggle, a check box, a segmented track, a hover button and an icon label with synthetic
 * clicks, keys and events. Callbacks write what they were asked into local lists or counters, and
 * the tests then read the control's own value separately, which shows that a request and a change
 * are two steps. Accessibility state is read through QAccessible, and the label's colour is found
 * by rendering it into an image.
 */
#include "src/widgets/ds/campaign_controls.h"

#include <QAccessible>
#include <QImage>
#include <QTest>

// The campaign screens' small controls: each asks its owner and never changes itself, and each
// one that takes a tap also answers the keyboard.
class TestCampaignControls : public QObject {
    Q_OBJECT
private slots:
    void toggleTakesFocusAndSpace();
    void checkGlyph_data();
    void checkGlyph();
    void checkCallsOnEveryTapAndSpace();
    void trackTapsAndKeys();
    void trackCountsAndUnmatchedValue();
    void hoverButtonLightsWithoutCallbackAndTakesKeys();
    void iconLabelIsAsWideAsItsContent();
};

void TestCampaignControls::toggleTakesFocusAndSpace()
{
    QList<bool> asked;
    CampaignToggle toggle(false, [&asked](bool value) { asked << value; });
    QCOMPARE(toggle.focusPolicy(), Qt::StrongFocus);
    QTest::keyClick(&toggle, Qt::Key_Space);
    QCOMPARE(asked, QList<bool>{true});
    QVERIFY(!toggle.value()); // the owner decides
    toggle.setValue(true);
    // Space asks for the opposite of the current value, so this press asks for false because the
    // owner has applied true. The exact list below also shows that setValue() does not call back.
    QTest::keyClick(&toggle, Qt::Key_Space);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(asked, (QList<bool>{true, false}));

    // Assistive technology reads its state, and a switch without a callback as disabled.
    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(&toggle);
    QVERIFY(reader);
    QVERIFY(reader->state().checked);
    QVERIFY(!reader->state().disabled);
    CampaignToggle inert(true, {}, QStringLiteral("Reconnect Meta to edit"));
    QAccessibleInterface *inertReader = QAccessible::queryAccessibleInterface(&inert);
    QVERIFY(inertReader->state().disabled);
    // Either form will do: no action interface, or one that offers no actions. A reader must not
    // announce a press that does nothing.
    QVERIFY(inertReader->actionInterface() == nullptr || inertReader->actionInterface()->actionNames().isEmpty());
}

void TestCampaignControls::checkGlyph_data()
{
    QTest::addColumn<bool>("value");
    QTest::addColumn<bool>("mixed");
    QTest::addColumn<QString>("glyph");
    QTest::newRow("empty") << false << false << QString();
    QTest::newRow("ticked") << true << false << QStringLiteral("check");
    QTest::newRow("mixed") << false << true << QStringLiteral("minus");
    // The tick wins in the drawing, yet checkGlyph() still expects both the checked and the mixed
    // flag from the accessibility state.
    QTest::newRow("ticked and mixed shows the tick") << true << true << QStringLiteral("check");
}

void TestCampaignControls::checkGlyph()
{
    QFETCH(bool, value);
    QFETCH(bool, mixed);
    QFETCH(QString, glyph);
    CampaignCheck check(value, mixed, {}, QStringLiteral("Select all"));
    QCOMPARE(check.glyphName(), glyph);
    QCOMPARE(check.isChecked(), value);
    // Assistive technology reads the ticked state from `value` and "mixed" only while mixed.
    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(&check);
    QVERIFY(reader);
    QCOMPARE(reader->role(), QAccessible::CheckBox);
    // The state flags are one-bit integer fields; the cast gives QCOMPARE two bools to compare.
    QCOMPARE(bool(reader->state().checked), value);
    QCOMPARE(bool(reader->state().checkStateMixed), mixed);
    QCOMPARE(reader->text(QAccessible::Name), QStringLiteral("Select all"));
}

void TestCampaignControls::checkCallsOnEveryTapAndSpace()
{
    int taps = 0;
    CampaignCheck check(true, false, [&taps] { ++taps; }, QStringLiteral("Row"));
    QTest::mouseClick(&check, Qt::LeftButton);
    QTest::mouseClick(&check, Qt::LeftButton);
    QCOMPARE(taps, 2);
    QVERIFY(check.value()); // unchanged until the owner says so
    QCOMPARE(check.focusPolicy(), Qt::StrongFocus);
    QTest::keyClick(&check, Qt::Key_Space);
    QCOMPARE(taps, 3);
    QCOMPARE(check.cursor().shape(), Qt::PointingHandCursor);
    // The arguments are value, then mixed. With the value now false, the mixed mark is free to
    // show.
    check.setState(false, true);
    QCOMPARE(check.glyphName(), QStringLiteral("minus"));
    QVERIFY(!check.isChecked());
}

void TestCampaignControls::trackTapsAndKeys()
{
    QList<QVariant> asked;
    // An item is a value, a label and an optional count. Ad sets has a count of 0, while Ads has
    // none, which is a different case.
    CampaignTrack track({{1, QStringLiteral("Campaigns"), 4}, {2, QStringLiteral("Ad sets"), 0}, {3, QStringLiteral("Ads"), {}}},
                        2, [&asked](const QVariant &v) { asked << v; });
    // The track is not in a layout, so it gets its preferred size by hand before its segments are
    // measured and clicked.
    track.resize(track.sizeHint());
    const QList<QRectF> rects = track.segmentRects();
    QCOMPARE(rects.size(), 3);
    QCOMPARE(rects.at(0).left(), 2.0);
    // QRectF::right() is left plus width, so this is a true gap of 2 between neighbours, without
    // the off-by-one of QRect.
    QCOMPARE(rects.at(1).left(), rects.at(0).right() + 2);
    QCOMPARE(rects.at(0).height(), 26.0); // 30 high, 2 inside on each side

    QTest::mouseClick(&track, Qt::LeftButton, {}, rects.at(0).center().toPoint());
    QTest::mouseClick(&track, Qt::LeftButton, {}, rects.at(1).center().toPoint()); // the selected one asks again
    QCOMPARE(asked, (QList<QVariant>{1, 2}));
    QCOMPARE(track.value(), QVariant(2));

    asked.clear();
    QCOMPARE(track.focusPolicy(), Qt::StrongFocus);
    QTest::keyClick(&track, Qt::Key_Right);
    QTest::keyClick(&track, Qt::Key_Left);
    QTest::keyClick(&track, Qt::Key_Space);
    // The value stays 2 throughout, as nobody calls setValue(): Right asks for 3, Left asks for 1
    // counted from 2 and not from 3, and Space asks for 2 itself.
    QCOMPARE(asked, (QList<QVariant>{3, 1, 2}));
    track.setValue(3);
    QTest::keyClick(&track, Qt::Key_Right); // the last stays the last
    // The last request was 2 before this key, so a 3 here means that Right at the end asks for the
    // last item again instead of wrapping or staying silent.
    QCOMPARE(asked.last(), QVariant(3));
}

void TestCampaignControls::trackCountsAndUnmatchedValue()
{
    // A count widens its segment (a count of 0 is shown too); a value matching no item raises none.
    CampaignTrack plain({{1, QStringLiteral("Ads"), {}}}, 9, {});
    CampaignTrack counted({{1, QStringLiteral("Ads"), 0}}, 9, {});
    QVERIFY(counted.segmentRects().first().width() > plain.segmentRects().first().width());
    QCOMPARE(plain.selectedIndex(), -1);

    enum class Preset { today, week };
    QList<Preset> asked;
    CampaignTrackOf<Preset> typed({{Preset::today, QStringLiteral("TODAY"), {}}, {Preset::week, QStringLiteral("7D"), {}}},
                                  Preset::today, [&asked](Preset p) { asked << p; }, true, 28);
    // The last constructor argument sets the height, here 28 in place of the 30 seen in
    // trackTapsAndKeys().
    QCOMPARE(typed.sizeHint().height(), 28);
    QCOMPARE(typed.selectedIndex(), 0);
    QTest::keyClick(&typed, Qt::Key_Right);
    QCOMPARE(asked, QList<Preset>{Preset::week});
}

void TestCampaignControls::hoverButtonLightsWithoutCallbackAndTakesKeys()
{
    QWidget window;
    auto *idle = new CampaignHoverButton(new CampaignIconLabel(QStringLiteral("x"), QStringLiteral("Close")), {},
                                         {.height = 26, .padding = 6, .radius = 7, .tooltip = QStringLiteral("Close")}, &window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(idle->height(), 26);
    QCOMPARE(idle->toolTip(), QStringLiteral("Close"));
    QCOMPARE(idle->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(idle->accessibleName(), QStringLiteral("Close"));
    // Enter and leave events are sent by hand, so the test does not depend on where the real
    // pointer is. sendEvent() delivers at once and does not take ownership, so stack events will
    // do and the state can be read on the next line.
    QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
    QApplication::sendEvent(idle, &enter);
    QVERIFY(idle->isHovered());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(idle, &leave);
    QVERIFY(!idle->isHovered());

    const QColor custom(200, 30, 30);
    int taps = 0;
    CampaignHoverButton tapped(new CampaignIconLabel(QStringLiteral("refresh-cw"), QStringLiteral("Reconnect")),
                               [&taps] { ++taps; }, {.hoverColor = custom});
    QCOMPARE(tapped.hoverFill(), custom);
    QTest::mouseClick(&tapped, Qt::LeftButton);
    QTest::keyClick(&tapped, Qt::Key_Space);
    QTest::keyClick(&tapped, Qt::Key_Return);
    // One call each for the click, Space and Return.
    QCOMPARE(taps, 3);
}

void TestCampaignControls::iconLabelIsAsWideAsItsContent()
{
    CampaignIconLabel shortLabel(QStringLiteral("plus"), QStringLiteral("Ad"));
    CampaignIconLabel longLabel(QStringLiteral("plus"), QStringLiteral("New campaign"));
    QVERIFY(longLabel.sizeHint().width() > shortLabel.sizeHint().width());
    QVERIFY(shortLabel.sizeHint().width() > 13 + 6);
    QCOMPARE(longLabel.focusPolicy(), Qt::NoFocus);

    // Painted with a colour, the label takes it.
    const QColor red(220, 0, 0);
    CampaignIconLabel colored(QStringLiteral("alert-triangle"), QStringLiteral("Reconnect"), red);
    colored.resize(colored.sizeHint());
    QImage image(colored.size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, which could pass for red if they were not cleared.
    image.fill(Qt::transparent);
    colored.render(&image);
    bool sawRed = false;
    // Looks for one clearly red pixel, leaving out the leftmost 19 columns. The limits are loose
    // because smoothed glyph edges blend: the full colour has red 220 and green 0, and anything
    // above 150 and below 60 will do. Both loops stop at the first hit.
    for (int y = 0; y < image.height() && !sawRed; ++y)
        for (int x = 13 + 6; x < image.width() && !sawRed; ++x)
            sawRed = image.pixelColor(x, y).red() > 150 && image.pixelColor(x, y).green() < 60 && image.pixelColor(x, y).alpha() > 100;
    QVERIFY(sawRed);
}

QTEST_MAIN(TestCampaignControls)
#include "test_campaign_controls.moc"
