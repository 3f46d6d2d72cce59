/*
 * Checks the parts that agent cards are put together from: colour tokens, the amount field, the
 * footer's choice of rows and the header's marks. Most checks are tables: Qt Test runs a slot
 * ending in _data first, then its namesake once per row, with QFETCH reading the columns by name.
 * Stepping, footer and header are checked on objects that are never shown, while typing and layout
 * use shown widgets, because focus, geometry and scrolling only settle there. The fonts are
 * registered once, before any of it.
 */
#include "src/core/platform/app_paths.h"
#include "src/core/platform/bundled_fonts.h"
#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/agent/agent_card_parts.h"
#include "src/widgets/ds/agent/agent_chat_tokens.h"
#include "src/widgets/ds/ds_text.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

class TestAgentCardParts : public QObject {
    Q_OBJECT
private slots:
    // Widths are measured in the faces the program ships.
    void initTestCase() { BundledFonts::registerAll(AppPaths::dataDir()); }
    void tokensHoldTheirColours();
    void amountStep_data();
    void amountStep();
    void amountTyping_data();
    void amountTyping();
    void disabledAmountIgnoresArrows();
    void amountShowsEveryDigit_data();
    void amountShowsEveryDigit();
    void amountTrailingWrapsUnderTheField_data();
    void amountTrailingWrapsUnderTheField();
    void footerRows_data();
    void footerRows();
    void headerMarks();
};

void TestAgentCardParts::tokensHoldTheirColours()
{
    QVERIFY(!AgentChatTokens::of(AppTheme::light()).isDark);
    QVERIFY(AgentChatTokens::of(AppTheme::dark()).isDark);
    QCOMPARE(AgentChatTokens::light().border, QColor(0xE4, 0xE8, 0xF2));
    QCOMPARE(AgentChatTokens::dark().onInk, QColor(0x13, 0x13, 0x13));
    // The fourth number is the alpha: 0x14 is 20 of 255, a tint of about 8 percent.
    QCOMPARE(AgentChatTokens::dark().warnSoft, QColor(0xE0, 0xA5, 0x42, 0x14));
    QCOMPARE(AgentChatTokens::light().shadowFloating.size(), 2);
}

void TestAgentCardParts::amountStep_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("direction");
    QTest::addColumn<QString>("expected");
    // An empty field counts as 0 and a step is 5, so up gives 5, while down gives -5, which is
    // held at 1 in the next row.
    QTest::newRow("empty up") << "" << 1 << "5";
    QTest::newRow("empty down clamps to 1") << "" << -1 << "1";
    QTest::newRow("letters count as 0") << "abc" << 1 << "5";
    // 999998 + 5 would be 1000003 and is held at 1000000.
    QTest::newRow("near the cap") << "999998" << 1 << "1000000";
    QTest::newRow("at the cap") << "1000000" << 1 << "1000000";
    // 2.5 + 5 is written "7.50": a text with a fraction keeps one, always with two decimals. A
    // whole amount gets none, as "10" down to "5" shows.
    QTest::newRow("decimals kept") << "2.5" << 1 << "7.50";
    QTest::newRow("decimals down") << "7.50" << -1 << "2.50";
    QTest::newRow("whole stays whole") << "10" << -1 << "5";
    // Not a number, so it counts as 0 like the letters above. The field does let this text be
    // typed; see amountTyping.
    QTest::newRow("two dots unparsable") << "1.2.3" << 1 << "5";
    QTest::newRow("trimmed") << "  20 " << 1 << "25";
}

void TestAgentCardParts::amountStep()
{
    QFETCH(QString, text);
    QFETCH(int, direction);
    QFETCH(QString, expected);
    AgentAmountInput input(QStringLiteral("$"));
    input.edit()->setText(text);
    input.bump(direction);
    QCOMPARE(input.edit()->text(), expected);
}

void TestAgentCardParts::amountTyping_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    // A thousands comma is dropped and not read as a decimal point, so "1,200" stays twelve
    // hundred.
    QTest::newRow("comma dropped") << "1,200" << "1200";
    QTest::newRow("letters dropped") << "12ab3" << "123";
    QTest::newRow("second dot kept") << "1.2.3" << "1.2.3";
}

void TestAgentCardParts::amountTyping()
{
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    // The braces are needed: with QString() in their place the line would declare a function. The
    // currency symbol is empty here.
    AgentAmountInput input(QString{});
    input.show();
    input.edit()->setFocus();
    // Sent key by key, so the field gets to refuse single characters as it does under a hand.
    QTest::keyClicks(input.edit(), typed);
    QCOMPARE(input.edit()->text(), expected);
}

void TestAgentCardParts::amountTrailingWrapsUnderTheField_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("beside");
    QTest::newRow("wide: beside the field") << 400 << true;
    QTest::newRow("narrow: under the field") << 180 << false;
}

