#include "src/features/reports/export/report_markdown.h"

#include "src/features/reports/models/report.h"
#include "src/features/reports/models/report_format.h"
#include "src/features/reports/models/report_fields.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace {

// A cell of a table row.
QString cell(const QString &text)
{
    return reportMarkdownText(text);
}

QString row(const QStringList &cells)
{
    return QStringLiteral("| ") + cells.join(QStringLiteral(" | ")) + QStringLiteral(" |");
}

// The line without its first `columns` columns of indentation.
QString dedent(const QString &line, int columns)
{
    int at = 0;
    qsizetype i = 0;
    while (i < line.size() && at < columns && (line.at(i) == QLatin1Char(' ') || line.at(i) == QLatin1Char('\t'))) {
        at += line.at(i) == QLatin1Char('\t') ? 4 - at % 4 : 1;
        ++i;
    }
    return line.mid(i);
}

struct Fence {
    QChar mark;
    qsizetype length = 0;
    int indent = 0;
    QString info;
};

// A line opening a fenced code block: at most three columns of indentation, three or more "`"
// or "~", and for "`" an info string without one (blanks and tabs in it are fine).
std::optional<Fence> openingFence(const QString &line)
{
    const int indent = reportIndentColumns(line);
    if (indent > 3)
        return std::nullopt;
    const QString rest = line.mid(indent);
    if (rest.isEmpty() || (rest.at(0) != QLatin1Char('`') && rest.at(0) != QLatin1Char('~')))
        return std::nullopt;
    qsizetype run = 0;
    while (run < rest.size() && rest.at(run) == rest.at(0))
        ++run;
    const QString info = rest.mid(run).trimmed();
    if (run < 3 || (rest.at(0) == QLatin1Char('`') && info.contains(QLatin1Char('`'))))
        return std::nullopt;
    return Fence{rest.at(0), run, indent, info};
}

bool closesFence(const QString &line, const Fence &fence)
{
    if (reportIndentColumns(line) > 3)
        return false;
    const QString bare = line.trimmed();
    return bare.size() >= fence.length && std::all_of(bare.cbegin(), bare.cend(), [&fence](QChar c) { return c == fence.mark; });
}

void endParagraph(QStringList &out)
{
    if (!out.isEmpty() && !out.last().trimmed().isEmpty())
        out << QString();
}

// Escaped backticks as character references: not every viewer takes a backslash before a
// backtick for an escape, and a code span there would show a "&lt;" in it as written.
QString inertBackticks(QString text)
{
    return text.replace(QStringLiteral("\\`"), QStringLiteral("&#96;"));
}

// A line of code as plain text that reads the same in every viewer: its markup escaped
// (reportMarkdownText), backticks as references, and a first character that could start a
// heading, a quote, a list item or a rule as a reference.
QString codeAsText(const QString &line)
{
    QString text = inertBackticks(reportMarkdownText(line.trimmed()));
    if (!text.isEmpty() && text.at(0).unicode() < 128 && (text.at(0).isDigit() || text.at(0).isPunct() || text.at(0).isSymbol())
        && text.at(0) != QLatin1Char('&') && text.at(0) != QLatin1Char('\\'))
        text.replace(0, 1, QStringLiteral("&#%1;").arg(text.at(0).unicode()));
    return text;
}

// A line a viewer without fences may take for a link definition and take out before it reads
// the blocks (with the blank lines after it).
bool isDefinitionLine(const QString &line)
{
    static const QRegularExpression definition(QStringLiteral("^ {0,3}\\[.+\\]:"));
    return definition.match(line).hasMatch();
}

// Whether the last lines written end in a link definition (a label line, its target and title
// on up to two more): taken out with the blank lines after it, it would join a code block below
// to the paragraph above.
bool endsWithDefinition(const QStringList &out)
{
    qsizetype i = out.size();
    while (i > 0 && out.at(i - 1).trimmed().isEmpty())
        --i;
    for (int n = 0; n < 3 && i > 0 && !out.at(i - 1).trimmed().isEmpty(); ++n, --i) {
        if (isDefinitionLine(out.at(i - 1)))
            return true;
    }
    return false;
}

