// The section list and the 48-pixel section rail: selection and enablement, pending counts from
// a stream, tooltips, glyph sizes and fills (never a ripple), the list's keys.

#include "src/app/shell/rails/section_rail.h"
#include "src/app/shell/shell_controller.h"
#include "src/design/button_keys.h"
#include "src/design/theme/app_theme.h"
#include "src/design/theme/theme_controller.h"
#include "src/widgets/shell/rail_paint.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A pending stream the test drives: every live subscription, by project.
struct FakePending {
    // One open watch: the project it was opened for and the two callbacks through which the test
    // answers it.
    struct Subscription {
        QString projectId;
        std::function<void(int)> onCount;
        std::function<void()> onError;
    };
    // Keyed by a number that is not used again, so that ending one subscription cannot remove
    // another for the same project.
    std::map<int, Subscription> live;
    int next = 0;

    // The returned function captures this object's address, so the FakePending must stay in place
    // for as long as a widget can subscribe or unsubscribe through it.
    PendingCountWatch source()
    {
        return [this](const QString &projectId, std::function<void(int)> count, std::function<void()> error) {
            const int id = ++next;
            live[id] = Subscription{projectId, std::move(count), std::move(error)};
            // The entry goes when the registration runs this callback, so `live` shows which
            // widgets are still listening and a forgotten unsubscribe can be seen as a leftover
            // entry.
            return cloud::ListenerRegistration([this, id] { live.erase(id); });
        };
    }
    int count(const QString &projectId) const
    {
        return int(std::count_if(live.begin(), live.end(), [&](const auto &e) { return e.second.projectId == projectId; }));
    }
    // Calls the callbacks while walking the map, so a callback must not end the subscription being
    // visited: erasing that entry would invalidate the iterator.
    void deliver(const QString &projectId, int n)
    {
        for (auto &[id, s] : live)
            if (s.projectId == projectId)
                s.onCount(n);
    }
    // Reports an error but leaves the entry in `live`; it is up to the subscriber to let go of its
    // registration.
    void fail(const QString &projectId)
    {
        for (auto &[id, s] : live)
            if (s.projectId == projectId)
                s.onError();
    }
};

// Members are initialised in the order they are declared, and `services` is built from the three
// before it, so it has to stay last. The pending source also points back into this object, so a
// Fixture is used where it was made and not copied.
struct Fixture {
    ShellController shell;
    // The function answers false, and the theme starts out light: in glyphSizesAndTooltips one
    // click on the switch makes it dark.
    ThemeController theme{[] { return false; }};
    FakePending pending;
    SectionRailServices services{shell, theme, pending.source(), {}};
};

} // namespace

// Each test makes its own Fixture, so sections, projects and subscriptions don't carry over. Where
// a rail and a list are built from the same services, what is clicked in one must show in the
// other through the shared ShellController.
class TestSectionRail : public QObject {
    Q_OBJECT
private slots:
    // With no project chosen, a click on a project section, in either form, must leave the shell
    // on the organisation section.
    void withoutProjectOnlyOrganisationAndSettingsWork()
    {
        Fixture f;
        SectionRail rail(f.services);
        SectionList list(f.services);
        // The rail is shown because isVisible() is false for a child of a hidden window, which
        // would let the badge check below pass for the wrong reason.
        rail.show();
        for (ShellSection section : section_rail::projectSections()) {
            QVERIFY(!section_rail::isEnabled(f.shell, section));
            QTest::mouseClick(rail.button(section), Qt::LeftButton);
            QTest::mouseClick(list.row(section), Qt::LeftButton);
            QCOMPARE(f.shell.section(), ShellSection::organisation);
            // Dimmed: on-surface-variant at 40 %.
            QVERIFY(qAbs(rail.button(section)->contentColor().alphaF() - AppTheme::of(&rail).scheme.onSurfaceVariant.alphaF() * 0.4) < 0.01);
        }
        QVERIFY(!rail.button(ShellSection::campaigns)->pendingCount()->isVisible());
        QVERIFY(f.pending.live.empty()); // no project: no stream
        QTest::mouseClick(rail.button(ShellSection::settings), Qt::LeftButton);
        QCOMPARE(f.shell.section(), ShellSection::settings);
        QTest::mouseClick(rail.button(ShellSection::organisation), Qt::LeftButton);
        QCOMPARE(f.shell.section(), ShellSection::organisation);
    }