// The trailing estimate is never cut: beside the field where both fit, else on a line of its own
// under it, the input growing by that line.
void TestAgentCardParts::amountTrailingWrapsUnderTheField()
{
    QFETCH(int, width);
    QFETCH(bool, beside);
    QWidget host;
    auto *column = new QVBoxLayout(&host);
    // Without margins the input is exactly as wide as the host, 400 or 180 pixels.
    column->setContentsMargins(0, 0, 0, 0);
    auto *estimate = new DsText(QStringLiteral("\u2248 $1,520 / month"), [](const Theme &t) { return t.text.bodySmall; });
    auto *input = new AgentAmountInput(QStringLiteral("$"), 5, estimate);
    column->addWidget(input);
    // Takes up the spare height of the 200-pixel host. Otherwise the input would be stretched, and
    // the height check at the end would say nothing about its own layout.
    column->addStretch(1);
    host.resize(width, 200);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QCOMPARE(input->fitsOneRow(input->width()), beside);
    // The box around the line edit, in the input's coordinates, the same ones the estimate's
    // geometry uses.
    const auto field = [input] { return input->edit()->parentWidget()->geometry(); };
    // Three things at once: the estimate has its full width, lies inside the input and does not
    // touch the field.
    const auto clear = [&] {
        return estimate->width() >= estimate->sizeHint().width() && input->rect().contains(estimate->geometry())
            && !field().intersects(estimate->geometry());
    };
    // Tried repeatedly, since the layout settles in the event loop after the window is shown.
    QTRY_VERIFY(clear());
    QCOMPARE(estimate->y() > field().bottom(), !beside);

    // A longer estimate that no longer fits beside the field moves under it.
    estimate->setText(QStringLiteral("\u2248 $1,520 / month across 3 ad sets, a much longer estimate"));
    // In the 180-pixel row it is already underneath and has to stay there; in the 400-pixel row it
    // has to move.
    QTRY_VERIFY(estimate->y() > field().bottom());
    QVERIFY(!field().intersects(estimate->geometry()));
    // The height must follow the wrapped line. It arrives with a later layout pass, hence the
    // retry.
    QTRY_COMPARE(input->height(), input->heightForWidth(input->width()));
}

void TestAgentCardParts::disabledAmountIgnoresArrows()
{
    AgentAmountInput input(QStringLiteral("$"));
    input.edit()->setText(QStringLiteral("10"));
    input.setEnabled(false);
    input.bump(1);
    input.bump(-1);
    QCOMPARE(input.edit()->text(), QStringLiteral("10"));
}

void TestAgentCardParts::amountShowsEveryDigit_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("nine digits") << "999999999";
    QTest::newRow("the cap with cents") << "100000000.00";
}

// An amount up to the budgets' cap with its cents, and one digit past it, reads whole: the line
// never scrolls its first digits out of the field.
void TestAgentCardParts::amountShowsEveryDigit()
{
    QFETCH(QString, typed);
    AgentAmountInput input(QStringLiteral("$"));
    input.show();
    QVERIFY(QTest::qWaitForWindowExposed(&input));
    input.edit()->setFocus();
    QTest::keyClicks(input.edit(), typed);
    // Typing is not held at a maximum, unlike bump(), which stops at 1000000: all nine digits
    // stay.
    QCOMPARE(input.edit()->text(), typed);
    input.edit()->end(false);
    // The caret after the last digit stands where it stands in a line wide enough for anything:
    // the text was not scrolled to the left.
    QLineEdit wide;
    // Frame, style sheet and font are made equal, so the two carets can differ by scrolling alone.
    wide.setFrame(false);
    wide.setStyleSheet(input.edit()->styleSheet());
    wide.setFont(input.edit()->font());
    wide.resize(1000, 30);
    wide.setText(typed);
    wide.show();
    wide.end(false);
    // A line edit scrolls its text as it paints.
    const auto caret = [](QLineEdit *edit) {
        // grab() paints at once, which brings the scroll position up to date before the caret is
        // read. A text scrolled 12 pixels to the left would report its caret 12 pixels short of
        // the wide line's.
        edit->grab();
        return edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().left();
    };
    QVERIFY2(caret(input.edit()) == caret(&wide),
             qPrintable(QStringLiteral("caret at %1 of a %2-pixel field, %3 unscrolled").arg(caret(input.edit())).arg(input.edit()->width()).arg(caret(&wide))));
}

void TestAgentCardParts::footerRows_data()
{
    QTest::addColumn<qreal>("width");
    QTest::addColumn<bool>("note");
    QTest::addColumn<bool>("oneRow");
    // The limits are inclusive: with a note one row needs 400, without one 240, and one pixel less
    // breaks it in two.
    QTest::newRow("note at 400") << 400.0 << true << true;
    QTest::newRow("note at 399") << 399.0 << true << false;
    QTest::newRow("no note at 240") << 240.0 << false << true;
    QTest::newRow("no note at 239") << 239.0 << false << false;
    // An infinite width, as when no limit is set, must come out as one row.
    QTest::newRow("unbounded") << qreal(qInf()) << true << true;
}

void TestAgentCardParts::footerRows()
{
    QFETCH(qreal, width);
    QFETCH(bool, note);
    QFETCH(bool, oneRow);
    QCOMPARE(AgentCardFooter::fitsOneRow(width, 2, note), oneRow);
}

void TestAgentCardParts::headerMarks()
{
    // A platform wins over an icon when both are given. Subtitle, body and tooltip hold only
    // spaces and must count as absent, not leave blank lines.
    AgentCardHeader both({.title = QStringLiteral("Raise budget"), .subtitle = QStringLiteral("   "),
                          .platform = QStringLiteral("google"), .icon = QStringLiteral("bolt"),
                          .body = QStringLiteral("  "), .tooltip = QStringLiteral("  ")});
    QCOMPARE(both.leadingMark(), QStringLiteral("platform:google"));
    QVERIFY(!both.showsSubtitle());
    QVERIFY(!both.showsBody());
    QVERIFY(both.titleLabel()->toolTip().isEmpty());
    // With neither platform nor icon the default glyph stands in. Spaces around a real subtitle do
    // not hide it.
    AgentCardHeader neither({.title = QStringLiteral("x"), .subtitle = QStringLiteral(" sub ")});
    QCOMPARE(neither.leadingMark(), QStringLiteral("icon:") + AgentCardHeader::defaultGlyph());
    QVERIFY(neither.showsSubtitle());
}

// The class is declared in a .cpp file, so its generated meta-object code has to be included below
// for the slots to be found.
QTEST_MAIN(TestAgentCardParts)
#include "test_agent_card_parts.moc"
