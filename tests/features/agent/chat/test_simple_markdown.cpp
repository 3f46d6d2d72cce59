/*
 * Checks that markdown is read into blocks, inline runs and table cells, that the block reader and
 * the clipboard text agree on what a table is, and that the laid-out result measures, caches,
 * selects, wraps and paints as expected. The parsing tests are driven by rows: a slot ending in
 * _data fills them, and the slot of the same name runs once per row against a compact expected
 * string or list. The layout tests build a MarkdownLayout from a theme and inspect its pieces and
 * tables. No test leaves member state behind, but the layout cache outlives one layout, so the
 * test that counts its entries empties it first.
 */
#include "src/core/text/figures.h"
#include "src/core/text/markdown_clipboard.h"
#include "src/design/theme/app_theme.h"
#include "src/features/agent/markdown/markdown_layout.h"
#include "src/features/agent/markdown/simple_markdown.h"

#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTest>
#include <QTextLayout>

#include <cmath>

using SimpleMarkdown::Block;
using Kind = SimpleMarkdown::Block::Kind;

namespace {

// A compact picture of the blocks: P:text, G, R, H2:text, B:text, O3:text, T[header|..;aligns;rows].
QString describe(const QList<Block> &blocks)
{
    QStringList out;
    for (const Block &b : blocks) {
        switch (b.kind) {
        case Kind::Gap: out << QStringLiteral("G"); break;
        case Kind::Rule: out << QStringLiteral("R"); break;
        // The level goes in before the text. Filled in the other order, a heading that contains a
        // percent sign and a digit could have that part replaced by the level.
        case Kind::Heading: out << QStringLiteral("H%1:%2").arg(b.level).arg(b.text); break;
        case Kind::Bullet: out << QStringLiteral("B:") + b.text; break;
        // The number is a string, so it is shown as the reader kept it. The two-argument form of
        // arg replaces both places in one pass and never rescans the inserted text.
        case Kind::Ordered: out << QStringLiteral("O%1:%2").arg(b.number, b.text); break;
        case Kind::Paragraph: out << QStringLiteral("P:") + b.text; break;
        case Kind::Table: {
            QString aligns;
            // One letter per column, with r for whatever is neither Left nor Center, so a table
            // with a left and a centred column reads "lc".
            for (SimpleMarkdown::Align a : b.aligns)
                aligns += a == SimpleMarkdown::Align::Left ? u'l' : a == SimpleMarkdown::Align::Center ? u'c' : u'r';
            QStringList rows;
            for (const QStringList &r : b.rows)
                rows << r.join(u',');
            // Nothing is escaped here, so a fixture cell that holds a comma, slash or semicolon
            // would look like more cells or rows. A table without body rows ends in an empty part,
            // as in "T[left,right;ll;]".
            out << QStringLiteral("T[%1;%2;%3]").arg(b.header.join(u','), aligns, rows.join(u'/'));
            break;
        }
        }
    }
    return out.join(QStringLiteral(" | "));
}

// Formatted tables in clipboard text: their separator rows have cells of at least five
// characters, which an untouched separator of three dashes never has.
int formattedTables(const QString &clipboard)
{
    // Each cell must be plain dashes, dashes with a closing colon, or dashes between two colons.
    // There is no form with only an opening colon, so a left-aligned column counts only when the
    // clipboard text writes it as plain dashes. MultilineOption lets ^ and $ match at every line,
    // and the outer pipes are required, so a raw "-|-" is not counted.
    static const QRegularExpression separator(
        QStringLiteral("^\\|(?:-{5,}|-{4,}:|:-{3,}:)(?:\\|(?:-{5,}|-{4,}:|:-{3,}:))*\\|$"),
        QRegularExpression::MultilineOption);
    int count = 0;
    auto it = separator.globalMatch(clipboard);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs each as a test, except those
// ending in _data, which it calls first to get the rows. A new test therefore needs only a slot
// here, and its data slot must carry exactly the same name plus _data.
class TestSimpleMarkdown : public QObject {
    Q_OBJECT
private slots:
    // One fixture table read by both the renderer and the clipboard text.
    void blocks_data();
    void blocks();
    // Forwarding to blocks_data means a row added there runs through both tests, so it must give a
    // correct table count as well as the expected blocks.
    void clipboardFindsTheSameTables_data() { blocks_data(); }
    void clipboardFindsTheSameTables();
    void inlineRuns_data();
    void inlineRuns();
    void splitRow_data();
    void splitRow();
    void separatorRow_data();
    void separatorRow();
    void replyTableCopiesAsOneAlignedTable();
    void layoutGapsAndCache();
    void layoutTableColumnsAndSelection();
    void figures_data();
    void figures();
    void fitColumns_data();
    void fitColumns();
    void wrappedTableBreaksNoWord();
    void paintDrawsWhatIsExposed_data();
    void paintDrawsWhatIsExposed();
};

void TestSimpleMarkdown::blocks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("tables");

    // The final line break leaves an empty last line, which is read as a gap. That is why this
    // text ends in G, and why the empty string at the end of the rows gives one G as well.
    QTest::newRow("crlf same as lf") << "# Title\r\n- one\r\n" << "H1:Title | B:one | G" << 0;
    QTest::newRow("three blank lines") << "a\n\n\n\nb" << "P:a | G | G | G | P:b" << 0;
    // Leading spaces are judged per kind of block: a rule may be indented by three but not four, a
    // bullet by two, and a heading not even by one. A line that misses its rule falls back to a
    // paragraph with its spaces kept.
    QTest::newRow("rule indented three") << "   - - -" << "R" << 0;
    QTest::newRow("dashes indented four") << "    ---" << "P:    ---" << 0;
    // This line also starts like a bullet, so the rule has to be recognised before the bullet.
    QTest::newRow("asterisk rule not bullet") << "* * *" << "R" << 0;
    QTest::newRow("underscore rule") << "___" << "R" << 0;
    QTest::newRow("headings") << "# A\n## B\n### C" << "H1:A | H2:B | H3:C" << 0;
    QTest::newRow("not headings") << "#### Deep\n#Word\n # Indented" << "P:#### Deep | P:#Word | P: # Indented" << 0;
    QTest::newRow("numbered as written") << "3. Third\n1) paren" << "O3:Third | P:1) paren" << 0;
    QTest::newRow("bullet indented") << "  - nested\n- top\n+ plus" << "B:nested | B:top | P:+ plus" << 0;
    QTest::newRow("paragraph keeps lead") << "  indented text" << "P:  indented text" << 0;
    // The header sets the column count. The row with one cell is filled up to "a,", and the row
    // with three cells loses its d.
    QTest::newRow("aligned table") << "| Name | Share |\n|:--- | :---: |\n| a |\n| b | c | d |"
                                   << "T[Name,Share;lc;a,/b,c]" << 1;
    QTest::newRow("right align") << "x|y\n---|---:\n1|2" << "T[x,y;lr;1,2]" << 1;
    // In the text itself this row is 1 \| 2|3\|, so only the middle pipe divides it and the two
    // cells become "1 | 2" and "3|".
    QTest::newRow("escaped pipe") << "a|b\n-|-\n1 \\| 2|3\\|" << "T[a,b;ll;1 | 2,3|]" << 1;
    QTest::newRow("ends without pipe") << "a|b\n-|-\n1|2\nplain" << "T[a,b;ll;1,2] | P:plain" << 1;
    // A table has one separator. The second one has a pipe, so it could pass for a body row, yet
    // it ends the table and becomes a paragraph.
    QTest::newRow("second separator") << "a|b\n-|-\n1|2\n-|-\nafter"
                                      << "T[a,b;ll;1,2] | P:-|- | P:after" << 1;
    // The separator has one cell for a header of two, and that is enough. The column without a
    // mark of its own is left-aligned, hence ll.
    QTest::newRow("pipe over dashes is a table") << "left | right\n---" << "T[left,right;ll;]" << 1;
    QTest::newRow("pipe without separator") << "a | b\nnext" << "P:a | b | P:next" << 0;
    QTest::newRow("two tables") << "a|b\n-|-\n1|2\n\nc|d\n:-:|-\n3|4"
                                << "T[a,b;ll;1,2] | G | T[c,d;cl;3,4]" << 2;
    QTest::newRow("empty") << "" << "G" << 0;
}

void TestSimpleMarkdown::blocks()
{
    // Only two of the three columns are fetched; the table count serves the clipboard test.
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(describe(SimpleMarkdown::read(text)), expected);
}

void TestSimpleMarkdown::clipboardFindsTheSameTables()
{
    QFETCH(QString, text);
    QFETCH(int, tables);
    // Counting the reader's tables first separates the two possible failures: a wrong count here
    // lies in the reader or the fixture, a wrong count below in the clipboard text.
    int read = 0;
    for (const Block &b : SimpleMarkdown::read(text))
        read += b.kind == Kind::Table;
    QCOMPARE(read, tables);
    QCOMPARE(formattedTables(markdownToClipboardText(text)), tables);
}

void TestSimpleMarkdown::inlineRuns_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("four runs") << "**Spend:** up `CPA` today" << "b:Spend:|p: up |c:CPA|p: today";
    // A marker without its partner is ordinary text and stays visible, and so does an empty pair
    // of backticks in the next row.
    QTest::newRow("open bold stays") << "**open bold" << "p:**open bold";
    QTest::newRow("empty code stays") << "a `` b" << "p:a `` b";
    // The marker that opens first wins, and its contents are taken as they are: the stars inside
    // the code and the backticks inside the bold both stay in the text.
    QTest::newRow("code wins over bold inside") << "`**x**` and **`y`**" << "c:**x**|p: and |b:`y`";
    QTest::newRow("plain") << "just text" << "p:just text";
}

