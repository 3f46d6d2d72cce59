/*
 * Drives the update gate through its real parts: a release document goes into a test workspace, an
 * UpdateController judges it, and a ForcedUpdateGate puts a card over a small page, either
 * optional or blocking. TlsFixture answers the downloads, while installer starts, opened links and
 * the closing after an install are recorded instead of carried out. One server serves the whole
 * run; the workspace and the records are renewed for each test. Tests publish first, wait with
 * spinUntil() until the gate has followed, and then click. Two table tests call static text and
 * layout functions directly.
 */
#include "src/design/brisko_button.h"
#include "src/features/update/controllers/update_controller.h"
#include "src/features/update/services/update_messages.h"
#include "src/features/update/widgets/forced_update_gate.h"
#include "src/features/update/widgets/update_card.h"
#include "src/widgets/ds/ds_icon_button.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/window_title_bar.h"

#include "tls_fixture.h"
#include "update_test_support.h"
#include "update_workspace.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace test_support;
using namespace std::chrono_literals;

namespace {

struct Launch {
    QString program;
    QStringList arguments;
    QByteArray content; // the file as it was when it was started
};

// Used as the installer's process start. The strings are taken by value so the coroutine owns
// them, and the file is read before returning so that removing it later can't change what the test
// compares. `launches` is only borrowed and must outlive the call. Success is reported at once,
// which lets the install go on to the closing of the window.
QCoro::Task<InstallerStart> recordStart(QString program, QStringList arguments, QList<Launch> *launches)
{
    QFile file(program);
    file.open(QIODevice::ReadOnly);
    launches->append({program, arguments, file.readAll()});
    co_return InstallerStart{true, {}};
}

// A page with a button and a text field, to see what reaches it.
struct Page {
    // Declared first because the button and field take it as parent in their own initialisers, and
    // members are initialised in declaration order.
    QWidget *widget = new QWidget;
    QPushButton *button = new QPushButton(QStringLiteral("Page button"), widget);
    QLineEdit *field = new QLineEdit(widget);
    int clicks = 0;
    Page()
    {
        auto *layout = new QVBoxLayout(widget);
        layout->addWidget(button);
        layout->addWidget(field);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
    }
};

} // namespace

class TestForcedUpdateGate : public QObject {
    Q_OBJECT
private:
    // Renewed by init(), and released by cleanup() after the test's Scene, a local variable, is
    // gone; the controller is built on its services and must not outlive them.
    std::unique_ptr<UpdateWorkspace> m_ws;
    std::unique_ptr<TlsFixture> m_server;
    QByteArray m_installer = QByteArray(200 * 1024, 'i');
    QList<Launch> m_launches;
    QList<QUrl> m_opened;

    // Builds a started controller that takes itself for version 2.1.1+15 on Windows. That version
    // lies between the two minimums the tests publish: with 2.2.0 as the latest, a minimum of
    // 2.0.0 makes the update optional and one of 2.2.0 makes it required. The callbacks write into
    // this test object, which outlives the controller.
    std::unique_ptr<UpdateController> controller()
    {
        UpdateInstaller::Options installerOptions;
        installerOptions.tls = m_server->clientTls();
        installerOptions.startProcess = [this](QString program, QStringList arguments) {
            return recordStart(program, arguments, &m_launches);
        };
        UpdateController::Options options;
        options.platform = ReleasePlatform::windows;
        options.readVersion = [] { return QStringLiteral("2.1.1+15"); };
        options.openUrl = [this](const QUrl &url) {
            m_opened.append(url);
            return true;
        };
        auto c = std::make_unique<UpdateController>(m_ws->services, std::make_unique<UpdateInstaller>(installerOptions), options);
        c->start();
        return c;
    }

    // Counts the "/" and Escape presses of one window, as a page's application-wide key
    // handler (the campaign page's) would act on them.
    class WindowKeys : public QObject {
    public:
        WindowKeys(QWidget *window, int *count) : m_window(window), m_count(count) { qApp->installEventFilter(this); }
        ~WindowKeys() override { qApp->removeEventFilter(this); }

    protected:
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            auto *widget = qobject_cast<QWidget *>(watched);
            // Key presses also pass through the native window object, which isn't a QWidget; the
            // cast leaves those out so that one press counts once.
            if (event->type() == QEvent::KeyPress && widget && widget->window() == m_window) {
                const int key = static_cast<QKeyEvent *>(event)->key();
                if (key == Qt::Key_Slash || key == Qt::Key_Escape) {
                    ++*m_count;
                    // Consuming the key also stops Qt from offering it to the parent widgets,
                    // where this filter would count it again.
                    return true;
                }
            }
            return false;
        }

