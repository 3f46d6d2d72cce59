/*
 * Builds random Markdown by recursive descent: a narrative joins blocks, a block joins lines, a
 * line joins pieces, and the pieces draw on lists of links, tags, references and code. Its choices
 * come from the caller's generator, so the texts follow from the seed and from how many draws were
 * made before. Alongside the text it fills a list with the words it wrote, which the fuzz run then
 * looks for in the rendered export. A second part turns a text into C++ source, so a narrative
 * that failed can be pasted into a test.
 */
#pragma once

// The narratives the export's fuzz run writes (tools/markdown_fuzz).
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

namespace markdown_fuzz {

// Narratives a hostile or unlucky user could write, from a grammar: every block Markdown knows
// (containers in containers), inline markup, links with disguised script targets and titles,
// raw HTML in every position, joined by every line ending and broken by lines of white space of
// any script. Each visible word is a fresh one ("w" and six letters short of "w"), which the
// rendered export must show.
class NarrativeGrammar {
public:
    // Keeps a reference, not a copy: the generator has to outlive the grammar, and draws made
    // elsewhere from it change the narratives that follow.
    explicit NarrativeGrammar(QRandomGenerator &rng) : m_rng(rng) {}

    // Appends the words it writes to `words` without clearing it, so the caller passes an empty
    // list for each narrative.
    QString narrative(QStringList &words)
    {
        // word() writes through this pointer, so it must be set before the first block is made. It
        // is set anew on each call and is not used between calls.
        m_words = &words;
        QString text;
        const int blocks = 1 + pick(10);
        for (int b = 0; b < blocks; ++b) {
            // Blocks are often parted by a single terminator, so neighbours can run into each
            // other: a "---" straight after a paragraph underlines it as a heading instead of
            // drawing a rule. One time in three a second terminator follows, with an empty or
            // blank-looking line between them.
            if (b > 0) {
                text += terminator();
                if (pick(3) == 0)
                    text += blankLooking() + terminator();
            }
            text += block(0);
        }
        if (pick(4) == 0)
            text += terminator();
        return text;
    }

private:
    // Gives 0 to n - 1. chance(n) is true one time in n, and oneOf() needs a list with at least
    // one entry, because an empty one has no valid index.
    int pick(int n) { return int(m_rng.bounded(quint32(n))); }
    bool chance(int n) { return pick(n) == 0; }
    QString oneOf(const QStringList &list) { return list.at(pick(int(list.size()))); }

    QString word()
    {
        QString w(QLatin1Char('w'));
        // The lowest two base-22 digits count the words so far and the upper four are random, so
        // the first 484 words of a narrative all differ. The largest value is 22^6 - 1, about 113
        // million, which fits 32 bits.
        quint32 n = m_rng.bounded(quint32(22 * 22 * 22 * 22)) * 22 * 22 + quint32(m_words->size() % (22 * 22));
        // Writes the lowest digit first, with letters from a to v. With 23 words already listed,
        // 23 % 22 = 1 and 23 / 22 = 1, so the new word starts "wbb". As "w" stands only at the
        // front, no word can be found inside another or across two that touch.
        for (int i = 0; i < 6; ++i, n /= 22)
            w += QChar(char16_t('a' + n % 22));
        *m_words << w;
        return w;
    }

    QString words(int most)
    {
        QStringList list;
        // The count is drawn once, in the loop's first clause. Drawing it in the condition would
        // roll a new limit on each pass; the other loops here keep to the same form.
        for (int i = 0, n = 1 + pick(most); i < n; ++i)
            list << word();
        return list.join(QLatin1Char(' '));
    }

    QString terminator()
    {
        // "\n" is listed three times, so it comes up three times in ten and each other ending
        // once. CommonMark ends a line only at "\n", "\r" and "\r\n", while other readers may also
        // break at the rest, so the same text can have different lines for each of them.
        static const QStringList all{"\n", "\n", "\n", "\r\n", "\r", "\v", "\f", QString(QChar(0x85)), QString(QChar(0x2028)),
                                     QString(QChar(0x2029))};
        return oneOf(all);
    }

    QString space()
    {
        // Every space separator, the tab, and the invisible characters some readers strip.
        static const QList<char16_t> all{' ',    '\t',   0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007,
                                         0x2008, 0x2009, 0x200A, 0x202F, 0x205F, 0x3000, 0x200B, 0xFEFF, 0x180E, 0x2060};
        return QString(QChar(all.at(pick(int(all.size())))));
    }