    void selectionFollowsTheShell()
    {
        Fixture f;
        SectionRail rail(f.services);
        SectionList list(f.services);
        // Comes first because project sections refuse clicks until a project is chosen.
        f.shell.selectProject(QStringLiteral("p1"));
        QTest::mouseClick(list.row(ShellSection::reports), Qt::LeftButton);
        QCOMPARE(f.shell.section(), ShellSection::reports);
        QVERIFY(rail.button(ShellSection::reports)->isSelected());
        QVERIFY(list.row(ShellSection::reports)->isSelected());
        // A chat filling the work area shows Campaigns as selected in both forms.
        f.shell.openSession(QStringLiteral("c1"), QStringLiteral("p1"));
        QVERIFY(rail.button(ShellSection::campaigns)->isSelected());
        QVERIFY(list.row(ShellSection::campaigns)->isSelected());
        // The selection moves rather than adds: Reports, chosen by the click above, must let go.
        QVERIFY(!rail.button(ShellSection::reports)->isSelected());
    }

    // The section list is one Tab stop, on the selected section; the arrows walk its rows with
    // the keyboard, and Return or Space opens the row's section as a click does.
    void sectionListByKeys()
    {
        button_keys::install(QCoreApplication::instance());
        Fixture f;
        // Declared after the fixture so that it is destroyed first, while the services its list
        // refers to still exist.
        QWidget window;
        // The two buttons are the list's neighbours in the Tab order. That order follows the order
        // of creation, so `before`, the list and `after` must be made in this sequence.
        auto *before = new QPushButton(QStringLiteral("before"), &window);
        auto *list = new SectionList(f.services, &window);
        auto *after = new QPushButton(QStringLiteral("after"), &window);
        auto *column = new QVBoxLayout(&window);
        column->addWidget(before);
        column->addWidget(list);
        column->addWidget(after);
        window.show();
        // focusWidget() is only meaningful once the window is active, so the key steps wait for
        // that.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Counts the rows that Tab can reach. The list should offer none without a project and
        // exactly one with it.
        const auto stops = [list] {
            int n = 0;
            for (ShellSection section : section_rail::projectSections())
                n += (list->row(section)->focusPolicy() & Qt::TabFocus) ? 1 : 0;
            return n;
        };
        // No client: nothing to open, no stop.
        QCOMPARE(stops(), 0);
        before->setFocus(Qt::TabFocusReason);
        // With no row to stop at, a single Tab goes from one neighbour straight to the other.
        QTest::keyClick(before, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), after);