void TestSimpleMarkdown::inlineRuns()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QStringList got;
    for (const SimpleMarkdown::Run &run : SimpleMarkdown::inlineRuns(text)) {
        const char *tag = run.style == SimpleMarkdown::Run::Style::Bold ? "b" : run.style == SimpleMarkdown::Run::Style::Code ? "c" : "p";
        got << QString::fromLatin1(tag) + u':' + run.text;
    }
    // The joined string pins the order and the number of runs as well as their text and style.
    // Spaces around a run are part of it, as in "p: up ".
    QCOMPARE(got.join(u'|'), expected);
}

void TestSimpleMarkdown::splitRow_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("cells");
    QTest::newRow("outer pipes") << "| a | b |" << QStringList{"a", "b"};
    QTest::newRow("escaped pipe") << "a \\| b | c" << QStringList{"a | b", "c"};
    // An escaped pipe at the end belongs to the last cell, so it must not be taken for the outer
    // pipe and removed.
    QTest::newRow("trailing escaped pipe kept") << "| a | b \\|" << QStringList{"a", "b |"};
    QTest::newRow("lone backslash") << "a \\ b|c" << QStringList{"a \\ b", "c"};
    // Only the backslash directly before the pipe is used up. Of the two in this line one remains,
    // and the pipe does not divide the cells.
    QTest::newRow("backslash before an escaped pipe") << "a \\\\| b | c" << QStringList{"a \\| b", "c"};
    // Cells are trimmed and outer pipes dropped without touching the escaped pipe, which is the
    // whole content of the first cell.
    QTest::newRow("escaped pipe at a cell's edge") << "| \\| | b" << QStringList{"|", "b"};
    // A line always gives at least one cell here: the empty line and the bare pair of pipes both
    // give a single empty one.
    QTest::newRow("empty line") << "" << QStringList{""};
    QTest::newRow("only pipes") << "||" << QStringList{""};
}

