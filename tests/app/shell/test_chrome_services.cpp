#include "tests/app/shell/chrome_fixture.h"

#include "src/app/service_tree.h"
#include "src/app/shell/agent_dock.h"
#include "src/app/shell/chrome_bar.h"
#include "src/app/shell/command_palette.h"
#include "src/features/campaigns/services/campaign_action_service.h"
#include "src/widgets/ds/ds_icon_button.h"

#include <QLineEdit>
#include <QTest>

namespace {

QVariantMap budgetArgs(int i)
{
    return {{QStringLiteral("platform"), QStringLiteral("meta")},
            {QStringLiteral("campaignId"), QString::number(100 + i)},
            {QStringLiteral("budgetAmount"), 150.0 + i},
            {QStringLiteral("budgetType"), QStringLiteral("daily")}};
}

// The shell's chrome reading the real pending stream through the root's service tree.
struct PendingFixture {
    std::unique_ptr<ChromeFixture> f;
    std::unique_ptr<ServiceTree> tree;

    PendingFixture()
    {
        // The fixture's workspace comes first; the tree over it is handed to the chrome.
        f = std::make_unique<ChromeFixture>();
        tree = std::make_unique<ServiceTree>(*f->workspace.auth, *f->workspace.db, f->workspace.functions);
        installShellChrome(f->registry, shellChromeServices(*tree));
    }

    QString draft(int i)
    {
        return awaitTask(tree->get<CampaignActionService>().draft(f->project.id, QStringLiteral("marketing.updateBudget"),
                                                                 budgetArgs(i)));
    }
};

} // namespace

class TestChromeServices : public QObject {
    Q_OBJECT
private slots:
    // A drafted action shows as a bell dot (no number) and as the Approvals tab's badge.
    void bellAndBadge_data()
    {
        QTest::addColumn<int>("drafted");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("twelve") << 12;
    }
    void bellAndBadge()
    {
        QFETCH(int, drafted);
        PendingFixture p;
        QStringList ids;
        for (int i = 0; i < drafted; ++i)
            ids << p.draft(i);
        auto appShell = p.f->desktop();
        ShellBody *body = appShell->body();
        auto *bar = body->findChild<ChromeBar *>();
        auto *dock = body->findChild<AgentDock *>();
        p.f->shell.selectProject(p.f->project.id);
        p.f->shell.toggleDock();
        QTRY_COMPARE(bar->pendingCount(), drafted);
        QTRY_COMPARE(dock->tabButton(DockTab::approvals)->badge(), drafted);
        QCOMPARE(bar->bellDotShown(), drafted > 0);

        // Deciding them takes the dot and the badge away.
        for (const QString &id : std::as_const(ids))
            awaitTask(p.tree->get<CampaignActionService>().decide(p.f->project.id, id, QStringLiteral("reject")));
        QTRY_COMPARE(dock->tabButton(DockTab::approvals)->badge(), 0);
        QTRY_VERIFY(!bar->bellDotShown());

        // Another client starts from its own count, never the previous one's.
        if (drafted > 0)
            p.draft(99);
        QTRY_COMPARE(bar->pendingCount(), drafted > 0 ? 1 : 0);
        p.f->shell.clearProject();
        QCOMPARE(bar->pendingCount(), 0);
        QVERIFY(bar->bell()->isHidden());
    }

    // A failing stream only hides the dot and the badge; nothing is reported.
    void failingStreamShowsNothing()
    {
        PendingFixture p;
        p.draft(1);
        p.f->workspace.backend->failListens.insert(QStringLiteral("campaignActions"), 100);
        auto appShell = p.f->desktop();
        auto *bar = appShell->body()->findChild<ChromeBar *>();
        p.f->shell.selectProject(p.f->project.id);
        p.f->shell.toggleDock();
        // Both subscriptions (bell and badge) have been refused and reported their failure.
        QTRY_VERIFY(p.f->workspace.backend->failListens.value(QStringLiteral("campaignActions")) <= 98);
        QCoreApplication::processEvents();
        QCOMPARE(bar->pendingCount(), 0);
        QVERIFY(!bar->bellDotShown());
        QCOMPARE(appShell->body()->findChild<AgentDock *>()->tabButton(DockTab::approvals)->badge(), 0);
        QVERIFY(p.f->notices.isEmpty());
    }

    // The palette's CAMPAIGNS group lists the client's campaigns with their platform's label.
    void paletteCampaigns()
    {
        PendingFixture p;
        const QString base = QStringLiteral("projects/") + p.f->project.id + QStringLiteral("/campaigns/");
        p.f->workspace.serverDb->doc(base + QStringLiteral("meta_1"))
            .setNow({{QStringLiteral("name"), QStringLiteral("Spring camera sale")}, {QStringLiteral("platform"), QStringLiteral("meta")}});
        p.f->workspace.serverDb->doc(base + QStringLiteral("tiktok_2"))
            .setNow({{QStringLiteral("name"), QStringLiteral("Brand awareness")}, {QStringLiteral("platform"), QStringLiteral("tiktok")}});
        QWidget window;
        window.resize(1000, 700);
        window.show();
        auto *palette = GlobalCommandPalette::open(&window, p.f->context, p.f->project.id, {p.f->project});
        QTest::keyClicks(palette->field(), QStringLiteral("cam"));
        const auto campaigns = [palette]() -> QList<command_palette::Row> {
            for (const auto &group : palette->shownGroups()) {
                if (group.header == QLatin1String("CAMPAIGNS"))
                    return group.rows;
            }
            return {};
        };
        QTRY_COMPARE(campaigns().size(), 1);
        QCOMPARE(campaigns().first().text, QStringLiteral("Spring camera sale"));
        QCOMPARE(campaigns().first().tag, QStringLiteral("META ADS"));
        palette->dismiss();
    }
};

QTEST_MAIN(TestChromeServices)
#include "test_chrome_services.moc"