    private:
        QWidget *m_window;
        int *m_count;
    };

    // A controller and a gate around a page, shown.
    struct Scene {
        // The order of these members matters: the gate is built from the page and the controller,
        // and the key filter from the gate. They are destroyed in reverse, so the gate goes before
        // the controller it was given. Some keep the addresses of others, so a Scene is made on
        // the heap and isn't moved.
        std::unique_ptr<UpdateController> controller;
        Page page;
        ForcedUpdateGate gate{page.widget, controller.get()};
        int closes = 0;
        int pageKeys = 0;
        WindowKeys keys{&gate, &pageKeys};
        explicit Scene(std::unique_ptr<UpdateController> c) : controller(std::move(c))
        {
            // Counts the close request that follows an install and leaves the window open for
            // further checks. The title bar's own close button doesn't depend on this and does
            // hide the gate.
            gate.setWindowCloser([this] { ++closes; });
            gate.resize(1000, 700);
            gate.show();
            QVERIFY(QTest::qWaitForWindowExposed(&gate));
        }
    };
    std::unique_ptr<Scene> scene() { return std::make_unique<Scene>(controller()); }

    // Makes the document to publish. With `digest` false the SHA-256 is left out, and the update
    // can then be downloaded by hand but not installed in place. `path` picks the server route and
    // so the way the download goes.
    QVariantMap release(const QString &minimum, bool digest = true, const QString &path = QStringLiteral("/Brisko-Setup.exe"))
    {
        QVariantMap doc{{"latestVersion", "2.2.0"},
                        {"minSupportedVersion", minimum},
                        {"downloadUrlWindows", m_server->url(path)},
                        {"notes", "- Faster reports\n\n• Studio fixes\n  * New rail\n   "}};
        if (digest)
            doc.insert(QStringLiteral("sha256Windows"),
                       QString::fromLatin1(QCryptographicHash::hash(m_installer, QCryptographicHash::Sha256).toHex()));
        return doc;
    }