void TestSimpleMarkdown::splitRow()
{
    QFETCH(QString, line);
    QFETCH(QStringList, cells);
    QCOMPARE(SimpleMarkdown::splitRow(line), cells);
}

void TestSimpleMarkdown::separatorRow_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("separator");
    QTest::newRow("dashes") << "|---|---|" << true;
    QTest::newRow("aligned, spaced") << "| :--- | :-: | --: |" << true;
    QTest::newRow("no outer pipes, tab before") << "\t---|---" << true;
    // Every cell needs a dash; colons alone do not make a separator.
    QTest::newRow("no dash") << "| : | : |" << false;
    QTest::newRow("an empty cell") << "|---| |" << false;
    // Tabs are accepted before the row but not between the dashes of a cell.
    QTest::newRow("a tab inside a cell") << "| -\t- |" << false;
    QTest::newRow("an escaped pipe") << "|---|\\|---|" << false;
    QTest::newRow("a word") << "| --- | no |" << false;
    // A body row of negative numbers has a dash in every cell, so a check for dashes alone would
    // take it for a separator.
    QTest::newRow("a row of figures") << "| -3 | -4 |" << false;
}

void TestSimpleMarkdown::separatorRow()
{
    QFETCH(QString, line);
    QFETCH(bool, separator);
    QCOMPARE(SimpleMarkdown::isSeparatorRow(line), separator);
}

