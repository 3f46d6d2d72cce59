// Fuzzes the Markdown subset reader of agent replies with mutated inputs; with --export, the
// client-ready Markdown export of report narratives, rendered by two Markdown readers.

#include "src/core/text/markdown_clipboard.h"
#include "src/design/theme/app_theme.h"
#include "src/features/agent/markdown/markdown_layout.h"
#include "src/features/agent/markdown/simple_markdown.h"
#include "src/features/reports/export/report_markdown.h"
#include "src/features/reports/models/report.h"
#include "tests/features/reports/rendered_markdown.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTextStream>

#include <cstdio>

namespace {

const QStringList &corpus()
{
    static const QStringList texts{
        QStringLiteral("# Weekly summary\n\nSpend rose **12%** on `meta`.\n\n- one\n- two\n1. first\n2. second"),
        QStringLiteral("| Platform | Spend | ROAS |\n|:---|---:|:---:|\n| Meta | $1,200 | 3.1 |\n| Google \\| Search | $80 |"),
        QStringLiteral("---\n* * *\n___\n   - - -\n    ---\n### Deep\n#### deeper\n#Word"),
        QStringLiteral("a|b\n-|-\n1|2\n-|-\nafter\n\n\n**open `code` **bold** `x`"),
        QStringLiteral("[[visual:chart_1]] text\r\nline two\r\n| x |\r\n|--|\r\n| 1 |"),
        QStringLiteral("Emoji 👩‍👩‍👧 café e\u0301 中文 | 表 |\n|-|-|\n| 🇫🇷 | x |"),
    };
    return texts;
}

// Pieces a mutation may insert: the reader's own markers, so mutations reach its branches.
const QStringList &tokens()
{
    static const QStringList t{
        "|", "\\|", "\\", "-", "---", ":", ":-:", "**", "`", "#", "## ", "### ", "- ", "* ", "1. ",
        "\n", "\r\n", " ", "   ", "\t", "_", "[[visual:", "]]", "\u0301", "👩‍👧", QString(QChar(0xD800)), QString(QChar(0)),
    };
    return t;
}

// Narratives that try to reach a browser through the export, and the pieces their mutations
// insert.
const QStringList &hostileCorpus()
{
    static const QStringList texts{
        QStringLiteral("Results held.\n\n    <script>alert(1)</script>\n\nAfter <mailto:x/onmouseover=alert(12)>."),
        QStringLiteral("- item\n  ```html\n  <b onclick=x()>x</b>\n<img src=x onerror=alert(1)>\n  ```\n\n[a](javascript:alert(1))"),
        QStringLiteral("```js\t\nvar a = `<i>`;\n```\n\n| a | `<b>` |\n|---|---|\n| [x][r] | <https://example.com/a> |\n\n[r]: data:text/html,x"),
        QStringLiteral("> quote `<u>` [l](<JavaScript:x>) and ![i](vbscript:y)\n>\n>     <div>code</div>\n1. one\n\n        <s>x</s>"),
    };
    return texts;
}

const QStringList &hostileTokens()
{
    static const QStringList t{
        "<script>alert(1)</script>", "<img src=x onerror=alert(1)>", "<b>", "</div>", "<mailto:x/onfocus=alert(1)>",
        "<https://a.example/x>", "<mailto:a@b.co>", "javascript:", "JaVa&#115;cript:", "data:", "vbscript:", "&colon;", "](",
        "]: ", "[", "]", "(", ")", "`", "``", "```", "~~~", "    ", "\t", "\n", "\n\n", "- ", "  - ", "1. ", "> ", "|", "\\",
        "\"", "'", "=", "<", ">", "<!--", "-->",
    };
    return t;
}

QString mutate(QString text, QRandomGenerator &rng, const QStringList &tokens, const QStringList &corpus)
{
    const int steps = 1 + int(rng.bounded(8));
    for (int s = 0; s < steps; ++s) {
        const int at = text.isEmpty() ? 0 : int(rng.bounded(quint32(text.size() + 1)));
        switch (rng.bounded(6)) {
        case 0: // insert a marker
            text.insert(at, tokens.at(int(rng.bounded(quint32(tokens.size())))));
            break;
        case 1: // delete a span
            text.remove(at, int(rng.bounded(16)));
            break;
        case 2: // duplicate a span
            text.insert(at, text.mid(int(rng.bounded(quint32(text.size() + 1))), int(rng.bounded(64))));
            break;
        case 3: // a random character
            text.insert(at, QChar(char16_t(rng.bounded(0x20, 0x3000))));
            break;
        case 4: // splice another reply in
            text.insert(at, corpus.at(int(rng.bounded(quint32(corpus.size())))));
            break;
        default: // repeat a marker many times (long runs find quadratic paths)
            text.insert(at, tokens.at(int(rng.bounded(quint32(tokens.size())))).repeated(int(rng.bounded(200))));
            break;
        }
        if (text.size() > 20000)
            text.truncate(20000);
    }
    return text;
}

// Each mutated narrative through the client-ready export and both readers; stops with the input
// and the reader's HTML at the first thing that could act in a browser or a footer read as code.
int fuzzExport(qint64 runs, QRandomGenerator &rng, QTextStream &out)
{
    QString current = hostileCorpus().first();
    Report report;
    report.title = QStringLiteral("Fuzz");
    for (qint64 i = 0; i < runs; ++i) {
        if (rng.bounded(8) == 0 || current.size() > 2000)
            current = hostileCorpus().at(int(rng.bounded(quint32(hostileCorpus().size()))));
        current = mutate(current, rng, hostileTokens(), hostileCorpus());
        report.content = current;
        const QString markdown = buildExportMarkdown(report, true);
        for (const QStringList &reader : rendered_markdown::readers()) {
            const QString html = rendered_markdown::renderedBy(reader, markdown);
            const QString live = rendered_markdown::liveParts(html);
            if (html.isEmpty() || !live.isEmpty() || !rendered_markdown::footerOutsideCode(html)) {
                out << "Input " << i << " (" << reader.first() << "): " << (live.isEmpty() ? QStringLiteral("footer in code") : live)
                    << "\n--- narrative ---\n" << current << "\n--- export ---\n" << markdown << "\n--- html ---\n" << html << "\n";
                return 1;
            }
        }
        if ((i + 1) % 1000 == 0) {
            out << (i + 1) << " narratives\n";
            out.flush();
        }
    }
    out << "Done: " << runs << " narratives, nothing live\n";
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("runs"), QStringLiteral("Inputs to try."), QStringLiteral("n"), QStringLiteral("1000000")});
    parser.addOption({QStringLiteral("seed"), QStringLiteral("Random seed."), QStringLiteral("n"), QStringLiteral("1")});
    parser.addOption({QStringLiteral("layout-every"), QStringLiteral("Lay out every n-th input."), QStringLiteral("n"),
                      QStringLiteral("200")});
    parser.addOption({QStringLiteral("export"), QStringLiteral("Fuzz the client-ready Markdown export through cmark and markdown.")});
    parser.process(app);
    const qint64 runs = parser.value(QStringLiteral("runs")).toLongLong();
    const int layoutEvery = std::max(1, parser.value(QStringLiteral("layout-every")).toInt());
    QRandomGenerator rng(parser.value(QStringLiteral("seed")).toUInt());
    const Theme theme = AppTheme::light();

    QTextStream out(stdout);
    if (parser.isSet(QStringLiteral("export")))
        return fuzzExport(runs, rng, out);
    QElapsedTimer total;
    total.start();
    qint64 slowestNs = 0;
    qint64 blocks = 0;
    QString current = corpus().first();
    for (qint64 i = 0; i < runs; ++i) {
        // Mostly mutate the last input further; now and then start again from the corpus.
        if (rng.bounded(8) == 0 || current.size() > 8000)
            current = corpus().at(int(rng.bounded(quint32(corpus().size()))));
        current = mutate(current, rng, tokens(), corpus());

        QElapsedTimer one;
        one.start();
        const QList<SimpleMarkdown::Block> read = SimpleMarkdown::read(current);
        blocks += read.size();
        for (const SimpleMarkdown::Block &b : read)
            SimpleMarkdown::inlineRuns(b.text);
        markdownToClipboardText(current);
        if (i % layoutEvery == 0) {
            const MarkdownLayout layout(current, int(40 + rng.bounded(800)), theme, theme.text.bodyLarge);
            layout.text({0, 0}, {int(layout.pieces().size()) - 1, 0});
        }
        const qint64 ns = one.nsecsElapsed();
        slowestNs = std::max(slowestNs, ns);
        if (ns > 1'000'000'000LL) {
            out << "Input " << i << " took " << ns / 1e6 << " ms:\n" << current << "\n";
            return 1;
        }
        if ((i + 1) % 100000 == 0) {
            out << (i + 1) << " inputs, " << total.elapsed() / 1000.0 << " s, slowest " << slowestNs / 1e6 << " ms\n";
            out.flush();
        }
    }
    out << "Done: " << runs << " inputs, " << blocks << " blocks, no crash; slowest input " << slowestNs / 1e6
        << " ms; " << total.elapsed() / 1000.0 << " s in all\n";
    return 0;
}
