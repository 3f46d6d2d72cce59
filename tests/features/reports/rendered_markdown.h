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

// One tag of an HTML text as a browser's tokenizer reads it: its name and attributes (a quoted
// value runs to its closing quote, whatever it holds; a quote elsewhere is part of a name).
struct HtmlTag {
    QString name;
    QList<std::pair<QString, QString>> attributes;
    QString text;
};

inline QList<HtmlTag> tagsOf(const QString &html)
{
    const auto stops = [&html](qsizetype at) { return at >= html.size() || html.at(at).isSpace() || html.at(at) == u'/' || html.at(at) == u'>'; };
    QList<HtmlTag> tags;
    for (qsizetype i = 0; i + 1 < html.size(); ++i) {
        qsizetype j = i + 1;
        if (html.at(i) != u'<')
            continue;
        if (html.at(j) == u'/')
            ++j;
        if (j >= html.size() || !(html.at(j).isLetter() && html.at(j).unicode() < 128))
            continue;
        HtmlTag tag;
        for (; !stops(j); ++j)
            tag.name += html.at(j).toLower();
        while (j < html.size() && html.at(j) != u'>') {
            if (html.at(j).isSpace() || html.at(j) == u'/') {
                ++j;
                continue;
            }
            QString name(html.at(j++).toLower());
            for (; !stops(j) && html.at(j) != u'='; ++j)
                name += html.at(j).toLower();
            while (j < html.size() && html.at(j).isSpace())
                ++j;
            QString value;
            if (j < html.size() && html.at(j) == u'=') {
                for (++j; j < html.size() && html.at(j).isSpace(); ++j) {
                }
                if (j < html.size() && (html.at(j) == u'"' || html.at(j) == u'\'')) {
                    const QChar quote = html.at(j++);
                    for (; j < html.size() && html.at(j) != quote; ++j)
                        value += html.at(j);
                    ++j;
                } else {
                    for (; j < html.size() && !html.at(j).isSpace() && html.at(j) != u'>'; ++j)
                        value += html.at(j);
                }
            }
            tag.attributes.append({name, value});
        }
        tag.text = html.mid(i, j - i + 1);
        tags << tag;
        i = j;
    }
    return tags;
}

// What in a reader's HTML could act in a browser: a tag beyond the ones Markdown writes, an
// event attribute ("on…") in any tag, a link or source with a script or data address; empty
// when nothing.
inline QString liveParts(const QString &html)
{
    static const QStringList written{"p", "h1", "h2", "h3", "h4", "h5", "h6", "ul", "ol", "li", "em", "strong", "code", "pre",
                                     "a", "hr", "br", "blockquote", "img"};
    QStringList live;
    for (const HtmlTag &tag : tagsOf(html)) {
        bool acts = !written.contains(tag.name);
        for (const auto &[name, value] : tag.attributes) {
            const QString url = browserUrl(value);
            acts = acts || name.startsWith("on")
                || ((name == "href" || name == "src") && (url.startsWith("javascript:") || url.startsWith("vbscript:") || url.startsWith("data:")));
        }
        if (acts)
            live << tag.text;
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
