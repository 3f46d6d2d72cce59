#include "tests/app/shell/chrome_fixture.h"

#include "src/app/shell/command_palette.h"
#include "src/design/brisko_button.h"
#include "src/widgets/ds/confirm_delete_dialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

namespace {

using Rows = QList<ShellRegistry::PaletteRow>;

QStringList headers(const QList<command_palette::Group> &groups)
{
    QStringList out;
    for (const auto &group : groups)
        out << group.header;
    return out;
}

QStringList texts(const command_palette::Group &group)
{
    QStringList out;
    for (const auto &row : group.rows)
        out << row.text;
    return out;
}

const command_palette::Group *groupNamed(const QList<command_palette::Group> &groups, const QString &header)
{
    for (const auto &group : groups) {
        if (group.header == header)
            return &group;
    }
    return nullptr;
}

// A palette source that counts its subscriptions and live registrations and delivers on demand.
struct CountingSource {
    int subscriptions = 0;
    int live = 0;
    std::function<void(Rows)> deliver;

    ShellRegistry::PaletteSource source()
    {
        return [this](ShellContext &, const QString &, std::function<void(Rows)> onRows) {
            ++subscriptions;
            ++live;
            deliver = std::move(onRows);
            return cloud::ListenerRegistration([this] {
                --live;
                deliver = nullptr;
            });
        };
    }
};

// A window with a palette over it: the shell's chrome registered, three counting sources.
struct PaletteFixture : ChromeFixture {
    CountingSource campaigns, reports, knowledge;
    QWidget window;

    PaletteFixture()
    {
        registry.setPaletteSource(ShellRegistry::PaletteGroup::campaigns, campaigns.source());
        registry.setPaletteSource(ShellRegistry::PaletteGroup::reports, reports.source());
        registry.setPaletteSource(ShellRegistry::PaletteGroup::knowledge, knowledge.source());
        window.resize(1000, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    GlobalCommandPalette *open(std::optional<QString> projectId)
    {
        return GlobalCommandPalette::open(&window, context, std::move(projectId), {project});
    }
};

} // namespace

class TestCommandPalette : public QObject {
    Q_OBJECT
private slots:
    void match_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("empty matches all") << QString() << QStringLiteral("Northwind") << true;
        QTest::newRow("spaces match all") << QStringLiteral("   ") << QStringLiteral("Northwind") << true;
        QTest::newRow("prefix") << QStringLiteral("cam") << QStringLiteral("Campaigns") << true;
        QTest::newRow("capitals, spaces around") << QStringLiteral("  CAM ") << QStringLiteral("Spring campaign") << true;
        QTest::newRow("inside a word") << QStringLiteral("ampa") << QStringLiteral("Campaigns") << true;
        QTest::newRow("no match") << QStringLiteral("cam") << QStringLiteral("Studio") << false;
        QTest::newRow("inner spaces kept") << QStringLiteral("spring c") << QStringLiteral("Spring campaign") << true;
        QTest::newRow("no fuzzy") << QStringLiteral("cmp") << QStringLiteral("Campaigns") << false;
    }
    void match()
    {
        QFETCH(QString, query);
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(command_palette::matches(query, text), expected);
    }