// The lines of a code block. Where a block can stand, in the one form every viewer reads as
// code, fences or not: an indented block between blank lines. In a list that indentation would
// continue an item as text (and viewers without fences read code spans in nested lists
// unreliably); after a link definition a viewer without fences would join it to the paragraph
// above. There the code becomes plain text, a line each (hard breaks between them), nothing in it
// markup: in a list indented under its item.
void writeCodeBlock(QStringList &out, const QStringList &code, bool inList)
{
    qsizetype last = code.size();
    while (last > 0 && code.at(last - 1).trimmed().isEmpty())
        --last;
    qsizetype first = 0;
    while (first < last && code.at(first).trimmed().isEmpty())
        ++first;
    if (first == last)
        return;
    const bool asText = inList || endsWithDefinition(out);
    endParagraph(out);
    if (!asText) {
        for (qsizetype i = first; i < last; ++i)
            out << (code.at(i).trimmed().isEmpty() ? QString() : QStringLiteral("    ") + code.at(i));
        out << QString();
        return;
    }
    QStringList lines;
    for (qsizetype i = first; i < last; ++i) {
        if (!code.at(i).trimmed().isEmpty())
            lines << (inList ? QStringLiteral("    ") : QString()) + codeAsText(code.at(i));
    }
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        lines[i] += QStringLiteral("  ");
    out << lines << QString();
}

bool isAsciiPunctuation(QChar c)
{
    return c.unicode() < 128 && (c.isPunct() || c.isSymbol());
}

// The length of the run of backticks at `at`.
qsizetype backticks(const QString &line, qsizetype at)
{
    qsizetype end = at;
    while (end < line.size() && line.at(end) == QLatin1Char('`'))
        ++end;
    return end - at;
}

// Where the code span opened by the run of `length` backticks ending at `from` closes (the start
// of its closing run), or -1.
qsizetype spanClose(const QString &line, qsizetype from, qsizetype length)
{
    for (qsizetype i = from; i < line.size();) {
        if (line.at(i) != QLatin1Char('`')) {
            ++i;
            continue;
        }
        const qsizetype run = backticks(line, i);
        if (run == length)
            return i;
        i += run;
    }
    return -1;
}

// Whether every run of backticks in the line (outside backslash escapes) pairs up into code
// spans within it, none holding a "|" (a table's cells are cut at every "|", code or not), nor
// with `links` a bracket or a parenthesis.
bool spansPairUp(const QString &line, bool links)
{
    static const QRegularExpression linkPart(QStringLiteral("[\\[\\]()]"));
    for (qsizetype i = 0; i < line.size();) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('\\') && i + 1 < line.size() && isAsciiPunctuation(line.at(i + 1))) {
            i += 2;
        } else if (c == QLatin1Char('`')) {
            const qsizetype run = backticks(line, i);
            const qsizetype close = spanClose(line, i + run, run);
            const QString span = line.mid(i, close - i);
            if (close < 0 || span.contains(QLatin1Char('|')) || (links && span.contains(linkPart)))
                return false;
            i = close + run;
        } else {
            ++i;
        }
    }
    return true;
}

// An autolink at `at` ("<") that every viewer shows as a link, fences or not, to an http or https
// address or to a mailto address of the plain "name@domain.tld" form; nothing in it (a quote, a
// blank, an "=") could start an attribute if a viewer took it for a tag.
qsizetype autolinkLength(const QString &line, qsizetype at)
{
    static const QRegularExpression link(QStringLiteral("^<(?:https?://[A-Za-z0-9\\-._~:/?#@!$&()*+,;%]+"
                                                        "|mailto:[A-Za-z0-9._\\-]+@[A-Za-z0-9\\-]+(?:\\.[A-Za-z0-9\\-]+)*\\.[A-Za-z]+)>"));
    const QRegularExpressionMatch m = link.match(QStringView(line).mid(at));
    return m.hasMatch() ? m.capturedLength(0) : 0;
}

// A link target as a browser reads its scheme: character references and backslash escapes
// resolved, blanks and control characters dropped, in lower case; its first `length` characters.
QString schemeOf(QStringView target, qsizetype length)
{
    static const QRegularExpression reference(QStringLiteral("^&(?:#([0-9]{1,7})|#[xX]([0-9a-fA-F]{1,6})|(colon|Tab|NewLine));"));
    QString seen;
    for (qsizetype i = 0; i < target.size() && seen.size() < length;) {
        QChar c = target.at(i);
        qsizetype step = 1;
        if (c == QLatin1Char('&')) {
            if (const QRegularExpressionMatch m = reference.match(target.mid(i)); m.hasMatch()) {
                bool numeric = false;
                const uint code = !m.captured(1).isEmpty() ? m.captured(1).toUInt(&numeric) : m.captured(2).toUInt(&numeric, 16);
                if (numeric)
                    c = code < 0x10000 ? QChar(char16_t(code)) : QChar(u'?');
                else
                    c = m.captured(3) == QLatin1String("colon") ? QChar(u':') : QChar(u' '); // "&Tab;", "&NewLine;"
                step = m.capturedLength(0);
            }
        } else if (c == QLatin1Char('\\') && i + 1 < target.size() && isAsciiPunctuation(target.at(i + 1))) {
            c = target.at(i + 1);
            step = 2;
        }
        if (c.unicode() > 0x20 && c.category() != QChar::Other_Control && c.category() != QChar::Other_Format)
            seen += c.toLower();
        i += step;
    }
    return seen;
}

