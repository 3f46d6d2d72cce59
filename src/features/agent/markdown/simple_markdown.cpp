/*
 * Turns a reply's text into a flat list of blocks, and one line's inline markers into styled runs.
 * read() moves a single index through the lines and tries the block forms in a fixed order, so the
 * first form that matches decides and a paragraph is what remains. Tables are tested first because
 * they take several lines at once. Block text keeps its inline markers; inlineRuns() splits them
 * later, and plainText() joins those runs again. The rules for separator cells and alignments come
 * from markdown_clipboard.
 */
#include "src/features/agent/markdown/simple_markdown.h"

#include <QRegularExpression>

#include <algorithm>

namespace SimpleMarkdown {
namespace {

QString withoutTrailingSpace(const QString &line)
{
    qsizetype end = line.size();
    while (end > 0 && line.at(end - 1).isSpace())
        --end;
    return line.left(end);
}

QString withoutLeadingSpace(const QString &line)
{
    qsizetype start = 0;
    while (start < line.size() && line.at(start).isSpace())
        ++start;
    return line.mid(start);
}

const QRegularExpression &rulePattern()
{
    // The back-reference demands one repeated mark, three times or more, with blanks allowed
    // between: "***" and "- - -" match, "--*" does not.
    static const QRegularExpression pattern(QStringLiteral("^\\s{0,3}([-*_])(\\s*\\1){2,}\\s*$"));
    return pattern;
}

const QRegularExpression &orderedPattern()
{
    // The blank after the dot is required, so "3.5 percent" stays a paragraph.
    static const QRegularExpression pattern(QStringLiteral("^(\\d+)\\.\\s"));
    return pattern;
}


Block textBlock(Block::Kind kind, const QString &text, int level = 0)
{
    Block block;
    block.kind = kind;
    block.text = text;
    block.level = level;
    return block;
}

} // namespace

QStringList splitRow(QStringView line)
{
    QStringView row = line.trimmed();
    if (row.startsWith(QLatin1Char('|')))
        row = row.sliced(1);
    // A closing pipe after a backslash belongs to the last cell and stays: "a | b\|" gives "a" and
    // "b|".
    if (row.endsWith(QLatin1Char('|')) && !(row.size() >= 2 && row.at(row.size() - 2) == QLatin1Char('\\')))
        row.chop(1);

    // Each cell is cut from the row as it stands; only a cell holding "\|" is copied to unescape it.
    QStringList cells;
    qsizetype start = 0;
    bool escaped = false;
    // Reads `start` and `escaped` by reference, so both must be reset after each cut but not
    // before it.
    const auto take = [&](qsizetype end) {
        const QStringView cell = row.sliced(start, end - start);
        if (!escaped) {
            cells.append(cell.trimmed().toString());
            return;
        }
        QString text = cell.toString();
        text.replace(QStringLiteral("\\|"), QStringLiteral("|"));
        cells.append(text.trimmed());
    };
    for (qsizetype i = 0; i < row.size(); ++i) {
        const QChar c = row.at(i);
        // Steps over the backslash and its pipe together, so that this pipe does not end the cell.
        if (c == QLatin1Char('\\') && i + 1 < row.size() && row.at(i + 1) == QLatin1Char('|')) {
            escaped = true;
            ++i;
        } else if (c == QLatin1Char('|')) {
            take(i);
            start = i + 1;
            escaped = false;
        }
    }
    // The last cell has no pipe left to end it. An empty row therefore still gives one empty cell.
    take(row.size());
    return cells;
}

bool isSeparatorCell(const QString &cell) { return markdown_clipboard::isSeparatorRow(cell); }

bool isSeparatorRow(QStringView line)
{
    // A separator row holds nothing but pipes, dashes, colons and blanks: any other character
    // settles it without splitting the line (a table's rows are read through this on every line).
    bool dash = false;
    for (const QChar c : line) {
        if (c == QLatin1Char('-'))
            dash = true;
        else if (c != QLatin1Char('|') && c != QLatin1Char(':') && !c.isSpace())
            return false;
    }
    if (!dash)
        return false;
    const QStringList cells = splitRow(line);
    return std::all_of(cells.cbegin(), cells.cend(), isSeparatorCell);
}

QList<Align> parseAligns(const QStringList &cells) { return markdown_clipboard::parseAligns(cells); }

QList<Block> read(const QString &text)
{
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList lines = normalised.split(QLatin1Char('\n'));

    QList<Block> blocks;
    qsizetype i = 0;
    while (i < lines.size()) {
        const QString raw = withoutTrailingSpace(lines.at(i));
        const QString bare = raw.trimmed();

        // A header needs a pipe and a separator row right below it. The number of separator cells
        // is not compared with the header's.
        if (bare.contains(QLatin1Char('|')) && i + 1 < lines.size() && isSeparatorRow(lines.at(i + 1))) {
            Block table;
            table.kind = Block::Kind::Table;
            table.header = splitRow(bare);
            const QList<Align> separatorAligns = parseAligns(splitRow(lines.at(i + 1).trimmed()));
            const qsizetype columns = table.header.size();
            // The header sets the column count: with three header cells and two separator cells
            // the third column is Left, and surplus alignments are dropped.
            for (qsizetype c = 0; c < columns; ++c)
                table.aligns.append(c < separatorAligns.size() ? separatorAligns.at(c) : Align::Left);
            i += 2;
            while (i < lines.size() && lines.at(i).contains(QLatin1Char('|')) && !isSeparatorRow(lines.at(i))) {
                QStringList cells = splitRow(lines.at(i));
                // Pads a short row with empty cells and cuts a long one, which keeps each row at
                // header.size() cells.
                cells.resize(columns);
                table.rows.append(cells);
                ++i;
            }
            blocks.append(table);
            continue;
        }
        // Advanced before the tests below, so each `continue` already points at the next line.
        ++i;

        if (bare.isEmpty()) {
            blocks.append(textBlock(Block::Kind::Gap, {}));
            continue;
        }
        // Must come before the bullet test: "- - -" also starts with "- " and would become an
        // item.
        if (rulePattern().match(raw).hasMatch()) {
            blocks.append(textBlock(Block::Kind::Rule, {}));
            continue;
        }
        // Headings are matched on `raw`, so an indented "# " is not one; "#### x" matches none of
        // the three prefixes and ends as a paragraph.
        if (raw.startsWith(QLatin1String("### "))) {
            blocks.append(textBlock(Block::Kind::Heading, raw.mid(4), 3));
            continue;
        }
        if (raw.startsWith(QLatin1String("## "))) {
            blocks.append(textBlock(Block::Kind::Heading, raw.mid(3), 2));
            continue;
        }
        if (raw.startsWith(QLatin1String("# "))) {
            blocks.append(textBlock(Block::Kind::Heading, raw.mid(2), 1));
            continue;
        }
        // Dropping the indentation makes nested items come out as flat ones.
        const QString lead = withoutLeadingSpace(raw);
        if (lead.startsWith(QLatin1String("- ")) || lead.startsWith(QLatin1String("* "))) {
            blocks.append(textBlock(Block::Kind::Bullet, lead.mid(2)));
            continue;
        }
        if (const QRegularExpressionMatch m = orderedPattern().match(lead); m.hasMatch()) {
            Block item = textBlock(Block::Kind::Ordered, lead.mid(m.capturedEnd(0)));
            item.number = m.captured(1);
            blocks.append(item);
            continue;
        }
        blocks.append(textBlock(Block::Kind::Paragraph, raw));
    }
    return blocks;
}

const QRegularExpression &inlineMarkers()
{
    // Group 1 is bold and group 2 code. The lazy `.+?` stops at the nearest closing marker, so
    // "**a** b **c**" holds two bold runs, not one.
    static const QRegularExpression pattern(QStringLiteral("\\*\\*(.+?)\\*\\*|`([^`]+)`"));
    return pattern;
}

QList<Run> inlineRuns(const QString &text)
{
    QList<Run> runs;
    qsizetype at = 0;
    QRegularExpressionMatchIterator it = inlineMarkers().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedStart(0) > at)
            runs.append({text.mid(at, m.capturedStart(0) - at), Run::Style::Plain});
        // A group that took no part in the match starts at -1, which tells the two alternatives
        // apart.
        if (m.capturedStart(1) >= 0)
            runs.append({m.captured(1), Run::Style::Bold});
        else
            runs.append({m.captured(2), Run::Style::Code});
        at = m.capturedEnd(0);
    }
    // An unclosed marker never matches, so "**a" ends here as plain text with its asterisks.
    if (at < text.size())
        runs.append({text.mid(at), Run::Style::Plain});
    return runs;
}

QString plainText(const QString &text)
{
    QString out;
    for (const Run &run : inlineRuns(text))
        out += run.text;
    return out;
}

} // namespace SimpleMarkdown