    void groupsForQueries()
    {
        Project northwind;
        northwind.id = QStringLiteral("p1");
        northwind.name = QStringLiteral("Northwind");
        Project camden;
        camden.id = QStringLiteral("p2");
        camden.name = QStringLiteral("Camden Bikes");
        const command_palette::ProjectLists lists{
            Rows{{QStringLiteral("Spring campaign"), QStringLiteral("Meta Ads")}, {QStringLiteral("Brand"), QStringLiteral("Google Ads")}},
            Rows{{QStringLiteral("Weekly"), QStringLiteral("Performance")}},
            std::nullopt, // no knowledge source: the group is absent
        };

        // Without a project: clients, sections, and the ask row for a query.
        auto groups = command_palette::groups(QStringLiteral("cam"), {northwind, camden}, false, lists);
        QCOMPARE(headers(groups), (QStringList{"CLIENTS", "GO TO", "ASK THE AGENT"}));

        groups = command_palette::groups(QStringLiteral(" CAM "), {northwind, camden}, true, lists);
        QCOMPARE(headers(groups), (QStringList{"CLIENTS", "CAMPAIGNS", "GO TO", "ASK THE AGENT"}));
        QCOMPARE(texts(*groupNamed(groups, "CLIENTS")), QStringList{"Camden Bikes"});
        QCOMPARE(groupNamed(groups, "CLIENTS")->rows[0].tag, QStringLiteral("PROJECT"));
        QCOMPARE(texts(*groupNamed(groups, "CAMPAIGNS")), QStringList{"Spring campaign"});
        QCOMPARE(groupNamed(groups, "CAMPAIGNS")->rows[0].tag, QStringLiteral("META ADS"));
        QCOMPARE(texts(*groupNamed(groups, "GO TO")), QStringList{"Campaigns"});
        QCOMPARE(texts(*groupNamed(groups, "ASK THE AGENT")), QStringList{QStringLiteral("“CAM”")});
        QCOMPARE(groupNamed(groups, "ASK THE AGENT")->rows[0].tag, QStringLiteral("Ctrl↵"));

        // Nothing matches: only the ask row.
        groups = command_palette::groups(QStringLiteral("zzz"), {northwind}, true, lists);
        QCOMPARE(headers(groups), QStringList{"ASK THE AGENT"});

        // Spaces only: everything, in the sources' order, and no ask row.
        groups = command_palette::groups(QStringLiteral("  "), {northwind, camden}, true, lists);
        QCOMPARE(headers(groups), (QStringList{"CLIENTS", "CAMPAIGNS", "REPORTS", "GO TO"}));
        QCOMPARE(texts(*groupNamed(groups, "CLIENTS")), (QStringList{"Northwind", "Camden Bikes"}));
        QCOMPARE(texts(*groupNamed(groups, "GO TO")),
                 (QStringList{"Home", "Campaigns", "Studio", "Reports", "Knowledge", "Connections"}));
    }

    // Typing filters what the lists hold: the three live lists are followed once per opening.
    void subscribesOncePerOpening()
    {
        PaletteFixture f;
        GlobalCommandPalette *palette = f.open(f.project.id);
        QCOMPARE(f.campaigns.subscriptions, 1);
        QCOMPARE(f.reports.subscriptions, 1);
        QCOMPARE(f.knowledge.subscriptions, 1);
        QTest::keyClicks(palette->field(), QStringLiteral("cam"));
        QCOMPARE(palette->query(), QStringLiteral("cam"));
        QCOMPARE(f.campaigns.subscriptions, 1);
        QCOMPARE(f.reports.subscriptions, 1);
        QCOMPARE(f.knowledge.subscriptions, 1);

        // A delivery shows at once, filtered by the query.
        f.campaigns.deliver({{QStringLiteral("Camera launch"), QStringLiteral("TikTok Ads")},
                             {QStringLiteral("Brand"), QStringLiteral("Meta Ads")}});
        const auto *campaigns = groupNamed(palette->shownGroups(), "CAMPAIGNS");
        QVERIFY(campaigns);
        QCOMPARE(texts(*campaigns), QStringList{"Camera launch"});
        QVERIFY(!groupNamed(palette->shownGroups(), "REPORTS")); // nothing delivered yet: empty

        // Closing ends every subscription; nothing delivers into the closed palette.
        QPointer<GlobalCommandPalette> guard(palette);
        palette->dismiss();
        QCOMPARE(f.campaigns.live + f.reports.live + f.knowledge.live, 0);
        QTRY_VERIFY(!guard);

        // Without a project nothing is followed.
        f.open(std::nullopt)->dismiss();
        QCOMPARE(f.campaigns.subscriptions, 1);
    }