void TestSimpleMarkdown::replyTableCopiesAsOneAlignedTable()
{
    const QString reply = QStringLiteral("## Spend\n| Platform | Spend |\n|---|---:|\n| Meta | $1,200 |\n| Google | $80 |\nDone.");
    const QString copied = markdownToClipboardText(reply);
    // The columns are as wide as their longest cells, 8 for "Platform" and 6 for "$1,200". With a
    // space on each side the separator cells get 10 and 8 characters, the second spending its last
    // one on the colon that keeps the column right-aligned. The heading and the closing line pass
    // through unchanged.
    QCOMPARE(copied, QStringLiteral("## Spend\n"
                                    "| Platform |  Spend |\n"
                                    "|----------|-------:|\n"
                                    "| Meta     | $1,200 |\n"
                                    "| Google   |    $80 |\n"
                                    "Done."));
}

void TestSimpleMarkdown::layoutGapsAndCache()
{
    const Theme theme = AppTheme::light();
    const TextStyle base = theme.text.bodyMedium;
    // The cache is shared by the layouts of the whole program, so entries from elsewhere would
    // spoil the count checked below.
    MarkdownLayout::clearCache();
    const MarkdownLayout gaps(QStringLiteral("\n\n"), 400, theme, base);
    QCOMPARE(gaps.height(), 30.0); // three lines, three gaps of 10
    const auto first = MarkdownLayout::cached(QStringLiteral("**a** b"), 300, theme, base);
    // Equal text, width, theme and style must return the very same object, not just an equal one.
    QCOMPARE(MarkdownLayout::cached(QStringLiteral("**a** b"), 300, theme, base), first);
    QVERIFY(MarkdownLayout::cached(QStringLiteral("**a** b"), 301, theme, base) != first);
    QVERIFY(MarkdownLayout::cached(QStringLiteral("**a** b"), 300, AppTheme::dark(), base) != first);
    // One entry each for width 300, width 301 and the dark theme. The repeated request added none,
    // and neither did the layout constructed directly above.
    QCOMPARE(MarkdownLayout::cacheSize(), 3);
    // The bold markers are not part of the laid-out text.
    QCOMPARE(first->pieces().front().layout->text(), QStringLiteral("a b"));
}

