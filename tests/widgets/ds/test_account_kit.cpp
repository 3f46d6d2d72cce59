/*
 * Exercises the account widgets both through their static calculations and as live widgets that
 * are shown, typed into, clicked and grabbed as images. Plain calculations are compared directly
 * with table rows. Tests that depend on focus first wait for an active window, because Qt gives
 * keyboard focus only there, and states that may settle later are polled with the QTRY macros. The
 * rendering tests read single pixels, so they depend on the widget's size and layout being final
 * before the grab.
 */
#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/account_forms.h"
#include "src/widgets/ds/account_kit.h"
#include "src/widgets/ds/popover_panel.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

// Slots run in the order declared here, and one ending in `_data` supplies the rows for its
// namesake instead of running as a test.
class TestAccountKit : public QObject {
    Q_OBJECT
private slots:
    void dotCentres_data();
    void dotCentres();
    void meterClamps_data();
    void meterClamps();
    void pageHeaderMetrics();
    void rowGroupRules_data();
    void rowGroupRules();
    void rowShowsTitleOverValue();
    void upperCasedLabels();
    void compactFieldLimitAndBorders();
    void multiLineFieldAlsoLimits();
    void dialogFrameSubmitAndClose();
    void rowActionWithoutActionIsDisabled();
    void rowActionShowsTheFocusRing();
    void contentClippedToRoundedFrame_data();
    void contentClippedToRoundedFrame();
};

void TestAccountKit::dotCentres_data()
{
    QTest::addColumn<qreal>("extent");
    QTest::addColumn<qreal>("spacing");
    QTest::addColumn<QList<qreal>>("expected");
    // The first centre is half a spacing in and the rest follow at full spacing: 6, 18 and so on
    // up to 90. The next, 102, would lie outside 100.
    QTest::newRow("100 by 12") << 100.0 << 12.0 << QList<qreal>{6, 18, 30, 42, 54, 66, 78, 90};
    QTest::newRow("exactly at the edge is left out") << 32.0 << 16.0 << QList<qreal>{8, 24};
    // Half the spacing is 6, already beyond an extent of 5, so not even one dot fits.
    QTest::newRow("too small") << 5.0 << 12.0 << QList<qreal>{};
}

void TestAccountKit::dotCentres()
{
    QFETCH(qreal, extent);
    QFETCH(qreal, spacing);
    QFETCH(QList<qreal>, expected);
    QCOMPARE(DsDotGrid::centres(extent, spacing), expected);
}

void TestAccountKit::meterClamps_data()
{
    QTest::addColumn<qreal>("value");
    QTest::addColumn<qreal>("fraction");
    // Values outside 0 to 1 are clamped, so a meter can't be filled past its ends.
    QTest::newRow("over") << 1.4 << 1.0;
    QTest::newRow("under") << -0.2 << 0.0;
    QTest::newRow("inside") << 0.35 << 0.35;
}

void TestAccountKit::meterClamps()
{
    QFETCH(qreal, value);
    QFETCH(qreal, fraction);
    QCOMPARE(DsMeter::fraction(value), fraction);
}

void TestAccountKit::pageHeaderMetrics()
{
    // The title size selects both figures. Spacing isn't a fixed share of the size (-0.6 is 2.5%
    // of 24, -0.4 is 2% of 20), and the smaller title has the larger gap below it.
    QCOMPARE(DsPageHeader::metrics(24).letterSpacing, -0.6);
    QCOMPARE(DsPageHeader::metrics(24).subtitleGap, 4);
    QCOMPARE(DsPageHeader::metrics(20).letterSpacing, -0.4);
    QCOMPARE(DsPageHeader::metrics(20).subtitleGap, 6);
}

void TestAccountKit::rowGroupRules_data()
{
    // Rules are drawn between rows only, so there is one fewer than there are rows and a single
    // row has none.
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("rules");
    QTest::newRow("one row") << 1 << 0;
    QTest::newRow("three rows") << 3 << 2;
}

void TestAccountKit::rowGroupRules()
{
    QFETCH(int, rows);
    QFETCH(int, rules);
    QList<QWidget *> list;
    for (int i = 0; i < rows; ++i)
        list << new DsRow({.value = QStringLiteral("Row %1").arg(i)});
    DsRowGroup group(list);
    // The size is set and the group shown before anything is measured, since rule offsets and row
    // heights depend on the finished layout.
    group.resize(400, group.sizeHint().height());
    group.show();
    QCOMPARE(group.ruleOffsets().size(), rules);
    for (QWidget *row : list)
        QVERIFY(row->height() >= 52);
}

