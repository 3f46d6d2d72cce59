/*
 * Checks the shell's widgets with real show, resize and mouse events: a panel that builds its
 * content when it opens, a handle that turns mouse moves into drag callbacks, and a scaffold that
 * reports its rail width to the shell controller. Work that ends in an animation or a later turn
 * of the event loop is polled with the QTRY macros, while direct effects are compared at once.
 * Several tests destroy or hide a widget halfway to check that it still ends what it began.
 */
#include "src/app/shell/animated_shell_panel.h"
#include "src/app/shell/shell_controller.h"
#include "src/app/shell/shell_resize_handle.h"
#include "src/app/shell/sub_rail_scaffold.h"

#include <QPointer>
#include <QTest>

namespace {
// Records what a handle calls back. The callbacks keep a pointer to this struct, so it must not
// move once attached. Tests declare it after the handle and so lose it first, which means a drag
// must be over when the test returns.
struct Calls {
    int starts = 0, ends = 0, doubles = 0;
    QList<qreal> moves;
    void attach(ShellResizeHandle &handle)
    {
        handle.onDragStart = [this] { ++starts; };
        handle.onDragEnd = [this] { ++ends; };
        handle.onDrag = [this](qreal dx) { moves << dx; };
        handle.onDoubleTap = [this] { ++doubles; };
    }
};
} // namespace

class TestShellPanels : public QObject {
    Q_OBJECT
private slots:
    void panelClosesThenDropsContent()
    {
        QWidget host;
        host.resize(600, 400);
        auto *panel = new AnimatedShellPanel(&host);
        int built = 0;
        // The factory runs once for each time the content is built, so the counter tells a rebuilt
        // content from a kept one.
        panel->setContentFactory([&built](QWidget *parent) {
            ++built;
            return new QWidget(parent);
        });
        QVERIFY(!panel->content()); // closed: nothing is built
        host.show();
        // The arguments are the panel's width, the content's width and whether to animate. Without
        // animation the width applies at once.
        panel->setTarget(248, 248, false);
        QCOMPARE(built, 1);
        // A QPointer turns null when the widget is deleted, so the checks below can watch it
        // disappear without touching freed memory.
        QPointer<QWidget> content = panel->content();
        QVERIFY(content);
        QCOMPARE(panel->width(), 248);
        QCOMPARE(content->width(), 248);

        panel->setTarget(0, 248, true);
        // Clipped while it closes: the width animates over content kept at its full width.
        QVERIFY(panel->holdsContent());
        QTRY_VERIFY(panel->width() < 248);
        // A slow run may already have finished the animation and dropped the content, so a null
        // pointer is accepted here.
        QVERIFY(!content || content->width() == 248); // cut off, never squeezed
        QTRY_COMPARE(panel->width(), 0);
        QTRY_VERIFY(!content); // dropped once the animation has ended
        QVERIFY(!panel->content());

        panel->setTarget(300, 300, false); // opening builds it anew
        QCOMPARE(built, 2);
        QVERIFY(panel->holdsContent());
        QCOMPARE(panel->content()->width(), 300);
        QCOMPARE(panel->width(), 300);

        // Opened again before the end of the turn that would drop it: the content stays.
        content = panel->content();
        panel->setTarget(0, 300, false);
        panel->setTarget(300, 300, false);
        // Lets whatever the brief close had queued run now, so a drop that was not called off
        // would show in the next two checks.
        QCoreApplication::processEvents();
        QCOMPARE(panel->content(), content.data());
        QCOMPARE(built, 2);
    }