void TestSimpleMarkdown::layoutTableColumnsAndSelection()
{
    const Theme theme = AppTheme::light();
    const MarkdownLayout layout(QStringLiteral("Intro\n| a | b |\n|---|---|\n| longer cell | x |"), 100, theme,
                                theme.text.bodyMedium);
    QCOMPARE(layout.tables().size(), 1);
    const MarkdownLayout::Table &table = layout.tables().first();
    QCOMPARE(table.columnLefts.size(), 2);
    // The table keeps its full content width while its box is held to the 100 available, and the
    // difference is what can be scrolled.
    QVERIFY(table.contentWidth > 100);      // wider than the column: it scrolls sideways
    QCOMPARE(table.box.width(), 100.0);
    QCOMPARE(int(layout.pieces().size()), 5); // the paragraph and four cells
    // Selecting everything copies cells with tabs and rows with line breaks.
    const MarkdownLayout::Position start{0, 0};
    const MarkdownLayout::Position end{4, 1};
    QCOMPARE(layout.text(start, end), QStringLiteral("Intro\na\tb\nlonger cell\tx"));
    // A selection dragged backwards copies the same text.
    QCOMPARE(layout.text(end, start), layout.text(start, end));
}

void TestSimpleMarkdown::figures_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<bool>("figure");
    QTest::newRow("money") << QStringLiteral("$1,234.50") << true;
    QTest::newRow("euro after") << QStringLiteral("1.234,50 \u20AC") << true;
    QTest::newRow("signed percentage") << QStringLiteral("-12.5%") << true;
    QTest::newRow("points") << QStringLiteral("+3.1 pp") << true;
    QTest::newRow("multiple") << QStringLiteral("2.4x") << true;
    QTest::newRow("thousands") << QStringLiteral("12.3k") << true;
    QTest::newRow("currency code") << QStringLiteral("980 USD") << true;
    QTest::newRow("minus sign") << QStringLiteral("\u2212 4") << true;
    // A lone dash stands for a missing value and counts as a figure, while an empty cell does not.
    QTest::newRow("dash for none") << QStringLiteral("\u2014") << true;
    QTest::newRow("words") << QStringLiteral("Spring sale") << false;
    // Digits alone do not make a figure: words before or after them, or the shape of a date, rule
    // it out.
    QTest::newRow("day") << QStringLiteral("Day 4") << false;
    QTest::newRow("number then words") << QStringLiteral("3 ad groups paused") << false;
    QTest::newRow("date") << QStringLiteral("2026-03-19") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestSimpleMarkdown::figures()
{
    QFETCH(QString, cell);
    QFETCH(bool, figure);
    QCOMPARE(figures::isFigure(cell), figure);
}

void TestSimpleMarkdown::fitColumns_data()
{
    // natural holds the unwrapped widths, fixed marks columns that must not shrink, and floors
    // holds the widest word of each column. An empty floors list sets no such limit.
    QTest::addColumn<QList<qreal>>("natural");
    QTest::addColumn<QList<bool>>("fixed");
    QTest::addColumn<qreal>("available");
    QTest::addColumn<QList<qreal>>("floors");
    QTest::addColumn<QList<qreal>>("expected");
    QTest::newRow("all fit") << QList<qreal>{80, 60, 300} << QList<bool>{false, true, false} << 500.0 << QList<qreal>{}
                             << QList<qreal>{80, 60, 300};
    // The columns that fit keep their widths and the note gets the rest: 500 - 80 - 60 = 360. In
    // the next row two long columns split 500 - 60 = 440 into 220 each.
    QTest::newRow("the long note takes what is left")
        << QList<qreal>{80, 60, 2000} << QList<bool>{false, true, false} << 500.0 << QList<qreal>{} << QList<qreal>{80, 60, 360};
    QTest::newRow("two long columns share evenly")
        << QList<qreal>{900, 60, 2000} << QList<bool>{false, true, false} << 500.0 << QList<qreal>{} << QList<qreal>{220, 60, 220};
    // The fixed columns alone need 240 of the 200, so nothing is left for the first one. It stops
    // at the minimum width and the total exceeds what is available.
    QTest::newRow("figures are never narrowed")
        << QList<qreal>{300, 120, 120} << QList<bool>{false, true, true} << 200.0 << QList<qreal>{}
        << QList<qreal>{MarkdownLayout::kMinWrapWidth, 120, 120};
    QTest::newRow("a short column keeps its width when squeezed")
        << QList<qreal>{30, 500} << QList<bool>{false, false} << 60.0 << QList<qreal>{} << QList<qreal>{30, MarkdownLayout::kMinWrapWidth};
    // After the fixed 60 there are 240 left, an even share of 120. That is below the first
    // column's floor of 150, so it takes 150 and the other gets 90, still above its own floor of
    // 80.
    QTest::newRow("a column keeps its longest word, the others share the rest")
        << QList<qreal>{400, 60, 2000} << QList<bool>{false, true, false} << 300.0 << QList<qreal>{150, 0, 80}
        << QList<qreal>{150, 60, 90};
    // The floors need 150 + 120 = 270 but only 140 remain, so they give way and each column gets
    // 70.
    QTest::newRow("words wider than the table allows are broken to fit")
        << QList<qreal>{400, 60, 2000} << QList<bool>{false, true, false} << 200.0 << QList<qreal>{150, 0, 120}
        << QList<qreal>{70, 60, 70};
    // Here the fixed column leaves just 50. The floors hold this time, and the result of 150 + 300
    // + 120 = 570 is wider than the 350 available.
    QTest::newRow("figures wider than the table: it scrolls sideways, its words whole")
        << QList<qreal>{400, 300, 2000} << QList<bool>{false, true, false} << 350.0 << QList<qreal>{150, 0, 120}
        << QList<qreal>{150, 300, 120};
}