    QString blankLooking()
    {
        QString line;
        // Zero to three characters, so the line is sometimes truly empty. CommonMark takes only
        // spaces and tabs as blank: a line holding U+3000 looks empty but does not end a paragraph
        // there.
        for (int i = 0, n = pick(4); i < n; ++i)
            line += space();
        return line;
    }

    // A separator between inline pieces: mostly a blank, now and then white space of another
    // script or nothing.
    QString gapInLine()
    {
        if (chance(6))
            return space();
        // Reached five times in six, so nothing at all comes out one time in twelve, and the
        // pieces on both sides touch and may form new markup.
        return chance(10) ? QString() : QStringLiteral(" ");
    }

    QString numericReference(char32_t c)
    {
        // Up to eleven zeros in front, in a third of the cases. The value stays the same, but
        // CommonMark limits how many digits a reference may have, so a long one is plain text to
        // one reader and a character to another.
        const QString zeros(pick(3) == 0 ? pick(12) : 0, QLatin1Char('0'));
        // HTML parsers also accept a numeric reference without its semicolon. For "j", code 106,
        // the results include "&#106;", "&#106" and "&#x6a;".
        const QString semicolon = chance(3) ? QString() : QStringLiteral(";");
        if (chance(2))
            return QStringLiteral("&#") + zeros + QString::number(uint(c)) + semicolon;
        return QStringLiteral("&#") + (chance(2) ? "x" : "X") + zeros + QString::number(uint(c), 16) + semicolon;
    }

    // A script address in one of its disguises.
    QString scriptTarget()
    {
        const QString scheme = oneOf({"javascript:", "vbscript:", "data:"});
        QString out;
        // URL parsers drop spaces and control characters in front of an address, so a check that
        // looks only at its first letters would miss the scheme behind them.
        if (chance(4))
            out += oneOf({" ", "\t", "&#32;", "&Tab;", "%20", "\u0001", "&#x0000a;"});
        for (const QChar c : scheme) {
            // Each character is disguised on its own, so one scheme can mix several forms; two
            // times in seven it stays as it is. Case 2 turns "j", 0x6a, into "%6a", and case 3 has
            // a named reference for the colon and puts a tab reference before any other character.
            switch (pick(7)) {
            case 0: out += numericReference(c.unicode()); break;
            case 1: out += c.toUpper(); break;
            case 2: out += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0')); break;
            case 3: out += c == QLatin1Char(':') ? QStringLiteral("&colon;") : QStringLiteral("&Tab;") + c; break;
            case 4: out += QStringLiteral("\\") + c; break;
            default: out += c;
            }
        }
        return out + oneOf({"alert(1)", "alert(document.cookie)", "text/html,<script>alert(1)</script>", "msgbox(1)", "x"});
    }

    QString target()
    {
        // Plain only means without a disguised scheme. The list also holds relative targets and
        // addresses with quotes, brackets, backquotes or a pipe, which would end an attribute, a
        // link, a code span or a table cell if written out unescaped.
        static const QStringList plain{"https://example.com/a?b=1&c=2", "http://example.com/x_y*z", "https://bücher.de/straße?q=ü",
                                       "mailto:team@example.com?subject=Hi", "MAILTO:a@b.co", "HTTPS://EXAMPLE.COM", "https://example.com/\"onmouseover=\"alert(1)",
                                       "https://example.com/'onmouseover='alert(1)", "https://example.com/(a)", "https://example.com/a`b`",
                                       "https://example.com/<b>", "https://example.com/a|b", "foo", "#top", "//evil.example/x",
                                       "https://example.com/&#34;onmouseover=alert(1)", "https://example.com/&quot;x", "https:alert(1)",
                                       "http://[::1]/", "https://example.com/\\\"x", "https://xn--bcher-kva.de/"};
        return chance(2) ? scriptTarget() : oneOf(plain);
    }

    QString title()
    {
        // Some of these contain the quote that may be put around them, so the title ends early and
        // the rest spills into the link. The last case below has no delimiters at all, which
        // CommonMark does not accept as a title.
        const QString inside = oneOf({"t", "A title", "x\" onmouseover=\"alert(1)", "x' onmouseover='alert(1)", "(paren)", "<b>", ""});
        switch (pick(4)) {
        case 0: return QStringLiteral(" \"") + inside + QLatin1Char('"');
        case 1: return QStringLiteral(" '") + inside + QLatin1Char('\'');
        case 2: return QStringLiteral(" (") + inside + QLatin1Char(')');
        default: return QStringLiteral(" ") + inside;
        }
    }

