// Fuzzes the Markdown subset reader of agent replies with mutated inputs; with --export, the
// client-ready Markdown export of report narratives from a grammar, rendered by three Markdown
// readers.

#include "src/core/text/markdown_clipboard.h"
#include "src/design/theme/app_theme.h"
#include "src/features/agent/markdown/markdown_layout.h"
#include "src/features/agent/markdown/simple_markdown.h"
#include "src/features/reports/export/report_markdown.h"
#include "src/features/reports/models/report.h"
#include "tests/features/reports/rendered_markdown.h"
#include "tools/markdown_fuzz/narrative_grammar.h"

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

// Narratives from the grammar through the client-ready export and the three readers, in batches
// (each reader started once a batch), until `runs` or `seconds` are spent; stops with the
// narrative, the export and the reader's HTML at the first fault: anything live, the footer in
// code or away from its rule, a word of the narrative not shown. Exit code 77 when a reader is
// missing (a skipped test).
int fuzzExport(qint64 runs, double seconds, QRandomGenerator &rng, QTextStream &out)
{
    if (!rendered_markdown::readersInstalled()) {
        out << "The Markdown readers (cmark, markdown_py, markdown) are not all installed; scripts/setup.sh installs them\n";
        return 77;
    }
    markdown_fuzz::NarrativeGrammar grammar(rng);
    Report report;
    report.title = QStringLiteral("Fuzz");
    QElapsedTimer clock;
    clock.start();
    qint64 done = 0;
    qint64 slowestNs = 0;
    while (done < runs && clock.elapsed() < seconds * 1000) {
        QStringList narratives, exports;
        QList<QStringList> words;
        for (int i = 0; i < 48 && done + i < runs; ++i) {
            QStringList shown;
            narratives << grammar.narrative(shown);
            words << shown;
            report.content = narratives.last();
            QElapsedTimer one;
            one.start();
            exports << buildExportMarkdown(report, true);
            slowestNs = std::max(slowestNs, one.nsecsElapsed());
        }
        const QList<QStringList> html = rendered_markdown::renderedAll(exports);
        for (qsizetype i = 0; i < narratives.size(); ++i) {
            for (qsizetype r = 0; r < html.size(); ++r) {
                const QString faults = rendered_markdown::faultsOf(html.at(r).at(i), words.at(i));
                if (faults.isEmpty())
                    continue;
                out << "Narrative " << done + i << " (" << rendered_markdown::readers().at(r).first() << "): " << faults
                    << "\n--- as a test row ---\n" << markdown_fuzz::cppLiteral(narratives.at(i)) << "\n--- export ---\n" << exports.at(i)
                    << "\n--- html ---\n" << html.at(r).at(i) << "\n";
                return 1;
            }
        }
        done += narratives.size();
        if (done % 960 < 48) {
            out << done << " narratives, " << clock.elapsed() / 1000.0 << " s\n";
            out.flush();
        }
    }
    out << "Done: " << done << " narratives in " << clock.elapsed() / 1000.0 << " s, nothing live, every word shown; slowest export "
        << slowestNs / 1e6 << " ms\n";
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // A tool run from a terminal: without a display it draws offscreen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("runs"), QStringLiteral("Inputs to try."), QStringLiteral("n"), QStringLiteral("1000000")});
    parser.addOption({QStringLiteral("seed"), QStringLiteral("Random seed."), QStringLiteral("n"), QStringLiteral("1")});
    parser.addOption({QStringLiteral("layout-every"), QStringLiteral("Lay out every n-th input."), QStringLiteral("n"),
                      QStringLiteral("200")});
    parser.addOption({QStringLiteral("export"), QStringLiteral("Fuzz the client-ready Markdown export through the three Markdown readers.")});
    parser.addOption({QStringLiteral("seconds"), QStringLiteral("With --export, stop after this many seconds."), QStringLiteral("s"),
                      QStringLiteral("31536000")});
    parser.process(app);
    const qint64 runs = parser.value(QStringLiteral("runs")).toLongLong();
    const int layoutEvery = std::max(1, parser.value(QStringLiteral("layout-every")).toInt());
    QRandomGenerator rng(parser.value(QStringLiteral("seed")).toUInt());
    const Theme theme = AppTheme::light();

    QTextStream out(stdout);
    if (parser.isSet(QStringLiteral("export")))
        return fuzzExport(runs, parser.value(QStringLiteral("seconds")).toDouble(), rng, out);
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