void TestSimpleMarkdown::fitColumns()
{
    QFETCH(QList<qreal>, natural);
    QFETCH(QList<bool>, fixed);
    QFETCH(qreal, available);
    QFETCH(QList<qreal>, floors);
    QFETCH(QList<qreal>, expected);
    QCOMPARE(MarkdownLayout::fitColumns(natural, fixed, available, floors), expected);
}

// A wrapped table of nine figures and two columns of words, narrower than it would be on one
// line: its cells break between words only, its heads not at all, and its figures stay whole.
void TestSimpleMarkdown::wrappedTableBreaksNoWord()
{
    const Theme theme = AppTheme::light();
    const QString text = QStringLiteral(
        "| Campaign | Platform | Spend | Impressions | Clicks | CTR | Conversions | CPA | ROAS | Note |\n"
        "|---|---|---|---|---|---|---|---|---|---|\n"
        "| Spring Sale Prospecting | Meta | $12,345.67 | 45,678 | 1,690 | 3.70% | 412 | $10.00 | 4.52x | "
        "Spend held while the new creatives took over from the tired ones |\n"
        "| Brand Search | Google | $8,210.00 | 123,456 | 4,567 | 3.70% | 390 | $21.05 | 3.10x | "
        "Exact match terms kept the lowest cost per acquisition |");
    // Several widths are tried because each moves the line breaks to other places.
    for (const int width : {1100, 900, 760}) {
        const MarkdownLayout layout(text, width, theme, theme.text.bodyMedium, MarkdownLayout::Tables::Wrap);
        QCOMPARE(layout.tables().size(), 1);
        bool wrapped = false;
        for (const MarkdownLayout::Piece &piece : layout.pieces()) {
            const QTextLayout &cell = *piece.layout;
            const QString shown = cell.text();
            wrapped = wrapped || cell.lineCount() > 1;
            // The last line is left out, since it ends with the text and not at a break.
            for (int i = 0; i + 1 < cell.lineCount(); ++i) {
                const QTextLine line = cell.lineAt(i);
                const int end = line.textStart() + line.textLength();
                // The space at a break may be counted in the line before it or come right after
                // it, so both sides are checked. "Spring Sale Prospecting" may break at 6 or 7,
                // but a break at 16 falls between two letters and fails. Heads and figures without
                // a space cannot break at all under this check.
                QVERIFY2(shown.at(end - 1).isSpace() || (end < shown.size() && shown.at(end).isSpace()),
                         qPrintable(QStringLiteral("\"%1\" broken at %2 at width %3").arg(shown).arg(end).arg(width)));
            }
        }
        // Without this the loop above would pass trivially if each cell stayed on one line.
        QVERIFY2(wrapped, qPrintable(QStringLiteral("nothing wrapped at width %1").arg(width)));
    }
}

