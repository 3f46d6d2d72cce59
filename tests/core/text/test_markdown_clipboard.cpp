/*
 * Checks how Markdown becomes plain text for the clipboard: tables are laid out again in even
 * columns, chart markers are taken out, surplus blank space is trimmed, and other Markdown stays
 * as written. Most cases are rows of input and expected output, and Qt runs the matching test
 * function once for each row. The steps behind a table, which are recognising the separator line,
 * splitting a row into cells and reading the alignments, are also checked on their own, so a
 * failure there points to the step at fault.
 */
#include "src/core/text/markdown_clipboard.h"

#include <QTest>

using markdown_clipboard::Align;

class TestMarkdownClipboard : public QObject {
    Q_OBJECT
private slots:
    void clipboardText_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("expected");

        // Blank lines at both ends go, blanks at line ends go, and a run of blank lines shrinks to
        // one.
        QTest::newRow("plain text keeps its Markdown")
            << "  \n# Title  \n\n\n\nSome **bold** text\t\n- item [link](https://x.y)\n\n  \n"
            << "# Title\n\nSome **bold** text\n- item [link](https://x.y)";
        QTest::newRow("CRLF line ends") << "a\r\nb  \r\n\r\n\r\nc" << "a\nb\n\nc";
        // Only the marker itself is removed. The blanks on both sides of it stay, giving two in a
        // row, and a line that held nothing else stays as an empty line.
        QTest::newRow("markers removed in any case")
            << "Spend [[visual:spend_chart-1]] up.\n[[VISUAL:ROAS_Trend]]\nend"
            << "Spend  up.\n\nend";
        QTest::newRow("marker with a space stays") << "see [[visual:my chart]]" << "see [[visual:my chart]]";
        QTest::newRow("empty marker id stays") << "[[visual:]]" << "[[visual:]]";