private slots:
    void initTestCase()
    {
        m_server = std::make_unique<TlsFixture>();
        m_server->route(QStringLiteral("/Brisko-Setup.exe"), {200, m_installer});
        m_server->route(QStringLiteral("/nolength/Setup.exe"), {200, m_installer, TlsRoute::Length::none, 0, {}, 4096});
    }
    void init()
    {
        m_ws = std::make_unique<UpdateWorkspace>();
        m_launches.clear();
        m_opened.clear();
    }
    void cleanup() { m_ws.reset(); }
    void cleanupTestCase() { m_server.reset(); }

    void changeLines_data()
    {
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("bullets and blanks") << "- Faster reports\n\n• Studio fixes\n  * New rail\n   "
                                            << QStringList{"Faster reports", "Studio fixes", "New rail"};
        QTest::newRow("middle dot, crlf") << "·  One\r\nTwo - three" << QStringList{"One", "Two - three"};
        QTest::newRow("only blanks") << "\n  \n" << QStringList{};
        // One bullet is removed per line, so the second hyphen of "-- twice" stays, as does the
        // hyphen within "Two - three".
        QTest::newRow("one bullet only") << "-- twice" << QStringList{"- twice"};
    }
    void changeLines()
    {
        QFETCH(QString, notes);
        QFETCH(QStringList, lines);
        QCOMPARE(UpdateCard::changeLines(notes), lines);
    }

    // From 600 pixels of width an optional card leaves the full-width layout for the corner. At
    // 599 it is 599 - 32 = 567 wide with margins of 16; at 600 it is 440 wide with its left edge
    // at 600 - 20 - 440 = 140.
    void cardPlacement_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("required");
        QTest::addColumn<QRect>("box");
        QTest::newRow("narrow spans") << QSize(599, 500) << false << QRect(16, 500 - 16 - 200, 599 - 32, 200);
        QTest::newRow("corner at 600") << QSize(600, 500) << false << QRect(600 - 20 - 440, 500 - 20 - 200, 440, 200);
        QTest::newRow("required centred") << QSize(1280, 820) << true << QRect((1280 - 440) / 2, (820 - 200) / 2, 440, 200);
        // Too small for the card: 24 pixels are kept on each side, so the width shrinks to 400 -
        // 48 = 352 and the height to 220 - 48 = 172, below the 200 asked for.
        QTest::newRow("required small") << QSize(400, 220) << true << QRect(24, 24, 352, 172);
    }
    void cardPlacement()
    {
        QFETCH(QSize, size);
        QFETCH(bool, required);
        QFETCH(QRect, box);
        QCOMPARE(ForcedUpdateGate::cardBox(size, required, 200), box);
    }

    void followsTheController()
    {
        const auto sc = scene();
        Page &page = sc->page;
        ForcedUpdateGate &gate = sc->gate;
        QVERIFY(!gate.card());

        m_ws->publish(release(QStringLiteral("2.0.0")));
        QVERIFY(spinUntil([&] { return gate.card() != nullptr; }));
        QVERIFY(!gate.blocking());
        UpdateCard *card = gate.card();
        QCOMPARE(card->findChild<DsText *>()->text(), QStringLiteral("Update to 2.2.0"));
        QCOMPARE(card->primaryButton()->text(), QStringLiteral("Install and restart"));
        QCOMPARE(card->changeList()->findChildren<DsText *>().size(), 3);
        QVERIFY(card->hint()->isVisible());
        QVERIFY(card->hint()->text().contains(QStringLiteral("brisko.app/download")));
        // The page stays usable beside the optional card.
        QTest::mouseClick(page.button, Qt::LeftButton);
        QCOMPARE(page.clicks, 1);
        // The gate is 1000 wide, so a corner card with a margin of 20 has its right edge at 979,
        // past the limit of 960.
        QVERIFY(card->geometry().right() > gate.width() - 40);

        // The same version with its minimum raised from 2.0.0 to 2.2.0, now above the running
        // 2.1.1, turns the open offer into a block. The card is asked for again because the old
        // pointer may no longer be the one on show.
        m_ws->publish(release(QStringLiteral("2.2.0")));
        QVERIFY(spinUntil([&] { return gate.blocking(); }));
        QCOMPARE(gate.card()->findChild<DsText *>()->text(), QStringLiteral("Update required"));

        m_ws->withdraw();
        QVERIFY(spinUntil([&] { return !gate.card() && !gate.blocking(); }));
        QVERIFY(page.widget->isEnabled());
    }

    void requiredUpdateSwallowsPointerAndKeyboard()
    {
        const auto sc = scene();
        Page &page = sc->page;
        ForcedUpdateGate &gate = sc->gate;
        page.field->setFocus();
        QVERIFY(spinUntil([&] { return page.field->hasFocus(); }));
        QTest::keyClick(&gate, Qt::Key_Escape); // heard before the block
        // Proves that the counter works; without this, the zero at the end would also pass with a
        // filter that heard nothing.
        QCOMPARE(sc->pageKeys, 1);
        sc->pageKeys = 0;

        m_ws->publish(release(QStringLiteral("2.2.0")));
        QVERIFY(spinUntil([&] { return gate.blocking(); }));
        // Pointer: a click where the page's button is lands on the dim layer.
        const QPoint onButton = page.button->mapTo(&gate, QPoint(4, page.button->height() / 2)); // beside the card
        QCOMPARE(gate.childAt(onButton)->objectName(), QStringLiteral("update-blocker"));
        QTest::mouseClick(gate.childAt(onButton), Qt::LeftButton, {}, gate.childAt(onButton)->mapFrom(&gate, onButton));
        QCOMPARE(page.clicks, 0);
        // Keyboard: the focus is on the card and never reaches the page, not even by Tab.
        QVERIFY(spinUntil([&] { return QApplication::focusWidget() != nullptr; }));
        QVERIFY(gate.card()->isAncestorOf(QApplication::focusWidget()));
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY(!page.widget->isAncestorOf(QApplication::focusWidget()));
        }
        // Asks for focus directly and then sends keys straight to the field, so ways into the page
        // that don't use Tab are covered too.
        page.field->setFocus();
        QVERIFY(!page.field->hasFocus());
        QTest::keyClicks(page.field, QStringLiteral("typed"));
        QVERIFY(page.field->text().isEmpty());
        // Nor do the page's application-wide key handlers hear "/" or Escape, wherever they land.
        for (QWidget *target : {static_cast<QWidget *>(&gate), static_cast<QWidget *>(page.widget), static_cast<QWidget *>(page.field)}) {
            QTest::keyClick(target, Qt::Key_Slash);
            QTest::keyClick(target, Qt::Key_Escape);
        }
        QCOMPARE(sc->pageKeys, 0);

        // Lowering the minimum lifts the block at once.
        m_ws->publish(release(QStringLiteral("2.0.0")));
        QVERIFY(spinUntil([&] { return !gate.blocking(); }));
        QTest::mouseClick(page.button, Qt::LeftButton);
        QCOMPARE(page.clicks, 1);
    }

    // The block leaves the frameless window its own frame: the drag area moves the window and
    // its minimise and close buttons act, over the dim, while the page behind stays blocked.
    void requiredUpdateLeavesTheWindowsOwnControls()
    {
        const auto sc = scene();
        ForcedUpdateGate &gate = sc->gate;
        QVERIFY(!gate.frameStrip()->isVisible());
        m_ws->publish(release(QStringLiteral("2.2.0")));
        QVERIFY(spinUntil([&] { return gate.blocking(); }));
        QVERIFY(gate.frameStrip()->isVisible());

        // The buttons are what a click there reaches, at the window's top right.
        for (QAbstractButton *button : {static_cast<QAbstractButton *>(gate.frameButtons()->minimizeButton()),
                                        static_cast<QAbstractButton *>(gate.frameButtons()->maximizeButton()),
                                        static_cast<QAbstractButton *>(gate.frameButtons()->closeButton())}) {
            const QPoint centre = button->mapTo(&gate, button->rect().center());
            // childAt() returns the topmost child at that point, so equality shows that neither
            // the dim layer nor the card covers the button.
            QCOMPARE(gate.childAt(centre), button);
            QVERIFY(button->isEnabled());
            QVERIFY(centre.y() < ForcedUpdateGate::frameHeight && centre.x() > gate.width() - 4 * ForcedUpdateGate::frameButtonSize);
        }

        // Dragging the free width of the strip moves the window.
        const QPoint grab(200, ForcedUpdateGate::frameHeight / 2);
        QWidget *area = gate.childAt(grab);
        QVERIFY(area && area != gate.blocker() && gate.frameStrip()->isAncestorOf(area));
        const QPoint before = gate.pos();
        const QPoint globalGrab = gate.mapToGlobal(grab);
        const auto send = [area](QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
            // The local position is worked out anew from the global one for each event, because
            // the window may already have moved under the pointer after the first step.
            QMouseEvent event(type, area->mapFromGlobal(global), area->mapFromGlobal(global), global, Qt::LeftButton,
                              buttons, Qt::NoModifier);
            QApplication::sendEvent(area, &event);
        };
        send(QEvent::MouseButtonPress, globalGrab, Qt::LeftButton);
        send(QEvent::MouseMove, globalGrab + QPoint(30, 20), Qt::LeftButton);
        send(QEvent::MouseMove, globalGrab + QPoint(60, 40), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, globalGrab + QPoint(60, 40), Qt::NoButton);
        // Two moves to the offsets (30, 20) and (60, 40) must end at (60, 40) in total; adding
        // each offset to the current position would give (90, 60).
        QTRY_COMPARE(gate.pos(), before + QPoint(60, 40));

        QTest::mouseClick(gate.frameButtons()->minimizeButton(), Qt::LeftButton);
        QTRY_VERIFY(gate.isMinimized());
        gate.showNormal();
        QTest::mouseClick(gate.frameButtons()->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(!gate.isVisible());
        QCOMPARE(sc->page.clicks, 0);
    }

    // The whole road: a required update, Install, the download with progress from the HTTPS
    // server, the digest, the hand-off to the installer, and the window closing 600 ms later.
    void installHandsOverToTheVerifiedInstaller()
    {
        const auto sc = scene();
        UpdateController *c = sc->controller.get();
        ForcedUpdateGate &gate = sc->gate;
        const int &closes = sc->closes;
        m_ws->publish(release(QStringLiteral("2.2.0")));
        QVERIFY(spinUntil([&] { return gate.card() != nullptr; }));

        QStringList labels;
        connect(c, &UpdateController::changed, this, [&] {
            // Equal neighbours are dropped, since `changed` can fire several times under one
            // label. The percentages in between depend on how the data arrives, so the checks
            // below name just the fixed labels.
            const QString label = UpdateCard::buttonLabel(*c);
            if (labels.isEmpty() || labels.constLast() != label)
                labels.append(label);
        });
        QTest::mouseClick(gate.card()->primaryButton(), Qt::LeftButton);
        // Disabled already when the click returns, before any waiting, so a second click can't
        // start a second download.
        QVERIFY(!gate.card()->primaryButton()->isEnabled());
        QVERIFY(spinUntil([&] { return closes == 1; }));
        QCOMPARE(m_launches.size(), 1);
        QCOMPARE(m_launches.at(0).content, m_installer);
        QVERIFY(m_launches.at(0).program.endsWith(QStringLiteral("/Brisko-2.2.0.exe")));
        QCOMPARE(m_launches.at(0).arguments, UpdateInstaller::installerArguments());
        QCOMPARE(labels.constFirst(), QStringLiteral("Downloading 0%"));
        QVERIFY(labels.contains(QStringLiteral("Downloading 100%")));
        QVERIFY(labels.contains(QStringLiteral("Verifying…")));
        QCOMPARE(labels.constLast(), QStringLiteral("Installing…"));
        QVERIFY(m_opened.isEmpty());
    }

    void noLengthShowsARunningBar()
    {
        const auto sc = scene();
        UpdateController *c = sc->controller.get();
        ForcedUpdateGate &gate = sc->gate;
        m_ws->publish(release(QStringLiteral("2.0.0"), true, QStringLiteral("/nolength/Setup.exe")));
        QVERIFY(spinUntil([&] { return gate.card() != nullptr; }));
        QTest::mouseClick(gate.card()->primaryButton(), Qt::LeftButton);
        QVERIFY(spinUntil([&] { return c->stage() == InstallStage::downloading && gate.card()->progressBar()->isVisible(); }));
        // Without a length there is no percentage to work out, so the label carries no number and
        // the bar runs without a value.
        QVERIFY(spinUntil([&] { return gate.card()->primaryButton()->text() == QStringLiteral("Downloading…"); }));
        QVERIFY(gate.card()->progressBar()->indeterminate());
        c->dispose(); // ends the stalled download
    }

    void withoutADigestTheDownloadPageOpens()
    {
        const auto sc = scene();
        ForcedUpdateGate &gate = sc->gate;
        m_ws->publish(release(QStringLiteral("2.2.0"), false));
        QVERIFY(spinUntil([&] { return gate.card() != nullptr; }));
        // The server is shared and other tests may have fetched this file already, so the count is
        // compared before and after instead of with zero.
        const qsizetype downloadsBefore = m_server->paths().count("/Brisko-Setup.exe");
        QCOMPARE(gate.card()->primaryButton()->text(), QStringLiteral("Download the update"));
        QTest::mouseClick(gate.card()->primaryButton(), Qt::LeftButton);
        QVERIFY(spinUntil([&] { return !m_opened.isEmpty(); }));
        QCOMPARE(m_opened.constFirst(), QUrl(m_server->url(QStringLiteral("/Brisko-Setup.exe"))));
        // A download or installer started by mistake would need a moment to show up; checking at
        // once could miss it.
        QTest::qWait(50);
        QVERIFY(m_launches.isEmpty());
        QCOMPARE(m_server->paths().count("/Brisko-Setup.exe"), downloadsBefore);
    }

    void afterAFailedInstallTheManualRoadShows()
    {
        m_server->route(QStringLiteral("/broken/Setup.exe"), {500, "no"});
        const auto sc = scene();
        UpdateController *c = sc->controller.get();
        ForcedUpdateGate &gate = sc->gate;
        m_ws->publish(release(QStringLiteral("2.0.0"), true, QStringLiteral("/broken/Setup.exe")));
        QVERIFY(spinUntil([&] { return gate.card() != nullptr; }));
        QTest::mouseClick(gate.card()->primaryButton(), Qt::LeftButton);
        // The 500 answer ends the install in the failed stage. The card then names the status,
        // offers a retry and swaps the hint for a button that opens the download address.
        QVERIFY(spinUntil([&] { return c->stage() == InstallStage::failed; }));
        UpdateCard *card = gate.card();
        QCOMPARE(card->errorText()->text(), update_messages::serverStatus(500));
        QVERIFY(card->errorText()->isVisible());
        QCOMPARE(card->primaryButton()->text(), QStringLiteral("Try again"));
        QVERIFY(card->manualButton()->isVisible());
        QVERIFY(!card->hint()->isVisible());
        QTest::mouseClick(card->manualButton(), Qt::LeftButton);
        QCOMPARE(m_opened.size(), 1);
    }
};

QTEST_MAIN(TestForcedUpdateGate)
#include "test_forced_update_gate.moc"
