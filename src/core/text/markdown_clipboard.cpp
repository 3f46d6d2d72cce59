/*
 * Rewrites Markdown for pasting as plain text, line by line. A line with a pipe followed by a
 * separator row starts a table: its rows are split into cells, measured and laid out again by
 * formatTable(), while other lines pass through with trailing blanks cut. The helpers keep no
 * state, and column widths and padding both rest on visibleLength(), so they agree on what a
 * character is. A last pass merges runs of blank lines.
 */
#include "src/core/text/markdown_clipboard.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace markdown_clipboard {
namespace {

QString trimmedEnd(const QString &line)
{
    qsizetype end = line.size();
    while (end > 0 && line.at(end - 1).isSpace())
        --end;
    return line.left(end);
}

// The test a line must pass to be a table's separator row.
bool isSeparatorLine(const QString &trimmedLine)
{
    // A quick way out before splitting and matching. A bare "---" passes as a one-cell row, so the
    // caller separately requires a pipe in the line above.
    if (!trimmedLine.contains(QLatin1Char('-')))
        return false;
    const QStringList cells = splitRow(trimmedLine);
    return !cells.isEmpty() && std::all_of(cells.cbegin(), cells.cend(), isSeparatorRow);
}

QString pad(const QString &cell, int width, Align align)
{
    const int shortfall = width - visibleLength(cell);
    if (shortfall < 1)
        return cell;
    switch (align) {
    case Align::Right:
        return QString(shortfall, QLatin1Char(' ')) + cell;
    case Align::Center: {
        // An odd blank goes to the right: a shortfall of 3 puts 1 before the cell and 2 after.
        const int before = shortfall / 2;
        return QString(before, QLatin1Char(' ')) + cell + QString(shortfall - before, QLatin1Char(' '));
    }
    case Align::Left:
        break;
    }
    return cell + QString(shortfall, QLatin1Char(' '));
}

} // namespace

// Drops at most one pipe at each end, so "| a | b |" gives "a" and "b", while "||a|" keeps an
// empty first cell. The result has at least one cell, even for an empty line.
QStringList splitRow(const QString &line)
{
    QString row = line.trimmed();
    if (row.startsWith(QLatin1Char('|')))
        row.remove(0, 1);
    if (row.endsWith(QLatin1Char('|')))
        row.chop(1);
    QStringList cells = row.split(QLatin1Char('|'));
    for (QString &cell : cells)
        cell = cell.trimmed();
    return cells;
}

bool isSeparatorRow(const QString &cell)
{
    static const QRegularExpression pattern(QStringLiteral("^:?-+:?$"));
    QString compact = cell;
    compact.remove(QLatin1Char(' '));
    return pattern.match(compact).hasMatch();
}

QList<Align> parseAligns(const QStringList &cells)
{
    QList<Align> aligns;
    aligns.reserve(cells.size());
    for (const QString &raw : cells) {
        const QString cell = raw.trimmed();
        const bool starts = cell.startsWith(QLatin1Char(':'));
        const bool ends = cell.endsWith(QLatin1Char(':'));
        // ":-:" is centred and "--:" right; both ":--" and "---" are left, so an explicit left
        // mark is not kept apart from none.
        aligns.append(starts && ends ? Align::Center : ends ? Align::Right : Align::Left);
    }
    return aligns;
}

