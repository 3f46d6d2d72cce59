/*
 * Checks the notice that ToastOverlay lays over a window, first as plain geometry and then as a
 * live widget. The placement tests pass sizes to a static function and compare rectangles, while
 * the others show a notice in a window of their own. Those hold it in a QPointer, which turns null
 * once the notice is deleted, so being replaced, closed, timed out or destroyed with the window
 * all show up as a null pointer. A duration of 60000 keeps the timer out of a test, and 0 makes
 * the notice untimed.
 */
#include "tests/features/accounts/accounts_workspace.h"

#include "src/app/shell/toast_overlay.h"
#include "src/features/accounts/controllers/project_controller.h"
#include "src/features/accounts/screens/projects/project_dialogs.h"
#include "src/features/accounts/services/project_service.h"
#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/ds_icon_button.h"
#include "src/widgets/ds/notice_clearance.h"

#include "src/widgets/shell/dialog_overlay.h"

#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

class TestToastOverlay : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs placement() once for each row here, pairing the two by the _data suffix. The
    // expected boxes follow from the insets: 1280 - 20 - 380 gives x 880, and 820 - 20 - 48 gives
    // y 752.
    void placement_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QRect>("expected");
        // From 600 pixels on, a 380-pixel notice 20 pixels from the right and bottom edges.
        QTest::newRow("wide") << QSize(1280, 820) << QRect(880, 752, 380, 48);
        // 600 is the first width with the fixed box (600 - 20 - 380 = 200), and the 599 row below
        // is the last width that stretches it (599 - 2 * 16 = 567).
        QTest::newRow("at 600") << QSize(600, 500) << QRect(200, 432, 380, 48);
        // Narrower: the width of the window less 16 on each side, 16 from the bottom.
        QTest::newRow("narrow") << QSize(599, 500) << QRect(16, 436, 567, 48);
    }
    void placement()
    {
        QFETCH(QSize, window);
        QFETCH(QRect, expected);
        QCOMPARE(ToastOverlay::placement(window, 48, AppTheme::toastInset(window.width())), expected);
    }

    // A panel's row of actions is never under a notice: the notice moves beside it to the left
    // when the window has the room, else above it.
    void placementKeepsClearOfActions_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QList<QRect>>("keepClear");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("nothing to keep clear of") << QSize(1280, 820) << QList<QRect>{} << QRect(880, 752, 380, 48);
        // These actions span x 0 to 299 and the notice starts at 880, so it keeps its usual place
        // although the two share rows of pixels.
        QTest::newRow("actions elsewhere") << QSize(1280, 820) << QList<QRect>{QRect(0, 760, 300, 60)} << QRect(880, 752, 380, 48);
        // An inspector's footer (380 wide at the right edge) at 940 and 1280: beside it.
        QTest::newRow("footer at 940") << QSize(940, 620) << QList<QRect>{QRect(560, 560, 380, 60)} << QRect(169, 552, 380, 48);
        // The notice's last column is 509 + 380 - 1 = 888, which is 12 less than the footer's left
        // edge at 900. Its y does not change when it moves sideways.
        QTest::newRow("footer at 1280") << QSize(1280, 820) << QList<QRect>{QRect(900, 760, 380, 60)} << QRect(509, 752, 380, 48);
        // No room beside it: above it.
        QTest::newRow("wide footer") << QSize(700, 620) << QList<QRect>{QRect(100, 560, 600, 60)} << QRect(300, 501, 380, 48);
    }
    void placementKeepsClearOfActions()
    {
        QFETCH(QSize, window);
        QFETCH(QList<QRect>, keepClear);
        QFETCH(QRect, expected);
        const QRect box = ToastOverlay::placement(window, 48, AppTheme::toastInset(window.width()), keepClear);
        QCOMPARE(box, expected);
        // Checked apart from the exact box, so a row whose expected value was worked out wrongly
        // still cannot accept an overlap.
        for (const QRect &r : keepClear)
            QVERIFY(!box.intersects(r));
    }

    // The wiring: a shown widget marked to keep clear moves the notice; a hidden one does not.
    void noticeKeepsClearOfMarkedActions()
    {
        QWidget window;
        window.resize(940, 620);
        auto *footer = new QWidget(&window);
        footer->setGeometry(560, 560, 380, 60);
        // The mark is set on the widget itself, and show() is not told about the footer, so the
        // notice has to find it through the window.
        notice_clearance::keepClear(footer);
        window.show();
        QPointer<ToastOverlay> toast = ToastOverlay::show(&window, QStringLiteral("Duplicated"), 60000);
        QVERIFY(!toast->boxGeometry().intersects(footer->geometry()));
        footer->hide();
        // A new notice is shown instead of waiting for the old one to move, so its place is worked
        // out with the footer already hidden.
        toast = ToastOverlay::show(&window, QStringLiteral("Duplicated again"), 60000);
        // QRect::right() is the last column inside the box, hence the extra 1: x is 940 - 20 - 380
        // = 540, and 540 + 380 - 1 = 919.
        QCOMPARE(toast->boxGeometry().right(), 940 - 20 - 1);
    }

    void oneNoticeAtATimeInTheInsets()
    {
        QWidget window;
        window.resize(1280, 820);
        auto *inner = new QWidget(&window);
        window.show();

        // The anchor is a child widget without a size of its own, yet the notice belongs to the
        // top-level window around it.
        QPointer<ToastOverlay> first = ToastOverlay::show(inner, QStringLiteral("Copied"), 60000);
        QCOMPARE(ToastOverlay::shownOver(&window), first.data()); // over the anchor's window
        QPointer<ToastOverlay> second =
            ToastOverlay::show(&window, QStringLiteral("That project isn't in a workspace you belong to."), 60000);
        // There is no wait here: the first notice must already be deleted when the second show()
        // returns.
        QVERIFY(!first); // the newer notice takes its place
        QCOMPARE(ToastOverlay::shownOver(&window), second.data());
        QCOMPARE(second->text(), QStringLiteral("That project isn't in a workspace you belong to."));
        QVERIFY(second->isVisible());
        QRect box = second->boxGeometry();
        QCOMPARE(box.x(), 880);
        QCOMPARE(box.width(), 380);
        QCOMPARE(box.bottom(), 820 - 20 - 1);

        // The same notice is measured again after the resize. At 500 wide it falls under the 600
        // limit, so its width is 500 - 2 * 16 = 468.
        window.resize(500, 700); // follows the window's width
        box = second->boxGeometry();
        QCOMPARE(box.x(), 16);
        QCOMPARE(box.width(), 468);
        QCOMPARE(box.bottom(), 700 - 16 - 1);

        // A click on the close button may delete the notice later from the event loop, so the
        // check below polls instead of looking once.
        QTest::mouseClick(second->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(!second);
        QVERIFY(!ToastOverlay::shownOver(&window));
    }

    void goesWhenItsTimeIsUp()
    {
        QWidget window;
        window.resize(800, 600);
        window.show();
        QPointer<ToastOverlay> notice = ToastOverlay::show(&window, QStringLiteral("Saved"), 20);
        QVERIFY(notice);
        QTRY_VERIFY(!notice);
    }

    // Closed by keys, or gone with the keyboard on its button: the keyboard is on the window's
    // control, not on nothing.
    void keyboardStaysInTheWindowAsItGoes_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("Space on its close") << true;
        QTest::newRow("its time up") << false;
    }

    void keyboardStaysInTheWindowAsItGoes()
    {
        QFETCH(bool, byKey);
        QWidget window;
        window.resize(800, 600);
        auto *field = new QLineEdit(&window);
        field->setGeometry(20, 20, 200, 28);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // With 0 the notice has no timer, so the Space key alone can end it. With 200 it lives
        // long enough for the focus to reach its button before it goes.
        QPointer<ToastOverlay> notice = ToastOverlay::show(&window, QStringLiteral("Saved"), byKey ? 0 : 200);
        QVERIFY(notice);
        notice->closeButton()->setFocus(Qt::TabFocusReason);
        // focusWidget() is null while no window of the program is active, which is why the test
        // waits for activation first.
        QCOMPARE(QApplication::focusWidget(), notice->closeButton());
        if (byKey)
            QTest::keyClick(notice->closeButton(), Qt::Key_Space);
        QTRY_VERIFY(!notice);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
    }

    void anUntimedNoticeStaysUntilReplaced()
    {
        QWidget window;
        window.resize(800, 600);
        window.show();
        // Captured by reference in both notices' actions, so it shows whether the click ran the
        // callback before mouseClick() returned.
        bool undone = false;
        QPointer<ToastOverlay> notice =
            ToastOverlay::show(&window, QStringLiteral("Removed Goals"), 0, QStringLiteral("Undo"), [&undone] { undone = true; });
        QVERIFY(!notice->isTimed());
        QPointer<ToastOverlay> timed = ToastOverlay::show(&window, QStringLiteral("Saved"), 60000);
        QVERIFY(timed->isTimed());
        QVERIFY(!notice); // replaced
        QPointer<ToastOverlay> again =
            ToastOverlay::show(&window, QStringLiteral("Removed Goals"), 0, QStringLiteral("Undo"), [&undone] { undone = true; });
        QTest::mouseClick(again->actionButton(), Qt::LeftButton);
        QVERIFY(undone);
        QTRY_VERIFY(!again);
    }

    // A dialog open over the window dims the notice with the page, whether the notice came before
    // the dialog or while it was open (an "Undo" for a save answered late): the notice's box is as
    // dark as the barrier beside it.
    void aDialogDimsTheNotice_data()
    {
        QTest::addColumn<bool>("noticeFirst");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("notice, then the dialog") << true << QString();
        QTest::newRow("the dialog, then the notice") << false << QString();
        QTest::newRow("notice, then New project") << true << QStringLiteral("New project");
        QTest::newRow("notice, then Project settings") << true << QStringLiteral("Project settings");
    }
    void aDialogDimsTheNotice()
    {
        QFETCH(bool, noticeFirst);
        QFETCH(QString, dialog);
        AccountsWorkspace workspace;
        ProjectService projects(*workspace.fb);
        ProjectController controller(projects);
        // Declared after the controller and the service so that it is destroyed before them,
        // together with the dialogs inside it that refer to them.
        QWidget window;
        window.resize(900, 600);
        window.setAutoFillBackground(true);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto notice = [&window] {
            return ToastOverlay::show(&window, QStringLiteral("Removed Goals"), 0, QStringLiteral("Undo"), [] {});
        };
        QPointer<ToastOverlay> shown = noticeFirst ? notice() : nullptr;
        if (dialog == QLatin1String("New project")) {
            CreateProjectDialog::show(&window, controller, QStringLiteral("o1"));
        } else if (dialog == QLatin1String("Project settings")) {
            Project project;
            project.id = QStringLiteral("p1");
            project.name = QStringLiteral("Northwind");
            ProjectSettingsDialog::show(&window, controller, project);
        } else {
            auto *plain = new QDialog;
            plain->resize(300, 200);
            DialogOverlay::show(plain, &window, DialogOverlay::Outside::keeps);
        }
        // The dialog is looked up in the window's tree, as none of the three ways of opening it
        // above hands back a pointer.
        QDialog *open = window.findChild<QDialog *>();
        QVERIFY(open);
        if (!noticeFirst)
            shown = notice();
        const QImage image = window.grab().toImage();
        const QRect box = shown->boxGeometry();
        // A point 8 pixels inside the box's left edge at half its height, so the colour is the
        // notice's own. Lightness runs from 0 to 255, and an undimmed light box would be above
        // 160.
        const QColor inBox = image.pixelColor(box.left() + 8, box.center().y());
        QVERIFY2(inBox.lightness() < 160, qPrintable(inBox.name()));
        open->reject();
    }

    void endsWithItsWindow()
    {
        auto window = std::make_unique<QWidget>();
        window->show();
        QPointer<ToastOverlay> notice = ToastOverlay::show(window.get(), QStringLiteral("Saved"), 20);
        window.reset();
        QVERIFY(!notice);
        // Waits past the 20 the notice was given, so a timer that outlived the window would fire
        // while this test is still running.
        QTest::qWait(40); // its timer went with it
    }
};

// Supplies main() with an application object and runs the private slots in order. The .moc include
// below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestToastOverlay)
#include "test_toast_overlay.moc"