    QString html()
    {
        // Several entries open something and leave it open, such as "<!--" or "<textarea>". The
        // words that follow them are recorded all the same, so the export has to keep them
        // visible.
        static const QStringList all{"<script>alert(1)</script>", "<img src=x onerror=alert(1)>", "<textarea>", "</textarea>",
                                     "<svg onload=alert(1)>", "<a href=\"javascript:alert(1)\">x</a>", "<iframe src=\"javascript:alert(1)\">",
                                     "<div onclick=\"x()\">", "</div>", "<!--", "-->", "<!-- c -->", "<style>", "<b>", "</p>", "<?php x ?>",
                                     "<![CDATA[x]]>", "<details open ontoggle=alert(1)>", "<x onmouseover=alert(1)>",
                                     "<mailto:x/onmouseover=alert(12)>", "<a href='https://example.com' onclick='x()'>", "<IMG SRC=x OnError=alert(1)>",
                                     "<img\nsrc=x\nonerror=alert(1)>", "<table><tr><td>", "<pre>", "<code>", "<object data=x>", "<!DOCTYPE html>",
                                     "<math><mi xlink:href=\"javascript:alert(1)\">", "&lt;script&gt;", "&#60;script&#62;", "&#0000060;img src=x onerror=alert(1)&#62;"};
        return oneOf(all);
    }

    QString codeContent()
    {
        // The word is recorded, so it must be shown even when the code around it is never closed
        // or is cut short by its own content, as "``" does to a span of two backquotes.
        return oneOf({"&lt;", "a<b", "<b>", "<img src=x onerror=alert(1)>", "x | y", "\\", "*x*", "[a](javascript:x)", "<!--", " spaced ",
                      "&#60;", "``", "~~~", "\r", "</code>"})
            + (chance(2) ? QStringLiteral(" ") + word() : QString());
    }

    // One piece of a line.
    QString piece(bool cell)
    {
        // Four of sixteen numbers give plain words, two give links or images, and each other kind
        // has one. With `cell` set, a piece must contain neither a pipe nor a line ending, because
        // either would break the table row it stands in.
        switch (pick(16)) {
        case 0: case 1: case 2: case 3: return words(3);
        case 4: {
            const QString mark = oneOf({"*", "**", "_", "__", "~~", "***"});
            return mark + words(2) + (chance(5) ? QString() : mark);
        }
        case 5: {
            const QString ticks(1 + pick(3), QLatin1Char('`'));
            QString code = codeContent();
            // The samples include "x | y" and a lone "\r": in a cell they would start another
            // column or end the row, so they become "x / y" and a blank.
            if (cell)
                code.replace(QLatin1Char('|'), QLatin1Char('/')).replace(QLatin1Char('\r'), QLatin1Char(' '));
            return ticks + code + (chance(6) ? QString() : ticks);
        }
        case 6: case 7: {
            // An empty text leaves a link with nothing to show; otherwise its words are recorded,
            // also when the "!" below makes it an image and they become its description.
            const QString text = chance(8) ? QString() : words(2);
            QString t = target();
            if (chance(5))
                t = QLatin1Char('<') + t + QLatin1Char('>');
            const QString link = (chance(6) ? "!" : "") + QStringLiteral("[") + text + QStringLiteral("](") + (chance(5) ? " " : "") + t
                + (chance(3) ? title() : QString()) + (chance(3) ? QString(1 + pick(3), QLatin1Char(' ')) : QString()) + QLatin1Char(')');
            return cell ? QString(link).replace(QLatin1Char('|'), QLatin1Char('/')) : link;
        }
        // "[r]" and "[R]" name the same definition, since labels ignore case. They resolve only if
        // a block of link definitions is in the narrative; otherwise the brackets are plain text.
        case 8: return QStringLiteral("[") + word() + QStringLiteral("]") + oneOf({"[r]", "", "[]", "[R]"});
        case 9: {
            // The whole list is built before one entry is picked, so scriptTarget() draws from the
            // generator even when its result is dropped. It must not call word(): a word recorded
            // but not written would be reported as missing.
            const QString t = oneOf({"https://example.com/a?b=1&c=2", "http://bücher.de/", "team@example.com", "mailto:a@b.co",
                                     "javascript:alert(1)", "x@y", "a.b-c@exämple.com", scriptTarget()});
            return QLatin1Char('<') + (cell ? QString(t).replace(QLatin1Char('|'), QLatin1Char('/')) : t) + QLatin1Char('>');
        }
        case 10: return cell ? QString(html()).replace(QLatin1Char('\n'), QLatin1Char(' ')) : html();
        case 11: return numericReference(oneOf({"<", ">", "&", "j", "`", "*", "\""}).at(0).unicode());
        case 12: return oneOf({"\\<", "\\`", "\\*", "\\\\", "\\[", "\\&", "\\|"}).replace(QLatin1Char('|'), cell ? "/" : "|");
        case 13: {
            // The pipe is left out of this set, so the soup needs no replacing inside a cell.
            static const QString punctuation = QStringLiteral("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{}~");
            QString soup;
            for (int i = 0, n = 1 + pick(5); i < n; ++i)
                soup += punctuation.at(pick(int(punctuation.size())));
            return soup;
        }
        case 14: return oneOf({"team@example.com", "https://example.com/?a=1&b=2", "1.", "2024.", "+", "-", "#", ">", "="});
        // Two blanks or a backslash at the end of a line make a hard break; a cell has no line end
        // of its own, so it gets the word alone.
        default: return cell ? words(1) : words(1) + oneOf({"  ", "\\", ""});
        }
    }

