#include "src/features/campaigns/screens/campaign_manager_bars.h"

#include "src/design/brisko_button.h"
#include "src/widgets/ds/campaign_controls.h"

#include <QLineEdit>
#include <QTest>

namespace {

Campaign campaignOf(AdPlatform platform, const QString &id)
{
    Campaign c;
    c.id = toWire(platform) + u'_' + id;
    c.name = id;
    c.platform = platform;
    return c;
}

Integration linkOf(AdPlatform platform)
{
    Integration i;
    i.platform = platform;
    i.accountId = QStringLiteral("1");
    return i;
}

} // namespace

class TestCampaignManagerBars : public QObject {
    Q_OBJECT
private slots:
    // The label reads the age against its own clock and moves on with it.
    void syncedAgoFollowsItsClock()
    {
        QDateTime now(QDate(2026, 3, 2), QTime(9, 30));
        const QDateTime synced = now.addSecs(-59);
        CampaignSyncedAgo label(synced, [&now] { return now; });
        QCOMPARE(label.text(), QStringLiteral("SYNCED JUST NOW"));
        now = now.addSecs(1);
        QCOMPARE(label.text(), QStringLiteral("SYNCED 1M AGO"));
        now = synced.addSecs(3 * 3600);
        QCOMPARE(label.text(), QStringLiteral("SYNCED 3H AGO"));
        QCOMPARE(label.toolTip(), QStringLiteral("Last synced from the ad platforms"));
    }

    // Below 900 the search narrows to 150 (or what its hint needs to show whole) and the
    // last-sync label goes.
    void headerNarrowsBelow900()
    {
        const QDateTime now(QDate(2026, 3, 2), QTime(9, 30));
        CampaignManagerHeader header({}, [now] { return now; });
        header.show(QStringLiteral("Acme · last 7 days"), CampaignDatePreset::last7d, QStringLiteral("Search campaigns"), false, now);
        header.resize(1200, 80);
        header.QWidget::show();
        QTRY_COMPARE(header.searchField()->fieldWidth(), 220);
        QVERIFY(header.syncedAgo()->isVisible());
        header.resize(860, 80);
        CampaignSearchField *search = header.searchField();
        QTRY_COMPARE(search->fieldWidth(), std::max(150, search->widthForHint()));
        QVERIFY(search->fieldWidth() < 220);
        QVERIFY(!header.syncedAgo()->isVisible());
        QCOMPARE(search->input()->placeholderText(), QStringLiteral("Search campaigns"));
        // The whole hint fits beside the key badge once the width has settled.
        QLineEdit *input = search->input();
        QTRY_VERIFY(input->fontMetrics().horizontalAdvance(input->placeholderText())
                    <= input->width() - input->textMargins().left() - input->textMargins().right() - 4);
        // A short hint keeps the Part's 150.
        header.show(QStringLiteral("Acme · last 7 days"), CampaignDatePreset::last7d, QStringLiteral("Search ads"), false, now);
        QTRY_COMPARE(search->fieldWidth(), 150);
        // Syncing: the button says so and cannot be pressed.
        header.show(QString(), CampaignDatePreset::last7d, QString(), true, now);
        QVERIFY(!header.syncButton()->isEnabled());
        header.show(QString(), CampaignDatePreset::last7d, QString(), false, now);
        QVERIFY(header.syncButton()->isEnabled());
        QCOMPARE(header.syncButton()->text(), QStringLiteral("Sync"));
    }

    // The "/" badge shows while the field is empty and unfocused.
    void searchKeyBadge()
    {
        QStringList typed;
        CampaignSearchField field([&typed](const QString &t) { typed << t; });
        field.show();
        QVERIFY(field.showsKeyBadge());
        field.input()->setFocus();
        QTRY_VERIFY(field.input()->hasFocus());
        QVERIFY(!field.showsKeyBadge());
        QTest::keyClicks(field.input(), QStringLiteral("a/"));
        QCOMPARE(typed.last(), QStringLiteral("a/"));
        // Escape clears the search first, then leaves the field.
        QTest::keyClick(field.input(), Qt::Key_Escape);
        QCOMPARE(field.input()->text(), QString());
        QCOMPARE(typed.last(), QString());
        QVERIFY(field.input()->hasFocus());
        QTest::keyClick(field.input(), Qt::Key_Escape);
        QTRY_VERIFY(!field.input()->hasFocus());
        QVERIFY(field.showsKeyBadge());
    }

    void reconnectStripTexts()
    {
        int reconnects = 0, dismissals = 0;
        CampaignReconnectStrip strip([&reconnects] { ++reconnects; }, [&dismissals] { ++dismissals; });
        strip.show({AdPlatform::meta, AdPlatform::google}, 1);
        QCOMPARE(strip.text(), QStringLiteral("Meta and Google need reconnecting. Their 1 campaign show the last synced data and can’t be edited."));
        strip.show({AdPlatform::linkedin}, 0);
        QCOMPARE(strip.text(), QStringLiteral("LinkedIn needs reconnecting. Access expired or was revoked."));
        strip.reconnectButton()->click();
        strip.dismissButton()->click();
        QCOMPARE(reconnects, 1);
        QCOMPARE(dismissals, 1);
    }

