#pragma once

#include "src/core/text/markdown_clipboard.h"

#include <QList>
#include <QString>
#include <QStringList>

class QRegularExpression;

// The Markdown subset of agent replies: headings of three levels, bullet and numbered items,
// rules, pipe tables with column alignment, blank-line gaps and paragraphs, with bold runs and
// inline code inside any of them. Lines are read one by one with fixed patterns; nothing nests
// and lines are never joined. The reading is pure so it can be tested and fuzzed without pixels;
// MarkdownLayout lays the blocks out and paints them.
namespace SimpleMarkdown {

// The clipboard text finds and aligns tables with the same rules.
using Align = markdown_clipboard::Align;

struct Block {
    enum class Kind { Gap, Rule, Heading, Bullet, Ordered, Paragraph, Table };
    Kind kind = Kind::Paragraph;
    int level = 0;            // heading level 1..3
    QString text;             // heading, item or paragraph text (inline markers kept)
    QString number;           // a numbered item's number as written
    QStringList header;       // table header cells
    QList<Align> aligns;      // one per header cell
    QList<QStringList> rows;  // table body rows, each exactly header.size() cells

    bool operator==(const Block &) const = default;
};

// One styled run of a line: plain, bold or inline code.
struct Run {
    enum class Style { Plain, Bold, Code };
    QString text;
    Style style = Style::Plain;
    bool operator==(const Run &) const = default;
};

// The blocks of a text, in order.
QList<Block> read(const QString &text);
// One table line's cells, trimmed; "\|" is a literal pipe inside a cell.
QStringList splitRow(QStringView line);
// Whether a table cell (spaces removed) is ":"? "-"+ ":"?.
bool isSeparatorCell(const QString &cell);
// A line that would close a table or start one below a header: contains "-", every cell a
// separator cell.
bool isSeparatorRow(QStringView line);
QList<Align> parseAligns(const QStringList &cells);
// The bold and code runs of a line, left to right.
QList<Run> inlineRuns(const QString &text);
// What marks a bold or code run in a line: a cut inside a match would split the run.
const QRegularExpression &inlineMarkers();
// The text a reader selects and copies from a block: the runs without their markers.
QString plainText(const QString &text);

} // namespace SimpleMarkdown