        // A separator cell also covers the blank on each side of the text. "Metric" is 6 wide, so
        // it gets 8 dashes; "Value" is 5 wide, so it gets 6 dashes and the colon.
        QTest::newRow("two columns, right aligned second")
            << "| Metric | Value |\n| --- | ---: |\n| CTR | 2.5% |"
            << "| Metric | Value |\n|--------|------:|\n| CTR    |  2.5% |";
        QTest::newRow("short cells get width three")
            << "|a|b|c|\n|-|:-:|-:|\n|1|2|3|"
            << "| a   |  b  |   c |\n|-----|:---:|----:|\n| 1   |  2  |   3 |";
        QTest::newRow("centre puts the odd space after")
            << "| Name |\n|:--:|\n| ab |"
            << "| Name |\n|:----:|\n|  ab  |";
        QTest::newRow("leading colon only is left")
            << "| x |\n|:--|\n| yy |" << "| x   |\n|-----|\n| yy  |";
        QTest::newRow("pipe without separator is text")
            << "a | b\nnot a separator\n| c |" << "a | b\nnot a separator\n| c |";
        QTest::newRow("next line needs a dash") << "a | b\n| : |" << "a | b\n| : |";
        QTest::newRow("pipe on the last line is text") << "text\na | b" << "text\na | b";
        // The longest row sets the number of columns. The header and the shorter rows get empty
        // cells, and the added column has no alignment of its own, so it falls back to left.
        QTest::newRow("short row padded, long row widens left aligned")
            << "| A | B |\n|---|--:|\n| 1 |\n| 1 | 2 | extra |"
            << "| A   |   B |       |\n|-----|----:|-------|\n| 1   |     |       |\n| 1   |   2 | extra |";
        QTest::newRow("two tables separated by one blank line")
            << "| a |\n|---|\n| 1 |\n\n\n| b |\n|---|\n| 2 |"
            << "| a   |\n|-----|\n| 1   |\n\n| b   |\n|-----|\n| 2   |";
        // A table needs a header line followed by a separator. The second separator ends the body,
        // and "| 2 |" has no separator below it, so both lines are copied as they are.
        QTest::newRow("separator line ends the body and starts nothing")
            << "| a |\n|---|\n| 1 |\n|---|\n| 2 |"
            << "| a   |\n|-----|\n| 1   |\n|---|\n| 2 |";
        // Here "| x | y |" does have a separator below it, so it becomes a header even without a
        // blank line before it.
        QTest::newRow("row ending the body starts the next table")
            << "| a |\n|---|\n| 1 |\n|---|\n| x | y |\n|---|---|\n| 3 | 4 |"
            << "| a   |\n|-----|\n| 1   |\n|---|\n| x   | y   |\n|-----|-----|\n| 3   | 4   |";
        QTest::newRow("text right after a table")
            << "| a |\n| - |\n| 1 |\nAfter" << "| a   |\n|-----|\n| 1   |\nAfter";
        QTest::newRow("indented table")
            << "  | a | b |\n  |---|---|\n  | 1 | 2 |" << "| a   | b   |\n|-----|-----|\n| 1   | 2   |";
        // Width is counted in characters as a reader sees them, not in code units. The flag is two
        // code points and counts as one, so it gets three blanks of filling to match the four of
        // "Flag".
        QTest::newRow("emoji and accents count as seen")
            << QStringLiteral("| Flag | Caf\u0065\u0301 |\n|---|---|\n| \U0001F1EB\U0001F1F7 | \U0001F469\u200D\U0001F4BB |")
            << QStringLiteral("| Flag | Caf\u0065\u0301 |\n|------|------|\n| \U0001F1EB\U0001F1F7    | \U0001F469\u200D\U0001F4BB    |");
        // Four ideographs give a width of 4 and so 6 dashes, even where a font draws them twice as
        // wide.
        QTest::newRow("wide characters count as one")
            << QStringLiteral("| \u6F22\u5B57\u6F22\u5B57 |\n|---|\n| ab |")
            << QStringLiteral("| \u6F22\u5B57\u6F22\u5B57 |\n|------|\n| ab   |");
        QTest::newRow("empty text") << "" << "";
        QTest::newRow("only blank lines") << "\n \n\t\n" << "";
    }

    void clipboardText()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, expected);
        QCOMPARE(markdownToClipboardText(markdown), expected);
    }

    void separatorCells_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<bool>("separator");
        QTest::newRow("dashes") << "---" << true;
        QTest::newRow("one dash") << "-" << true;
        QTest::newRow("both colons with spaces") << " : -- : " << true;
        QTest::newRow("only colons") << "::" << false;
        // At most one colon may stand on each side of the dashes.
        QTest::newRow("two colons in front") << "::--" << false;
        QTest::newRow("text") << "a-b" << false;
        QTest::newRow("empty") << "" << false;
    }

    void separatorCells()
    {
        QFETCH(QString, cell);
        QFETCH(bool, separator);
        // A cell without pipes is read as a row with a single cell, so the row check can be tried
        // on one cell at a time.
        QCOMPARE(markdown_clipboard::isSeparatorRow(cell), separator);
    }

    void splitAndAlign()
    {
        // The outer pipes add no cells and each cell is trimmed. The empty cell between two
        // adjoining pipes has to be kept, or the cells after it would move one column to the left.
        QCOMPARE(markdown_clipboard::splitRow(QStringLiteral("  | a |  b|| c  |  ")),
                 (QStringList{QStringLiteral("a"), QStringLiteral("b"), QString(), QStringLiteral("c")}));
        QCOMPARE(markdown_clipboard::splitRow(QStringLiteral("a | b")), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        // Left stands both for a leading colon and for no colon at all, which is why the rebuilt
        // separator line shows no colon for either.
        QCOMPARE(markdown_clipboard::parseAligns({QStringLiteral(":-:"), QStringLiteral("--:"), QStringLiteral(":--"), QStringLiteral("---")}),
                 (QList<Align>{Align::Center, Align::Right, Align::Left, Align::Left}));
    }
};

QTEST_MAIN(TestMarkdownClipboard)
#include "test_markdown_clipboard.moc"