int visibleLength(const QString &text)
{
    int count = 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // Each step passes one grapheme cluster and -1 marks the end, so "e" followed by a combining
    // accent counts as 1 although the string holds 2 QChars.
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QStringList formatTable(const QStringList &header, const QList<QStringList> &rows,
                        const QList<Align> &aligns)
{
    // The longest row sets the column count, which keeps the index into `widths` in range for rows
    // longer than the header. Shorter rows are filled with empty cells.
    qsizetype columns = header.size();
    for (const QStringList &row : rows)
        columns = std::max(columns, row.size());

    // No column is narrower than 3, so a column holding just "a" is drawn as "| a   |" over
    // "|-----|".
    QList<int> widths(columns, 3);
    const auto widen = [&widths](const QStringList &row) {
        for (qsizetype i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], visibleLength(row.at(i)));
    };
    widen(header);
    for (const QStringList &row : rows)
        widen(row);

    const auto alignOf = [&aligns](qsizetype column) {
        return column < aligns.size() ? aligns.at(column) : Align::Left;
    };
    const auto line = [&](const QStringList &row) -> QString {
        QStringList cells;
        for (qsizetype i = 0; i < columns; ++i)
            cells.append(pad(i < row.size() ? row.at(i) : QString(), widths.at(i), alignOf(i)));
        return QStringLiteral("| ") + cells.join(QStringLiteral(" | ")) + QStringLiteral(" |");
    };

    QStringList separators;
    for (qsizetype i = 0; i < columns; ++i) {
        // Each separator is width + 2 characters, colons included, because line() puts a blank on
        // both sides of a cell and the separators are joined by bare pipes. For width 3 they are
        // "----:", ":---:" and "-----".
        const int width = widths.at(i);
        switch (alignOf(i)) {
        case Align::Right:
            separators.append(QString(width + 1, QLatin1Char('-')) + QLatin1Char(':'));
            break;
        case Align::Center:
            separators.append(QLatin1Char(':') + QString(width, QLatin1Char('-')) + QLatin1Char(':'));
            break;
        case Align::Left:
            separators.append(QString(width + 2, QLatin1Char('-')));
            break;
        }
    }

    QStringList lines;
    lines.append(line(header));
    lines.append(QLatin1Char('|') + separators.join(QLatin1Char('|')) + QLatin1Char('|'));
    for (const QStringList &row : rows)
        lines.append(line(row));
    return lines;
}

} // namespace markdown_clipboard

QString markdownToClipboardText(const QString &markdown)
{
    using namespace markdown_clipboard;
    static const QRegularExpression marker(QStringLiteral("\\[\\[visual:[a-z0-9_-]+\\]\\]"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString text = markdown;
    // A marker alone on its line leaves an empty line behind, which the pass at the end merges
    // with blank neighbours.
    text.remove(marker);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList lines = text.split(QLatin1Char('\n'));

    QStringList out;
    qsizetype i = 0;
    while (i < lines.size()) {
        // Cutting the end turns a line of blanks into an empty one, which the isEmpty() test below
        // relies on.
        const QString line = trimmedEnd(lines.at(i));
        const bool startsTable = line.contains(QLatin1Char('|')) && i + 1 < lines.size()
            && isSeparatorLine(lines.at(i + 1).trimmed());
        if (!startsTable) {
            out.append(line);
            ++i;
            continue;
        }
        const QStringList header = splitRow(line);
        const QList<Align> aligns = parseAligns(splitRow(lines.at(i + 1).trimmed()));
        // Steps over the header and the separator row, both already taken in.
        i += 2;
        QList<QStringList> rows;
        while (i < lines.size()) {
            const QString trimmed = lines.at(i).trimmed();
            // The table ends before the first line without a pipe or at another separator row.
            // That line is not consumed, so the outer loop looks at it afresh.
            if (!trimmed.contains(QLatin1Char('|')) || isSeparatorLine(trimmed))
                break;
            rows.append(splitRow(lines.at(i)));
            ++i;
        }
        out.append(formatTable(header, rows, aligns));
    }

    QStringList collapsed;
    for (const QString &line : std::as_const(out)) {
        // Keeps the first of several empty lines. Table lines start with a pipe and are never
        // dropped here.
        if (line.isEmpty() && !collapsed.isEmpty() && collapsed.constLast().isEmpty())
            continue;
        collapsed.append(line);
    }
    // The final trim removes blank lines at both ends, and any indentation of the first line with
    // them.
    return collapsed.join(QLatin1Char('\n')).trimmed();
}