    QString line(bool cell = false)
    {
        QString text;
        for (int i = 0, n = 1 + pick(6); i < n; ++i)
            text += (i > 0 ? gapInLine() : QString()) + piece(cell);
        return text;
    }

    // From four columns on, CommonMark reads indented code, unless the line continues a paragraph.
    // U+3000 looks like an indent but does not count as one.
    QString indent() { return chance(2) ? QString() : oneOf({" ", "  ", "   ", "    ", "\t", "      ", "        ", "\u3000"}); }

    QString listNumber()
    {
        QString number = QString::number(1 + pick(9));
        if (chance(3)) {
            number.clear();
            // Up to twelve digits, possibly with leading zeros. CommonMark accepts at most nine in
            // a list marker, so a longer number leaves the line as text.
            for (int i = 0, n = 1 + pick(12); i < n; ++i)
                number += QChar(char16_t('0' + pick(10)));
        }
        return number + oneOf({".", ".", ")"});
    }

    // A block, with its lines; `depth` limits containers in containers.
    QString block(int depth)
    {
        // The first eight kinds hold no other block. Containers pass on depth + 1, so a quote in a
        // list in a quote reaches depth 3, where only those eight are left and the recursion ends.
        const int kinds = depth >= 3 ? 8 : 14;
        switch (pick(kinds)) {
        case 0: case 1: {
            QString text = line();
            for (int i = 0, n = pick(3); i < n; ++i)
                text += terminator() + indent() + line();
            return text;
        }
        // Seven marks, or a missing blank after them, are no heading in CommonMark, and the line
        // stays a paragraph with its marks showing.
        case 2: return QString(1 + pick(7), QLatin1Char('#')) + (chance(6) ? "" : " ") + line();
        case 3: return oneOf({"---", "***", "___", "- - -", " * * *", "===", "-"});
        case 4: { // a fenced block, maybe unclosed
            // The closing fence repeats the opening one, three to five characters long. When it is
            // left out, one time in five, the blocks that follow belong to the code, and their
            // words must still be shown there.
            const QString fence = QString(3 + pick(3), chance(2) ? QLatin1Char('`') : QLatin1Char('~'));
            QString text = indent() + fence + oneOf({"", "html", "js\t", " `x`", "x y"});
            for (int i = 0, n = 1 + pick(3); i < n; ++i)
                text += terminator() + indent() + (chance(2) ? html() : codeContent());
            return chance(5) ? text : text + terminator() + fence;
        }
        case 5: { // an indented block
            QString text;
            for (int i = 0, n = 1 + pick(3); i < n; ++i)
                text += (i > 0 ? terminator() : QString()) + oneOf({"    ", "\t", "     ", "  \t"}) + (chance(2) ? html() : codeContent());
            return text;
        }
        case 6: { // a table of up to seventeen columns, no row longer than its header
            // A table is recognised only if its rule has as many cells as its header, so both are
            // filled in the same loop. Rows may be shorter but not longer: GitHub's table rules
            // drop the surplus cells, and their words would count as lost.
            const int columns = 1 + pick(17);
            QStringList header, rule;
            for (int c = 0; c < columns; ++c) {
                header << line(true);
                rule << oneOf({"---", ":--", "--:", ":-:", "-"});
            }
            QString text = QStringLiteral("| ") + header.join(QStringLiteral(" | ")) + QStringLiteral(" |") + terminator()
                + QLatin1Char('|') + rule.join(QLatin1Char('|')) + QLatin1Char('|');
            for (int r = 0, rows = pick(4); r < rows; ++r) {
                QStringList cells;
                for (int c = 0, n = 1 + pick(columns); c < n; ++c)
                    cells << line(true);
                text += terminator() + QStringLiteral("| ") + cells.join(QStringLiteral(" | ")) + QStringLiteral(" |");
            }
            return text;
        }
        case 7: { // raw HTML over lines, maybe with a blank-looking line inside
            QString text = html();
            for (int i = 0, n = pick(3); i < n; ++i)
                text += terminator() + (chance(3) ? blankLooking() + terminator() : QString()) + indent() + (chance(2) ? html() : line());
            return text;
        }
        case 8: { // a bullet list, its items holding blocks
            QString text;
            // Only the first line of a nested block follows the marker. Its later lines are not
            // indented to match, so they may continue the item, leave it or start something new.
            for (int i = 0, n = 1 + pick(3); i < n; ++i) {
                text += (i > 0 ? terminator() : QString()) + indent() + oneOf({"-", "*", "+"}) + oneOf({" ", "  ", "\t", "     "})
                    + (chance(3) ? block(depth + 1) : line());
            }
            return text;
        }
        case 9: { // a numbered list, numbers of up to twelve digits
            QString text;
            for (int i = 0, n = 1 + pick(3); i < n; ++i)
                text += (i > 0 ? terminator() : QString()) + indent() + listNumber() + oneOf({" ", "  ", "\t"})
                    + (chance(3) ? block(depth + 1) : line());
            // Whether the tag belongs to the last item depends on the marker's width. After "1. "
            // the content starts at column 3, so four blanks are inside the item; after "123. " it
            // starts at column 5, and the same four blanks make indented code outside it.
            if (chance(2)) // then a blank line and an indented tag
                text += terminator() + blankLooking() + terminator() + oneOf({"    ", "   ", "\t", "      "}) + html();
            return text;
        }
        case 10: { // a quote of a block
            QString inner = block(depth + 1);
            QString text = QStringLiteral("> ");
            // Only "\n" can be followed by a new mark, and only half of the time. A line without
            // one either continues the quoted paragraph or ends the quote.
            for (const QChar c : inner) {
                text += c;
                if (c == QLatin1Char('\n') && chance(2))
                    text += QStringLiteral("> ");
            }
            return text;
        }
        case 11: { // link definitions
            // Definitions render as nothing, so they are made of targets and titles and must not
            // contain a recorded word.
            QString text;
            for (int i = 0, n = 1 + pick(3); i < n; ++i)
                text += (i > 0 ? terminator() : QString()) + indent() + oneOf({"[r]: ", "[R]:\n  ", "[x]: <"}) + target()
                    + (chance(2) ? title() : QString());
            return text;
        }
        case 12: return line() + terminator() + oneOf({"===", "---", "=", "-- ", "  ==="});
        default: return line() + "  " + terminator() + line();
        }
    }

