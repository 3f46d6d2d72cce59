/*
 * Checks a sparkline's points, a hoverable card, a small button, a strip of figures with deltas
 * and a search field through their public getters, without comparing rendered pixels. Pointer
 * entry and exit are sent to the cards as made-up events, while clicks, keys and focus go through
 * QtTest and Qt's own focus handling. Values that settle over time are polled or read after a
 * wait; the rest are read straight after the step that changes them. The test class has no fields,
 * so every test sets up what it needs and none relies on another having run.
 */
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/sparkline.h"
#include "src/widgets/ds/workspace_kit.h"

#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

class TestWorkspaceKit : public QObject {
    Q_OBJECT
private slots:
    void sparklinePoints_data();
    void sparklinePoints();
    void cardWithoutTapStaysStill();
    void cardWithTapAndLift();
    void cardWithTapWithoutLiftChangesBorderOnly();
    void smallButtonOpacityFollowsAction();
    void smallButtonKinds();
    void kpiDeltas();
    void searchFieldReportsEditsAndFocus();
};

// In a 100 by 30 box the line keeps 2 units clear at top and bottom, so y runs from 28 for the
// lowest value to 2 for the highest, and x is spread evenly over the width. In "middle", 5 is
// halfway from 0 to 10: 28 - 0.5 * 26 = 15, at x = 50. Equal values have no range to scale by and
// lie on the bottom line; with no value or one, a flat line still spans the width.
void TestWorkspaceKit::sparklinePoints_data()
{
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<QPolygonF>("expected");
    const QSizeF box(100, 30);
    QTest::newRow("none") << QList<double>{} << QPolygonF({{0, 28}, {100, 28}});
    QTest::newRow("one") << QList<double>{5} << QPolygonF({{0, 28}, {100, 28}});
    QTest::newRow("0 to 10") << QList<double>{0, 10} << QPolygonF({{0, 28}, {100, 2}});
    QTest::newRow("constant") << QList<double>{4, 4, 4} << QPolygonF({{0, 28}, {50, 28}, {100, 28}});
    QTest::newRow("middle") << QList<double>{0, 5, 10} << QPolygonF({{0, 28}, {50, 15}, {100, 2}});
}

void TestWorkspaceKit::sparklinePoints()
{
    QFETCH(QList<double>, values);
    QFETCH(QPolygonF, expected);
    // The expected points are worked out for this box size, so the two must change together.
    QCOMPARE(SparklinePainter::points(values, QSizeF(100, 30)), expected);
}

namespace {

// Hands the widget an enter or leave event directly, so the result doesn't depend on where the
// real pointer is. sendEvent returns after the event is handled, which lets callers check the
// border and active state at once.
void hover(QWidget *w, bool in)
{
    if (in) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(w, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(w, &leave);
    }
}

} // namespace

void TestWorkspaceKit::cardWithoutTapStaysStill()
{
    QWidget parent;
    auto *card = new WorkspaceCard(new QWidget, {.lift = true}, &parent);
    card->setGeometry(20, 20, 200, 100);
    parent.show();
    const QColor before = card->borderColor();
    hover(card, true);
    QVERIFY(!card->isActive());
    QCOMPARE(card->borderColor(), before);
    // Gives a lift time to begin: an offset of 0 read right after the hover would prove nothing.
    QTest::qWait(150);
    QCOMPARE(card->liftOffset(), 0.0);
    QCOMPARE(card->cursor().shape(), Qt::ArrowCursor);
}

