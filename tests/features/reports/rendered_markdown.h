#pragma once

// Markdown as the two kinds of reader a client may open it in render it (CommonMark's `cmark`
// and the original `markdown`, which knows no fences), and what in their HTML could act in a
// browser. Shared by the export tests and the by-hand fuzz run of the export.
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace rendered_markdown {

// The two readers, CommonMark with raw HTML and every address let through as a permissive viewer
// does.
inline const QList<QStringList> &readers()
{
    static const QList<QStringList> all{{"cmark", "--unsafe"}, {"markdown"}};
    return all;
}

// `markdown` as HTML by a Markdown reader run as `command` (its text on standard input), or an
// empty text when it could not run.
inline QString renderedBy(const QStringList &command, const QString &markdown)
{
    QProcess process;
    process.start(command.first(), command.mid(1));
    if (!process.waitForStarted(30000))
        return {};
    process.write(markdown.toUtf8());
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// An attribute's value as a browser reads it: character references resolved, blanks and
// control characters dropped, in lower case.
inline QString browserUrl(QString value)
{
    static const QRegularExpression numeric("&#([xX]?)([0-9a-fA-F]+);?");
    for (QRegularExpressionMatch m = numeric.match(value); m.hasMatch(); m = numeric.match(value)) {
        const uint code = m.captured(2).toUInt(nullptr, m.captured(1).isEmpty() ? 10 : 16);
        value.replace(m.capturedStart(0), m.capturedLength(0), QChar(char16_t(code < 0x10000 ? code : '?')));
    }
    value.replace("&colon;", ":").replace("&Tab;", "").replace("&NewLine;", "").replace("&amp;", "&");
    value.remove(QRegularExpression("[\\x00-\\x20]"));
    return value.toLower();
}

// What in a reader's HTML could act in a browser: a tag beyond the ones Markdown writes, an
// event attribute ("on…=") in any tag, a link or source with a script or data address; empty
// when nothing.
inline QString liveParts(const QString &html)
{
    static const QStringList written{"p", "h1", "h2", "h3", "h4", "h5", "h6", "ul", "ol", "li", "em", "strong", "code", "pre",
                                     "a", "hr", "br", "blockquote", "img"};
    // A tag as a browser reads it: a ">" inside a quoted value does not end it.
    static const QRegularExpression tag("<(/?)([A-Za-z][^\\s/>]*)((?:[^>\"']|\"[^\"]*\"|'[^']*')*)>");
    static const QRegularExpression event("(^|[\\s/\"'])on[a-z]+\\s*=", QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression quoted("\"[^\"]*\"|'[^']*'");
    static const QRegularExpression address("(?:href|src)\\s*=\\s*\"([^\"]*)\"", QRegularExpression::CaseInsensitiveOption);
    QStringList live;
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // An "on…=" inside a quoted value is part of the value.
        const QString attributes = QString(m.captured(3)).remove(quoted);
        if (!written.contains(m.captured(2).toLower()) || attributes.contains(event))
            live << m.captured(0);
        for (auto a = address.globalMatch(m.captured(3)); a.hasNext();) {
            const QString url = browserUrl(a.next().captured(1));
            if (url.startsWith("javascript:") || url.startsWith("vbscript:") || url.startsWith("data:"))
                live << m.captured(0);
        }
    }
    return live.join(", ");
}

// The footer line of the client-ready export is rendered as emphasis outside any code block.
inline bool footerOutsideCode(const QString &html)
{
    const qsizetype footer = html.indexOf("<em>Prepared with Brisko · client-ready export</em>");
    const QString before = html.left(footer);
    return footer > 0 && before.count("<pre") == before.count("</pre>") && before.count("<code") == before.count("</code>");
}

} // namespace rendered_markdown
