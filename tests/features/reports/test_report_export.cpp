// The client-ready PDF read back with poppler, the printer path, file names, the share dialog's
// entries and the e-mail dialog with its mailto address.
#include "cloud/work_pools.h"
#include "tests/features/reports/hosted_reports.h"
#include "tests/features/reports/rendered_markdown.h"
#include "tests/widgets/typed_input_check.h"

#include "src/core/net/safe_url.h"
#include "src/core/platform/app_paths.h"
#include "src/core/platform/bundled_fonts.h"
#include "src/features/reports/export/report_markdown.h"
#include "src/features/reports/export/report_pdf.h"
#include "src/features/reports/widgets/report_export_dialog.h"
#include "src/widgets/ds/brisko_badge.h"
#include "src/design/brisko_button.h"
#include "src/widgets/ds/brisko_text_field.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QPrinter>
#include <QPdfWriter>
#include <QProcess>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

// Stands in for a user who accepts the save dialog: the offered name is joined to the folder and
// handed back at once. Both strings are taken by value because a coroutine keeps its parameters in
// its own frame, so temporaries of the caller may be gone when the result is read.
QCoro::Task<std::optional<QString>> savePathIn(QString folder, QString fileName)
{
    co_return QDir(folder).filePath(fileName);
}

// Stands in for a confirmed print dialog. The output has to be redirected before painting starts,
// because a printer opens its target when the painter begins; true tells the export to go ahead,
// and the printer stays the caller's.
QCoro::Task<bool> printToFile(QPrinter *printer, QString path)
{
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(path);
    co_return true;
}

// A ready report like the hosted service writes, with `entities` rows and a long narrative.
Report sampleReport(int entities, int narrativeParagraphs, bool edited = false)
{
    // Each key is one that Report::fromMap reads; "content" is left out here and added once the
    // narrative is complete. The period ends at 23:59:59 of its last day, so the range shown as
    // dates reads 2026-03-01 → 2026-03-07.
    QVariantMap data{
        {"title", "Weekly Report — Harbor Goods"},
        {"type", "weekly"},
        {"status", "ready"},
        {"generatedAt", QDateTime(QDate(2026, 3, 7), QTime(9, 5))},
        {"periodStart", QDateTime(QDate(2026, 3, 1), QTime(0, 0))},
        {"periodEnd", QDateTime(QDate(2026, 3, 7), QTime(23, 59, 59))},
        {"platforms", QVariantList{"meta", "google"}},
        {"metricsPack", HostedReports::samplePack(entities, false, 88)},
        {"manuallyEdited", edited},
    };
    // The added paragraphs are numbered from 1, so a test can ask for the last one ("Paragraph
    // 26", "Paragraph 200") to prove that the end of a long narrative was printed. With 0
    // paragraphs only the sample narrative remains; tests that bring their own text overwrite the
    // content afterwards.
    QString narrative = HostedReports::sampleNarrative("Harbor Goods");
    for (int i = 0; i < narrativeParagraphs; ++i)
        narrative += QStringLiteral("\n\nParagraph %1 of the review keeps going with **bold** words so that the narrative runs over "
                                    "several lines and several pages of the document, the way a long monthly review does.")
                         .arg(i + 1);
    data.insert("content", narrative);
    return Report::fromMap("r1", data);
}