void TestAccountKit::rowShowsTitleOverValue()
{
    DsRow both({.value = QStringLiteral("value"), .title = QStringLiteral("Title"), .subtitle = QStringLiteral("Sub")});
    // When a title is present, the value isn't among the shown texts.
    QCOMPARE(both.shownTexts(), QStringList({"Title", "Sub"}));
    DsRow neither({});
    // A row without any text still reports one empty text and, as checked below, keeps the minimum
    // height.
    QCOMPARE(neither.shownTexts(), QStringList({""}));
    // Showing a top-level widget that was never resized gives it its size hint, so the height read
    // next comes from the row and not from Qt's default window size.
    neither.show();
    QVERIFY(neither.height() >= 52);
}

void TestAccountKit::upperCasedLabels()
{
    DsEyebrow eyebrow(QStringLiteral("Workspace"));
    DsTag tag(QStringLiteral("beta"));
    DsStatusDot dot(QStringLiteral("Live"));
    eyebrow.show();
    // The tag and the status dot report upper-cased text, unlike the eyebrow below.
    QCOMPARE(tag.text(), QStringLiteral("BETA"));
    QCOMPARE(dot.text(), QStringLiteral("LIVE"));
    // The eyebrow keeps its text and upper-cases what it draws: its width is that of the upper case.
    DsEyebrow upper(QStringLiteral("WORKSPACE"));
    QCOMPARE(eyebrow.sizeHint(), upper.sizeHint());
}

void TestAccountKit::compactFieldLimitAndBorders()
{
    QWidget window;
    auto *field = new DsCompactField({.maxLength = 80});
    auto *other = new QLineEdit;
    auto *column = new QVBoxLayout(&window);
    column->addWidget(field);
    column->addWidget(other);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Focus is parked on the other field so that the resting border is measured first.
    other->setFocus();
    const Theme &theme = AppTheme::light();
    QCOMPARE(field->borderColor(), theme.colors.hairline);
    field->editor()->setFocus();
    QTRY_COMPARE(field->borderColor(), theme.scheme.primary);
    // One character more than the limit of 80 is typed, and the last one is dropped.
    QTest::keyClicks(field->editor(), QString(81, QLatin1Char('x')));
    QCOMPARE(field->text().size(), 80);
    // The editor still has focus here, so this shows the error colour winning over the focus
    // colour.
    field->setErrorText(QStringLiteral("Too long"));
    QCOMPARE(field->borderColor(), theme.colors.danger);
    other->setFocus();
    QTRY_VERIFY(!field->editor()->hasFocus());
    QCOMPARE(field->borderColor(), theme.colors.danger); // error wins, focused or not
}

void TestAccountKit::multiLineFieldAlsoLimits()
{
    // Declared before the field because the callback holds a reference to it and must not outlive
    // it.
    QStringList changes;
    // Qt's multi-line text editors have no maximum length of their own, so the limit has to be
    // enforced by the field.
    DsCompactField field({.maxLines = 3, .maxLength = 5, .onChanged = [&](const QString &t) { changes << t; }});
    field.show();
    field.editor()->setFocus();
    QTest::keyClicks(field.editor(), QStringLiteral("abcdefg"));
    QCOMPARE(field.text(), QStringLiteral("abcde"));
    // Only the last report is checked: whatever is reported along the way, the listener must end
    // up with the shortened text.
    QCOMPARE(changes.last(), QStringLiteral("abcde"));
}