void TestSimpleMarkdown::paintDrawsWhatIsExposed_data()
{
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("height");
    QTest::newRow("the first lines") << 0 << 40;
    QTest::newRow("across pieces in the middle") << 203 << 57;
    // A negative top is a marker, not a coordinate: -1 means the top of the table and -2 the end
    // of the document. Both depend on the layout and are worked out in the test.
    QTest::newRow("the table") << -1 << 30;
    QTest::newRow("the last lines") << -2 << 60;
}

// A frame that exposes a band draws the band exactly as a whole paint does, and leaves the text
// far from it undrawn.
void TestSimpleMarkdown::paintDrawsWhatIsExposed()
{
    QFETCH(int, top);
    QFETCH(int, height);
    const Theme theme = AppTheme::light();
    QString text = QStringLiteral("## Review\n");
    for (int i = 0; i < 30; ++i)
        text += QStringLiteral("Paragraph %1 with **bold** words that wrap over more than one line at this width.\n\n").arg(i);
    text += QStringLiteral("| Campaign | Spend |\n|---|---:|\n| Brand Search | $1,204 |\n| Retargeting | $880 |\n\n- last point\n");
    const MarkdownLayout layout(text, 320, theme, theme.text.bodyMedium);
    // Rounding up keeps the last partly covered pixel row inside the image.
    const QSize size(320, int(std::ceil(layout.height())));
    if (top == -1)
        top = int(layout.tables().first().box.top());
    else if (top == -2)
        top = size.height() - height;
    const QRect band(0, top, size.width(), height);
    // Both images have the full size, so the same rectangle can be compared in each. The painter
    // is given no clip, so whatever paint() draws outside the exposed area stays visible to the
    // checks below. An empty rectangle asks for the whole document.
    const auto painted = [&](const QRectF &exposed) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        layout.paint(painter, QPointF(0, 0), {}, {}, {}, {}, exposed);
        return image;
    };
    const QImage whole = painted({});
    const QImage part = painted(band);
    QCOMPARE(part.copy(band), whole.copy(band));
    // Far from the band (beyond a line's height) nothing is drawn.
    const auto blank = [](const QImage &image, const QRect &area) {
        const QImage cut = image.copy(area);
        for (int y = 0; y < cut.height(); ++y)
            for (int x = 0; x < cut.width(); ++x)
                if (cut.pixel(x, y) != qRgb(255, 255, 255))
                    return false;
        return true;
    };
    // Two blank bands would compare equal, so this makes sure the comparison above had something
    // to compare.
    QVERIFY(!blank(whole, band)); // the band holds text
    // A table the band meets is drawn whole, with its grid.
    QRect drawn = band;
    const QRect table = layout.tables().first().box.toAlignedRect();
    if (table.intersects(band))
        drawn |= table;
    // The margin of 60 allows for lines that reach past the band. A band at 203 with height 57
    // ends at row 259, so rows 0 to 142 and those from 319 on must be white. The conditions skip a
    // side with no room beyond the margin.
    if (drawn.top() > 60)
        QVERIFY(blank(part, QRect(0, 0, size.width(), drawn.top() - 60)));
    if (drawn.bottom() + 60 < size.height())
        QVERIFY(blank(part, QRect(0, drawn.bottom() + 60, size.width(), size.height() - drawn.bottom() - 60)));
}

// The class with Q_OBJECT is defined in a .cpp file, so its generated meta-object code has to be
// included after it for the test to link.
QTEST_MAIN(TestSimpleMarkdown)
#include "test_simple_markdown.moc"