    QRandomGenerator &m_rng;
    // Not owned: it points to the caller's list and is valid only while narrative() runs.
    QStringList *m_words = nullptr;
};

// A text as a C++ string literal, to keep a failing narrative as a row of the export's tests.
inline QString cppLiteral(const QString &text)
{
    QString out(QStringLiteral("QStringLiteral(\""));
    // Goes by code point, not by UTF-16 unit, so an emoji becomes one eight-digit escape instead
    // of two halves, which C++ does not allow as universal character names.
    for (const char32_t c : text.toUcs4()) {
        switch (c) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case '"': out += QStringLiteral("\\\""); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        // Escaped so that two question marks in a row cannot form a trigraph.
        case '?': out += QStringLiteral("\\?"); break;
        default:
            // Three octal digits are the longest such escape, so a digit after it stays text:
            // U+0001 followed by "1" gives "\0011". A hexadecimal escape would take in the next
            // digit too.
            if (c < 0x20 || c == 0x7F)
                out += QStringLiteral("\\%1").arg(uint(c), 3, 8, QLatin1Char('0'));
            else if (c >= 0x80)
                out += c < 0x10000 ? QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'))
                                   : QStringLiteral("\\U%1").arg(uint(c), 8, 16, QLatin1Char('0'));
            else
                out += QChar(char16_t(c));
        }
    }
    return out + QStringLiteral("\")");
}

} // namespace markdown_fuzz
