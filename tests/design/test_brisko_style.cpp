/*
 * Checks the application-wide style that draws Qt's stock controls: scroll bars, check boxes,
 * menus and tooltips. Geometry and timing are asked from the style directly through option
 * structs, while colours are read from pixels of a rendered widget, since only those show what was
 * really painted. Tests that need the style install it themselves or reach it through the theme,
 * so each can run alone. The theme is shared by the process, and the test that changes it puts it
 * back to light.
 */
#include "src/design/theme/active_theme.h"
#include "src/design/theme/app_theme.h"
#include "src/design/brisko_style.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleOption>
#include <QTest>
#include <QToolTip>

namespace {

// Qt offers no public access to the tooltip window, so it is found by the name of its private
// class. Visibility is checked too, because a hidden tip can still be among the top-level widgets.
// Returns null when no tip is showing.
QWidget *shownToolTip()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible())
            return w;
    return nullptr;
}

// Sends the move straight to the target with matching local and global positions and no button
// held. The real cursor stays where it is.
void moveMouse(QWidget *target, const QPoint &globalPos)
{
    QMouseEvent move(QEvent::MouseMove, target->mapFromGlobal(globalPos), globalPos, Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(target, &move);
}

// The check box's box as drawn: the colour inside its top edge, clear of the tick.
QColor boxFill(QCheckBox &box)
{
    const QImage image = box.grab().toImage();
    QStyleOptionButton option;
    option.initFrom(&box);
    const QRect indicator = box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
    // Half the box above the centre is its top edge. Three pixels further down is past the outline
    // and still above the tick.
    return image.pixelColor(indicator.center().x(), indicator.center().y() - BriskoStyle::indicatorBox / 2 + 3);
}

// The sum of the differences in red, green and blue: 0 for equal colours, 765 between black and
// white. Alpha is ignored.
int distance(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
}

} // namespace

class TestBriskoStyle : public QObject {
    Q_OBJECT
private slots:
    void installedOnceByTheTheme();
    void scrollBarHasNoArrowButtons();
    void checkBoxFollowsThemeAndPinnedBrightness();
    void uncheckedBoxIsVisibleInDark();
    void roundedTooltipAndMenu();
    void tooltipFollowsThePointerThenHides();
};

void TestBriskoStyle::installedOnceByTheTheme()
{
    // Creating the theme is what installs the style, so this call has to come before the style is
    // looked up.
    ActiveTheme::instance();
    auto *style = qobject_cast<BriskoStyle *>(QApplication::style());
    QVERIFY(style);
    BriskoStyle::install();
    // A second install must keep the same object. Replacing the application style would make Qt
    // delete the old one, and pointers to it would dangle.
    QCOMPARE(QApplication::style(), style);
    QCheckBox box(QStringLiteral("I agree"));
    QCOMPARE(box.style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &box), BriskoStyle::indicatorSize);
}

void TestBriskoStyle::scrollBarHasNoArrowButtons()
{
    BriskoStyle::install();
    QScrollBar bar(Qt::Vertical);
    bar.setRange(0, 1000);
    // A page of 10 in a range of 1000 would make a proportional handle of about 3 pixels in this
    // 300 pixel bar, so the minimum length decides the result.
    bar.setPageStep(10);
    bar.resize(bar.sizeHint().width(), 300);
    QCOMPARE(bar.width(), BriskoStyle::scrollBarExtent);
    // The option is filled by hand because the scroll bar's own function for it is protected. The
    // slider position is set to the end here, while the bar itself does not move.
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.pageStep = bar.pageStep();
    option.sliderPosition = 1000;
    QStyle *style = bar.style();
    const auto rect = [&](QStyle::SubControl sc) { return style->subControlRect(QStyle::CC_ScrollBar, &option, sc, &bar); };
    QVERIFY(rect(QStyle::SC_ScrollBarAddLine).isEmpty());
    QVERIFY(rect(QStyle::SC_ScrollBarSubLine).isEmpty());
    // With no arrow buttons taking room, the groove covers the whole bar.
    QCOMPARE(rect(QStyle::SC_ScrollBarGroove), bar.rect());
    // A tiny page still gets a handle long enough to grab; at the end it touches the bottom.
    QCOMPARE(rect(QStyle::SC_ScrollBarSlider), QRect(0, 300 - 24, BriskoStyle::scrollBarExtent, 24));
    // The handle covers y from 276 to 299, so 295 hits it, and 2 lies in the groove above it,
    // which pages back.
    QCOMPARE(style->hitTestComplexControl(QStyle::CC_ScrollBar, &option, QPoint(5, 295), &bar),
             QStyle::SC_ScrollBarSlider);
    QCOMPARE(style->hitTestComplexControl(QStyle::CC_ScrollBar, &option, QPoint(5, 2), &bar),
             QStyle::SC_ScrollBarSubPage);
}

