/*
 * Exercises the static DesktopWindow functions against real widgets: sizing and centring, work
 * delayed until the first frame, dragging and maximising by a title region, and focus listeners. A
 * test hands over its window with setWindow before calling anything that acts on it, and cleanup
 * takes it away again. Since much of the behaviour arrives through the event loop, the tests wait
 * for exposure or activation and poll with the QTRY macros. The last test covers the keychain
 * health report, which needs no window.
 */
#include "src/core/platform/desktop_window.h"
#include "src/core/platform/install_health.h"

#include <QApplication>
#include <QCoroTask>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

class TestDesktopWindow : public QObject {
    Q_OBJECT
private slots:
    // Runs after each test function and data row, so none starts with a window registered by the
    // one before.
    void cleanup() { DesktopWindow::setWindow(nullptr); }

    void operationsWithoutAWindowFail()
    {
        QVERIFY_THROWS_EXCEPTION(DesktopWindowError, DesktopWindow::initialise());
        QVERIFY_THROWS_EXCEPTION(DesktopWindowError, DesktopWindow::toggleMaximize());
        DesktopWindow::removeFocusListener(this); // unknown key: ignored
        QCOMPARE(DesktopWindow::focusListenerCount(), 0);
    }

    // The window is centred by halving the spare room: (1920 - 1280) / 2 = 320 and (1040 - 820) /
    // 2 = 110. On the second display the origin is added: 1920 + 640 = 2560 and 40 + 290 = 330. In
    // the last row the spare room is negative, so the window keeps its size and starts at the
    // area's top left corner, which leaves its top edge reachable.
    void centredGeometry_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("full HD") << QRect(0, 0, 1920, 1040) << QRect(320, 110, 1280, 820);
        QTest::newRow("second display") << QRect(1920, 40, 2560, 1400) << QRect(2560, 330, 1280, 820);
        QTest::newRow("smaller than the window") << QRect(100, 30, 1024, 700) << QRect(100, 30, 1280, 820);
    }
    void centredGeometry()
    {
        QFETCH(QRect, available);
        QFETCH(QRect, expected);
        QCOMPARE(DesktopWindow::centredGeometry(DesktopWindow::initialSize, available), expected);
    }

    void initialiseSizesCentresAndShows()
    {
        QWidget window;
        // Starts maximised so that the check below proves initialise() clears that state.
        window.setWindowState(Qt::WindowMaximized);
        DesktopWindow::setWindow(&window);
        DesktopWindow::initialise();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.isVisible());
        QVERIFY(!window.isMaximized());
        QVERIFY(window.windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(window.size(), QSize(1280, 820));
        QCOMPARE(window.minimumSize(), QSize(940, 620));
        // The window carries the product's mark at every size a desktop asks for, handed over
        // once its first picture is out.
        for (int size : {16, 32, 48, 256})
            QTRY_VERIFY2(window.windowIcon().availableSizes().contains(QSize(size, size)), qPrintable(QString::number(size)));
        QVERIFY(!QApplication::windowIcon().isNull());
        // The expected position depends on the screen under the mouse pointer, or on the primary
        // screen if the pointer is on none.
        QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        QCOMPARE(window.pos(), DesktopWindow::centredGeometry(window.size(), screen->availableGeometry()).topLeft());
        // A request below the minimum size is raised to it, in both directions.
        window.resize(500, 300);
        QCOMPARE(window.size(), QSize(940, 620));
    }

    // Work put off until the first frame runs once, after the window's first exposure; put off
    // once the window is on the screen, it runs on the next turn. Never within the call.
    void afterFirstFrame()
    {
        QWidget window;
        DesktopWindow::setWindow(&window);
        DesktopWindow::initialise();
        int runs = 0;
        bool exposedThen = false;
        DesktopWindow::afterFirstFrame([&] {
            ++runs;
            exposedThen = window.windowHandle() && window.windowHandle()->isExposed();
        });
        // No event has been processed since the call, so the work cannot have run yet.
        QCOMPARE(runs, 0);
        QTRY_COMPARE(runs, 1);
        QVERIFY(exposedThen);
        // Gives a mistaken second run time to show itself.
        QTest::qWait(20);
        QCOMPARE(runs, 1);
        DesktopWindow::afterFirstFrame([&] { ++runs; });
        QCOMPARE(runs, 1);
        QTRY_COMPARE(runs, 2);
    }

    // The region moves and maximises the window; a control inside it keeps its own clicks.
    void dragAreaDoubleClickTogglesMaximise()
    {
        QWidget window;
        auto *bar = new QWidget;
        auto *barLayout = new QVBoxLayout(bar);
        auto *button = new QPushButton(QStringLiteral("Close"));
        barLayout->addWidget(button);
        auto *layout = new QVBoxLayout(&window);
        QWidget *area = DesktopWindow::dragArea(bar);
        layout->addWidget(area);
        DesktopWindow::setWindow(&window);
        window.resize(400, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // dragArea() takes the bar into the widget it returns, so only the area goes into the
        // window's layout.
        QCOMPARE(bar->parentWidget(), area);

        QSignalSpy clicked(button, &QPushButton::clicked);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        QVERIFY(!window.isMaximized());

        // A point in the layout margin beside the button, translated to the area's coordinates
        // because the events below are sent to the area.
        const QPoint free = bar->mapTo(area, QPoint(1, 1));
        QTest::mouseDClick(area, Qt::LeftButton, {}, free);
        QTRY_VERIFY(window.isMaximized());
        QTest::mouseDClick(area, Qt::LeftButton, {}, free);
        QTRY_VERIFY(!window.isMaximized());

        // A drag where the platform has no native move (offscreen) moves the window by hand.
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            return;
        const QPoint before = window.pos();
        QTest::mousePress(area, Qt::LeftButton, {}, free);
        // Built by hand so that the move carries the left button as held; for a move, the button
        // that caused the event is NoButton.
        QMouseEvent move(QEvent::MouseMove, QPointF(free + QPoint(40, 25)),
                         QPointF(area->mapToGlobal(free + QPoint(40, 25))), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(area, &move);
        QTest::mouseRelease(area, Qt::LeftButton, {}, free + QPoint(40, 25));
        // The window must follow the pointer by exactly the distance dragged.
        QCOMPARE(window.pos(), before + QPoint(40, 25));
    }

    void focusListenersRegisterOnce()
    {
        QWidget window;
        DesktopWindow::setWindow(&window);
        int calls = 0;
        // Only the addresses serve as keys, so two variables with the same value are still
        // different listeners.
        const int keyA = 0, keyB = 0;
        DesktopWindow::addFocusListener(&keyA, [&calls] { ++calls; });
        DesktopWindow::addFocusListener(&keyA, [&calls] { calls += 100; });
        DesktopWindow::addFocusListener(&keyB, [&calls] { calls += 10; });
        QCOMPARE(DesktopWindow::focusListenerCount(), 2);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The second registration under keyA is ignored: 1 + 10 = 11. Replacing the first would
        // give 110, and keeping both 111.
        QTRY_COMPARE(calls, 11);
        DesktopWindow::removeFocusListener(&keyA);
        // Removing a key a second time has no effect.
        DesktopWindow::removeFocusListener(&keyA);
        DesktopWindow::removeFocusListener(&keyB);
        QCOMPARE(DesktopWindow::focusListenerCount(), 0);
    }

    void keychainIsHealthy()
    {
        // Runs an event loop until the task has finished, then returns its result.
        const KeychainHealth health = QCoro::waitFor(InstallHealth::keychain());
        QVERIFY(health.ok);
        QCOMPARE(health, KeychainHealth::healthy());
        QVERIFY(health.userMessage().isEmpty());
        QCOMPARE(health.diagnostics(), QStringLiteral("keychain probe: ok=true status=- (-) signed=true "
                                                      "entitled=true authority=- team=-"));
        // Only three fields are set, so the report below also shows the defaults: the flags are
        // false and an empty authority is printed as a dash.
        KeychainHealth refused;
        refused.status = -25308;
        refused.statusText = QStringLiteral("interaction not allowed");
        refused.team = QStringLiteral("T1");
        QVERIFY(!refused.userMessage().isEmpty());
        QCOMPARE(refused.diagnostics(), QStringLiteral("keychain probe: ok=false status=-25308 (interaction not allowed) "
                                                       "signed=false entitled=false authority=- team=T1"));
    }
};

QTEST_MAIN(TestDesktopWindow)
#include "test_desktop_window.moc"