        f.shell.selectProject(QStringLiteral("p1"), ShellSection::studio);
        QCOMPARE(stops(), 1);
        QCOMPARE(list->tabStop(), list->row(ShellSection::studio));
        before->setFocus(Qt::TabFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), list->row(ShellSection::studio));
        // The kit's ring on the row's edge while it has the keyboard.
        const auto ringed = [](QWidget *row) {
            const QColor ring = AppTheme::of(row).scheme.primary;
            const QColor edge = row->grab().toImage().pixelColor(1, row->height() / 2);
            return qAbs(edge.red() - ring.red()) + qAbs(edge.green() - ring.green()) + qAbs(edge.blue() - ring.blue()) < 60;
        };
        QVERIFY(ringed(list->row(ShellSection::studio)));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), list->row(ShellSection::reports));
        QVERIFY(ringed(list->row(ShellSection::reports)));
        QVERIFY(!ringed(list->row(ShellSection::studio)));
        // Two steps up from Reports pass Studio and end on Campaigns.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), list->row(ShellSection::campaigns));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        QCOMPARE(QApplication::focusWidget(), list->row(ShellSection::connections));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down); // the last stays
        QCOMPARE(QApplication::focusWidget(), list->row(ShellSection::connections));
        QCOMPARE(f.shell.section(), ShellSection::studio); // moving opens nothing
        // The stop travels with the focus rather than being added to, so the row left behind must
        // give up its own.
        QCOMPARE(stops(), 1);
        // Tab leaves the list in one step, and Shift+Tab comes back to the row it left.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), after);
        // The section is still Studio here, so landing on Connections shows that the list went by
        // the focused row and not by the selection.
        QTest::keyClick(after, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), list->row(ShellSection::connections));

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(f.shell.section(), ShellSection::connections);
        // Focus is moved away from the opened section first, so that Space has a different section
        // to open.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
        QCOMPARE(QApplication::focusWidget(), list->row(ShellSection::home));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(f.shell.section(), ShellSection::home);

        // Once the keyboard has left, the stop is the selected section again.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        after->setFocus(Qt::TabFocusReason);
        // Down had put the stop on Campaigns while Home was selected. The check polls because the
        // stop may go back only after events have been processed.
        QTRY_COMPARE(list->tabStop(), list->row(ShellSection::home));
        // With the focus outside the list, a section change made elsewhere moves the stop at once,
        // without polling.
        f.shell.goTo(ShellSection::knowledge);
        QCOMPARE(list->tabStop(), list->row(ShellSection::knowledge));
    }

    // The three counts cover the cases that look different: nothing shown, one digit, and two
    // digits that need a wider pill.
    void pendingCounts_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("twelve") << 12;
    }
    void pendingCounts()
    {
        QFETCH(int, count);
        Fixture f;
        SectionRail rail(f.services);
        SectionList list(f.services);
        rail.show();
        list.show();
        f.shell.selectProject(QStringLiteral("p1"));
        // The rail and the list each subscribe for themselves, so one project has two entries, and
        // the delivery below reaches both.
        QCOMPARE(f.pending.count(QStringLiteral("p1")), 2); // one subscription per shown count
        f.pending.deliver(QStringLiteral("p1"), count);
        PendingCountBadge *pill = rail.button(ShellSection::campaigns)->pendingCount();
        PendingCountBadge *inlineCount = list.row(ShellSection::campaigns)->pendingCount();
        QCOMPARE(inlineCount->text(), count ? QString::number(count) : QString());
        QCOMPARE(pill->text(), count ? QString::number(count) : QString());
        if (count == 0) {
            // Nothing at all: no zero, no size.
            QVERIFY(!pill->isVisible());
            QVERIFY(!inlineCount->isVisible());
            QCOMPARE(pill->sizeHint(), QSize(0, 0));
        } else {
            QVERIFY(pill->isVisible());
            QCOMPARE(pill->height(), 14);
            // One digit fits a circle of 14 by 14; 12 keeps the height of 14 and grows in width.
            QVERIFY(count < 10 ? pill->width() == 14 : pill->width() > 14);
        }
        // Only Campaigns carries a count.
        QVERIFY(!rail.button(ShellSection::home)->pendingCount());
        // A failed stream shows no count; another project starts from none.
        f.pending.fail(QStringLiteral("p1"));
        // For a count of 0 the pill was hidden already, so this step says something only in the
        // other two rows.
        QVERIFY(!pill->isVisible());
        f.shell.selectProject(QStringLiteral("p2"));
        QCOMPARE(f.pending.count(QStringLiteral("p2")), 2);
        // Changing project must end the old subscriptions as well as open new ones, or counts for
        // p1 could still arrive while p2 is shown.
        QCOMPARE(f.pending.count(QStringLiteral("p1")), 0);
        QCOMPARE(f.pending.live.size(), size_t(2));
    }

    void glyphSizesAndTooltips()
    {
        Fixture f;
        // The glyph grows more slowly than its button: 26 gives 14 and 34 gives 16.
        SectionIconButton small(f.services, ShellSection::organisation, 26);
        SectionIconButton large(f.services, ShellSection::home, 34);
        QCOMPARE(small.glyphSize(), 14);
        QCOMPARE(large.glyphSize(), 16);
        QCOMPARE(large.toolTip(), QStringLiteral("Home · Ctrl+1"));
        QCOMPARE(small.toolTip(), QStringLiteral("All clients"));
        RailUtilityButtons utilities(f.services, Qt::Horizontal, 26);
        // Without a mobile-app dialog there is no button for it; the theme switch is there.
        const auto buttons = utilities.findChildren<RailIconButton *>();
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(buttons.first()->toolTip(), QStringLiteral("Light / dark"));
        QTest::mouseClick(buttons.first(), Qt::LeftButton);
        QVERIFY(f.theme.isDark());
    }

    void pressShowsAFillNotARipple()
    {
        Fixture f;
        // Studio has to be enabled, or the press would have nothing to act on.
        f.shell.selectProject(QStringLiteral("p1"));
        SectionRail rail(f.services);
        rail.resize(48, 500);
        rail.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rail));
        SectionIconButton *button = rail.button(ShellSection::studio);
        const RailColors colors = RailColors::of(AppTheme::of(button));
        // Pressed well off-centre on purpose: a ripple would spread from this point and leave the
        // far corner unfilled at first.
        QTest::mousePress(button, Qt::LeftButton, {}, QPoint(6, 8));
        QCOMPARE(button->currentFill(), colors.pressedFill);
        // The whole entry carries the same fill: corners far from the press match its centre.
        const QImage shot = button->grab().toImage();
        const qreal dpr = shot.devicePixelRatio();
        // The grabbed image is in device pixels, so widget coordinates are scaled; at a ratio of
        // 2, x = 5 reads pixel 10.
        auto at = [&](int x, int y) { return shot.pixelColor(int(x * dpr), int(y * dpr)); };
        QCOMPARE(at(button->width() - 5, button->height() - 6), colors.pressedFill);
        QCOMPARE(at(5, 6), colors.pressedFill);
        // The release inside the button completes the click, and only then does the section open.
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(6, 8));
        QCOMPARE(f.shell.section(), ShellSection::studio);
        // Polled, as the fill may take a moment to pass from pressed to selected.
        QTRY_COMPARE(button->currentFill(), colors.selectionFill);
    }
};

QTEST_MAIN(TestSectionRail)
#include "test_section_rail.moc"
