#pragma once

// Markdown as the three kinds of reader a client may open it in render it (CommonMark's `cmark`
// with raw HTML let through, Python-Markdown with tables and fenced code, and the original
// `markdown`, which knows no fences), and what in their HTML could act in a browser. Shared by
// the export tests and the export's fuzz run.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <list>

namespace rendered_markdown {

// The three readers, each a command reading Markdown on its standard input.
inline const QList<QStringList> &readers()
{
    static const QList<QStringList> all{{"cmark", "--unsafe"}, {"markdown_py", "-x", "tables", "-x", "fenced_code"}, {"markdown"}};
    return all;
}

// Whether every reader is installed (scripts/setup.sh installs them).
inline bool readersInstalled()
{
    for (const QStringList &reader : readers()) {
        if (QStandardPaths::findExecutable(reader.first()).isEmpty())
            return false;
    }
    return true;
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
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The interpreter a script names on its first line ("#!/usr/bin/python3"), else `fallback`.
inline QString interpreterOf(const QString &script, const QString &fallback)
{
    QFile file(script);
    if (!file.open(QIODevice::ReadOnly))
        return fallback;
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    if (!line.startsWith("#!"))
        return fallback;
    const QStringList parts = line.mid(2).split(' ', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return fallback;
    // "#!/usr/bin/env python3"
    return parts.first().endsWith("/env") && parts.size() > 1 ? parts.at(1) : parts.first();
}

// Many texts at once, for the fuzz run: each reader's HTML of each text (in the order of
// readers()), an empty HTML where a reader failed. Python-Markdown and the original Markdown
// are each started once for all the texts, through the same functions their commands call.
inline QList<QStringList> renderedAll(const QStringList &markdowns)
{
    QList<QStringList> html(readers().size(), QStringList(markdowns.size()));
    QTemporaryDir dir;
    if (!dir.isValid())
        return html;
    QStringList files;
    for (qsizetype i = 0; i < markdowns.size(); ++i) {
        files << dir.filePath(QString::number(i) + ".md");
        QFile file(files.last());
        if (!file.open(QIODevice::WriteOnly))
            return html;
        file.write(markdowns.at(i).toUtf8());
    }
    // The three readers run side by side; each writes its HTML beside the texts.
    std::list<QProcess> processes;
    const auto run = [&processes](const QString &program, const QStringList &arguments) { processes.emplace_back().start(program, arguments); };
    // cmark starts in a millisecond: once a text, from one shell.
    run("sh", QStringList{"-c", "for f; do cmark --unsafe \"$f\" > \"$f.0.html\" || exit 1; done", "sh"} + files);
    // Each script run by the interpreter its command names, as markdown_py reads its file: bytes
    // decoded, no line endings translated.
    const QString python = QStandardPaths::findExecutable(readers().at(1).first());
    const QString perl = QStandardPaths::findExecutable(readers().at(2).first());
    run(interpreterOf(python, "python3"), QStringList{"-c",
                                                     "import sys, markdown\n"
                                                     "for f in sys.argv[1:]:\n"
                                                     "    t = open(f, encoding='utf-8', newline='').read()\n"
                                                     "    try: h = markdown.markdown(t, extensions=['tables', 'fenced_code'])\n"
                                                     "    except Exception: continue\n"
                                                     "    open(f + '.1.html', 'w', encoding='utf-8', newline='').write(h)\n"}
                                           + files);
    // Markdown.pl loaded as a library (as a blog engine does) rather than as its command line.
    run(interpreterOf(perl, "perl"), QStringList{"-e",
                                                 "$blosxom::version = 1; my $pl = shift; do $pl or die $@;"
                                                 "for my $f (@ARGV) { my $t; { local $/; open(my $in, '<:raw', $f) or die; $t = <$in>; }"
                                                 "  open(my $out, '>:raw', \"$f.2.html\") or die; print $out Text::Markdown::Markdown($t); }",
                                                 perl}
                                         + files);
    for (QProcess &process : processes)
        process.waitForFinished(300000);
    for (qsizetype r = 0; r < readers().size(); ++r) {
        for (qsizetype i = 0; i < files.size(); ++i) {
            QFile file(files.at(i) + QStringLiteral(".%1.html").arg(r));
            if (file.open(QIODevice::ReadOnly))
                html[r][i] = QString::fromUtf8(file.readAll());
        }
    }
    return html;
}

// A text with its character references resolved as a browser's tokenizer resolves them: numeric
// ones with any number of digits, with or without ";", and the named ones a link could be
// disguised with.
inline QString withReferencesResolved(const QString &value)
{
    static const QRegularExpression reference("&(?:#([xX]?)([0-9a-fA-F]+);?|([A-Za-z]+);)");
    static const QList<std::pair<QString, QString>> named{{"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"},
                                                          {"colon", ":"}, {"Tab", "\t"}, {"NewLine", "\n"}, {"nbsp", "\u00A0"},
                                                          {"sol", "/"}, {"lpar", "("}, {"rpar", ")"}, {"period", "."}};
    QString out;
    qsizetype at = 0;
    for (QRegularExpressionMatchIterator it = reference.globalMatch(value); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += value.mid(at, m.capturedStart(0) - at);
        at = m.capturedEnd(0);
        if (m.capturedLength(2) > 0) {
            const bool hex = !m.captured(1).isEmpty();
            QStringView digits = m.capturedView(2);
            if (!hex && digits.contains(QRegularExpression("[a-fA-F]"))) {
                // "&#106abc": the digits end at the first letter.
                const qsizetype end = digits.indexOf(QRegularExpression("[a-fA-F]"));
                at = m.capturedStart(2) + end;
                digits = digits.left(end);
            }
            bool ok = false;
            const qulonglong code = digits.right(std::min<qsizetype>(digits.size(), 12)).toULongLong(&ok, hex ? 16 : 10);
            const char32_t c = ok && code > 0 && code <= 0x10FFFF ? char32_t(code) : 0xFFFD;
            out += QString::fromUcs4(&c, 1);
        } else {
            const auto found = std::find_if(named.cbegin(), named.cend(), [&m](const auto &n) { return n.first == m.captured(3); });
            out += found != named.cend() ? found->second : m.captured(0);
        }
    }
    return out + value.mid(at);
}

// An attribute's address as a browser reads it: references resolved, then (more than a browser
// does, to be safe) percent-escapes decoded, blanks and control characters dropped, in lower
// case.
inline QString browserUrl(const QString &value)
{
    QString url = QString::fromUtf8(QByteArray::fromPercentEncoding(withReferencesResolved(value).toUtf8()));
    url.remove(QRegularExpression("[\\x00-\\x20\\x7F]"));
    return url.toLower();
}

// Whether a browser would open the address as a web page or an e-mail.
inline bool isSafeUrl(const QString &value)
{
    const QString url = browserUrl(value);
    return url.startsWith("http://") || url.startsWith("https://") || url.startsWith("mailto:");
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
        if (html.mid(i, 4) == "<!--") {
            const qsizetype close = html.indexOf("-->", i + 4);
            i = close < 0 ? html.size() : close + 2;
            continue;
        }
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
// attribute beyond the ones it writes (an event attribute "on…" among them), a link or an image
// whose address a browser would open as anything but http, https or mailto; empty when nothing.
inline QString liveParts(const QString &html)
{
    static const QStringList written{"p",  "h1", "h2",   "h3",   "h4", "h5", "h6",         "ul",    "ol",    "li",    "em", "strong",
                                     "code", "pre", "a", "hr", "br", "blockquote", "img", "table", "thead", "tbody", "tr", "th", "td"};
    static const QRegularExpression alignment("^text-align: ?(left|right|center);?$");
    QStringList live;
    for (const HtmlTag &tag : tagsOf(html)) {
        bool acts = !written.contains(tag.name);
        for (const auto &[name, value] : tag.attributes) {
            const bool known = (tag.name == "a" && (name == "href" || name == "title")) || (tag.name == "img" && (name == "src" || name == "alt" || name == "title"))
                || (tag.name == "ol" && name == "start") || ((tag.name == "th" || tag.name == "td") && (name == "align" || (name == "style" && alignment.match(value).hasMatch())));
            acts = acts || !known || name.startsWith("on") || ((name == "href" || name == "src") && !isSafeUrl(value));
        }
        if (acts)
            live << tag.text;
    }
    return live.join(", ");
}

// The text a browser shows of an HTML text: tags and comments out, references resolved.
inline QString shownText(const QString &html)
{
    static const QRegularExpression markup("<!--.*?-->|<[/A-Za-z][^>]*>", QRegularExpression::DotMatchesEverythingOption);
    return withReferencesResolved(QString(html).replace(markup, " "));
}

inline const QString &footerLine()
{
    static const QString footer("<em>Prepared with Brisko · client-ready export</em>");
    return footer;
}

// The footer line of the client-ready export is rendered as emphasis outside any code block.
inline bool footerOutsideCode(const QString &html)
{
    const qsizetype footer = html.indexOf(footerLine());
    const QString before = html.left(footer);
    return footer > 0 && before.count("<pre") == before.count("</pre>") && before.count("<code") == before.count("</code>");
}

// The footer ends the document right after its rule.
inline bool footerAfterRule(const QString &html)
{
    static const QRegularExpression end("<hr ?/?>\\s*<p>" + QRegularExpression::escape(footerLine()) + "</p>\\s*$");
    return end.match(html).hasMatch();
}

// Whatever is wrong with a reader's HTML of a client-ready export, empty when nothing: something
// live, the footer in code or away from its rule, a word of `words` not shown.
inline QString faultsOf(const QString &html, const QStringList &words = {})
{
    if (html.isEmpty())
        return "no HTML";
    QStringList faults;
    if (const QString live = liveParts(html); !live.isEmpty())
        faults << "live: " + live;
    if (!footerOutsideCode(html))
        faults << "footer in code";
    if (!footerAfterRule(html))
        faults << "footer not after its rule";
    const QString shown = shownText(html);
    QStringList missing;
    for (const QString &word : words) {
        if (!shown.contains(word))
            missing << word;
    }
    if (!missing.isEmpty())
        faults << "words not shown: " + missing.join(' ');
    return faults.join("; ");
}

} // namespace rendered_markdown