bool isScriptTarget(QStringView target)
{
    const QString scheme = schemeOf(target, 11);
    return scheme.startsWith(QLatin1String("javascript:")) || scheme.startsWith(QLatin1String("vbscript:"))
        || scheme.startsWith(QLatin1String("data:"));
}

// The paragraph with its link targets (an inline link's "](…)", a reference definition's "]: …")
// made safe. A target that would run a script or open a page built from the address itself
// ("javascript:", "vbscript:", "data:", in any case or spelling) becomes "#", the link text kept.
// A viewer without fences writes a target into its attribute as it stands, so a '"' there would
// end the attribute and start another ("onmouseover=…"): it is written "%22", as CommonMark
// viewers send it anyway; a well-formed title after the target, on its line, stays as it is.
QStringList withSafeLinkTargets(const QStringList &paragraph)
{
    static const QRegularExpression titled(QStringLiteral("^(?:<[^>\\n]*>|[^\\s\"'()<>]+)[ \\t]+(?:\"[^\"\\n]*\"|'[^'\\n]*')[ \\t]*$"));
    QString text = paragraph.join(QLatin1Char('\n'));
    const auto token = [&text](qsizetype from) {
        while (from < text.size() && !text.at(from).isSpace())
            ++from;
        return from;
    };
    for (qsizetype at = text.indexOf(QLatin1Char(']')); at >= 0 && at + 1 < text.size(); at = text.indexOf(QLatin1Char(']'), at + 1)) {
        const QChar next = text.at(at + 1);
        if (next != QLatin1Char('(') && next != QLatin1Char(':'))
            continue;
        const bool isInline = next == QLatin1Char('(');
        qsizetype start = at + 2;
        while (start < text.size() && (text.at(start) == QLatin1Char(' ') || text.at(start) == QLatin1Char('\t')
                                        || text.at(start) == QLatin1Char('\n')))
            ++start;
        const bool angled = start < text.size() && text.at(start) == QLatin1Char('<');
        if (isScriptTarget(QStringView(text).mid(angled ? start + 1 : start))) {
            // An inline link's target and title run to its closing parenthesis (the ones inside
            // in pairs); a definition's target, or a target without its parenthesis, to the
            // first blank.
            qsizetype end = start;
            if (isInline) {
                for (int depth = 0; end < text.size(); ++end) {
                    const QChar c = text.at(end);
                    if (c == QLatin1Char('\\')) {
                        ++end;
                    } else if (c == QLatin1Char('(')) {
                        ++depth;
                    } else if (c == QLatin1Char(')') && depth-- == 0) {
                        break;
                    }
                }
                if (end >= text.size())
                    end = token(start);
            } else {
                end = token(start);
            }
            text.replace(start, end - start, QStringLiteral("#"));
            continue;
        }
        // Where a viewer without fences ends the target: at the first ")" of an inline link (its
        // title, if any, before it), at the first blank of a definition.
        qsizetype end = isInline ? text.indexOf(QLatin1Char(')'), start) : token(start);
        if (end < 0)
            end = text.size();
        const QString target = text.mid(start, end - start);
        if (target.contains(QLatin1Char('"')) && !(isInline && titled.match(target).hasMatch()))
            text.replace(start, end - start, QString(target).replace(QLatin1Char('"'), QStringLiteral("%22")));
    }
    return text.split(QLatin1Char('\n'));
}

