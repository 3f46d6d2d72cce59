// The client rail's pure pieces: menu placement, the closed group's mark, the title fade, the
// avatar initials, the platforms of a chat's menu and the section entries' words.

#include "src/app/shell/rails/chat_menu.h"
#include "src/app/shell/rails/rail_items.h"
#include "src/app/shell/rails/rail_parts.h"
#include "src/app/shell/rails/section_rail.h"
#include "src/widgets/shell/rail_paint.h"

#include <QTest>

// Declares RailMark to Qt's meta-type system, through which addColumn<RailMark> and QFETCH check
// and carry the column in closedGroupMark.
Q_DECLARE_METATYPE(RailMark)

class TestRailParts : public QObject {
    Q_OBJECT
private slots:
    // Each expected point can be worked out from the anchor. With room, the menu's left edge sits
    // 8 left of the anchor and its top 4 below it: 200 - 8 = 192 and 100 + 22 + 4 = 126.
    void menuPlacement_data()
    {
        QTest::addColumn<QRectF>("anchor");
        QTest::addColumn<QSizeF>("menu");
        QTest::addColumn<QPointF>("expected");
        const QSizeF menu(232, 300);
        // Overlay 1000 × 700.
        QTest::newRow("room below and right") << QRectF(200, 100, 22, 22) << menu << QPointF(192, 126);
        // Starting at 892, a menu 232 wide would end at 1124, past the overlay's 1000, so its
        // right edge moves to the anchor's right edge at 922 and x becomes 690.
        QTest::newRow("near the right edge: right edges align") << QRectF(900, 100, 22, 22) << menu << QPointF(922 - 232, 126);
        // Below the anchor the menu would run from 626 to 926 in an overlay 700 high. It is moved
        // up until its bottom is 8 short of the overlay's, whatever the anchor's y.
        QTest::newRow("near the bottom: 8 above it") << QRectF(200, 600, 22, 22) << menu << QPointF(192, 700 - 8 - 300);
        QTest::newRow("bottom right corner") << QRectF(960, 650, 22, 22) << menu << QPointF(982 - 232, 392);
        // Here x would be 0 - 8 = -8 and is raised to 8, while y follows the usual rule: 0 + 22 +
        // 4 = 26.
        QTest::newRow("at the left edge: never above 8") << QRectF(0, 0, 22, 22) << menu << QPointF(8, 26);
        // Keeping the bottom margin would give 700 - 8 - 900 = -208. The top margin wins, so the
        // menu's start stays in view and its end overflows.
        QTest::newRow("taller than the window: clamped to 8") << QRectF(200, 100, 22, 22) << QSizeF(232, 900) << QPointF(192, 8);
    }
    void menuPlacement()
    {
        QFETCH(QRectF, anchor);
        QFETCH(QSizeF, menu);
        QFETCH(QPointF, expected);
        QCOMPARE(rail_paint::chatMenuPosition(anchor, QSizeF(1000, 700), menu), expected);
    }

    // The statuses are listed newest first. The mark and the tooltip are both derived from the
    // first five entries.
    void closedGroupMark_data()
    {
        using S = ChatRailStatus;
        QTest::addColumn<QList<ChatRailStatus>>("statuses");
        QTest::addColumn<RailMark>("mark");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("no chats") << QList<S>{} << RailMark::idle << QString();
        QTest::newRow("all idle") << QList<S>{S::idle, S::idle} << RailMark::idle << QString();
        QTest::newRow("approval is not counted") << QList<S>{S::approval, S::idle} << RailMark::idle << QString();
        // Running takes the mark over unread, but the tooltip still counts both. The approval
        // among the five adds to neither.
        QTest::newRow("newest running, fifth unread")
            << QList<S>{S::running, S::idle, S::approval, S::idle, S::unread} << RailMark::running
            << QStringLiteral("1 running · 1 unread");
        QTest::newRow("a sixth unread chat is not counted")
            << QList<S>{S::idle, S::idle, S::idle, S::idle, S::idle, S::unread} << RailMark::idle << QString();
        QTest::newRow("unread only") << QList<S>{S::unread, S::unread, S::idle} << RailMark::unread << QStringLiteral("2 unread");
        QTest::newRow("running only") << QList<S>{S::running, S::running, S::running} << RailMark::running
                                      << QStringLiteral("3 running");
    }
    void closedGroupMark()
    {
        QFETCH(QList<ChatRailStatus>, statuses);
        QFETCH(RailMark, mark);
        QFETCH(QString, tooltip);
        const rail_items::ClientMark result = rail_items::clientMark(statuses);
        QCOMPARE(result.mark, mark);
        QCOMPARE(result.tooltip, tooltip);
    }