    void chips()
    {
        CampaignFilterBar::Inputs inputs;
        inputs.campaigns = {campaignOf(AdPlatform::meta, QStringLiteral("1")), campaignOf(AdPlatform::meta, QStringLiteral("2")),
                            campaignOf(AdPlatform::google, QStringLiteral("3"))};
        inputs.connectedPlatforms = {AdPlatform::meta, AdPlatform::google};
        inputs.reconnectPlatforms = {AdPlatform::meta};
        inputs.platformFilter = AdPlatform::tiktok; // filtered to a platform without campaigns
        const QList<CampaignFilterBar::ChipState> chips = CampaignFilterBar::chips(inputs);
        QCOMPARE(chips.size(), 6);
        QCOMPARE(chips[0].label, QStringLiteral("All"));
        QVERIFY(!chips[0].selected && chips[0].pressable);
        QCOMPARE(chips[1].tooltip, QStringLiteral("Meta · 2 campaigns"));
        QVERIFY(chips[1].warning);
        QCOMPARE(chips[2].tooltip, QStringLiteral("Google · 1 campaign"));
        QVERIFY(chips[3].selected && chips[3].pressable); // TikTok: no campaigns, but the current filter
        QCOMPARE(chips[3].tooltip, QStringLiteral("TikTok isn’t connected"));
        QVERIFY(!chips[4].pressable); // Pinterest: no campaigns
        QCOMPARE(chips[5].label, QStringLiteral("LinkedIn"));

        QList<std::optional<AdPlatform>> pressed;
        CampaignFilterBar bar({.platform = [&pressed](std::optional<AdPlatform> p) { pressed << p; }});
        bar.show(inputs);
        bar.chipButtons().at(4)->click(); // dimmed: nothing
        bar.chipButtons().at(1)->click();
        bar.chipButtons().at(0)->click();
        QCOMPARE(pressed, (QList<std::optional<AdPlatform>>{AdPlatform::meta, std::nullopt}));
    }

    void levelTrackInThePlatformsWords()
    {
        CampaignFilterBar::Inputs inputs;
        inputs.platformFilter = AdPlatform::linkedin;
        inputs.levelCounts = {2, 5, 0};
        QList<CampaignEntityLevel> chosen;
        CampaignFilterBar bar({.level = [&chosen](CampaignEntityLevel l) { chosen << l; }});
        bar.show(inputs);
        auto *track = static_cast<CampaignTrack *>(bar.levelTrack());
        QStringList labels;
        QList<std::optional<int>> counts;
        for (const CampaignTrackItem &item : track->items()) {
            labels << item.label;
            counts << item.count;
        }
        QCOMPARE(labels, (QStringList{QStringLiteral("Campaign groups"), QStringLiteral("Campaigns"), QStringLiteral("Creatives")}));
        QCOMPARE(counts, (QList<std::optional<int>>{2, 5, 0}));
    }