// A paragraph's lines with "<" as "&lt;" outside code spans and autolinks. With `spans` false,
// where viewers could pair the backticks differently, every backtick is written as a reference:
// no viewer then reads code there, and the "<" shows as itself.
void writeText(QStringList &out, const QStringList &lines, bool spans)
{
    for (const QString &line : lines) {
        QString written;
        written.reserve(line.size() + 16);
        for (qsizetype i = 0; i < line.size();) {
            const QChar c = line.at(i);
            if (c == QLatin1Char('\\') && i + 1 < line.size() && line.at(i + 1) == QLatin1Char('<')) {
                written += QStringLiteral("&lt;"); // not every viewer takes "\<" for an escape
                i += 2;
            } else if (c == QLatin1Char('\\') && i + 1 < line.size() && line.at(i + 1) == QLatin1Char('`')) {
                // A viewer without fences would still pair an escaped backtick into code.
                written += QStringLiteral("&#96;");
                i += 2;
            } else if (c == QLatin1Char('\\') && i + 1 < line.size() && isAsciiPunctuation(line.at(i + 1))) {
                written += line.mid(i, 2);
                i += 2;
            } else if (c == QLatin1Char('`') && !spans) {
                written += QStringLiteral("&#96;");
                ++i;
            } else if (c == QLatin1Char('`')) {
                const qsizetype run = backticks(line, i);
                const qsizetype close = spanClose(line, i + run, run);
                const qsizetype end = close < 0 ? i + run : close + run;
                written += line.mid(i, end - i);
                i = end;
            } else if (c == QLatin1Char('<')) {
                const qsizetype link = autolinkLength(line, i);
                written += link > 0 ? line.mid(i, link) : QStringLiteral("&lt;");
                i += std::max<qsizetype>(link, 1);
            } else {
                written += c;
                ++i;
            }
        }
        out << written;
    }
}

bool isListItem(const QString &line)
{
    static const QRegularExpression item(QStringLiteral("^ {0,3}(?:[-*+]|\\d{1,9}[.)])(?:[ \\t]|$)"));
    return item.match(line).hasMatch();
}

} // namespace

QString reportMarkdownNarrative(const QString &markdown)
{
    const QStringList lines = QString(markdown).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(QLatin1Char('\n'));
    QStringList out;
    bool afterBlank = true;
    bool inList = false;
    for (qsizetype i = 0; i < lines.size();) {
        const QString &line = lines.at(i);
        if (const std::optional<Fence> fence = openingFence(line)) {
            QStringList code;
            qsizetype j = i + 1;
            for (; j < lines.size() && !closesFence(lines.at(j), *fence); ++j)
                code << dedent(lines.at(j), fence->indent);
            writeCodeBlock(out, code, inList);
            i = std::min(j + 1, lines.size());
            afterBlank = true;
            continue;
        }
        if (line.trimmed().isEmpty()) {
            out << line;
            afterBlank = true;
            ++i;
            continue;
        }
        // An indented code block: after a blank line and outside a list (where the same
        // indentation continues an item).
        if (reportIndentColumns(line) >= 4 && afterBlank && !inList) {
            QStringList code;
            qsizetype j = i;
            for (qsizetype k = i; k < lines.size() && (lines.at(k).trimmed().isEmpty() || reportIndentColumns(lines.at(k)) >= 4); ++k) {
                code << dedent(lines.at(k), 4);
                if (!lines.at(k).trimmed().isEmpty())
                    j = k + 1;
            }
            code = code.mid(0, j - i);
            writeCodeBlock(out, code, inList);
            i = j;
            afterBlank = true;
            continue;
        }
        // A paragraph: the lines up to a blank line or a fence.
        QStringList paragraph;
        qsizetype j = i;
        for (; j < lines.size() && !lines.at(j).trimmed().isEmpty() && (j == i || !openingFence(lines.at(j))); ++j)
            paragraph << lines.at(j);
        // Text at the line's start after a blank line ends a list, unless it is a link
        // definition, which a viewer without fences takes out first.
        if (afterBlank && reportIndentColumns(line) == 0 && !isListItem(line) && !isDefinitionLine(line))
            inList = false;
        for (const QString &l : std::as_const(paragraph))
            inList = inList || isListItem(l);
        paragraph = withSafeLinkTargets(paragraph);
        // A link's destination or label may hold backticks a viewer does not read as code: where
        // the paragraph has links, a code span holding a bracket or a parenthesis could be part
        // of one.
        const QString joined = paragraph.join(QLatin1Char('\n'));
        const bool links = joined.contains(QLatin1String("](")) || joined.contains(QLatin1String("]:"))
            || joined.contains(QLatin1String("]["));
        const bool spans = std::all_of(paragraph.cbegin(), paragraph.cend(), [links](const QString &l) { return spansPairUp(l, links); });
        writeText(out, paragraph, spans);
        i = j;
        afterBlank = false;
    }
    return out.join(QLatin1Char('\n'));
}