// Page 0 reads the whole file, and any higher number reads that single page, counted from 1 as
// pdftotext counts. An empty string comes back when the tool cannot start or takes more than 30
// seconds, so such a failure shows up as missing text in the calling test.
QString pdfText(const QString &path, int page = 0)
{
    // "-layout" keeps the physical arrangement of the page: the cells of a table row stay on one
    // text line and indentation survives as leading blanks. The header, row and nested-bullet
    // checks below rest on both.
    QStringList args{"-layout"};
    if (page > 0)
        args << "-f" << QString::number(page) << "-l" << QString::number(page);
    // The final "-" sends the text to standard output instead of a file beside the PDF.
    args << path << "-";
    QProcess process;
    process.start("pdftotext", args);
    if (!process.waitForFinished(30000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The title is taken from the document's metadata, not from the printed page. It is empty both
// when there is none and when pdfinfo gives no usable answer, so a caller can poll it with
// QTRY_COMPARE while the file is still being written.
QString pdfTitle(const QString &path)
{
    QProcess info;
    info.start("pdfinfo", {path});
    if (!info.waitForFinished(30000))
        return {};
    // MultilineOption lets ^ and $ match at every line break; without it the pattern would only
    // look at the start of pdfinfo's whole listing, where the title need not stand.
    const QRegularExpressionMatch match =
        QRegularExpression("^Title:\\s+(.*)$", QRegularExpression::MultilineOption).match(QString::fromUtf8(info.readAllStandardOutput()));
    return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

// The body lines of one page of `pdftotext -layout`: without the header, the footer and blank lines.
QStringList bodyLines(const QString &pageText)
{
    // Lines are trimmed before they are kept, which lets the callers' patterns anchor at ^ and $
    // whatever the page margin became in blanks. Dropping the footer matters as well: callers take
    // last() as the last piece of real content on the page.
    QStringList lines;
    for (const QString &line : pageText.split('\n')) {
        const QString trimmed = line.trimmed();
        // The page number is looked for anywhere in the line, since the layout mode may put other
        // header or footer text beside it; the whole line goes then. A fixture must therefore not
        // use words like "Page 2 of 3" in its body, or that line would vanish from the comparison.
        if (trimmed.isEmpty() || trimmed.contains(QRegularExpression("Page \\d+ of \\d+")) || trimmed.startsWith("Client-ready report"))
            continue;
        lines << trimmed;
    }
    return lines;
}

// The name is fixed, so a second call with the same directory replaces the earlier PDF; the loop
// over scope lengths relies on that. The file is closed when the function returns, which flushes
// it before pdftotext opens it. An empty path means that the file could not be opened.
QString writeTemp(const QTemporaryDir &dir, const QByteArray &bytes)
{
    const QString path = dir.filePath("report.pdf");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(bytes);
    return path;
}

// The document painted onto a PDF page of `size`, as a printer or a saved file would get it.
QByteArray pdfOnPage(const Report &report, QPageSize::PageSizeId size)
{
    // The page size is the caller's choice here, whereas buildReportPdf settles it by itself; this
    // is how the Letter rows of the table test reach the layout. An empty array is returned if the
    // buffer cannot be opened.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return {};
    {
        // The writer lives in its own block so that it is finished and gone before the bytes are
        // returned; nothing may still be writing into the buffer at that point.
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(size));
        // With zero margins the paint area is the full sheet, so the margins on the result are the
        // ones the document draws for itself.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(1200);
        ReportPdfDocument(report, std::nullopt).paint(writer);
    }
    return bytes;
}

// A campaign table of the narrative as a team writes one: `columns` heads, and rows of campaign
// names, platforms and figures, every figure different so a broken one cannot be found whole
// elsewhere; with a Note column, a few sentences in every row.
struct CampaignTable {
    // The heads and each row keep the same order and length: campaign and platform first, the
    // figures from index 2 on, and the note last if there is one. The test looks up the head of a
    // cell by the cell's index, so a row of another length would be checked against the wrong
    // head.
    QStringList heads;
    QList<QStringList> rows;
    // Builds the Markdown source: heading, heads, rule, rows, and a closing sentence. The sentence
    // stands after a blank line, which ends the table, and lets the test see that text following a
    // table still prints.
    QString markdown() const
    {
        // The rule under the heads needs one cell for each column, or a Markdown reader does not
        // take the lines as a table. Two plain cells are written here for campaign and platform,
        // and the loop adds the rest: "---:" aligns figures to the right, a Note column stays
        // plain. Nine heads give two plain cells and seven right-aligned ones.
        QString text = "## By campaign\n\n| " + heads.join(" | ") + " |\n|---|---|";
        for (int c = 2; c < heads.size(); ++c)
            text += QLatin1String(heads.at(c) == "Note" ? "---|" : "---:|");
        text += '\n';
        for (const QStringList &row : rows)
            text += "| " + row.join(" | ") + " |\n";
        return text + "\nAfter the table.";
    }
};

// Nine columns are always there; extraFigures adds that many "Week n" columns and note adds one
// more, so (true, 8) makes 18. Heads and cells are appended by matching steps in the same order,
// and a change to one has to be made to the other.
CampaignTable campaignTable(bool note, int extraFigures = 0)
{
    // The locale is named outright so that the thousands separators are commas here whatever the
    // default locale is, as in "$13,456.78".
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    CampaignTable table;
    table.heads = QStringList{"Campaign", "Platform", "Spend", "Impressions", "Clicks", "CTR", "Conversions", "CPA", "ROAS"};
    for (int f = 0; f < extraFigures; ++f)
        table.heads << QStringLiteral("Week %1").arg(f + 1);
    if (note)
        table.heads << "Note";
    const QStringList names{"Spring Sale Prospecting", "Brand Search", "Retargeting Cart Abandoners", "Lookalike Purchasers 2%",
                            "Evergreen Catalogue", "Holiday Gift Guide"};
    const QStringList platforms{"Meta", "Google", "Meta", "TikTok", "Google", "Pinterest"};
    // Each figure grows by its own step from row to row. Row 1, for example, holds $13,456.78,
    // 469,134, 46,912, 3.81%, 1,345, $11.25 and 4.63x. The names and platforms lists must have the
    // same length, because both are read with the same index.
    for (int r = 0; r < names.size(); ++r) {
        QStringList row{names.at(r), platforms.at(r),
                        "$" + us.toString(12345.67 + r * 1111.11, 'f', 2),
                        us.toString(456789 + r * 12345),
                        us.toString(45678 + r * 1234),
                        QString::number(3.7 + r * 0.11, 'f', 2) + "%",
                        us.toString(1234 + r * 111),
                        "$" + QString::number(10 + r * 1.25, 'f', 2),
                        QString::number(4.5 + r * 0.13, 'f', 2) + "x"};
        // Rows differ by 1000 and weeks by 11.11, which keeps these cells apart: row 0 starts at
        // $98,765.43, and "Week 3" of row 1 is $99,787.65.
        for (int f = 0; f < extraFigures; ++f)
            row << "$" + us.toString(98765.43 + r * 1000 + f * 11.11, 'f', 2);
        // The percentage runs from 3 to 8 over the six rows. The hyphenated "exact-match" in the
        // sentence is there on purpose: the test asks for it whole on one line.
        if (note)
            row << QStringLiteral("Spend held while the audience widened after the creative refresh; the cost per result "
                                  "eased by %1% and the best search terms moved into their own exact-match group.").arg(r + 3);
        table.rows << row;
    }
    return table;
}

} // namespace

// Qt Test runs each private slot as a test of its own, feeds it the rows of the slot with the same
// name and "_data", and calls initTestCase first. The tests build their own reports and
// directories, but the clipboard, the URL launcher, PATH and the message handler belong to the
// whole process: a test that replaces one of the last three has to put it back for those that
// follow.
class TestReportExport : public QObject {
    Q_OBJECT
private slots:
    // Prepares what every layout depends on. The locale decides how figures and dates are written,
    // and the fonts decide line and page breaks, so both must be in place before a document is
    // built; expected page counts would otherwise vary with the machine.
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The program's own faces, as the program draws with them.
        QVERIFY(BundledFonts::registerAll(AppPaths::dataDir()).failed.isEmpty());
        // A skip inside initTestCase skips the whole class, including the tests that need no PDF
        // tool.
        if (QStandardPaths::findExecutable("pdftotext").isEmpty() || QStandardPaths::findExecutable("pdftoppm").isEmpty())
            QSKIP("poppler-utils (pdftotext, pdftoppm) is not installed; scripts/setup.sh installs it");
    }

    // Checks one long report from several sides: page count, header and footer on every page,
    // special characters, the cut of the entity table, metadata and page size. The expected three
    // pages follow from 25 entities and 26 paragraphs, so changing either number, or the fonts,
    // may move that count.
    void pdfReadsBackAsBuilt()
    {
        Report report = sampleReport(25, 26, true);
        // The name is 42 characters long. The PDF keeps the first 32, which end within
        // "purchaser", and adds "…"; hence the "purc…" looked for below.
        report.metricsPack.topEntities[3].name = QStringLiteral("Lookalike audience of every purchaser 2026");
        report.title = QStringLiteral("Weekly Report — Coffee & Office Affiliates");
        // The page count comes from a document built here, while the bytes come from
        // buildReportPdf with the same arguments. The loop that follows holds only if both lay the
        // report out alike.
        const ReportPdfDocument document(report, QStringLiteral("Harbor Goods"));
        QCOMPARE(document.pageCount(), 3);
        QTemporaryDir dir;
        const QString path = writeTemp(dir, buildReportPdf(report, QStringLiteral("Harbor Goods")));
        // Pages are read one by one, because a search over the whole text would already succeed if
        // the client name or the footer stood on a single page.
        for (int page = 1; page <= 3; ++page) {
            const QString text = pdfText(path, page);
            QVERIFY2(text.contains(QStringLiteral("Page %1 of 3").arg(page)), qPrintable(text.left(400)));
            QVERIFY(text.contains("Harbor Goods"));
            QVERIFY(text.contains("Client-ready report · Generated 7 Mar 2026 · Edited for delivery"));
        }
        const QString all = pdfText(path);
        // Letter pairs a face may join ("ff", "fi") read back as their letters.
        QVERIFY2(all.contains("Weekly Report — Coffee & Office Affiliates"), qPrintable(all.left(400)));
        // The characters outside the plain Latin set come out as themselves.
        QVERIFY(all.contains("2026-03-01 → 2026-03-07"));
        QVERIFY(all.contains("Δ"));
        QVERIFY(all.contains("• Brand Search kept the lowest CPA"));
        QVERIFY(all.contains("Performance by campaign"));
        // 20 of the 25 entity rows; names cut at 32 characters with "…".
        QVERIFY(all.contains("Retargeting | Cart Abandoners"));
        QVERIFY(all.contains("Brand Search #3"));     // row 20, the last shown
        QVERIFY(!all.contains("Abandoners #3"));      // row 21
        QVERIFY(all.contains("Lookalike audience of every purc…"));
        // The sample narrative is expected to carry this sentence under its recommended
        // optimisations, and the absence check has meaning only as long as the fixture does.
        QVERIFY(!all.contains("Pause the two ads")); // the recommended optimisations stay out
        QVERIFY(all.contains("Paragraph 26 of the review keeps going with bold words"));

        // One run of pdfinfo answers for both the page size and the title, so its whole output is
        // kept here instead of calling pdfTitle.
        QProcess info;
        info.start("pdfinfo", {path});
        QVERIFY(info.waitForFinished(30000));
        const QString meta = QString::fromUtf8(info.readAllStandardOutput());
        QVERIFY2(meta.contains("pts (A4)"), qPrintable(meta));
        QVERIFY(meta.contains(QRegularExpression("Title:\\s+Weekly Report — Coffee & Office Affiliates")));

        // Every page renders at A4's proportions.
        QProcess render;
        // At 18 dots per inch an A4 page is only about 149 by 211 pixels, enough to measure its
        // shape and quick to render. The images land beside report.pdf in the same directory, so
        // the listing filters on the "page" prefix and ".png".
        render.start("pdftoppm", {"-r", "18", "-png", path, dir.filePath("page")});
        QVERIFY(render.waitForFinished(60000));
        const QStringList pages = QDir(dir.path()).entryList({"page*.png"}, QDir::Files, QDir::Name);
        QCOMPARE(pages.size(), 3);
        for (const QString &name : pages) {
            const QImage image(dir.filePath(name));
            QVERIFY(!image.isNull());
            // A4 measures 595.28 by 841.89 points, a ratio of about 1.414. Rounding to whole
            // pixels shifts it by some thousandths (211 / 149 is 1.416), well inside 0.02, while a
            // Letter page with its 1.294 would fail.
            QVERIFY(qAbs(double(image.height()) / image.width() - 841.89 / 595.28) < 0.02);
        }
    }

    // The smallest useful report: no client, no entities, no edit mark, and only two totals that
    // hold nothing but a current value. The program's own name has to appear, the two known totals
    // print, and a total that was not delivered, Conversions, gets no cell at all.
    void pdfWithoutClientNameAndCells()
    {
        QVariantMap data{{"title", "Audit"},
                         {"metricsPack", QVariantMap{{"totals", QVariantMap{{"spend", QVariantMap{{"current", 1200}}},
                                                                            {"clicks", QVariantMap{{"current", 345}}}}}}}};
        const Report report = Report::fromMap("r2", data);
        QTemporaryDir dir;
        const QString text = pdfText(writeTemp(dir, buildReportPdf(report, std::nullopt)));
        QVERIFY(text.contains("Brisko"));
        QVERIFY(text.contains("Page 1 of 1"));
        QVERIFY(text.contains("Spend"));
        QVERIFY(text.contains("$1,200"));
        QVERIFY(text.contains("Clicks"));
        QVERIFY(!text.contains("Conversions"));
        QVERIFY(!text.contains("Edited for delivery"));
    }

    // Text after a tab, a tab-indented bullet and a name with a line break all read back.
    void pdfKeepsTabsAndBreaks()
    {
        // The fixture is overwritten to put a tab or a line break in each kind of text the PDF
        // prints: at the start of a bullet, at the start and in the middle of a paragraph, in an
        // entity name and in a metric label.
        Report report = sampleReport(3, 0);
        report.content = "## Highlights\n- Spend held\n\t- tab-indented sub-point\n\tIndented paragraph line\nCPA\tfell to $21 this week";
        report.metricsPack.topEntities[0].name = "Line one\nLine two";
        report.metrics = QVariantMap{{"Spend\tnow", "$1,200"}};
        QTemporaryDir dir;
        const QString text = pdfText(writeTemp(dir, buildReportPdf(report, std::nullopt)));
        // For text with a tab in its middle only the part behind the tab is looked for, since the
        // width of the gap depends on the next tab stop. The line break in the entity name must
        // have become a single blank.
        for (const char *expected : {"• tab-indented sub-point", "Indented paragraph line", "fell to $21 this week", "Line one Line two", "now"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), qPrintable(QString::fromUtf8(expected) + QStringLiteral(" missing in:\n") + text));
    }

    // Whichever way the body falls on its pages, every page holding entity rows holds the table's
    // header row, and no page ends on a section title or a header row.
    void tablesAndTitlesCarryOver()
    {
        // Rows are recognised by how the sample campaign names begin, headers by their first three
        // heads. Both patterns are anchored, which works because bodyLines trims. A new sample
        // name that fits none of these beginnings would go unnoticed as a row.
        const QRegularExpression entityRow("^(Spring Sale|Brand Search|Retargeting|Lookalike|Evergreen|Video Views|Competitor|Holiday|UGC)");
        const QRegularExpression entityHeader("^Name\\s+Platform\\s+Spend");
        const QStringList titles{"Key metrics", "Platform breakdown", "Performance by campaign", "Narrative", "What changed"};
        // The 36 metrics fill space above the entity table, so that it starts low enough to cross
        // a page end in some of the layouts. Two-digit numbers keep the map's alphabetical order
        // equal to the numeric one.
        QVariantMap metrics;
        for (int i = 0; i < 36; ++i)
            metrics.insert(QStringLiteral("Metric %1").arg(i, 2, 10, QLatin1Char('0')), i);
        QTemporaryDir dir;
        // Counts pages that show entity rows without the table's title, which means the table was
        // continued there. The check at the end would expose a fixture that had stopped crossing a
        // page and so no longer tested anything.
        int split = 0;
        // Each scope line moves everything below it down by one 10-point line.
        for (int lines = 0; lines < 42; lines += 3) {
            Report report = sampleReport(20, 0);
            report.metrics = metrics;
            report.content = "## What changed\nMeta's prospecting audiences widened after the refresh.";
            // The scope text is sized at fourteen words for each intended line: 3 lines are 42
            // words, and the last round, 39 lines, has 546. Together the fourteen rounds slide the
            // tables and titles past the page end in small steps.
            QStringList words;
            for (int i = 0; i < lines * 14; ++i)
                words << "campaign";
            report.scopeSummary = words.join(' ');
            const QString path = writeTemp(dir, buildReportPdf(report, std::nullopt));
            const int pages = ReportPdfDocument(report, std::nullopt).pageCount();
            for (int page = 1; page <= pages; ++page) {
                const QStringList body = bodyLines(pdfText(path, page));
                const QString where = QStringLiteral("scope lines %1, page %2:\n").arg(lines).arg(page) + body.join('\n');
                // This has to come before the next check: last() must not be called on an empty
                // list, and a failed QVERIFY2 leaves the function.
                QVERIFY2(!body.isEmpty(), qPrintable(where));
                QVERIFY2(!titles.contains(body.last()) && !body.last().contains(entityHeader), qPrintable(where));
                const bool rows = std::any_of(body.cbegin(), body.cend(), [&](const QString &l) { return l.contains(entityRow); });
                const bool header = std::any_of(body.cbegin(), body.cend(), [&](const QString &l) { return l.contains(entityHeader); });
                // Reads as "if there are rows, there is a header": a page without entity rows
                // passes whatever else it holds.
                QVERIFY2(!rows || header, qPrintable(where));
                if (rows && page > 1 && !body.contains("Performance by campaign"))
                    ++split;
            }
        }
        QVERIFY(split > 0); // the fixture does run the entity table over a page
    }

    // A table of the narrative prints as a table: its cells without the pipes and the rule under
    // the header ("\\|" a pipe in its cell, "**" dropped), and its header row again atop every
    // page its rows run onto.
    void narrativeTableCarriesOver()
    {
        // No entities and no added paragraphs, and the content is replaced below, so the rows
        // counted come from the narrative's table.
        Report report = sampleReport(0, 0);
        QString text = "## Day by day\nEach day of the period.\n\n| Day | Campaigns | Spend |\n|---|---|---:|\n";
        // Ninety rows are enough to need a second page. Day 01 costs $101 and day 90 costs $190;
        // the day is padded to two digits because the row pattern asks for exactly two. In the
        // Markdown itself the pipe carries a single backslash.
        for (int day = 1; day <= 90; ++day)
            text += QStringLiteral("| Day %1 | Search \\| Brand | **$%2** |\n").arg(day, 2, 10, QLatin1Char('0')).arg(100 + day);
        report.content = text + "\nAfter the table.";
        QTemporaryDir dir;
        const QString path = writeTemp(dir, buildReportPdf(report, std::nullopt));
        const int pages = ReportPdfDocument(report, std::nullopt).pageCount();
        QVERIFY(pages >= 2);
        const QRegularExpression header("^Day\\s+Campaigns\\s+Spend$");
        // Anchoring at both ends makes a row count only if its three cells stand on one line with
        // nothing else: a leftover asterisk, backslash or outer pipe would keep it from matching.
        const QRegularExpression row("^Day (\\d\\d)\\s+Search \\| Brand\\s+\\$(\\d+)$");
        int rows = 0, pagesWithRows = 0;
        for (int page = 1; page <= pages; ++page) {
            const QStringList body = bodyLines(pdfText(path, page));
            const QString where = QStringLiteral("page %1:\n").arg(page) + body.join('\n');
            QVERIFY2(!body.join('\n').contains("---") && !body.join('\n').contains("**"), qPrintable(where));
            QVERIFY2(!body.last().contains(header) && body.last() != "Day by day", qPrintable(where));
            const qsizetype onPage = std::count_if(body.cbegin(), body.cend(), [&](const QString &l) { return l.contains(row); });
            if (onPage > 0) {
                ++pagesWithRows;
                QVERIFY2(std::any_of(body.cbegin(), body.cend(), [&](const QString &l) { return l.contains(header); }), qPrintable(where));
            }
            rows += int(onPage);
        }
        // The sum over all pages must be exactly ninety: a row lost at a page break lowers it, and
        // one printed again on the next page raises it.
        QCOMPARE(rows, 90);
        QVERIFY(pagesWithRows >= 2);
        QVERIFY(pdfText(path).contains("After the table."));
    }

    // Names, labels and the title holding markup read as written once a Markdown viewer renders
    // the client-ready text, and every table row keeps its seven cells.
    void markdownRendersNamesAsText()
    {
        Report report = sampleReport(3, 0);
        report.title = "Q1 <i>review</i>";
        // One name holds HTML, one a backslash in front of a pipe, and one a script tag with a
        // pipe and bold marks. If a pipe were taken as a cell border, the rest of the name would
        // move out of the first cell and the comparison at the end would fail.
        const QStringList names{"<b>Bold</b> launch", "Retargeting \\| Cart", "<script>x()</script> | **New**"};
        for (int i = 0; i < names.size(); ++i)
            report.metricsPack.topEntities[i].name = names.at(i);
        report.metrics = QVariantMap{{"**Spend**", "$1,200"}};
        QTextDocument document;
        // Qt's GitHub dialect is needed because plain CommonMark has no tables, and the export's
        // rows would come out as paragraphs.
        document.setMarkdown(buildExportMarkdown(report, true), QTextDocument::MarkdownDialectGitHub);
        QVERIFY(document.toPlainText().contains("Q1 <i>review</i>"));
        QVERIFY(document.toPlainText().contains("**Spend**: $1,200"));
        // In a QTextDocument a table is a kind of frame, so the tables are found among the
        // children of the root frame, in document order. The second of the two expected is the one
        // with the entity names; its first row is the header, hence four rows for three names.
        QList<QTextTable *> tables;
        for (QTextFrame *frame : document.rootFrame()->childFrames()) {
            if (auto *table = qobject_cast<QTextTable *>(frame))
                tables << table;
        }
        QCOMPARE(tables.size(), 2);
        QTextTable *entities = tables.at(1);
        QCOMPARE(entities->columns(), 7);
        QCOMPARE(entities->rows(), 1 + names.size());
        for (int i = 0; i < names.size(); ++i) {
            const QTextTableCell cell = entities->cellAt(i + 1, 0);
            // The selection runs from the first to the last position of the cell. Comparing its
            // text with the name also catches a name split into two paragraphs, since selectedText
            // marks such a break with a character of its own.
            QTextCursor cursor(cell.firstCursorPosition());
            cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
            QCOMPARE(cursor.selectedText(), names.at(i));
        }
    }


    // A long cell of a narrative table wraps onto as many lines as it needs: every character of
    // every note reads back from the PDF, none cut short; a row taller than a page runs on over
    // the next pages under its table's header row.
    void narrativeTableCellsWrapWhole()
    {
        // Wrapped lines break in places the test cannot foresee, so blanks and line breaks are
        // removed from both the expected and the printed text, and only the characters and their
        // order are compared.
        const auto noBlanks = [](QString text) { return text.remove(QRegularExpression("\\s")); };
        Report report = sampleReport(0, 0);
        QString text = "| Day | Spend | Note |\n|---|---:|---|\n";
        for (int row = 1; row <= 40; ++row)
            text += QStringLiteral("| Day %1 | $%2 | %3 |\n").arg(row).arg(100 + row).arg(HostedReports::hugeTableNote(row));
        // Numbered clauses are added until the text reaches 14,000 characters, which takes 441 of
        // them and gives 14,002. The numbers make a dropped or repeated piece visible in the
        // comparison, and the closing words show that the cell was printed to its end.
        QString tall;
        for (int i = 0; tall.size() < 14'000; ++i)
            tall += QStringLiteral("clause %1 of the longest note, ").arg(i);
        tall += "the very end.";
        text += "| Day 41 | $141 | " + tall + " |\n";
        report.content = text;
        QTemporaryDir dir;
        const QString path = writeTemp(dir, buildReportPdf(report, std::nullopt));
        const int pages = ReportPdfDocument(report, std::nullopt).pageCount();
        QVERIFY(pages >= 4);
        const QRegularExpression header("^Day\\s+Spend\\s+Note$");
        QString body;
        int headers = 0;
        for (int page = 1; page <= pages; ++page) {
            for (const QString &line : bodyLines(pdfText(path, page))) {
                // The repeated header rows are counted and kept out of the body. Row 41 runs over
                // several pages, and a header left between two of its lines would break the
                // unbroken run of characters looked for below.
                if (line.contains(header))
                    ++headers;
                else
                    body += line + '\n';
            }
        }
        QVERIFY(!body.contains(QStringLiteral("…")));
        const QString read = noBlanks(body);
        for (int row = 1; row <= 40; ++row) {
            // Day and spend are expected ahead of the note, with the note's lines following
            // without anything in between; for row 1 the search begins with "Day1$101".
            const QString cell = noBlanks(QStringLiteral("Day %1 $%2 %3").arg(row).arg(100 + row).arg(HostedReports::hugeTableNote(row)));
            QVERIFY2(read.contains(cell), qPrintable(QStringLiteral("row %1").arg(row)));
        }
        QVERIFY(read.contains(noBlanks("Day 41 $141 " + tall)));
        // Atop every page the rows run onto, the table's header row.
        QVERIFY2(headers >= pages - 1, qPrintable(QStringLiteral("%1 header rows on %2 pages").arg(headers).arg(pages)));
    }

    void narrativeTableFiguresStayWhole_data()
    {
        QTest::addColumn<bool>("note");
        QTest::addColumn<int>("extraFigures");
        QTest::addColumn<int>("page"); // a QPageSize::PageSizeId
        QTest::newRow("nine columns, A4") << false << 0 << int(QPageSize::A4);
        QTest::newRow("nine columns, Letter") << false << 0 << int(QPageSize::Letter);
        QTest::newRow("with a note column, A4") << true << 0 << int(QPageSize::A4);
        QTest::newRow("with a note column, Letter") << true << 0 << int(QPageSize::Letter);
        // The widest case: nine columns, eight weeks and the note make 18. It is the row meant to
        // reach the branch in which the table is printed in groups of columns.
        QTest::newRow("too many figures for a page") << true << 8 << int(QPageSize::A4);
    }

    // Every figure and every head of a narrative table reads back whole on one line of the page,
    // the heads side by side in one line; the text columns wrap between their words.
    void narrativeTableFiguresStayWhole()
    {
        QFETCH(bool, note);
        QFETCH(int, extraFigures);
        QFETCH(int, page);
        const CampaignTable table = campaignTable(note, extraFigures);
        Report report = sampleReport(0, 0);
        report.content = table.markdown();
        QTemporaryDir dir;
        const QString text = pdfText(writeTemp(dir, pdfOnPage(report, QPageSize::PageSizeId(page))));
        const QStringList lines = text.split('\n');
        // A piece counts only with a blank or the end of the line on both sides, so "1,345" is not
        // found inside "$11,345". The escape is needed because "$" and "." have a meaning of their
        // own in a pattern.
        const auto wholeOnALine = [&lines](const QString &piece) {
            const QRegularExpression whole("(^|\\s)" + QRegularExpression::escape(piece) + "(\\s|$)");
            return std::any_of(lines.cbegin(), lines.cend(), [&](const QString &line) { return line.contains(whole); });
        };
        // A table too wide for a landscape page is printed in groups of columns, each headed by
        // the first column and its own heads in one line.
        if (text.contains("Columns 1–")) {
            // Once the table is split, its heads must no longer follow one another as one full
            // row; each head is then looked for behind a repeated "Campaign", which is why the
            // loop leaves out the first one.
            QVERIFY(!text.contains(QRegularExpression(table.heads.join("\\s+"))));
            for (const QString &head : table.heads.mid(1))
                QVERIFY2(text.contains(QRegularExpression("Campaign\\s.*\\b" + head + "\\b")), qPrintable(head + " in:\n" + text));
        } else {
            QVERIFY2(text.contains(QRegularExpression(table.heads.join("\\s+"))), qPrintable(text));
        }
        for (const QStringList &row : table.rows) {
            // Starts at 2, since campaign and platform are text and may wrap. The note is left out
            // for the same reason; each remaining cell is a figure and must be whole.
            for (qsizetype c = 2; c < row.size(); ++c) {
                if (table.heads.at(c) != "Note")
                    QVERIFY2(wholeOnALine(row.at(c)), qPrintable(row.at(c) + " is broken in:\n" + text));
            }
            // A campaign name may break between its words but not inside one, so "Retargeting Cart
            // Abandoners" is checked as three separate pieces.
            for (const QString &word : row.first().split(' '))
                QVERIFY2(wholeOnALine(word), qPrintable(word + " is broken in:\n" + text));
            if (note)
                QVERIFY2(wholeOnALine("exact-match"), qPrintable(text));
        }
        QVERIFY(text.contains("After the table."));
    }

    // Every narrative here once reached a browser through the client-ready Markdown, or lost a
    // word on the way (the fuzz run, tools/markdown_fuzz, adds each one it finds). `shows` holds
    // texts every reader must show.
    void clientMarkdownIsInert_data()
    {
        // The "shows" list may be empty: such a row still checks that nothing in the output acts
        // in a browser, and only asks for no particular text.
        QTest::addColumn<QString>("narrative");
        QTest::addColumn<QStringList>("shows");

        QTest::newRow("mailto with an event") << "Write to <mailto:x/onmouseover=alert(12)> today." << QStringList{"Write to", "today."};
        QTest::newRow("mailto with autofocus") << "Write to <mailto:x/tabindex=1/autofocus/onfocus=alert(13)>." << QStringList{};
        QTest::newRow("http with a quote") << "See <https://example.com/\"onmouseover=\"alert(1)> now." << QStringList{"now."};
        QTest::newRow("a plain autolink") << "See <https://example.com/a_b?x#y> and <mailto:team@example.com>." << QStringList{};
        QTest::newRow("indented script after a paragraph") << "Results held.\n\n    <script>alert(1)</script>\n\nAfter." << QStringList{"<script>"};
        QTest::newRow("fenced script") << "Results held.\n\n```html\n<script>alert(1)</script>\n<div onclick=\"x()\">y</div>\n```\nAfter."
                                       << QStringList{"<script>alert(1)</script>"};
        // The image line is not indented to the level of the list item. For CommonMark it
        // therefore ends the item and the fence inside it, and the tag stands outside code
        // although the source looks like one fenced block.
        QTest::newRow("fenced block in a list") << "- item\n  ```\n  <b>x</b>\n<img src=x onerror=alert(1)>\n  ```" << QStringList{"<b>x</b>"};
        // The nested item's text begins in column 4, so the eight blanks amount to code inside
        // that item. A reader that counts list levels differently may see an ordinary paragraph
        // there.
        QTest::newRow("indented block under a nested list") << "- a\n  - b\n\n        <b onclick=alert(1)>x</b>\n" << QStringList{};
        QTest::newRow("a fence line holding a tab") << "```js\t\nvar a = 1;\n```\nAfter the code.\n\n- last" << QStringList{"var a = 1;"};
        // A fence that is never closed runs to the end of the document. The export adds its footer
        // after the narrative, so it must not let the fence take the footer in.
        QTest::newRow("an opening fence with a tab, never closed") << "```\tjs\n<b>x</b>" << QStringList{"<b>x</b>"};
        // Browsers ignore the case of a link's scheme, so the mixed and upper case forms have to
        // be handled like the lower case one. The words between the brackets must stay readable
        // even where the link is taken away.
        QTest::newRow("script links") << "[one](javascript:alert(1)) [two](JaVaScRiPt:alert(2)) [three](vbscript:msgbox(3)) "
                                          "[four](data:text/html;base64,PHNjcmlwdD4=) ![five](DATA:image/svg+xml,x)"
                                       << QStringList{"one", "two", "three", "four", "five"};
        // Character references in a link target are resolved by the reader: &#97; is "a", &#x73;
        // is "s", &#106; is "j" and &colon; is ":". A search for "javascript:" in the source text
        // would find none of these four spellings.
        QTest::newRow("disguised script links") << "[one](jav&#97;script:alert(1)) [two](javascript\\:alert(2)) [three](<javascript:alert(3)>)\n"
                                                   "[four](\n  java&#x73;cript:alert(4)) [five]( &#106;avascript&colon;alert(5))"
                                                << QStringList{"one", "two", "three", "five"};
        QTest::newRow("reference definitions") << "[one][a] and [two][b] and [three]\n\n[a]: javascript:alert(1)\n[b]:\n  <VBScript:x>\n[three]: data:text/html,x"
                                               << QStringList{"one", "two", "three"};
        QTest::newRow("a quote in a link target") << "[one](x\"onmouseover=\"alert(1))\n\n[two](x y\"onmouseover=\"alert(2))\n\n"
                                                     "[three][r] and [five](https://example.com \"A title\")\n\n"
                                                     "[four](x\n\"onmouseover=alert(4) \")\n\n[r]: x\"onmouseover=\"alert(3)"
                                                  << QStringList{"one", "two", "three", "four", "five"};
        QTest::newRow("a definition ends a list, code follows") << "- item\n\n[a](#)]: #\n\n    <b onclick=alert(1)>x</b>\n\nText\n[r]: https://example.com\n\n    <i onclick=alert(2)>y</i>\n\n"
                                                                   "- again\n\n[b]: #\n\n x\n\n    <script>alert(3)</script>"
                                                                << QStringList{"<b onclick=alert(1)>x</b>", "<script>alert(3)</script>"};
        // In the Markdown the first backtick follows one backslash and is plain text. The later
        // one follows two, which make an escaped backslash, so that backtick does open a code
        // span.
        QTest::newRow("an escaped backtick before a code span") << "Type \\` then `<u>` and \\\\`<i>`." << QStringList{"<u>", "<i>"};
        QTest::newRow("code spans beside a link") << "Wrap it in `<b>` as the [guide](https://example.com/guide) says." << QStringList{"<b>", "guide"};
        // A line that looks blank to the program but not to every reader, before raw HTML.
        for (const auto &[name, blank] : std::initializer_list<std::pair<const char *, QString>>{
                 {"ideographic space", QString(QChar(0x3000))}, {"em space", QString(QChar(0x2003))}, {"no-break space", QString(QChar(0xA0))},
                 {"line separator", QString(QChar(0x2028))}, {"vertical tab", "\v"}, {"form feed", "\f"}, {"next line", QString(QChar(0x85))},
                 {"paragraph separator", QString(QChar(0x2029))}}) {
            // CommonMark counts a line as blank only if it holds nothing but spaces and tabs. With
            // one of these characters on it the paragraph goes on for one reader and ends for
            // another, which changes whether the tag below starts a block of HTML. Eight
            // characters with two rows each make sixteen cases.
            QTest::addRow("%s line before a script", name) << "Spend rose.\n" + blank + "\n<script>alert(1)</script>" << QStringList{"<script>alert(1)</script>"};
            QTest::addRow("%s line before an indented image", name)
                << "One.\n" + blank + "\n    <img src=x onerror=alert(1)>\nTwo.\n" + blank + "\n  <img src=x onerror=alert(2)>"
                << QStringList{"<img src=x onerror=alert(1)>", "<img src=x onerror=alert(2)>"};
        }
        QTest::newRow("a lone CR in a code line") << "```\nvar a = 1;\r<img src=x onerror=alert(1)>\n```" << QStringList{"<img src=x onerror=alert(1)>"};
        QTest::newRow("a lone CR before a textarea") << "Note `x\r<textarea>` and more" << QStringList{"<textarea>", "and more"};
        // CommonMark accepts at most nine digits in a list number. With ten the line is an
        // ordinary paragraph, and its number is expected in the shown text; in the nine-digit row
        // the number becomes the list's marker, so only "Spend" is asked for.
        QTest::newRow("a ten-digit list number, a blank, an indented tag") << "1234567890. Spend\n\n    <img src=x onerror=alert(1)>"
                                                                           << QStringList{"1234567890. Spend", "<img src=x onerror=alert(1)>"};
        QTest::newRow("a nine-digit list number") << "123456789. Spend\n\n    <script>alert(1)</script>" << QStringList{"Spend", "<script>"};
        // CommonMark resolves at most seven decimal or six hexadecimal digits. Eight and seven are
        // written here, so the reader leaves them as they are, while a browser still turns both
        // into "j".
        QTest::newRow("a padded numeric reference") << "[x](&#00000106;avascript:alert(1)) and [y](&#x000006A;avascript:alert(2))"
                                                    << QStringList{"x", "y"};
        // CommonMark wants the closing semicolon and passes these on as text; a browser resolves a
        // numeric reference without it.
        QTest::newRow("references without their semicolons") << "[x](&#106&#97;vascript:alert(1)) [y](&#x6A&#x61vascript:alert(2))"
                                                             << QStringList{"x", "y"};
        QTest::newRow("a titled link with a blank before its parenthesis")
            << "[a](https://example.com/\"onmouseover=\"alert(1) \"t\" ) [b](x\"onmouseover=alert(2) \"t\" ) [c](https://example.com \"t\" )"
            << QStringList{"a", "b", "c"};
        QTest::newRow("a line above definitions at the end") << "Text above\n[a]: https://example.com\n[b]: https://example.com \"t\""
                                                            << QStringList{"Text above"};
        QTest::newRow("a reference in code") << "Type `&lt;` or `a<b`, and ```x``` then\n\n    a < b &lt; c" << QStringList{"&lt;", "a<b", "a < b &lt; c"};
        QTest::newRow("a reference shown in code") << "- a\n\n        x < y" << QStringList{"x < y"};
        QTest::newRow("quotes in containers") << "> - > 1. <img src=x onerror=alert(1)>\n>\n>     <script>alert(2)</script>"
                                              << QStringList{"<img src=x onerror=alert(1)>", "<script>alert(2)</script>"};
        // Found by the fuzz run: two code runs side by side, whose backticks joined into one run
        // a reader paired elsewhere; HTML in a code span that Python-Markdown let out raw.
        QTest::newRow("two code runs side by side") << "Use `one``<img src=x onerror=alert(1)>` and `two`"
                                                    << QStringList{"one", "<img src=x onerror=alert(1)>", "two"};
        QTest::newRow("HTML in code after a blank code run") << "x ` `<img src=x onerror=alert(1)>` y\n\n| a | b |\n|---|---|\n| `x`<img src=x onerror=alert(2)>`y` | `<b>` |"
                                                             << QStringList{"<img src=x onerror=alert(1)>", "<img src=x onerror=alert(2)>"};
        // Readers with tables may drop a cell beyond the header's columns, so the export must not
        // leave it to them whether "three" is shown.
        QTest::newRow("a row longer than its header") << "| a | b |\n|---|---|\n| one | two | three |" << QStringList{"one", "two", "three"};
    }

    // The client-ready Markdown holds nothing that acts in a browser once CommonMark (raw HTML
    // on), Python-Markdown or the original Markdown renders it: no tag or attribute beyond what
    // Markdown writes, no link but to http, https or mailto; the footer after its rule and outside
    // code; the texts of the row shown, as written (never a reference shown as one).
    void clientMarkdownIsInert()
    {
        QFETCH(QString, narrative);
        QFETCH(QStringList, shows);
        if (!rendered_markdown::readersInstalled())
            QSKIP("the Markdown readers cmark, markdown_py and markdown are not installed; scripts/setup.sh installs them");
        Report report = sampleReport(0, 0);
        report.content = narrative;
        const QString markdown = buildExportMarkdown(report, true);
        // Each reader is a command as a list, its program first; that first entry labels the
        // failure message. The same Markdown goes through all of them, because they disagree on
        // where code, lists and HTML begin.
        for (const QStringList &reader : rendered_markdown::readers()) {
            const QString html = rendered_markdown::renderedBy(reader, markdown);
            const QString where = reader.first() + ":\n" + html + "\n--- from ---\n" + markdown;
            const QString faults = rendered_markdown::faultsOf(html, shows);
            QVERIFY2(faults.isEmpty(), qPrintable(faults + "\n" + where));
            // A visible "&lt;" means that a "<" was escaped in a place the reader takes for code,
            // where references are not resolved. Narratives that contain "&lt;" themselves are
            // exempt, since there it is the correct output.
            if (!narrative.contains("&lt;"))
                QVERIFY2(!rendered_markdown::shownText(html).contains("&lt;"), qPrintable(where));
        }
    }

    // Links to web pages and e-mail keep working in every reader, their address as the browser
    // opens it; the title goes.
    void clientMarkdownKeepsLinks_data()
    {
        QTest::addColumn<QString>("narrative");
        // The addresses are listed in the order of the links in the text; the test compares the
        // lists as a whole.
        QTest::addColumn<QStringList>("addresses");
        QTest::newRow("a query string") << "See <https://example.com/a?b=1&c=2> and [the form](https://example.com/f?x=1&y=a_b)."
                                        << QStringList{"https://example.com/a?b=1&c=2", "https://example.com/f?x=1&y=a_b"};
        // The expected form is what a browser requests: the domain in its ASCII spelling, and "ß"
        // as the percent codes of its two UTF-8 bytes, C3 and 9F.
        QTest::newRow("an international domain") << "Shop at <https://bücher.de/straße> or [here](http://bücher.de/)."
                                                 << QStringList{"https://xn--bcher-kva.de/stra%C3%9Fe", "http://xn--bcher-kva.de/"};
        QTest::newRow("a bare e-mail") << "Write to <team@example.com> or [us](mailto:hello@example.com?subject=Q1)."
                                       << QStringList{"mailto:team@example.com", "mailto:hello@example.com?subject=Q1"};
        QTest::newRow("a title") << "[Guide](https://example.com/guide \"The guide\") and [more](https://example.com/m 'x' )"
                                 << QStringList{"https://example.com/guide", "https://example.com/m"};
        QTest::newRow("in bold and a list") << "- **See [it](https://example.com/x)**\n1. Go to <http://example.com/?q=a+b>"
                                            << QStringList{"https://example.com/x", "http://example.com/?q=a+b"};
    }

    void clientMarkdownKeepsLinks()
    {
        QFETCH(QString, narrative);
        QFETCH(QStringList, addresses);
        if (!rendered_markdown::readersInstalled())
            QSKIP("the Markdown readers cmark, markdown_py and markdown are not installed; scripts/setup.sh installs them");
        Report report = sampleReport(0, 0);
        report.content = narrative;
        const QString markdown = buildExportMarkdown(report, true);
        for (const QStringList &reader : rendered_markdown::readers()) {
            const QString html = rendered_markdown::renderedBy(reader, markdown);
            QStringList links;
            for (const rendered_markdown::HtmlTag &tag : rendered_markdown::tagsOf(html)) {
                // Attribute values are resolved before they are compared, because HTML writes "&"
                // in an address as a reference and some readers write whole e-mail addresses that
                // way. The title check covers the attributes of every tag, not only those of
                // links.
                for (const auto &[name, value] : tag.attributes) {
                    if (tag.name == "a" && name == "href")
                        links << rendered_markdown::withReferencesResolved(value);
                    QVERIFY2(name != "title", qPrintable(html));
                }
            }
            // Comparing whole lists also fails on an extra link, a missing one or a changed order.
            QVERIFY2(links == addresses, qPrintable(reader.first() + ": " + links.join(", ") + "\n" + html + "\n--- from ---\n" + markdown));
            QVERIFY2(rendered_markdown::faultsOf(html).isEmpty(), qPrintable(html));
        }
    }

    // A narrative of 200 000 "<" comes out with none of them raw, and a reader shows them all (its
    // time is measured in bench_reports, BM_ClientMarkdown).
    void clientMarkdownOfManyAngles()
    {
        Report report = sampleReport(0, 0);
        report.content = QString(200000, QLatin1Char('<'));
        const QString markdown = buildExportMarkdown(report, true);
        // All angle brackets in this report come from the narrative, so not one may be left
        // unescaped in the export.
        QCOMPARE(markdown.count(QLatin1Char('<')), 0);
        if (QStandardPaths::findExecutable("cmark").isEmpty())
            QSKIP("cmark is not installed; scripts/setup.sh installs it");
        // By default cmark leaves raw HTML out; "--unsafe" makes it pass such HTML through, so the
        // result depends on the export's escaping and not on the reader's own filter.
        const QString html = rendered_markdown::renderedBy({"cmark", "--unsafe"}, markdown);
        QCOMPARE(rendered_markdown::shownText(html).count(QLatin1Char('<')), 200000);
    }

    // "Copy full Markdown" keeps the narrative as written: nothing in it rewritten.
    void fullMarkdownKeepsTheNarrative()
    {
        Report report = sampleReport(0, 0);
        // Collects what the client-ready form would have to rewrite: leading line breaks, a lone
        // carriage return, raw HTML, a line with an ideographic space, a script link, a reference,
        // a ten-digit number and a small table.
        report.content = QStringLiteral("\n\nSpend rose **12%**.\r<script>x()</script>\n\u3000\n    <b>code</b>\n[a](javascript:x) &#106; `<i>`\n"
                                        "1234567890. ten\n| a |\n|---|\n| b |");
        const QString full = buildExportMarkdown(report, false);
        // The first two characters, both line breaks, are skipped and expected again as the blank
        // line that separates the narrative from what stands above it. Matching at the very end
        // also proves that the full form adds no footer.
        QVERIFY2(full.endsWith("\n\n" + report.content.mid(2)), qPrintable(full));
    }

    // A bullet indented under another prints as a bullet, further in than the one it sits under.
    void nestedBulletsPrintAsBullets_data()
    {
        QTest::addColumn<QString>("narrative");
        QTest::newRow("a tab") << "- Retargeting carried most purchases.\n\t- Cart abandoners bought twice as often.";
        QTest::newRow("two blanks, star") << "* Retargeting carried most purchases.\n  * Cart abandoners bought twice as often.";
        QTest::newRow("four blanks, a blank line") << "- Retargeting carried most purchases.\n\n    - Cart abandoners bought twice as often.";
        // Here the two items compared sit on the second and third level, so the indentation has to
        // grow beyond the first step too.
        QTest::newRow("third level") << "- Top\n  - Retargeting carried most purchases.\n    - Cart abandoners bought twice as often.";
    }

    void nestedBulletsPrintAsBullets()
    {
        QFETCH(QString, narrative);
        Report report = sampleReport(0, 0);
        report.content = narrative;
        QTemporaryDir dir;
        const QStringList lines = pdfText(writeTemp(dir, buildReportPdf(report, std::nullopt))).split('\n');
        // Returns the column of the bullet in the laid-out text, or -1 if no line shows the item
        // behind "•". The -1 is cast so that both returns have one type, which a lambda without a
        // declared return type requires.
        const auto bulletAt = [&lines](const QString &item) {
            for (const QString &line : lines) {
                if (const qsizetype at = line.indexOf("• " + item); at >= 0)
                    return at;
            }
            return qsizetype(-1);
        };
        const qsizetype outer = bulletAt("Retargeting carried most purchases.");
        const qsizetype inner = bulletAt("Cart abandoners bought twice as often.");
        // Both items must be found before their columns are compared: an outer item that is
        // missing, at -1, would otherwise make the inner one look correctly indented.
        QVERIFY2(outer >= 0 && inner >= 0, qPrintable(lines.join('\n')));
        QVERIFY2(inner > outer, qPrintable(lines.join('\n')));
        QVERIFY(!lines.join('\n').contains("- Cart"));
    }

    void narrativeMarkdownHtmlReadsAsText_data()
    {
        QTest::addColumn<QString>("narrative");
        QTest::addColumn<QStringList>("reads"); // in the rendered text
        QTest::addColumn<QStringList>("html");  // in the rendered document's HTML
        // Where viewers read the backticks differently, "<" in what one of them takes for code may
        // show as "&lt;": never as a tag.
        QTest::addColumn<bool>("exact");

        QTest::newRow("tags in the text") << "Growth was <b>strong</b>, <script>alert(1)</script> and <img src=x onerror=alert(1)> too."
                                          << QStringList{"Growth was <b>strong</b>, <script>alert(1)</script> and <img src=x onerror=alert(1)> too."}
                                          << QStringList{} << true;
        // Code holding "<" is written as text, code without it stays code.
        QTest::newRow("in a code span") << "Wrap it in `<b>` and `a < b`, then `run()`." << QStringList{"Wrap it in <b> and a < b, then run()."}
                                        << QStringList{"font-family"} << true;
        QTest::newRow("in a fenced block") << "Before\n```html\n<div onclick=\"x()\">code</div>\n```\nAfter <i>x</i>"
                                           << QStringList{"<div onclick=\"x()\">code</div>", "After <i>x</i>"} << QStringList{} << true;
        QTest::newRow("in an indented block") << "Before\n\n    <b>code</b>\n\nAfter" << QStringList{"<b>code</b>", "After"} << QStringList{} << true;
        QTest::newRow("an unclosed fence runs to the end") << "```\n<b>code</b>" << QStringList{"<b>code</b>"} << QStringList{} << true;
        QTest::newRow("comparisons") << "CPA < $20, a<b and c <d e>" << QStringList{"CPA < $20, a<b and c <d e>"} << QStringList{} << true;
        QTest::newRow("an autolink") << "See <https://example.com/a?b#c> now" << QStringList{"See https://example.com/a?b#c now"}
                                     << QStringList{"href=\"https://example.com/a?b#c\""} << true;
        QTest::newRow("an address with a query") << "See <https://example.com/a?b=1> now" << QStringList{"See https://example.com/a?b=1 now"}
                                                  << QStringList{"href=\"https://example.com/a?b=1\""} << true;
        QTest::newRow("a script address is no link") << "Go <javascript:alert(1)>" << QStringList{"Go javascript:alert(1)"} << QStringList{} << true;
        QTest::newRow("Markdown stays") << "## Head <u>line</u>\n\n**Bold** and a [link](https://example.com).\n\n- item <i>one</i>\n\n"
                                           "| Name | Code |\n|---|---|\n| <i>x</i> | `<u>` |"
                                        << QStringList{"Head <u>line</u>", "Bold and a link.", "item <i>one</i>", "<i>x</i>", "<u>"}
                                        << QStringList{"href=\"https://example.com\"", "font-weight:700"} << true;
        // The backtick in the link's address may pair with a later one or not, depending on the
        // reader. The expected text therefore leaves out the opening bracket, and "exact" is
        // false.
        QTest::newRow("backticks in a link's address") << "[a](`)<img src=x onerror=alert(1)>`y`"
                                                       << QStringList{"img src=x onerror=alert(1)>"} << QStringList{} << false;
        QTest::newRow("a code span over two lines") << "x `y\nz` <b>bold</b> `w`" << QStringList{"<b>bold</b>"} << QStringList{} << true;
        // The backslash already escapes the bracket. The export must neither leave the backslash
        // visible nor cancel it and so bring the tag back to life.
        QTest::newRow("backslash before a tag") << "\\<b>escaped" << QStringList{"<b>escaped"} << QStringList{} << true;
        QTest::newRow("a fence in a list item") << "- item\n  ```\n  <b>x</b>\n<img src=x onerror=alert(1)>\n  ```"
                                                << QStringList{"<img src=x onerror=alert(1)>"} << QStringList{} << true;
    }

    // The narrative of the client-ready Markdown keeps its Markdown, but raw HTML in it reads as
    // text once a viewer renders it, as the names in the tables do; code shows as written.
    void narrativeMarkdownHtmlReadsAsText()
    {
        QFETCH(QString, narrative);
        QFETCH(QStringList, reads);
        QFETCH(QStringList, html);
        QFETCH(bool, exact);
        Report report = sampleReport(0, 0);
        report.content = narrative;
        {
            const QString markdown = buildExportMarkdown(report, true);
            // Qt's own Markdown reader stands for a viewer here, so this test needs none of the
            // external programs. The plain text is checked for what a person reads, the HTML for
            // links and formatting that must survive.
            QTextDocument document;
            document.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
            const QString text = document.toPlainText();
            const QString rendered = document.toHtml();
            for (const QString &part : reads)
                QVERIFY2(text.contains(part), qPrintable(QStringLiteral("%1\n--- in ---\n%2\n--- from ---\n%3").arg(part, text, markdown)));
            for (const QString &part : html)
                QVERIFY2(rendered.contains(part), qPrintable(part + "\n" + markdown));
            // Qt puts the object replacement character into the plain text where an image sits, so
            // its absence confirms that no image was created from the narrative.
            QVERIFY2(!rendered.contains("<img") && !text.contains(QChar(QChar::ObjectReplacementCharacter)), qPrintable(markdown));
            QVERIFY(!exact || !text.contains("&lt;"));
            // The footer must be the last thing read, even after a narrative that leaves a fence
            // or a code span open.
            QVERIFY(text.trimmed().endsWith("Prepared with Brisko · client-ready export"));
        }
    }

    // "Share report" by keys alone: Tab walks its entries and then Close, the arrows move among
    // the entries, and Return runs the one with the keyboard.
    void shareDialogByKeys()
    {
        QWidget host;
        host.resize(900, 700);
        host.show();
        // Keyboard focus is only given inside an active window; without the wait, focusWidget()
        // could be null and the first key would have no target.
        QVERIFY(QTest::qWaitForWindowActive(&host));
        QStringList notices;
        ReportExportServices services;
        services.notice = [&](QWidget *, const QString &text, int) { notices << text; };
        auto *share = new ReportExportDialog(QStringLiteral("Harbor Goods"), sampleReport(2, 0), services, &host);
        share->openWith();
        const QStringList entries{"Export PDF", "Share PDF", "Email summary", "Copy client-ready Markdown", "Copy full Markdown"};
        QStringList walked;
        // Six presses for five entries and Close. The first press already lands on the first
        // entry, so openWith() must not place the keyboard on an entry itself.
        for (int i = 0; i < entries.size() + 1; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *now = QApplication::focusWidget();
            const auto *button = qobject_cast<QAbstractButton *>(now);
            // Something that is not a button is recorded by its object name, and no focus at all
            // as an empty string, so a failed comparison shows where the keyboard went.
            walked << (button ? button->text() : now ? now->objectName() : QString());
        }
        QCOMPARE(walked, entries + QStringList{"Close"});
        share->entry("Share PDF")->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), share->entry("Email summary"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), share->entry("Copy client-ready Markdown"));
        // Emptied first, so that text left by an earlier test cannot satisfy the check below.
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // The copy finishes later, on the event loop. value(0) gives an empty string while the
        // list is still empty, which lets the macro keep polling where at(0) would fail.
        QTRY_COMPARE(notices.value(0), QStringLiteral("Client-ready Markdown copied"));
        QVERIFY(QGuiApplication::clipboard()->text().endsWith("*Prepared with Brisko · client-ready export*"));
        QTRY_VERIFY(host.findChildren<ReportExportDialog *>().isEmpty());
    }

    void printerPathPaintsTheSameDocument()
    {
        QTemporaryDir dir;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath("printed.pdf"));
        printer.setPageSize(QPageSize(QPageSize::Letter));
        // A QPrinter writing to a PDF file takes the same paint() that draws on a QPdfWriter
        // elsewhere here, and needs no real printer. Output format, file name and page size are
        // all set beforehand, because they must be known when painting begins.
        ReportPdfDocument(sampleReport(6, 0), QStringLiteral("Harbor Goods")).paint(printer);
        const QString text = pdfText(dir.filePath("printed.pdf"));
        QVERIFY(text.contains("Page 1 of 1"));
        QVERIFY(text.contains("Weekly Report — Harbor Goods"));
    }

    // The helper functions are called while the rows are built, so the test body has nothing left
    // but the comparison. Each row pins one rule of the PDF text, name or file name helpers.
    void pdfTexts_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bold removed") << reportStripBold("Growth was **strong** this week") << "Growth was strong this week";
        QTest::newRow("open marker kept") << reportStripBold("an **open marker") << "an **open marker";
        // The limit of 32 does not include the ellipsis, so a cut name is 33 characters long; the
        // next row shows that a name of exactly 32 is left alone.
        QTest::newRow("name of 40") << reportPdfName(QString(40, 'a')) << QString(32, 'a') + "…";
        QTest::newRow("name of 32") << reportPdfName(QString(32, 'b')) << QString(32, 'b');
        // Letters become lower case, and each run of other characters turns into a single
        // underscore: the blank, dash and blank in the middle give one, not three. A name made up
        // of nothing but symbols keeps that one underscore, and only an empty name falls back to a
        // default.
        QTest::newRow("file name") << ReportExportDialog::safeFileName("Weekly Report — Harbor Goods") << "weekly_report_harbor_goods";
        QTest::newRow("file name symbols") << ReportExportDialog::safeFileName("!!!") << "_";
        QTest::newRow("tab at the start") << reportPdfPrintable("\t- sub-point") << "    - sub-point";
        // Tab stops lie four columns apart. After "ab" two blanks lead to column 4, after "c"
        // three lead to column 8, and the next tab adds four more. The expected text is split in
        // two where column 8 begins.
        QTest::newRow("tab to the next stop") << reportPdfPrintable("ab\tc\t\td") << "ab  c   " "    d";
        // Each line break character becomes a blank of its own, so the final "\r\n" leaves two at
        // the end.
        QTest::newRow("line break in a name") << reportPdfPrintable("Line one\nLine two\r\n") << "Line one Line two  ";
        QTest::newRow("file name empty") << ReportExportDialog::safeFileName("") << "brisko_report";
        // The rocket is two UTF-16 units but gives one underscore. The literal is split before "b"
        // because "b" is a hexadecimal digit and would otherwise be read as part of the escape in
        // front of it.
        QTest::newRow("file name emoji pair") << ReportExportDialog::safeFileName(QString::fromUtf8("a\xF0\x9F\x9A\x80" "b")) << "a_b";
        QTest::newRow("file name after underscore") << ReportExportDialog::safeFileName("q_1 2-x") << "q_1_2-x";
    }
    void pdfTexts()
    {
        QFETCH(QString, shown);
        QFETCH(QString, expected);
        QCOMPARE(shown, expected);
    }

    void mailto_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QByteArray>("url");
        // Blanks have to be "%20": in a mailto address a "+" is a plain plus sign, and a mail
        // program would show it as one. The dash turns into the three bytes of its UTF-8 form.
        QTest::newRow("blanks as %20") << "client@example.com" << "Weekly Report — Harbor" << "Hi there"
                                       << QByteArray("mailto:client@example.com?subject=Weekly%20Report%20%E2%80%94%20Harbor&body=Hi%20there");
        // Each of these characters would change the address if left as it is: "&" starts the next
        // field, "#" starts a fragment, and "%" starts an escape. A line break in the body is
        // written as "%0A".
        QTest::newRow("reserved characters") << "a@b.c" << "Q&A = 100% #1 + more" << "line\nnext"
                                             << QByteArray("mailto:a@b.c?subject=Q%26A%20%3D%20100%25%20%231%20%2B%20more&body=line%0Anext");
    }
    void mailto()
    {
        QFETCH(QString, to);
        QFETCH(QString, subject);
        QFETCH(QString, body);
        QFETCH(QByteArray, url);
        QCOMPARE(ReportEmailDialog::mailtoUrl(to, subject, body).toEncoded(), url);
    }

    void bodyLimit()
    {
        // The body is cut to 1800 characters, and the blank line with "…" comes on top of that.
        // Exactly 1800 passes unchanged, as the next line checks.
        QCOMPARE(ReportEmailDialog::limitBody(QString(2000, 'x')), QString(1800, 'x') + "\n\n…");
        QCOMPARE(ReportEmailDialog::limitBody(QString(1800, 'x')), QString(1800, 'x'));
        // A pair that would be cut in half goes whole to the next part.
        const QString pair = QString::fromUtf8("\xF0\x9F\x9A\x80");
        // 1799 letters, a pair of two units and "tail" make 1805. A cut at 1800 would fall between
        // the halves of the pair and leave an invalid character, so the text has to end at 1799.
        const QString body = QString(1799, 'x') + pair + "tail";
        QCOMPARE(ReportEmailDialog::limitBody(body), QString(1799, 'x') + "\n\n…");
    }

    void emailBody()
    {
        // Fifteen metrics, with names padded so that the map keeps them in numeric order. The mail
        // lists the first twelve, M00 to M11, which is why M12 must be absent further down.
        QVariantMap metrics;
        for (int i = 0; i < 15; ++i)
            metrics.insert(QStringLiteral("M%1").arg(i, 2, 10, QLatin1Char('0')), i);
        Report report = Report::fromMap("r", {{"type", "monthly"},
                                              {"periodStart", QDateTime(QDate(2026, 2, 1), QTime(0, 0))},
                                              {"periodEnd", QDateTime(QDate(2026, 2, 28), QTime(12, 0))},
                                              {"metrics", metrics},
                                              {"content", "## Summary\n- **Spend** rose\n## Recommended optimisations\n- Cut"}});
        // The blanks around the note must be gone: the body is expected to start directly with
        // "Quick note", ahead of the greeting.
        const QString body = ReportEmailDialog::buildBody(report, "  Quick note  ");
        QVERIFY(body.startsWith("Quick note\n\nHi,\n\nPlease find a summary of the monthly report for 2026-02-01 → 2026-02-28 below.\n\n"
                                "Key metrics:\n• M00: 0\n"));
        QVERIFY(body.contains("• M11: 11\n\n"));
        QVERIFY(!body.contains("M12"));
        // The highlight has lost its bold marks, and the bullet under the recommended
        // optimisations stays out of the mail, as it does in the PDF.
        QVERIFY(body.contains("Highlights:\n• Spend rose\n\n"));
        QVERIFY(!body.contains("Cut"));
        QVERIFY(body.endsWith("I can also send the full PDF version of this report — just reply if useful.\n\nThanks,\n"));
        // Headings alone yield no highlight, and the section then disappears with its title
        // instead of standing empty.
        report.content = "# Only\n## Headings";
        QVERIFY(!ReportEmailDialog::buildBody(report, {}).contains("Highlights:"));
        // Plain paragraphs serve as highlights as well. The table's lines are skipped, and the
        // text directly beneath it is picked up again.
        report.content = "Spend rose.\n\n| Day | Spend |\n|---|---:|\n| Mon | $1 |\nAfter the table.";
        QVERIFY(ReportEmailDialog::buildBody(report, {}).contains("Highlights:\n• Spend rose.\n• After the table.\n\n"));
    }

    void emailDialogValidatesAndKeepsFields()
    {
        QWidget host;
        host.resize(900, 700);
        host.show();
        QStringList launched;
        // The launcher below reads this variable by reference, so changing it later turns the same
        // launcher from failing into succeeding.
        bool launches = false;
        // Declared before the launcher, which captures it by reference, and set once the dialog
        // exists; the launcher is not called before the first valid send().
        ReportEmailDialog *dialog = nullptr;
        // While the mail program is asked, "Open email" shows the kit's busy label, not a text.
        QStringList buttonWhileOpening;
        safe_url::setLauncherForTesting([&](const QUrl &url) {
            launched << url.toString();
            buttonWhileOpening << dialog->openButton()->text() + QLatin1Char('|')
                    + (dialog->openingLabel()->isVisible() ? dialog->openingLabel()->label() : QString());
            return launches;
        });
        const Report report = sampleReport(3, 0);
        dialog = new ReportEmailDialog(QStringLiteral("Harbor"), report, {}, &host);
        QVERIFY(!dialog->openingLabel()->isVisible());
        // The dialog deletes itself when it is closed. The QPointer turns null at that moment, so
        // it can be asked where the plain pointer could not.
        QPointer<ReportEmailDialog> alive = dialog;
        dialog->openWith(dialog->toField()->editor());
        // The subject uses the client name passed to the dialog, "Harbor", and not the report's
        // own title, which ends in "Harbor Goods".
        QCOMPARE(dialog->subjectField()->text(), QStringLiteral("Weekly Report — Harbor"));
        // An address without "@" must stop send() before the launcher is reached; the empty list
        // of launched addresses proves it.
        dialog->toField()->setText("client.example");
        dialog->send();
        QCOMPARE(dialog->shownError(), QStringLiteral("Enter a valid client email address."));
        QVERIFY(launched.isEmpty());
        dialog->toField()->setText("client@example.com");
        dialog->noteField()->setText("Hello");
        dialog->send();
        QTRY_VERIFY(!dialog->busy());
        QCOMPARE(launched.size(), 1);
        QVERIFY(launched.first().startsWith("mailto:client@example.com?subject="));
        // The part before "|" is the button's text, which is empty while the busy label is shown
        // in its place. Both were recorded inside the launcher, the one moment at which this state
        // can be seen from here.
        QCOMPARE(buttonWhileOpening, QStringList{QStringLiteral("|Opening…")});
        QCOMPARE(dialog->openButton()->text(), QStringLiteral("Open email"));
        QVERIFY(!dialog->openingLabel()->isVisible());
        QCOMPARE(dialog->shownError(), QStringLiteral("Could not open your email client."));
        QCOMPARE(dialog->toField()->text(), QStringLiteral("client@example.com"));
        QCOMPARE(dialog->noteField()->text(), QStringLiteral("Hello"));
        // Handed on: the dialog says where the message went and stays until it is closed.
        launches = true;
        dialog->send();
        QTRY_VERIFY(!dialog->busy());
        QVERIFY(alive);
        QVERIFY(dialog->shownError().isEmpty());
        QVERIFY(dialog->shownNotice().startsWith(QStringLiteral("Handed to your mail program")));
        QCOMPARE(dialog->noteField()->text(), QStringLiteral("Hello"));
        QCOMPARE(dialog->cancelButton()->text(), QStringLiteral("Close"));
        dialog->cancelButton()->click();
        QTRY_VERIFY(!alive);
        // The launcher refers to local variables of this test, so it has to be removed before they
        // go out of scope. An empty function brings back the default.
        safe_url::setLauncherForTesting({});

        // Without a client name the report's title serves as the subject. This dialog was never
        // opened and so does not close itself; it is deleted by hand.
        auto *untitled = new ReportEmailDialog(std::nullopt, report, {}, &host);
        QCOMPARE(untitled->subjectField()->text(), report.title);
        delete untitled;
    }

    // "Open email" pressed by keys is busy (and takes no keys) while the mail program is asked;
    // after a failure the keyboard is back on it, not in the address field with the address
    // selected for the next key to replace.
    void openEmailByKeysKeepsTheKeyboardOnTheButton()
    {
        QWidget host;
        host.resize(900, 700);
        host.show();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        safe_url::setLauncherForTesting([](const QUrl &) { return false; });
        // A failed check returns from the test at once; the guard puts the default launcher back
        // on that path too.
        const auto restoreLauncher = qScopeGuard([] { safe_url::setLauncherForTesting({}); });
        auto *dialog = new ReportEmailDialog(QStringLiteral("Harbor"), sampleReport(3, 0), {}, &host);
        // The dialog has two owners, this pointer and its parent. The pointer is destroyed first,
        // being declared after the host, and a deleted child removes itself from its parent, so
        // nothing is deleted twice.
        const std::unique_ptr<ReportEmailDialog> owned(dialog);
        dialog->openWith(dialog->toField()->editor());
        QTest::keyClicks(dialog->toField()->lineEdit(), QStringLiteral("client@example.com"));
        // The focus is moved with the reason a Tab press would give, so that the button is in the
        // state a keyboard user would find it in.
        dialog->openButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(dialog->openButton(), Qt::Key_Return);
        QTRY_VERIFY(!dialog->busy());
        QCOMPARE(dialog->shownError(), QStringLiteral("Could not open your email client."));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialog->openButton()));
        QVERIFY(!dialog->toField()->lineEdit()->hasSelectedText());
        QCOMPARE(dialog->toField()->text(), QStringLiteral("client@example.com"));
    }

    // The system's own opener, played by a script first on the PATH: whatever it answers, the
    // dialog keeps what was typed, says what happened, and the address (recipient, note and
    // summary) reaches no log.
    void emailKeepsFieldsWhateverTheOpenerSays_data()
    {
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("notice");
        QTest::newRow("starts but no mail program answers")
            << 3 << "No mail program answered, so nothing was sent. Your note is still here." << "";
        QTest::newRow("hands it to the mail program")
            << 0 << "" << "Handed to your mail program: send it from there. If no message opened, nothing was sent.";
    }

    // Runs against the default launcher, so the tests before it must have put theirs back. The
    // opener is a small script named xdg-open, whose exit code comes from the row.
    void emailKeepsFieldsWhateverTheOpenerSays()
    {
        QFETCH(int, exitCode);
        QFETCH(QString, error);
        QFETCH(QString, notice);
        QTemporaryDir bin;
        QFile script(bin.filePath("xdg-open"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        // It repeats the address on its output, as a real opener's complaint would.
        script.write(QStringLiteral("#!/bin/sh\necho \"cannot open $1\" >&2\nexit %1\n").arg(exitCode).toUtf8());
        // Closed before it is used: the content must be on disk, and Linux refuses to run a file
        // that is still open for writing.
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        // The script's directory goes in front, so its xdg-open is found before an installed one;
        // the rest of the PATH stays available.
        qputenv("PATH", bin.path().toUtf8() + ':' + path);
        const auto restorePath = qScopeGuard([&] { qputenv("PATH", path); });
        // A Qt message handler is a plain function pointer, so the lambda cannot capture anything
        // and writes to a static list. That list outlives a single run and is therefore cleared
        // for each row.
        static QStringList logged;
        logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) { logged << text; });
        const auto restoreLog = qScopeGuard([&] { qInstallMessageHandler(previous); });

        QWidget host;
        host.resize(900, 700);
        host.show();
        auto *dialog = new ReportEmailDialog(QStringLiteral("Harbor"), sampleReport(3, 0), {}, &host);
        QPointer<ReportEmailDialog> alive = dialog;
        dialog->openWith(dialog->toField()->editor());
        // Describes one field for the check: its name, the text to type, how to type it and how to
        // read it back. The accessor is captured by value because it is a parameter of this lambda
        // and is gone when the inner functions run.
        const auto field = [&](const QString &name, const QString &value, BriskoTextField *(ReportEmailDialog::*which)() const) {
            return typed_input::Field{name, value,
                                      [&, which](const QString &text) {
                                          BriskoTextField *typed = (dialog->*which)();
                                          // Only single-line fields have a lineEdit(). Their
                                          // present text is selected first, so typing replaces it,
                                          // which matters for the subject the dialog fills in by
                                          // itself.
                                          if (typed->lineEdit())
                                              typed->lineEdit()->selectAll();
                                          QTest::keyClicks(typed->editor(), text);
                                      },
                                      [&, which]() -> std::optional<QString> {
                                          // A dialog that has gone away is reported as having no
                                          // value, so a closed dialog counts as lost input and the
                                          // test does not read a deleted object.
                                          return alive ? std::optional((alive->*which)()->text()) : std::nullopt;
                                      }};
        };
        const QStringList lost = typed_input::lostAfter(
            {field("To", "client@harbor.example", &ReportEmailDialog::toField),
             field("Subject", "March for Harbor", &ReportEmailDialog::subjectField),
             field("Personal note", "Numbers look strong this week", &ReportEmailDialog::noteField)},
            {{"Open email", [&] {
                  dialog->openButton()->click();
                  // The opener runs outside the program, so the step waits until the dialog is no
                  // longer busy before the fields are read again.
                  QTRY_VERIFY(alive && !alive->busy());
              }}});
        QVERIFY2(lost.isEmpty(), qPrintable(lost.join('\n')));
        QCOMPARE(dialog->shownError(), error);
        QCOMPARE(dialog->shownNotice(), notice);
        // The script repeats the address on its error output, so this loop shows whether that
        // output, or a message of the program itself, carries the scheme, the recipient or the
        // note into the log.
        for (const QString &line : std::as_const(logged)) {
            QVERIFY2(!line.contains("mailto") && !line.contains("harbor.example") && !line.contains("Numbers look strong"),
                     qPrintable(line));
        }
        delete dialog;
    }

    // A long report's PDF is laid out and written while the window goes on answering: the event
    // loop turns between "Preparing PDF…" and the save dialog, and again between the chosen path
    // and "Saved" (the file is written and flushed to the disk on the worker).
    void sharedPdfIsWrittenOffTheUiThread()
    {
        QWidget host;
        host.show();
        QTemporaryDir dir;
        QStringList notices;
        ReportExportServices services;
        // Counts the passes of the event loop by means of a timer with interval 0, which fires
        // whenever the loop is free. Work done on the UI thread would hold the count still.
        int turns = 0;
        // An optional tells "never reached" apart from "reached after 0 turns", and the checks
        // below treat these two differently.
        std::optional<int> turnsWhenSaved;
        services.notice = [&](QWidget *, const QString &text, int) {
            notices << text;
            if (text.startsWith(QStringLiteral("Saved ")))
                turnsWhenSaved = turns;
        };
        QTimer ticking;
        ticking.setInterval(0);
        QObject::connect(&ticking, &QTimer::timeout, [&] { ++turns; });
        std::optional<int> turnsWhenAsked;
        services.chooseSavePath = [&](QWidget *, QString fileName) {
            turnsWhenAsked = turns;
            return savePathIn(dir.path(), fileName);
        };
        auto *share = new ReportExportDialog(QStringLiteral("Harbor Goods"), sampleReport(25, 200), services, &host);
        share->openWith();
        // Started before the export, so the turns made while the PDF is laid out are counted from
        // the first one on.
        ticking.start();
        share->exportPdf(true);
        // The second notice is awaited; the first one announces the preparation.
        QTRY_COMPARE(notices.value(1), QStringLiteral("Saved weekly_report_harbor_goods.pdf"));
        QVERIFY(turnsWhenAsked && *turnsWhenAsked > 0);
        // A larger count at "Saved" than at the save dialog means that the loop kept turning while
        // the file was written.
        QVERIFY(turnsWhenSaved && *turnsWhenSaved > *turnsWhenAsked);
        QVERIFY(pdfText(dir.filePath("weekly_report_harbor_goods.pdf")).contains("Paragraph 200 of the review"));
    }

    // The Markdown of a long report is written on a worker: the click returns at once and the
    // clipboard gets it a few turns later. A screen that has gone by then gets nothing.
    void markdownIsWrittenOffTheUiThread()
    {
        QStringList notices;
        ReportExportServices services;
        services.notice = [&](QWidget *, const QString &text, int) { notices << text; };
        const Report report = sampleReport(25, 200);
        // Held by a pointer and not as a plain local, because the second half destroys the window
        // in the middle of the work.
        auto host = std::make_unique<QWidget>();
        host->show();
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        auto *copy = new ReportExportDialog(QStringLiteral("Harbor Goods"), report, services, host.get());
        copy->openWith();
        copy->copyMarkdown(false);
        // Nothing has turned the event loop since the call, so a finished result could not have
        // been delivered yet. A notice or a changed clipboard at this point would mean that the
        // work was done inside the call.
        QVERIFY(notices.isEmpty());
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
        QTRY_COMPARE(notices, QStringList{QStringLiteral("Full report Markdown copied")});
        QCOMPARE(QGuiApplication::clipboard()->text(), buildExportMarkdown(report, false));

        notices.clear();
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        copy = new ReportExportDialog(QStringLiteral("Harbor Goods"), report, services, host.get());
        copy->openWith();
        copy->copyMarkdown(true);
        // Destroys the window and the dialog with it while the copy has not been delivered.
        // Whatever the worker produces now has nobody to go to.
        host.reset();
        // Waits for the worker, and then lets the event loop deliver anything it has posted.
        // Without both steps the two checks at the end could pass only because they came too
        // early.
        cloud::computePool().waitForDone();
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
        QVERIFY(notices.isEmpty());
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    }

    void shareDialogEntries()
    {
        QWidget host;
        host.resize(900, 700);
        host.show();
        QTemporaryDir dir;
        QStringList notices;
        ReportExportServices services;
        services.notice = [&](QWidget *, const QString &text, int) { notices << text; };
        QString offered;
        services.chooseSavePath = [&](QWidget *, QString fileName) {
            offered = fileName;
            return savePathIn(dir.path(), fileName);
        };
        // Set when the export asks for the print confirmation; it stays empty until then, and the
        // wait below uses that to avoid reading a file nobody has named yet.
        QString printedTo;
        services.confirmPrint = [&](QWidget *, QPrinter *printer) {
            printedTo = dir.filePath("printed.pdf");
            return printToFile(printer, printedTo);
        };
        const Report report = sampleReport(4, 0);

        auto *share = new ReportExportDialog(QStringLiteral("Harbor Goods"), report, services, &host);
        share->openWith();
        QVERIFY(share->entry("Share PDF"));
        QVERIFY(share->entry("Email summary"));
        // True takes the path through the save dialog, false the one through the printer further
        // down. Both start with the same report, so their titles are compared with the same value.
        share->exportPdf(true);
        QTRY_VERIFY(QFile::exists(dir.filePath("weekly_report_harbor_goods.pdf")));
        QCOMPARE(offered, QStringLiteral("weekly_report_harbor_goods.pdf"));
        QCOMPARE(notices.value(0), QStringLiteral("Preparing PDF…"));
        QTRY_COMPARE(notices.value(1), QStringLiteral("Saved weekly_report_harbor_goods.pdf"));
        QCOMPARE(pdfTitle(dir.filePath("weekly_report_harbor_goods.pdf")), report.title);
        QVERIFY(pdfText(dir.filePath("weekly_report_harbor_goods.pdf")).contains("Page 1 of 1"));

        // This time without a client name, so the printed text must carry the program's own name,
        // which the wait below looks for.
        auto *print = new ReportExportDialog(std::nullopt, report, services, &host);
        print->openWith();
        print->exportPdf(false);
        // The printer's file grows while a worker paints it: read it once it is whole.
        QTRY_VERIFY(!printedTo.isEmpty() && pdfText(printedTo).contains("Brisko"));
        // pdfinfo gives no title for an unfinished file, so this polls as well and does not
        // compare once.
        QTRY_COMPARE(pdfTitle(printedTo), report.title);

        auto *copy = new ReportExportDialog(std::nullopt, report, services, &host);
        copy->openWith();
        copy->copyMarkdown(true);
        QTRY_COMPARE(notices.last(), QStringLiteral("Client-ready Markdown copied"));
        QVERIFY(QGuiApplication::clipboard()->text().endsWith("*Prepared with Brisko · client-ready export*"));
        // All three dialogs share this host, so an empty list means that each closed and deleted
        // itself after its work.
        QTRY_VERIFY(host.findChildren<ReportExportDialog *>().isEmpty());
    }
};

// Creates the application object before the tests run, which the widgets, the clipboard and the
// fonts need. The .moc include below is required because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_MAIN(TestReportExport)
#include "test_report_export.moc"