void TestAccountKit::dialogFrameSubmitAndClose()
{
    QDialog dialog;
    int submits = 0;
    auto *input = new QLineEdit;
    auto *frame = new DsDialogFrame({.title = QStringLiteral("New project"), .body = input});
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(frame);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    input->setFocus();
    QTest::keyClick(input, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(submits, 0); // no submit action: the keys do nothing

    // The submit action is attached after the dialog is already on screen, and the same shortcut
    // must start working without rebuilding the frame.
    frame->setOnSubmit([&] { ++submits; });
    QTest::keyClick(input, Qt::Key_Return, Qt::ControlModifier);
    // Both modifiers and both Enter keys count. On macOS Qt reports the Command key as Control and
    // the Control key as Meta.
    QTest::keyClick(input, Qt::Key_Enter, Qt::MetaModifier);
    QCOMPARE(submits, 2);
    // Return without a modifier must not submit, so the count stays at 2.
    QTest::keyClick(input, Qt::Key_Return);
    QCOMPARE(submits, 2);

    QTest::mouseClick(frame->closeButton(), Qt::LeftButton);
    QTRY_VERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

void TestAccountKit::rowActionWithoutActionIsDisabled()
{
    // An empty callback is what disables the button; the one below has a callback and stays
    // enabled.
    DsRowAction disabled(QStringLiteral("Remove"), {}, true);
    QVERIFY(!disabled.isEnabled());
    int taps = 0;
    DsRowAction action(QStringLiteral("Edit"), [&] { ++taps; });
    // The widget has no layout to size it, and mouseClick aims at the centre of its current size.
    action.resize(action.sizeHint());
    action.show();
    QTest::mouseClick(&action, Qt::LeftButton);
    QCOMPARE(taps, 1);
}

namespace {

// Content that fills every pixel it is given, as a hovered or selected row does.
QWidget *filler()
{
    auto *w = new QWidget;
    // A plain QWidget paints no background of its own unless this is set; the palette's Window
    // colour is then used.
    w->setAutoFillBackground(true);
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, Qt::red);
    w->setPalette(palette);
    // An empty widget has no size hint, so this is what gives the container its height.
    w->setMinimumHeight(60);
    return w;
}

} // namespace

void TestAccountKit::contentClippedToRoundedFrame_data()
{
    QTest::addColumn<QString>("container");
    QTest::newRow("row group") << QStringLiteral("group");
    QTest::newRow("popover panel without insets") << QStringLiteral("panel");
}

void TestAccountKit::contentClippedToRoundedFrame()
{
    QFETCH(QString, container);
    QWidget *content = filler();
    std::unique_ptr<QWidget> frame;
    // The content is handed over without a parent, and the container it goes into is the only
    // thing the test owns directly. Empty margins on the panel let the content reach its border.
    if (container == QLatin1String("group"))
        frame = std::make_unique<DsRowGroup>(QList<QWidget *>{content});
    else
        frame = std::make_unique<PopoverPanel>(content, QMargins());
    frame->resize(300, frame->sizeHint().height());
    frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
    // Laid out: the content reaches down to the frame's border.
    QTRY_COMPARE(content->mapTo(frame.get(), content->rect().bottomLeft()).y(), frame->height() - 2);
    const QImage image = frame->grab().toImage();
    const QPoint inside = content->mapTo(frame.get(), content->rect().center());
    // Proves that the content was painted at all; otherwise the corner checks would pass on an
    // empty frame.
    QCOMPARE(image.pixelColor(inside), QColor(Qt::red));
    // Just inside the 1 px border at the corners, the rounding must show, not the content.
    const int bottom = image.height() - 2;
    const int right = image.width() - 2;
    // Pure red (255, 0, 0) meets neither condition. The wide thresholds accept corner pixels that
    // blend border, background and some content through antialiasing.
    for (const QPoint corner : {QPoint(1, 1), QPoint(right, 1), QPoint(1, bottom), QPoint(right, bottom)})
        QVERIFY2(image.pixelColor(corner).red() < 200 || image.pixelColor(corner).green() > 100,
                 qPrintable(QStringLiteral("%1,%2 is %3").arg(corner.x()).arg(corner.y()).arg(image.pixelColor(corner).name())));
}

// A row's action ("Revoke", "Remove") taking the keyboard shows the kit's ring on its edge.
void TestAccountKit::rowActionShowsTheFocusRing()
{
    QWidget window;
    auto *before = new QPushButton(QStringLiteral("before"), &window);
    auto *action = new DsRowAction(QStringLiteral("Revoke"), [] {}, false, &window);
    // There is no layout in this window, so the button is placed and sized by hand.
    action->move(0, 40);
    action->resize(action->sizeHint());
    window.resize(200, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const QColor ring = AppTheme::of(action).scheme.primary;
    // Each call grabs the widget afresh and samples its left edge at half height. The colour
    // differences are summed and a total under 60 counts as a match, which allows for blending at
    // the edge.
    const auto ringed = [&] {
        const QColor edge = action->grab().toImage().pixelColor(1, action->height() / 2);
        return qAbs(edge.red() - ring.red()) + qAbs(edge.green() - ring.green()) + qAbs(edge.blue() - ring.blue()) < 60;
    };
    before->setFocus(Qt::TabFocusReason);
    // Without this baseline, an edge that has the ring colour all the time would pass the final
    // check.
    QVERIFY(!ringed());
    // A real Tab press moves focus along the creation order, so the button gets it with the
    // keyboard's focus reason, as it would from a user.
    QTest::keyClick(before, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), action);
    QVERIFY(ringed());
}

QTEST_MAIN(TestAccountKit)
#include "test_account_kit.moc"