    // The stops agree with (width - 40) / width, held at 0 from below: 200 gives 160 / 200 = 0.8,
    // and 20 would give -1 and so becomes 0.
    void titleFade_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<qreal>("stop");
        QTest::newRow("200 wide") << 200.0 << 0.8;
        QTest::newRow("exactly 40") << 40.0 << 0.0;
        QTest::newRow("narrower than the fade") << 20.0 << 0.0;
        QTest::newRow("not positive counts as 1") << 0.0 << 0.0;
    }
    void titleFade()
    {
        QFETCH(qreal, width);
        QFETCH(qreal, stop);
        // QCOMPARE compares floating-point values with a tolerance, so 0.8 need not match to the
        // last bit.
        QCOMPARE(rail_paint::fadeStop(width), stop);
    }

    void initialsAndNames_data()
    {
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("initials");
        QTest::newRow("three words: first two") << "ana maria lopez" << "a@example.com" << "ana maria lopez" << "AM";
        // A name of one word gives one letter, and the address counts as one word.
        QTest::newRow("e-mail when unnamed") << "" << "ana@example.com" << "ana@example.com" << "A";
        QTest::newRow("neither") << "" << "" << "Brisko user" << "BU";
        // The shown name keeps its spaces and tab exactly as given; only the initials treat a run
        // of whitespace as a single separator.
        QTest::newRow("runs of spaces") << "  Ana \t  Lopez " << "" << "  Ana \t  Lopez " << "AL";
    }
    void initialsAndNames()
    {
        QFETCH(QString, displayName);
        QFETCH(QString, email);
        QFETCH(QString, shown);
        QFETCH(QString, initials);
        // The initials are taken from the resolved name, so the e-mail and the fallback name go
        // through the same path as a real display name.
        const QString name = RailFooter::displayName(displayName, email);
        QCOMPARE(name, shown);
        QCOMPARE(rail_paint::initials(name), initials);
        // A name of spaces only has no first letter and gives a question mark. This does not
        // depend on the row and simply runs again with each one.
        QCOMPARE(rail_paint::initials(QStringLiteral("   ")), QStringLiteral("?"));
    }

    void menuPlatforms()
    {
        // Exact wire ids only, each once, in the order first named.
        const QStringList keys{"google", "meta", "google", "facebook", "", "Meta"};
        // The second "google" adds nothing, and "facebook", the empty key and "Meta" are dropped;
        // the last shows that matching is case-sensitive.
        QCOMPARE(chat_menu::platformsOf(keys), (QList<AdPlatform>{AdPlatform::google, AdPlatform::meta}));
        QVERIFY(chat_menu::platformsOf({"facebook"}).isEmpty());
    }

    // A section's digit is its place among the project sections, from Home at 1 to Connections at
    // 6. The organisation and settings entries have no shortcut, so their tooltips are the bare
    // name.
    void sectionWords()
    {
        QCOMPARE(section_rail::tooltip(ShellSection::home), QStringLiteral("Home · Ctrl+1"));
        QCOMPARE(section_rail::tooltip(ShellSection::organisation), QStringLiteral("All clients"));
        QCOMPARE(section_rail::tooltip(ShellSection::settings), QStringLiteral("Settings"));
        QCOMPARE(section_rail::shortcutLabel(ShellSection::connections), QStringLiteral("Ctrl+6"));
        QCOMPARE(section_rail::projectSections().size(), 6);
    }
};

QTEST_MAIN(TestRailParts)
#include "test_rail_parts.moc"