    void handleDragProtocol()
    {
        ShellResizeHandle handle;
        handle.resize(6, 200);
        handle.show();
        Calls calls;
        calls.attach(handle);

        // A press and release without movement starts nothing.
        QTest::mousePress(&handle, Qt::LeftButton, {}, QPoint(3, 100));
        QTest::mouseRelease(&handle, Qt::LeftButton, {}, QPoint(3, 100));
        QCOMPARE(calls.starts + calls.ends, 0);

        QTest::mousePress(&handle, Qt::LeftButton, {}, QPoint(3, 100));
        // Moves report the step since the last position, not the distance from the press: 3 to 13
        // gives 10, and 13 to 8 gives -5. The first move is also what starts the drag.
        QTest::mouseMove(&handle, QPoint(13, 100));
        QTest::mouseMove(&handle, QPoint(8, 100));
        QVERIFY(handle.isDragging());
        QTest::mouseRelease(&handle, Qt::LeftButton, {}, QPoint(8, 100));
        QCOMPARE(calls.starts, 1);
        QCOMPARE(calls.moves, (QList<qreal>{10, -5}));
        QCOMPARE(calls.ends, 1);
        QVERIFY(!handle.isDragging());
        // The release at x = 8 is outside the handle, which is only 6 wide, so the hover must end
        // with the drag.
        QVERIFY(!handle.isHovered());

        QTest::mouseDClick(&handle, Qt::LeftButton, {}, QPoint(3, 100));
        QCOMPARE(calls.doubles, 1);
    }

    void cancelledDragEndsOnce()
    {
        ShellResizeHandle handle;
        handle.resize(6, 200);
        handle.show();
        Calls calls;
        calls.attach(handle);
        QTest::mousePress(&handle, Qt::LeftButton, {}, QPoint(3, 100));
        QTest::mouseMove(&handle, QPoint(20, 100));
        handle.hide(); // the system took the pointer
        QCOMPARE(calls.ends, 1);
        handle.show();
        // The hide has already ended the drag, so this late release must not report a second end.
        QTest::mouseRelease(&handle, Qt::LeftButton, {}, QPoint(20, 100));
        QCOMPARE(calls.ends, 1);
    }

    // If the handle vanished without calling onDragEnd, the controller would stay in its dragging
    // state. The controller is declared first because the callbacks refer to it and may run after
    // the handle is gone.
    void removedMidDragEndsTheControllersDrag()
    {
        ShellController shell;
        auto handle = std::make_unique<ShellResizeHandle>();
        handle->onDragStart = [&shell] { shell.beginClientRailDrag(); };
        handle->onDragEnd = [&shell] { shell.endClientRailDrag(); };
        handle->resize(6, 200);
        handle->show();
        QTest::mousePress(handle.get(), Qt::LeftButton, {}, QPoint(3, 100));
        QTest::mouseMove(handle.get(), QPoint(30, 100));
        QVERIFY(shell.clientRailDragging());
        handle->setAttribute(Qt::WA_DontShowOnScreen); // no hide event on the way out
        handle.reset();
        QTRY_VERIFY(!shell.clientRailDragging());
    }

    void gripColours()
    {
        // The second flag makes the grip lighter when the first is true and darker when it is
        // false.
        QCOMPARE(ShellResizeHandle::gripColor(true, false), QColor(0x4A, 0x4A, 0x46));
        QCOMPARE(ShellResizeHandle::gripColor(true, true), QColor(0x7A, 0x79, 0x75));
        QCOMPARE(ShellResizeHandle::gripColor(false, false), QColor(0xB4, 0xBC, 0xD1));
        QCOMPARE(ShellResizeHandle::gripColor(false, true), QColor(0x8B, 0x95, 0xB2));
    }

    void subRailReportsAndReleases()
    {
        ShellController shell;
        auto page = std::make_unique<SubRailScaffold>(new QWidget, new QWidget, 232, &shell);
        page->resize(600, 400);
        page->show();
        // At 600 wide the rail gets 167.04, which is 0.72 of the requested 232; at 900 it gets the
        // full 232.
        QTRY_COMPARE(shell.subRailWidth(), 167.04);
        page->resize(900, 400);
        QTRY_COMPARE(shell.subRailWidth(), 232.0);

        // A new page that reported first keeps its width when the old one goes.
        SubRailScaffold next(new QWidget, new QWidget, 200, &shell);
        next.resize(900, 400);
        next.show();
        QTRY_COMPARE(shell.subRailWidth(), 200.0);
        page.reset();
        // The width is already 200, so a polling check would pass at once. The wait gives a late
        // release from the old page time to arrive first.
        QTest::qWait(10);
        QCOMPARE(shell.subRailWidth(), 200.0);
    }
};

// Widgets need a full QApplication, which this macro creates.
QTEST_MAIN(TestShellPanels)
#include "test_shell_panels.moc"
