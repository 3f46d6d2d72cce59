/*
 * Checks that text typed by a user keeps its place inside the program's own sentences when the two
 * run in different directions. The isolating function is first compared with exact strings, marks
 * included. Then the functions that build screen sentences are each run with several scripts: the
 * wording is compared with the marks taken out, and the sentence is laid out to measure where its
 * characters are drawn. The measuring is needed because a string can hold the right characters in
 * the right order and still be displayed out of order.
 */
#include "src/core/text/bidi_isolate.h"

#include "src/features/campaigns/models/campaign.h"
#include "src/features/campaigns/screens/campaign_manager_state.h"
#include "src/features/campaigns/screens/create_campaign_editors.h"
#include "src/features/dashboard/models/dash_feeds.h"
#include "src/features/dashboard/screens/home/home_layout.h"
#include "src/features/dashboard/screens/org_home_model.h"
#include "src/features/integrations/models/integration.h"

#include <QFont>
#include <QTextLayout>
#include <QtTest>

#include <functional>

namespace {

using Compose = std::function<QString(const QString &)>;

// Drops just the two marks that isolation adds; other direction marks stay and would show up in a
// comparison.
QString logical(QStringView text)
{
    QString out;
    for (const QChar c : text) {
        if (c != bidi::kFirstStrongIsolate && c != bidi::kPopDirectionalIsolate)
            out += c;
    }
    return out;
}

// Where each character of `text` is drawn on one line: the middle of its box.
QList<qreal> drawnCentres(const QString &text, Qt::LayoutDirection direction)
{
    // Positions come from a real layout, so the reordering is the one Qt applies when drawing.
    QTextLayout layout(text, QFont());
    QTextOption option;
    option.setTextDirection(direction);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Only one line is created, so it is made wide enough to hold the whole sentence; text that
    // wrapped would have no position on it.
    line.setLineWidth(100000);
    layout.endLayout();
    QList<qreal> centres;
    // The middle is the mean of the cursor positions before and after the character. That works in
    // either direction, since in a right-to-left run the second position simply lies to the left
    // of the first.
    for (int i = 0; i < text.size(); ++i)
        centres << (line.cursorToX(i) + line.cursorToX(i + 1)) / 2;
    return centres;
}

// Whether the sentence reads left to right around the user's text: every letter, digit and
// separator of the program's own before it is drawn to its left, every one after it to its right.
// Returns the first character out of place, or an empty string.
QString outOfOrder(const QString &composed, const QString &user, Qt::LayoutDirection direction)
{
    // Finds the first occurrence, and needs the user's text to be in one piece, with any marks
    // placed around it and not within.
    const qsizetype at = composed.indexOf(user);
    if (at < 0)
        return QStringLiteral("the user's text is not in \"%1\"").arg(composed);
    const QList<qreal> centres = drawnCentres(composed, direction);
    // Starting from the opposite extremes lets the first character set both edges. The loop then
    // widens them to the full span the user's text takes up, whichever way it runs.
    qreal left = std::numeric_limits<qreal>::max();
    qreal right = std::numeric_limits<qreal>::lowest();
    for (qsizetype i = at; i < at + user.size(); ++i) {
        left = std::min(left, centres[i]);
        right = std::max(right, centres[i]);
    }
    for (qsizetype i = 0; i < composed.size(); ++i) {
        const QChar c = composed[i];
        // Characters within the user's text may run in their own direction, so they are not
        // judged. Spaces and invisible format characters, the isolates among them, have no visible
        // place to be wrong.
        if ((i >= at && i < at + user.size()) || c.isSpace() || c.category() == QChar::Other_Format)
            continue;
        // For a Hebrew name followed by " · 5 clients" without isolation, the 5 would join the
        // right-to-left run and be drawn left of the name, so its centre would fall below the
        // right edge and be reported. The index in the message counts the marks, while the quoted
        // sentence leaves them out.
        if ((i < at && centres[i] > left) || (i >= at + user.size() && centres[i] < right))
            return QStringLiteral("'%1' at %2 of \"%3\"").arg(c).arg(i).arg(logical(composed));
    }
    return {};
}

// Sets just the platform and status, which is what the counts in the home line are expected to
// come from.
Campaign activeCampaign(AdPlatform platform)
{
    Campaign c;
    c.platform = platform;
    c.status = EntityStatus::active;
    return c;
}

} // namespace