    void keyboardReachesAndOpensRows()
    {
        PaletteFixture f;
        f.shell.selectProject(f.project.id);
        f.shell.goTo(ShellSection::studio);
        GlobalCommandPalette *palette = f.open(f.project.id);
        QTRY_VERIFY(palette->field()->hasFocus());
        QTest::keyClicks(palette->field(), QStringLiteral("north"));
        // Down from the field reaches the first row, Tab the next; Up goes back.
        QTest::keyClick(palette->field(), Qt::Key_Down);
        const QList<PaletteRowButton *> rows = palette->rowButtons();
        QCOMPARE(rows.size(), 2); // the client and the ask row
        QVERIFY(rows[0]->hasFocus());
        QTest::keyClick(rows[0], Qt::Key_Tab);
        QVERIFY(rows[1]->hasFocus());
        QTest::keyClick(rows[1], Qt::Key_Up);
        QVERIFY(rows[0]->hasFocus());
        QTest::keyClick(rows[0], Qt::Key_Up);
        QVERIFY(palette->field()->hasFocus());

        // Enter on a client row selects it (keeping its section) and closes the palette.
        QTest::keyClick(palette->field(), Qt::Key_Down);
        QPointer<GlobalCommandPalette> guard(palette);
        QTest::keyClick(rows[0], Qt::Key_Return);
        QVERIFY(!palette->isOpen());
        QCOMPARE(f.shell.projectId(), std::optional<QString>(f.project.id));
        QCOMPARE(f.shell.section(), ShellSection::studio);
        QTRY_VERIFY(!guard);
    }

