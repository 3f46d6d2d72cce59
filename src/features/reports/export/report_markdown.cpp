#include "src/features/reports/export/report_markdown.h"

#include "src/features/reports/models/report.h"
#include "src/features/reports/models/report_format.h"
#include "src/features/reports/models/report_fields.h"

#include "src/features/agent/markdown/simple_markdown.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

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

// A character that ends a line in one reader or another: line feed, carriage return, vertical tab,
// form feed, next line, line and paragraph separator.
bool endsLine(char32_t c)
{
    return c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// White space of any script, and the invisible characters some readers strip as if it were.
bool isBlankish(QChar c)
{
    return c.isSpace() || c.unicode() == 0x200B || c.unicode() == 0xFEFF || c.unicode() == 0x180E || c.unicode() == 0x2060;
}

bool isAsciiAlnum(char32_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Punctuation no reader takes for markup inside a line (at a line's start "-", "+" and "=" are
// written as references too).
bool isPlainPunctuation(char32_t c)
{
    switch (c) {
    case ' ': case ',': case '.': case ';': case ':': case '?': case '!': case '\'': case '"': case '%': case '/': case '@':
    case '$': case '=': case '(': case ')': case '-': case '+':
        return true;
    default:
        return false;
    }
}

// A character outside ASCII that reads as itself in every reader: a letter, mark, number,
// punctuation or symbol of any script. White space, controls, format characters and unassigned
// code points are written as references.
bool isPlainOutsideAscii(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing: case QChar::Mark_SpacingCombining: case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit: case QChar::Number_Letter: case QChar::Number_Other:
    case QChar::Punctuation_Connector: case QChar::Punctuation_Dash: case QChar::Punctuation_Open: case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote: case QChar::Punctuation_FinalQuote: case QChar::Punctuation_Other:
    case QChar::Symbol_Math: case QChar::Symbol_Currency: case QChar::Symbol_Modifier: case QChar::Symbol_Other:
    case QChar::Letter_Uppercase: case QChar::Letter_Lowercase: case QChar::Letter_Titlecase: case QChar::Letter_Modifier:
    case QChar::Letter_Other:
        return true;
    default:
        return false;
    }
}

bool isLetterOrDigit(char32_t c)
{
    return c < 128 ? isAsciiAlnum(c) : QChar::isLetterOrNumber(c);
}

// Writes one line of Markdown: the user's text with everything a reader could take for markup
// or HTML written as a numeric character reference (which every reader shows as the character),
// and the writer's own markup as given.
class LineWriter {
public:
    // A table's cell is no line of its own: no reader looks for a block's start in it.
    LineWriter(QString &out, bool cell) : m_out(out), m_at(cell ? At::Inside : At::Start) {}

    // The user's text as text. At the line's start blanks are dropped and "-", "+" and "=" are
    // references, as is a "." or ")" after the digits that start it, before a blank (a list item
    // or a heading's underline otherwise). In a link's text ":" and "@" are references too: a
    // reader that links bare addresses would otherwise put a link inside the link.
    void text(QStringView text, bool linkText = false)
    {
        for (qsizetype i = 0; i < text.size(); ++i) {
            char32_t c = text.at(i).unicode();
            if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
                ++i;
            } else if (QChar::isSurrogate(c))
                c = 0xFFFD;
            if (c == '\t')
                c = ' ';
            else if (c < 0x20 || (c >= 0x7F && c < 0xA0) || (c & 0xFFFE) == 0xFFFE)
                c = 0xFFFD;
            switch (m_at) {
            case At::Start:
                if (c == ' ')
                    continue;
                if (c >= '0' && c <= '9') {
                    m_at = At::Digits;
                    append(c);
                    continue;
                }
                m_at = At::Inside;
                if (c == '-' || c == '+' || c == '=') {
                    reference(c);
                    continue;
                }
                break;
            case At::Digits:
                if (c >= '0' && c <= '9') {
                    append(c);
                    continue;
                }
                m_at = At::Inside;
                if ((c == '.' || c == ')') && (i + 1 == text.size() || text.at(i + 1).isSpace())) {
                    reference(c);
                    continue;
                }
                break;
            case At::Inside:
                break;
            }
            if (c < 128 ? isAsciiAlnum(c) || (isPlainPunctuation(c) && !(linkText && (c == ':' || c == '@'))) : isPlainOutsideAscii(c))
                append(c);
            else
                reference(c);
        }
    }

    // The writer's own markup.
    void markup(QStringView markup)
    {
        if (!markup.isEmpty())
            m_at = At::Inside;
        m_out += markup;
    }

    // A "!" just before a link's "[" would make it an image.
    void beforeLink()
    {
        if (m_out.endsWith(QLatin1Char('!'))) {
            m_out.chop(1);
            m_out += QStringLiteral("&#33;");
        }
    }

private:
    enum class At { Start, Digits, Inside };

    void append(char32_t c)
    {
        if (QChar::requiresSurrogates(c)) {
            m_out += QChar(QChar::highSurrogate(c));
            m_out += QChar(QChar::lowSurrogate(c));
        } else {
            m_out += QChar(char16_t(c));
        }
    }

    void reference(char32_t c)
    {
        m_out += QStringLiteral("&#");
        m_out += QString::number(uint(c));
        m_out += QLatin1Char(';');
    }

    QString &m_out;
    At m_at;
};

bool startsWithScheme(QStringView target, QLatin1StringView scheme)
{
    return target.startsWith(scheme, Qt::CaseInsensitive);
}

// Whether a link target as written (nothing decoded) opens a web page or writes an e-mail.
bool isAllowedTarget(QStringView target)
{
    return startsWithScheme(target, QLatin1String("http://")) || startsWithScheme(target, QLatin1String("https://"))
        || startsWithScheme(target, QLatin1String("mailto:"));
}

// A host with letters outside ASCII in the ASCII form every reader and browser takes as it is.
QString asciiHost(QStringView host)
{
    const bool ascii = std::all_of(host.begin(), host.end(), [](QChar c) { return c.unicode() < 128; });
    if (ascii)
        return host.toString();
    const QByteArray ace = QUrl::toAce(host.toString());
    return ace.isEmpty() ? QString() : QString::fromLatin1(ace);
}

// A character of an address that stays as written; every other one is percent-encoded: what
// could end the address or start a title in a reader, quote an attribute, act as markup, or
// lie outside ASCII.
bool staysInAddress(char16_t c)
{
    if (c < 128 && isAsciiAlnum(c))
        return true;
    switch (c) {
    case '-': case '.': case '_': case '~': case ':': case '/': case '?': case '#': case '@': case '!': case '$': case '&':
    case '*': case '+': case ',': case ';': case '=': case '%':
        return true;
    default:
        return false;
    }
}

// An allowed target as the address written into the export: its host in ASCII, and every
// character that could act in a reader percent-encoded. The scheme is the one written, so the
// address opens the same page or mail.
QString writtenAddress(QStringView target)
{
    QString address = target.toString();
    // The host: after "//" (or a mailto's last "@") up to the path, query or fragment.
    qsizetype hostStart = -1;
    if (startsWithScheme(target, QLatin1String("mailto:"))) {
        const qsizetype query = address.indexOf(QLatin1Char('?'));
        const qsizetype at = address.lastIndexOf(QLatin1Char('@'), query < 0 ? -1 : query);
        hostStart = at < 0 ? -1 : at + 1;
    } else {
        hostStart = address.indexOf(QLatin1String("//")) + 2;
        const qsizetype user = address.indexOf(QLatin1Char('@'), hostStart);
        static const QRegularExpression pathStart(QStringLiteral("[/?#]"));
        const qsizetype path = address.indexOf(pathStart, hostStart);
        if (user >= 0 && (path < 0 || user < path))
            hostStart = user + 1;
    }
    if (hostStart > 0) {
        qsizetype hostEnd = hostStart;
        while (hostEnd < address.size() && address.at(hostEnd) != QLatin1Char('/') && address.at(hostEnd) != QLatin1Char('?')
               && address.at(hostEnd) != QLatin1Char('#') && address.at(hostEnd) != QLatin1Char(':'))
            ++hostEnd;
        const QString host = asciiHost(QStringView(address).mid(hostStart, hostEnd - hostStart));
        if (!host.isEmpty())
            address.replace(hostStart, hostEnd - hostStart, host);
    }
    QString out;
    out.reserve(address.size());
    for (const char c : address.toUtf8()) {
        const auto byte = static_cast<unsigned char>(c);
        if (staysInAddress(byte))
            out += QLatin1Char(c);
        else
            out += QStringLiteral("%%1").arg(uint(byte), 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

// A link found in a run of text: [start, end) of the run, its text and its target as written.
struct FoundLink {
    qsizetype start = 0;
    qsizetype end = 0;
    QStringView text;
    QStringView target;
    bool mail = false; // an e-mail address written alone between "<" and ">"
};

bool isLinkBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// An inline link "[text](target)" starting at `open` ("["), its target followed by an optional
// title in quotes and blanks: the text holds no bracket, the target no blank, bracket or angle
// bracket, and its parentheses in pairs. `next` is where the search for the next link goes on:
// past every character this one read that cannot start one (a title is found by its closing
// quote), so a line is read a bounded number of times whatever it holds.
std::optional<FoundLink> inlineLinkAt(QStringView run, qsizetype open, qsizetype &next)
{
    qsizetype i = open + 1;
    while (i < run.size() && run.at(i) != QLatin1Char(']') && run.at(i) != QLatin1Char('['))
        ++i;
    next = i;
    if (i + 1 >= run.size() || run.at(i) != QLatin1Char(']') || run.at(i + 1) != QLatin1Char('('))
        return std::nullopt;
    const QStringView text = run.mid(open + 1, i - open - 1);
    i += 2;
    while (i < run.size() && isLinkBlank(run.at(i)))
        ++i;
    const qsizetype targetStart = i;
    for (int depth = 0; i < run.size() && !run.at(i).isSpace() && run.at(i).unicode() >= 0x20 && !QStringView(u"[]<>").contains(run.at(i)); ++i) {
        if (run.at(i) == QLatin1Char('('))
            ++depth;
        else if (run.at(i) == QLatin1Char(')') && depth-- == 0)
            break;
    }
    next = i;
    const QStringView target = run.mid(targetStart, i - targetStart);
    qsizetype blanks = i;
    while (i < run.size() && isLinkBlank(run.at(i)))
        ++i;
    if (i < run.size() && i > blanks && (run.at(i) == QLatin1Char('"') || run.at(i) == QLatin1Char('\''))) {
        const qsizetype close = run.indexOf(run.at(i), i + 1);
        if (close < 0)
            return std::nullopt;
        i = close + 1;
        while (i < run.size() && isLinkBlank(run.at(i)))
            ++i;
    }
    if (target.isEmpty() || i >= run.size() || run.at(i) != QLatin1Char(')'))
        return std::nullopt;
    next = i + 1;
    return FoundLink{open, i + 1, text, target, false};
}

// An autolink "<address>" at `open`: a scheme ("https:", any letters) and a target without blanks
// or angle brackets, or an e-mail address ("name@domain"). Anything else between angle brackets
// (a tag) stays text.
std::optional<FoundLink> autolinkAt(QStringView run, qsizetype open, qsizetype &next)
{
    static const QRegularExpression mail(QStringLiteral("^[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+@[\\w](?:[\\w-]*[\\w])?(?:\\.[\\w](?:[\\w-]*[\\w])?)*$"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    qsizetype i = open + 1;
    while (i < run.size() && !run.at(i).isSpace() && run.at(i).unicode() >= 0x20 && run.at(i) != QLatin1Char('<')
           && run.at(i) != QLatin1Char('>'))
        ++i;
    next = i;
    if (i >= run.size() || run.at(i) != QLatin1Char('>') || i == open + 1)
        return std::nullopt;
    next = i + 1;
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]{1,31}:"));
    const QStringView target = run.mid(open + 1, i - open - 1);
    const bool isMail = mail.match(target).hasMatch();
    if (!isMail && !scheme.match(target).hasMatch())
        return std::nullopt;
    return FoundLink{open, i + 1, target, target, isMail};
}

// The links of a run of text, left to right.
QList<FoundLink> linksOf(QStringView run)
{
    QList<FoundLink> links;
    for (qsizetype i = 0; i < run.size();) {
        const QChar c = run.at(i);
        if (c != QLatin1Char('[') && c != QLatin1Char('<')) {
            ++i;
            continue;
        }
        qsizetype next = i + 1;
        const std::optional<FoundLink> link = c == QLatin1Char('[') ? inlineLinkAt(run, i, next) : autolinkAt(run, i, next);
        if (link)
            links << *link;
        i = std::max(next, i + 1);
    }
    return links;
}

// A run of text with its links: a link to an allowed target as a link to its written address,
// any other as its text alone.
void writeLinked(LineWriter &w, QStringView run)
{
    qsizetype at = 0;
    for (const FoundLink &link : linksOf(run)) {
        w.text(run.mid(at, link.start - at));
        at = link.end;
        const bool allowed = link.mail || isAllowedTarget(link.target);
        if (!allowed) {
            w.text(link.text);
            continue;
        }
        const QString address = writtenAddress(link.mail ? QStringLiteral("mailto:") + link.target : link.target.toString());
        w.beforeLink();
        w.markup(u"[");
        w.text(link.text.trimmed().isEmpty() ? link.target : link.text, true);
        w.markup(QString(QStringLiteral("](") + address + QLatin1Char(')')));
    }
    w.text(run.mid(at));
}

// Whether a code run reads as code, the same in every reader, written between single backticks:
// nothing in it but what reads as itself there (a "|" would cut a table's cell). Python-Markdown
// may carry HTML in a code span into its output raw, so code holding "<", ">" or "&" is written
// as text.
bool isPlainCode(QStringView code, bool cell)
{
    if (code.trimmed().isEmpty())
        return false;
    for (const char32_t c : code.toUcs4()) {
        if (c == '`' || c == '<' || c == '>' || c == '&' || c == '\\' || (cell && c == '|'))
            return false;
        if (c < 128 ? c < 0x20 || c == 0x7F : !isPlainOutsideAscii(c))
            return false;
    }
    return true;
}

// A block's text (its bold and code runs as the program reads them) as one line of Markdown.
QString writtenLine(const QString &text, bool cell = false)
{
    QString out;
    out.reserve(text.size() + text.size() / 4 + 8);
    LineWriter w(out, cell);
    const QList<SimpleMarkdown::Run> runs = SimpleMarkdown::inlineRuns(text);
    // Where a pair of "**" may stand in CommonMark too: beside a letter or a digit inside, or
    // beside punctuation inside and a blank or punctuation outside.
    const auto loose = [](QChar c) { return c.isSpace() || (c.unicode() < 128 && (c.isPunct() || c.isSymbol())); };
    for (qsizetype r = 0; r < runs.size(); ++r) {
        const SimpleMarkdown::Run &run = runs.at(r);
        switch (run.style) {
        case SimpleMarkdown::Run::Style::Plain:
            writeLinked(w, run.text);
            break;
        case SimpleMarkdown::Run::Style::Bold: {
            const QString bare = run.text.trimmed();
            const QChar after = r + 1 < runs.size() && !runs.at(r + 1).text.isEmpty() ? runs.at(r + 1).text.front() : QChar(u' ');
            const bool marked = !bare.isEmpty() && (isLetterOrDigit(bare.front().unicode()) || out.isEmpty() || loose(out.back()))
                && (isLetterOrDigit(bare.back().unicode()) || loose(after));
            if (marked)
                w.markup(u"**");
            writeLinked(w, bare);
            if (marked)
                w.markup(u"**");
            break;
        }
        case SimpleMarkdown::Run::Style::Code:
            // Right after another code run its backticks would join the other's into a longer run.
            if (isPlainCode(run.text, cell) && !out.endsWith(QLatin1Char('`'))) {
                w.markup(u"`");
                w.markup(run.text);
                w.markup(u"`");
            } else {
                w.text(run.text);
            }
            break;
        }
    }
    return out;
}

// The narrative without the blank lines before its first text and the blanks after its last.
QString narrativeAsWritten(const QString &content)
{
    qsizetype first = 0;
    while (first < content.size() && content.at(first).isSpace())
        ++first;
    qsizetype start = first;
    while (start > 0 && content.at(start - 1) != QLatin1Char('\n') && content.at(start - 1) != QLatin1Char('\r'))
        --start;
    qsizetype end = content.size();
    while (end > first && content.at(end - 1).isSpace())
        --end;
    return content.mid(start, end - start);
}

QString tableRow(const QStringList &cells)
{
    QStringList written;
    for (const QString &cell : cells)
        written << writtenLine(cell, true);
    return QStringLiteral("| ") + written.join(QStringLiteral(" | ")) + QStringLiteral(" |");
}

} // namespace

QString reportNarrativeLines(const QString &text)
{
    QString out;
    out.reserve(text.size());
    qsizetype lineStart = 0;
    bool blank = true;
    const auto endLine = [&] {
        if (blank)
            out.truncate(lineStart);
        out += QLatin1Char('\n');
        lineStart = out.size();
        blank = true;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (endsLine(c.unicode())) {
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            endLine();
            continue;
        }
        blank = blank && isBlankish(c);
        out += c;
    }
    if (blank)
        out.truncate(lineStart);
    return out;
}

QString reportMarkdownNarrative(const QString &markdown)
{
    using Kind = SimpleMarkdown::Block::Kind;
    // What each block is written as, and its lines.
    struct Written {
        Kind kind;
        QString text;
    };
    QList<Written> blocks;
    bool gap = false;
    QList<bool> gapBefore;
    const QString text = reportNarrativeLines(markdown);
    const QList<QStringView> lines = QStringView(text).split(QLatin1Char('\n'));
    qsizetype line = 0; // the first line of the block, each block one line but a table
    for (const SimpleMarkdown::Block &block : SimpleMarkdown::read(text)) {
        const qsizetype first = line;
        line += block.kind == Kind::Table ? 2 + block.rows.size() : 1;
        Written written{block.kind, {}};
        switch (block.kind) {
        case Kind::Gap:
            gap = true;
            continue;
        case Kind::Rule:
            written.text = QStringLiteral("---");
            break;
        case Kind::Heading: {
            const QString line = writtenLine(block.text);
            if (line.isEmpty())
                continue;
            written.text = QString(block.level, QLatin1Char('#')) + QLatin1Char(' ') + line;
            break;
        }
        case Kind::Bullet:
        case Kind::Paragraph:
            written.text = writtenLine(block.text);
            if (written.text.isEmpty())
                continue;
            if (block.kind == Kind::Bullet)
                written.text.prepend(QStringLiteral("- "));
            break;
        case Kind::Ordered: {
            // Every reader takes a number of up to nine digits for a list's; a longer one stays text.
            qsizetype zeros = 0;
            while (zeros + 1 < block.number.size() && block.number.at(zeros) == QLatin1Char('0'))
                ++zeros;
            const QString number = block.number.mid(zeros);
            const QString line = writtenLine(block.text);
            if (number.size() <= 9 && !line.isEmpty()) {
                written.text = number + QStringLiteral(". ") + line;
            } else {
                written.kind = Kind::Paragraph;
                written.text = writtenLine(block.number + QStringLiteral(". ") + block.text);
            }
            break;
        }
        case Kind::Table: {
            QStringList rows{tableRow(block.header)};
            QStringList rule;
            for (const SimpleMarkdown::Align align : block.aligns)
                rule << (align == SimpleMarkdown::Align::Right ? QStringLiteral("---:")
                         : align == SimpleMarkdown::Align::Center ? QStringLiteral(":---:") : QStringLiteral("---"));
            rows << QStringLiteral("| ") + rule.join(QStringLiteral(" | ")) + QStringLiteral(" |");
            // A row longer than the header keeps its further cells in its last one, so no text of
            // it is lost.
            for (qsizetype r = 0; r < block.rows.size(); ++r) {
                QStringList row = block.rows.at(r);
                const QStringList all = SimpleMarkdown::splitRow(lines.value(first + 2 + r));
                if (!row.isEmpty() && all.size() > row.size())
                    row.last() = all.mid(row.size() - 1).join(QStringLiteral(" | "));
                rows << tableRow(row);
            }
            written.text = rows.join(QLatin1Char('\n'));
            break;
        }
        }
        blocks << written;
        gapBefore << gap;
        gap = false;
    }
    // A real empty line between blocks; items of one list on consecutive lines, and the lines of a
    // paragraph joined by hard breaks, as the program shows them. Two lists of different kinds
    // meet across a comment: without it one reader would read them as one list.
    QString out;
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        if (i > 0) {
            const Kind before = blocks.at(i - 1).kind;
            const Kind kind = blocks.at(i).kind;
            const bool lists = (before == Kind::Bullet || before == Kind::Ordered) && (kind == Kind::Bullet || kind == Kind::Ordered);
            if (lists && before != kind)
                out += QStringLiteral("\n\n<!-- -->\n\n");
            else if (lists && !gapBefore.at(i))
                out += QLatin1Char('\n');
            else if (before == Kind::Paragraph && kind == Kind::Paragraph && !gapBefore.at(i))
                out += QStringLiteral("  \n");
            else
                out += QStringLiteral("\n\n");
        }
        out += blocks.at(i).text;
    }
    return out;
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
        // The full export keeps the narrative as written (from its first line holding text on);
        // the client-ready one writes it anew from what the program reads in it.
        const QString narrative = clientReady ? reportMarkdownNarrative(stripOptimisationsSection(reportNarrativeLines(report.content)))
                                              : narrativeAsWritten(report.content);
        if (!narrative.isEmpty())
            lines << QString() << narrative;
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