class TestBidiIsolate : public QObject {
    Q_OBJECT
private slots:
    void isolate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const QString fsi(bidi::kFirstStrongIsolate), pdi(bidi::kPopDirectionalIsolate);
        // These are the right-to-left isolate and the right-to-left override, which a user's text
        // may already contain.
        const QString rli(QChar(0x2067)), rlo(QChar(0x202E));
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("latin alone") << QStringLiteral("Acme 3") << QStringLiteral("Acme 3");
        QTest::newRow("emoji alone") << QStringLiteral("Bakery 🥐") << QStringLiteral("Bakery 🥐");
        QTest::newRow("hebrew") << QStringLiteral("מאפייה") << fsi + QStringLiteral("מאפייה") + pdi;
        // Arabic-Indic digits are isolated even with no letter beside them, whereas the European
        // digit in "Acme 3" is left alone.
        QTest::newRow("arabic digits") << QStringLiteral("٣") << fsi + QStringLiteral("٣") + pdi;
        QTest::newRow("already isolated") << fsi + QStringLiteral("مخبز") + pdi << fsi + QStringLiteral("مخبز") + pdi;
        // This text starts with an opening mark and ends with a closing one, but they belong to
        // different pairs. Looking at the two ends alone would wrongly take it for already
        // isolated.
        QTest::newRow("two isolates side by side are wrapped")
            << fsi + QStringLiteral("א") + pdi + QStringLiteral(" ") + fsi + QStringLiteral("ב") + pdi
            << fsi + fsi + QStringLiteral("א") + pdi + QStringLiteral(" ") + fsi + QStringLiteral("ב") + pdi + pdi;
        // Left in, the stray mark would close the outer isolate early and leave the b outside it.
        QTest::newRow("a stray pop is dropped") << QStringLiteral("א") + pdi + QStringLiteral("b") << fsi + QStringLiteral("אb") + pdi;
        // The first closing mark ends the user's own isolate, the second the one put around it.
        // With a single one the outer isolate would stay open over the rest of the sentence.
        QTest::newRow("an isolate left open is closed") << rli + QStringLiteral("x") << fsi + rli + QStringLiteral("x") + pdi + pdi;
        // The override needs no closing mark of its own, because the end of an isolate also ends
        // overrides opened inside it.
        QTest::newRow("an override is wrapped") << rlo + QStringLiteral("abc") << fsi + rlo + QStringLiteral("abc") + pdi;
    }

    void isolate()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(bidi::isolate(text), expected);
        // Isolating twice must change nothing more, so text that passes through two layers does
        // not collect marks.
        QCOMPARE(bidi::isolate(bidi::isolate(text)), expected);
        // What leaves the program is the text as it was, for text with no isolates of its own.
        if (!std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x2066 && c.unicode() <= 0x2069; }))
            QCOMPARE(bidi::plain(bidi::isolate(text)), text);
    }

    // The sentences the screens build around a user's text read in order, whether the line is
    // laid out left to right or takes its direction from the text.
    void composedSentences_data()
    {
        // The function itself is a column, so one test body can serve every screen.
        QTest::addColumn<Compose>("compose");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("expected");

        // Three active campaigns on three different platforms give "3 platforms · 3 active
        // campaigns".
        const Compose homeMeta = [](const QString &text) {
            return home::metaLine(text, std::nullopt,
                                  {activeCampaign(AdPlatform::meta), activeCampaign(AdPlatform::google), activeCampaign(AdPlatform::tiktok)});
        };
        const Compose organisationSubtitle = [](const QString &text) { return org_home::headerSubtitle(text, 5, 2); };
        const Compose campaignsHeader = [](const QString &text) {
            // Of the numbers passed, 17 and 24 appear in the expected "17 active of 24"; the 2
            // does not.
            return campaign_manager::subtitle(text, true, false, 2, 17, 24, CampaignDatePreset::last7d);
        };
        const Compose changeNote = [](const QString &text) {
            ChangeEntry change;
            change.entity = text;
            change.approvedBy = QStringLiteral("Sam");
            return home::changeBody(change, DashMetric::revenue, {}, 0);
        };
        const Compose accountSelect = [](const QString &text) {
            Integration link;
            link.platform = AdPlatform::meta;
            link.accountName = text;
            link.accountId = QStringLiteral("act_1234");
            return WizardAccounts::entryLabel(link);
        };

        // The samples differ in what comes first: a right-to-left letter, a Latin one, or an emoji
        // with no direction. Digits are included because their placement depends on the letters
        // near them.
        const struct {
            const char *script;
            QString text;
        } texts[] = {
            {"arabic", QStringLiteral("مخبز محلي")},
            {"hebrew", QStringLiteral("מאפייה שכונתית")},
            {"mixed", QStringLiteral("Local bakery, 3 shops. مخبز محلي")},
            {"mixed from the right", QStringLiteral("מאפייה 3 Bakery")},
            {"emoji", QStringLiteral("🥐 مخبز 2")},
        };
        const struct {
            const char *screen;
            Compose compose;
            QString expected; // with "%1" for the user's text
        } screens[] = {
            {"home meta line", homeMeta, QStringLiteral("%1 · 3 platforms · 3 active campaigns")},
            {"organisation subtitle", organisationSubtitle, QStringLiteral("%1 · 5 clients · 2 need you today")},
            {"campaigns header", campaignsHeader, QStringLiteral("%1 · 17 active of 24 · last 7 days")},
            {"home change note", changeNote, QStringLiteral("%1 · approved by Sam.")},
            {"wizard account select", accountSelect, QStringLiteral("%1 · act_1234")},
        };
        for (const auto &screen : screens) {
            // Pairs each of the five screens with each of the five texts, giving 25 rows.
            for (const auto &text : texts)
                QTest::addRow("%s, %s", screen.screen, text.script) << screen.compose << text.text << screen.expected.arg(text.text);
        }
    }

    void composedSentences()
    {
        QFETCH(Compose, compose);
        QFETCH(QString, user);
        QFETCH(QString, expected);
        const QString composed = compose(user);
        // The wording is checked before the positions. The sample texts hold no isolate marks, so
        // stripping them loses nothing the user typed.
        QCOMPARE(logical(composed), expected);
        // With the automatic setting the line takes its direction from the first strong letter,
        // and letters inside an isolate are passed over in that search. An isolated Arabic name at
        // the start therefore does not turn the whole sentence round.
        for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::LayoutDirectionAuto}) {
            const QString wrong = outOfOrder(composed, user, direction);
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        }
    }
};

// Laying out text needs fonts, so this test runs with a GUI application.
QTEST_MAIN(TestBidiIsolate)
#include "test_bidi_isolate.moc"
