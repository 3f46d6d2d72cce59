#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The clipboard form of an agent reply: chart markers removed and every pipe table re-laid as
// aligned, padded columns, so the text reads well in a plain-text editor or an e-mail. The rest
// of the Markdown stays as written.
QString markdownToClipboardText(const QString &markdown);

// The steps of markdownToClipboardText, pure and exposed for tests.
namespace markdown_clipboard {

enum class Align { Left, Center, Right };

// One table row's cells: outer pipes dropped, split at every "|", each cell trimmed.
QStringList splitRow(const QString &line);
// Whether one cell of a separator row is ":"? "-"+ ":"? once spaces are removed.
bool isSeparatorRow(const QString &cell);
QList<Align> parseAligns(const QStringList &cells);
// The table's lines: header, separator and rows, each column padded to its widest cell.
QStringList formatTable(const QStringList &header, const QList<QStringList> &rows,
                        const QList<Align> &aligns);
// Length in characters as the reader sees them (grapheme clusters).
int visibleLength(const QString &text);

} // namespace markdown_clipboard