QString reportMarkdownText(const QString &text)
{
    // An "&" that starts what a viewer reads as a character reference ("&lt;", "&#60;").
    static const QRegularExpression reference(QStringLiteral("^&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[A-Za-z][A-Za-z0-9]{0,31});"));
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case '\\': // an escape already in the text stays text: \| is written \\\|
        case '|':  // ends a table cell
        case '*':  // emphasis
        case '_':
        case '~':  // strike-through
        case '`':  // code
        case '[':  // links and images
        case ']':
            out += QLatin1Char('\\');
            out += c;
            break;
        case '<': // raw HTML and autolinks: as a reference, which every viewer reads as text (not
                  // all of them take "\<" for an escape)
            out += QStringLiteral("&lt;");
            break;
        case '&':
            out += reference.match(QStringView(text).mid(i)).hasMatch() ? QStringLiteral("&amp;") : QStringLiteral("&");
            break;
        case '\n':
        case '\r':
        case 0x2028:
        case 0x2029:
            out += QLatin1Char(' '); // one line: a break would end the table row or the list item
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString entityLevelNoun(const QString &entityLevel)
{
    if (entityLevel == QLatin1String("ad_set"))
        return QStringLiteral("ad set");
    if (entityLevel == QLatin1String("ad") || entityLevel == QLatin1String("keyword"))
        return entityLevel;
    return QStringLiteral("campaign");
}

QString buildExportMarkdown(const Report &report, bool clientReady)
{
    QStringList lines;
    // What the report holds as plain text (its title, names, metric labels and values) is written
    // escaped, so a "|", "**" or "<b>" in it reads as itself; the narrative is Markdown already.
    lines << QStringLiteral("# ") + reportMarkdownText(report.title) << QString();
    lines << QStringLiteral("**") + label(report.type) + QStringLiteral("** · ") + reportDay(report.periodStart) + QStringLiteral(" → ")
            + reportDay(report.periodEnd);
    if (!report.platforms.isEmpty())
        lines << QString() << QStringLiteral("**Platforms:** ") + reportMarkdownText(report.platforms.join(QStringLiteral(", ")));
    if (const std::optional<QString> scope = report.scopeText(); scope && !scope->isEmpty())
        lines << QString() << QStringLiteral("**Scope:** ") + reportMarkdownText(*scope);
    if (!report.metrics.isEmpty()) {
        lines << QString() << QStringLiteral("## Key metrics") << QString();
        for (auto it = report.metrics.cbegin(); it != report.metrics.cend(); ++it)
            lines << QStringLiteral("- **") + reportMarkdownText(it.key()) + QStringLiteral(":** ")
                    + reportMarkdownText(report_fields::asText(it.value()));
    }
    const ReportMetricsPack &pack = report.metricsPack;
    if (pack.hasPlatforms()) {
        lines << QString() << QStringLiteral("## Platform breakdown") << QString();
        lines << QStringLiteral("| Platform | Spend | Share | Conversions | CPA | CTR |") << QStringLiteral("|---|---:|---:|---:|---:|---:|");
        for (const ReportPlatformRollup &p : pack.platforms) {
            lines << row({cell(ReportFormat::titleCase(p.platform)), ReportFormat::money(p.spend, p.currency),
                          ReportFormat::pct(p.spendSharePct), ReportFormat::number(p.conversions),
                          ReportFormat::money(p.cpa, p.currency, 2), ReportFormat::pct(p.ctr)});
        }
    }
    if (pack.hasEntities()) {
        lines << QString() << QStringLiteral("## Performance by ") + entityLevelNoun(pack.entityLevel) << QString();
        lines << QStringLiteral("| Name | Platform | Spend | Δ | Conv | CPA | CTR |") << QStringLiteral("|---|---|---:|---:|---:|---:|---:|");
        for (const ReportEntityMetrics &e : pack.topEntities) {
            lines << row({cell(e.name), cell(ReportFormat::titleCase(e.platform)), ReportFormat::money(e.spend.current, e.currency),
                          ReportFormat::pct(e.spend.deltaPct), ReportFormat::number(e.conversions.current),
                          ReportFormat::money(e.cpa.current, e.currency, 2), ReportFormat::pct(e.ctr.current)});
        }
    }
    if (!report.content.trimmed().isEmpty()) {
        const QString narrative = clientReady ? stripOptimisationsSection(report.content) : report.content.trimmed();
        if (!narrative.isEmpty())
            lines << QString() << reportMarkdownNarrative(narrative);
    }
    if (clientReady)
        lines << QString() << QStringLiteral("---") << QStringLiteral("*Prepared with Brisko · client-ready export*");
    return lines.join(QLatin1Char('\n')).trimmed();
}

int reportIndentColumns(const QString &line)
{
    int columns = 0;
    for (const QChar c : line) {
        if (c == QLatin1Char(' '))
            ++columns;
        else if (c == QLatin1Char('\t'))
            columns += 4 - columns % 4;
        else
            break;
    }
    return columns;
}