void TestWorkspaceKit::cardWithTapAndLift()
{
    QWidget parent;
    int taps = 0;
    auto *card = new WorkspaceCard(new QWidget, {.onTap = [&] { ++taps; }, .lift = true}, &parent);
    card->setGeometry(20, 20, 200, 100);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    const QColor idle = card->borderColor();
    hover(card, true);
    QVERIFY(card->isActive());
    QVERIFY(card->borderColor() != idle);
    // The lift reaches its end value gradually, so it is polled here and again on the way down.
    QTRY_COMPARE(card->liftOffset(), 1.0);
    QCOMPARE(card->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(card, Qt::LeftButton);
    QCOMPARE(taps, 1);
    hover(card, false);
    QTRY_COMPARE(card->liftOffset(), 0.0);
}

void TestWorkspaceKit::cardWithTapWithoutLiftChangesBorderOnly()
{
    QWidget parent;
    // An empty lambda is still a callable action, which is enough to make the border react to
    // hovering.
    auto *card = new WorkspaceCard(new QWidget, {.onTap = [] {}, .lift = false}, &parent);
    card->setGeometry(20, 20, 200, 100);
    parent.show();
    const QColor idle = card->borderColor();
    hover(card, true);
    QVERIFY(card->borderColor() != idle);
    QTest::qWait(150);
    QCOMPARE(card->liftOffset(), 0.0);
}

void TestWorkspaceKit::smallButtonOpacityFollowsAction()
{
    // With an empty action the button starts disabled and at half opacity; setAction alone brings
    // both back.
    WorkspaceSmallButton button(QStringLiteral("Export"), QStringLiteral("download"), {});
    QCOMPARE(button.opacity(), 0.5);
    QVERIFY(!button.isEnabled());
    int taps = 0;
    button.setAction([&] { ++taps; });
    QCOMPARE(button.opacity(), 1.0);
    button.resize(button.sizeHint());
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(taps, 1);
}

void TestWorkspaceKit::smallButtonKinds()
{
    const CampaignPalette light{false}, dark{true};
    QCOMPARE(WorkspaceSmallButton::colors(light, WorkspaceButtonKind::ink).fill, QColor("#0F1B3D"));
    QCOMPARE(WorkspaceSmallButton::colors(dark, WorkspaceButtonKind::ink).label, QColor("#131313"));
    QCOMPARE(WorkspaceSmallButton::colors(light, WorkspaceButtonKind::outline).border, QColor("#D7DDE9"));
    QCOMPARE(WorkspaceSmallButton::colors(light, WorkspaceButtonKind::outline).icon, QColor("#55618A"));
    QCOMPARE(WorkspaceSmallButton::colors(dark, WorkspaceButtonKind::ghost).hoverFill, QColor("#242422"));
    QCOMPARE(WorkspaceSmallButton::colors(light, WorkspaceButtonKind::ghost).border.alpha(), 0);
}

void TestWorkspaceKit::kpiDeltas()
{
    // The last value in each entry says whether the delta is favourable; it picks the delta's
    // colour, whatever sign the text carries.
    WorkspaceKpiStrip strip({{QStringLiteral("Spend"), QStringLiteral("$12,400"), QString(), false},
                             {QStringLiteral("ROAS"), QStringLiteral("3.2x"), QStringLiteral("+0.4"), false},
                             {QStringLiteral("Revenue"), QStringLiteral("$39,680"), QStringLiteral("+12%"), true}});
    const auto deltas = strip.deltaLabels();
    QCOMPARE(deltas.size(), 3);
    // An entry without a delta keeps its place as a null pointer, so indexes here match the
    // entries above.
    QVERIFY(!deltas[0]); // no delta: only the value
    const CampaignPalette palette{false};
    QCOMPARE(deltas[1]->resolvedColor(), palette.faint()); // not favourable: faint, not red
    QCOMPARE(deltas[2]->resolvedColor(), palette.ok());
}

void TestWorkspaceKit::searchFieldReportsEditsAndFocus()
{
    QWidget window;
    QStringList edits;
    auto *field = new WorkspaceSearchField(QStringLiteral("Search clients"), [&](const QString &t) { edits << t; },
                                           WorkspaceSearchField::fill);
    auto *other = new QLineEdit;
    auto *column = new QVBoxLayout(&window);
    column->addWidget(field);
    column->addWidget(other);
    window.resize(500, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QVERIFY(field->width() > 400); // fills its parent
    // Focus is moved away first, so that the idle border is read from a field known to be
    // unfocused.
    other->setFocus();
    QTRY_VERIFY(!field->isFocused());
    const QColor idle = field->borderColor();
    field->input()->setFocus();
    QTRY_VERIFY(field->isFocused());
    QCOMPARE(field->borderColor(), CampaignPalette{false}.accent());
    QVERIFY(idle != field->borderColor());
    QTest::keyClicks(field->input(), QStringLiteral("ac"));
    // Each keystroke reports the whole text so far, not the added character.
    QCOMPARE(edits, QStringList({"a", "ac"}));
}

QTEST_MAIN(TestWorkspaceKit)
#include "test_workspace_kit.moc"