    void askLeavesTheQueryInTheDock()
    {
        PaletteFixture f;
        f.shell.selectProject(f.project.id);
        GlobalCommandPalette *palette = f.open(f.project.id);
        // Spaces only: Ctrl+Enter does nothing and the palette stays open.
        QTest::keyClicks(palette->field(), QStringLiteral("   "));
        QTest::keyClick(palette->field(), Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(palette->isOpen());
        QVERIFY(!f.shell.dockOpen());
        // Enter alone in the field does nothing.
        QTest::keyClicks(palette->field(), QStringLiteral("pause the worst ad "));
        QTest::keyClick(palette->field(), Qt::Key_Return);
        QVERIFY(palette->isOpen());
        QTest::keyClick(palette->field(), Qt::Key_Enter, Qt::ControlModifier);
        QVERIFY(!palette->isOpen());
        QVERIFY(f.shell.dockOpen());
        QCOMPARE(f.shell.dockTab(), DockTab::agent);
        QCOMPARE(f.shell.pendingPrompt(), std::optional<QString>(QStringLiteral("pause the worst ad")));
        // Asked by the user: the chat that takes it takes the keyboard too.
        QVERIFY(f.shell.pendingPromptTakesKeyboard());
    }

    // On the organisation's home there is no chat to ask in: the palette asks which client the
    // question is for, listing the clients alone; Escape goes back to the question, and choosing a
    // client opens it with the question waiting, the keyboard to follow.
    void askOnTheOrganisationHomeAsksWhichClient()
    {
        PaletteFixture f;
        QVERIFY(!f.shell.projectId());
        GlobalCommandPalette *palette = f.open(std::nullopt);
        QTRY_VERIFY(palette->field()->hasFocus());
        QTest::keyClicks(palette->field(), QStringLiteral("why did CPA rise"));
        QTest::keyClick(palette->field(), Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(palette->isOpen());
        QCOMPARE(palette->askingFor(), std::optional<QString>(QStringLiteral("why did CPA rise")));
        QCOMPARE(headers(palette->shownGroups()), QStringList{"ASK IN WHICH CLIENT?"});
        QCOMPARE(texts(palette->shownGroups().first()), QStringList{f.project.name});
        QVERIFY(!f.shell.pendingPrompt());

        QTest::keyClick(palette->field(), Qt::Key_Escape);
        QVERIFY(palette->isOpen());
        QVERIFY(!palette->askingFor());
        QCOMPARE(palette->query(), QStringLiteral("why did CPA rise"));

        QTest::keyClick(palette->field(), Qt::Key_Return, Qt::ControlModifier);
        QTest::keyClick(palette->field(), Qt::Key_Down);
        QPointer<GlobalCommandPalette> guard(palette);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(!palette->isOpen());
        QCOMPARE(f.shell.projectId(), std::optional<QString>(f.project.id));
        QCOMPARE(f.shell.pendingPrompt(), std::optional<QString>(QStringLiteral("why did CPA rise")));
        QVERIFY(f.shell.pendingPromptTakesKeyboard());
        QVERIFY(f.shell.dockOpen());
        QCOMPARE(f.shell.dockTab(), DockTab::agent);
        QTRY_VERIFY(!guard);
    }

    // A client typed for the waiting question is kept, or dropped only once "Discard changes?" has
    // been answered: Escape and a click beside each ask first. Discard goes back to the question.
    void typedClientIsNotDroppedUnasked_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Escape") << true;
        QTest::newRow("a click beside") << false;
    }
    void typedClientIsNotDroppedUnasked()
    {
        QFETCH(bool, escape);
        PaletteFixture f;
        GlobalCommandPalette *palette = f.open(std::nullopt);
        QTRY_VERIFY(palette->field()->hasFocus());
        QTest::keyClicks(palette->field(), QStringLiteral("why did CPA rise"));
        QTest::keyClick(palette->field(), Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(palette->askingFor());
        QTest::keyClicks(palette->field(), QStringLiteral("North"));
        const auto wayOut = [&] {
            if (escape)
                QTest::keyClick(palette->field(), Qt::Key_Escape);
            else
                QTest::mouseClick(palette, Qt::LeftButton, {}, QPoint(5, palette->height() - 5));
        };
        const auto asked = [&]() -> ConfirmDeleteDialog * {
            for (ConfirmDeleteDialog *q : f.window.findChildren<ConfirmDeleteDialog *>()) {
                if (q->isOpen())
                    return q;
            }
            return nullptr;
        };
        wayOut();
        QTRY_VERIFY(asked());
        QTest::mouseClick(asked()->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(!asked());
        QVERIFY(palette->isOpen());
        QCOMPARE(palette->query(), QStringLiteral("North"));
        QVERIFY(palette->askingFor());

        palette->field()->setFocus();
        wayOut();
        QTRY_VERIFY(asked());
        QTest::mouseClick(asked()->confirmButton(), Qt::LeftButton);
        QTRY_VERIFY(!asked());
        QVERIFY(palette->isOpen());
        QVERIFY(!palette->askingFor());
        QCOMPARE(palette->query(), QStringLiteral("why did CPA rise"));
    }

    void escapeAndBarrierClose()
    {
        PaletteFixture f;
        GlobalCommandPalette *palette = f.open(std::nullopt);
        QTest::keyClick(palette->field(), Qt::Key_Escape);
        QVERIFY(!palette->isOpen());
        palette = f.open(std::nullopt);
        QTest::mouseClick(palette, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!palette->isOpen());
        palette = f.open(std::nullopt);
        QTest::mouseClick(palette->panel(), Qt::LeftButton, {}, QPoint(20, 20)); // inside: stays
        QVERIFY(palette->isOpen());
    }

    // Ctrl+K, "cam" finds the Campaigns section; the shell's shortcuts rest while it is open.
    void fromTheShell()
    {
        ChromeFixture f;
        auto appShell = f.desktop();
        QVERIFY(QTest::qWaitForWindowActive(appShell.get()));
        f.shell.selectProject(f.project.id);
        QTest::keyClick(appShell.get(), Qt::Key_K, Qt::ControlModifier);
        const auto palettes = appShell->findChildren<GlobalCommandPalette *>();
        QCOMPARE(palettes.size(), 1);
        GlobalCommandPalette *palette = palettes.first();
        QTRY_VERIFY(palette->field()->hasFocus());
        QTest::keyClicks(palette->field(), QStringLiteral("cam"));
        const auto *goTo = groupNamed(palette->shownGroups(), "GO TO");
        QVERIFY(goTo);
        QCOMPARE(texts(*goTo), QStringList{"Campaigns"});

        QTest::keyClick(palette->field(), Qt::Key_K, Qt::ControlModifier);
        QTest::keyClick(palette->field(), Qt::Key_Period, Qt::ControlModifier);
        QCOMPARE(appShell->findChildren<GlobalCommandPalette *>().size(), 1);
        QVERIFY(!f.shell.dockOpen());

        // The campaigns row of GO TO, chosen by click.
        for (PaletteRowButton *row : palette->rowButtons()) {
            if (row->row().text == QLatin1String("Campaigns"))
                QTest::mouseClick(row, Qt::LeftButton);
        }
        QCOMPARE(f.shell.section(), ShellSection::campaigns);
        QVERIFY(!palette->isOpen());
    }
};

QTEST_MAIN(TestCommandPalette)
#include "test_command_palette.moc"