    // Counts stream in while the reader works the bar: the chip with the keyboard, the one held
    // down and the level track are the same widgets after each counts-only update, still focused
    // and pressed, and show the new counts, tooltips and choice. New crumbs build the bar again,
    // and the keyboard goes on to the like chip.
    void countsUpdateInPlace()
    {
        CampaignFilterBar::Inputs inputs;
        inputs.campaigns = {campaignOf(AdPlatform::meta, QStringLiteral("1")), campaignOf(AdPlatform::google, QStringLiteral("2"))};
        inputs.connectedPlatforms = {AdPlatform::meta, AdPlatform::google, AdPlatform::tiktok};
        inputs.levelCounts = {2, 0, 0};
        QList<std::optional<AdPlatform>> pressed;
        QWidget window;
        auto *bar = new CampaignFilterBar({.platform = [&pressed](std::optional<AdPlatform> p) { pressed << p; }}, &window);
        bar->show(inputs);
        window.resize(900, 60);
        bar->resize(900, 60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QList<QAbstractButton *> chips = bar->chipButtons();
        QWidget *track = bar->levelTrack();
        QAbstractButton *google = chips.at(2);
        QAbstractButton *meta = chips.at(1);
        QTest::mousePress(meta, Qt::LeftButton);
        QVERIFY(meta->isDown());
        google->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(google->hasFocus());
        QVERIFY(!chips.at(3)->isEnabled()); // TikTok: no campaigns yet

        // The counts grow in three steps; the filter moves to Google in the last.
        for (int step = 1; step <= 3; ++step) {
            inputs.campaigns << campaignOf(AdPlatform::tiktok, QString::number(10 + step));
            inputs.levelCounts = {2 + step, 4 * step, 9 * step};
            if (step == 3)
                inputs.platformFilter = AdPlatform::google;
            bar->show(inputs);
            QCOMPARE(bar->chipButtons(), chips);
            QCOMPARE(bar->levelTrack(), track);
            QVERIFY(google->hasFocus());
            QVERIFY(meta->isDown());
        }
        QCOMPARE(bar->updatesInPlace(), 3);
        QCOMPARE(chips.at(3)->toolTip(), QStringLiteral("TikTok · 3 campaigns"));
        QVERIFY(chips.at(3)->isEnabled());
        QList<std::optional<int>> counts;
        for (const CampaignTrackItem &item : static_cast<CampaignTrack *>(track)->items())
            counts << item.count;
        QCOMPARE(counts, (QList<std::optional<int>>{5, 12, 27}));
        QCOMPARE(static_cast<CampaignTrack *>(track)->items().at(1).label, QStringLiteral("Ad groups")); // Google's words
        QTest::mouseRelease(meta, Qt::LeftButton);
        QCOMPARE(pressed, (QList<std::optional<AdPlatform>>{AdPlatform::meta}));
        // The chip still acts for its platform once pressable: the new press function is its own.
        chips.at(3)->click();
        QCOMPARE(pressed.last(), std::optional<AdPlatform>(AdPlatform::tiktok));

        // A drill adds crumbs: the bar is built again, and the keyboard lands on Google's new chip.
        inputs.drilledCampaign = inputs.campaigns.at(1);
        bar->show(inputs);
        QCOMPARE(bar->updatesInPlace(), 3);
        QCOMPARE(bar->crumbButtons().size(), 2);
        QTRY_VERIFY(bar->chipButtons().at(2)->hasFocus());
    }

    void emptyState()
    {
        int syncs = 0, connects = 0;
        CampaignEmptyState none({}, false, [&syncs] { ++syncs; }, [&connects] { ++connects; });
        QCOMPARE(none.primaryButton()->text(), QStringLiteral("Connect an account"));
        none.primaryButton()->click();
        QCOMPARE(connects, 1);
        CampaignEmptyState two({linkOf(AdPlatform::meta), linkOf(AdPlatform::meta)}, false, [&syncs] { ++syncs; }, {});
        QCOMPARE(two.primaryButton()->text(), QStringLiteral("Sync 2 accounts"));
        two.primaryButton()->click();
        QCOMPARE(syncs, 1);
        CampaignEmptyState syncing({linkOf(AdPlatform::meta)}, true, {}, {});
        QCOMPARE(syncing.primaryButton()->text(), QStringLiteral("Syncing…"));
        QVERIFY(!syncing.primaryButton()->isEnabled());
    }

    // A panel rests drawn directly (no fade layer) and a panel that replaces a shown one is
    // opaque at once: nothing behind the drawer shows through it.
    void drawerPanelIsOpaque()
    {
        QWidget behind;
        behind.resize(500, 400);
        QPalette red = behind.palette();
        red.setColor(QPalette::Window, Qt::red);
        behind.setPalette(red);
        behind.setAutoFillBackground(true);
        auto *drawer = new CampaignDrawer(&behind);
        drawer->setGeometry(100, 0, 400, 400);
        const auto panel = [] {
            auto *p = new QWidget;
            QPalette white = p->palette();
            white.setColor(QPalette::Window, Qt::white);
            p->setPalette(white);
            p->setAutoFillBackground(true);
            return p;
        };
        const auto redShows = [&] {
            const QImage shot = behind.grab(QRect(300, 200, 40, 40)).toImage();
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    if (QColor(shot.pixel(x, y)).red() > 200 && QColor(shot.pixel(x, y)).green() < 200)
                        return true;
            return false;
        };
        behind.show();
        drawer->setPanel(panel());
        drawer->show();
        QTRY_VERIFY(!drawer->panel()->graphicsEffect());
        QVERIFY(!redShows());
        drawer->setPanel(panel()); // another row's panel
        QVERIFY(!drawer->panel()->graphicsEffect());
        QCOMPARE(drawer->progress(), 1.0);
        QVERIFY(!redShows());
    }

    void bulkBar()
    {
        int pauses = 0, ons = 0, asks = 0, clears = 0;
        CampaignBulkBar bar({.pause = [&pauses] { ++pauses; }, .turnOn = [&ons] { ++ons; }, .askAgent = [&asks] { ++asks; },
                             .clear = [&clears] { ++clears; }});
        bar.setCount(3);
        QCOMPARE(bar.count(), 3);
        // Each pressed twice at once: the rest of a double press sends nothing again.
        for (QAbstractButton *button : bar.buttons().first(3)) {
            button->click();
            button->click();
        }
        bar.buttons().last()->click();
        QCOMPARE((QList<int>{pauses, ons, asks, clears}), (QList<int>{1, 1, 1, 1}));
    }
};

QTEST_MAIN(TestCampaignManagerBars)
#include "test_campaign_manager_bars.moc"