void TestBriskoStyle::checkBoxFollowsThemeAndPinnedBrightness()
{
    ActiveTheme::instance().setBrightness(Brightness::Light, false);
    QCheckBox box(QStringLiteral("I agree"));
    box.setChecked(true);
    // No layout sizes the box here, so it needs its own size before it is rendered.
    box.resize(box.sizeHint());
    QCOMPARE(boxFill(box), QColor(0x2B5EF6));
    // A live theme change reaches the stock control without rebuilding it.
    ActiveTheme::instance().setBrightness(Brightness::Dark, false);
    QCOMPARE(boxFill(box), QColor(0x4D78FF));
    ActiveTheme::instance().setBrightness(Brightness::Light, false);

    QWidget darkHalf;
    AppTheme::pinBrightness(&darkHalf, Brightness::Dark);
    box.setParent(&darkHalf);
    QCOMPARE(boxFill(box), QColor(0x4D78FF));
    // box is declared before darkHalf, so darkHalf is destroyed first and would delete a child
    // that lives on the stack. It has to be detached before the function ends.
    box.setParent(nullptr);
}

void TestBriskoStyle::uncheckedBoxIsVisibleInDark()
{
    // The outline of an empty box stands out from the surface it is drawn on.
    for (Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        QWidget page;
        AppTheme::pinBrightness(&page, brightness);
        // The page paints its own surface, so the picture shows the box as it looks on that
        // background.
        page.setAutoFillBackground(true);
        auto *box = new QCheckBox(QStringLiteral("I agree"), &page);
        box->resize(box->sizeHint());
        // The box sits at the page's origin and both have the same size, so positions asked for
        // the box also fit the picture of the page.
        page.resize(box->size());
        const QImage image = page.grab().toImage();
        QStyleOptionButton option;
        option.initFrom(box);
        const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        const int edgeY = indicator.center().y() - BriskoStyle::indicatorBox / 2 + 1; // fully under the outline
        const QColor edge = image.pixelColor(indicator.center().x(), edgeY);
        const QColor inside = image.pixelColor(indicator.center().x(), edgeY + 5);
        // The limit is 120 of a possible 765. On failure the message names both colours.
        QVERIFY2(distance(edge, inside) > 120, qPrintable(edge.name() + QLatin1Char(' ') + inside.name()));
    }
}

void TestBriskoStyle::roundedTooltipAndMenu()
{
    BriskoStyle::install();
    QStyleOption option;
    option.rect = QRect(0, 0, 120, 40);
    QStyleHintReturnMask mask;
    QVERIFY(QApplication::style()->styleHint(QStyle::SH_ToolTip_Mask, &option, nullptr, &mask));
    // The mask cuts the corner away and keeps the middle, which is what makes the window itself
    // round.
    QVERIFY(!mask.region.contains(QPoint(0, 0)));
    QVERIFY(mask.region.contains(QPoint(60, 20)));
    QStyleHintReturnMask menuMask;
    QVERIFY(QApplication::style()->styleHint(QStyle::SH_Menu_Mask, &option, nullptr, &menuMask));
    QVERIFY(!menuMask.region.contains(QPoint(1, 1)));

    QMenu menu;
    menu.addAction(QStringLiteral("Copy"));
    menu.addSeparator();
    menu.addAction(QStringLiteral("Paste"));
    // The geometry can be asked without showing the menu.
    const QRect copy = menu.actionGeometry(menu.actions().at(0));
    QCOMPARE(copy.height(), BriskoStyle::menuItemHeight);
    // A separator is a line one pixel high with the menu padding above and below it.
    QCOMPARE(menu.actionGeometry(menu.actions().at(1)).height(), 2 * BriskoStyle::menuPadding + 1);
    // The first item starts after the one pixel frame and the padding.
    QCOMPARE(copy.topLeft(), QPoint(1 + BriskoStyle::menuPadding, 1 + BriskoStyle::menuPadding));

    // Tooltips show after the pointer rests 600 ms, or what a widget names for itself.
    QWidget plain, quick;
    quick.setProperty(BriskoStyle::tooltipDelayProperty, 300);
    QCOMPARE(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, &plain), 600);
    QCOMPARE(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, &quick), 300);
    // Without a widget there is no property to read, so the common delay applies.
    QCOMPARE(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 600);
}

void TestBriskoStyle::tooltipFollowsThePointerThenHides()
{
    BriskoStyle::install();
    QWidget window;
    window.resize(400, 300);
    auto *owner = new QWidget(&window);
    owner->setGeometry(20, 20, 200, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QPoint start = owner->mapToGlobal(QPoint(20, 20));
    QCursor::setPos(start);
    QToolTip::showText(start, QStringLiteral("Minimise"), owner);
    QWidget *tip = nullptr;
    // The assignment inside the condition is meant: it polls until a tip shows and keeps the
    // pointer for the checks below.
    QTRY_VERIFY((tip = shownToolTip()));
    QVERIFY(!tip->mask().isEmpty()); // rounded
    // Later positions are compared with this one, so the gap between pointer and tip does not
    // matter.
    const QPoint placed = tip->pos();

    moveMouse(owner, start + QPoint(30, 10));
    // The tip moves by the same step as the pointer, and does so while the event is handled, so no
    // waiting is needed.
    QCOMPARE(tip->pos(), placed + QPoint(30, 10));

    // The owner is 200 wide, so x = 250 is 50 pixels past its right edge but still inside the
    // window, which is why the window gets the event.
    moveMouse(&window, owner->mapToGlobal(QPoint(250, 20))); // beyond the owner
    QTRY_VERIFY(!shownToolTip());
}

QTEST_MAIN(TestBriskoStyle)
#include "test_brisko_style.moc"
