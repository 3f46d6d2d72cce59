// The client PDF's wide narrative tables and its other scripts, read back with poppler: every
// figure whole at a type no smaller than 7 points on any page, landscape pages and groups of
// columns for the widest tables, Arabic joined and in its order.
#include "src/core/platform/app_paths.h"
#include "src/core/platform/bundled_fonts.h"
#include "src/features/reports/export/report_pdf.h"
#include "src/features/reports/models/report.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFontDatabase>
#include <QLocale>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QXmlStreamReader>
#include <QtEndian>

#include <map>
#include <set>

namespace {

QString run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

Report narrativeReport(const QString &narrative)
{
    const QVariantMap data{
        {"title", "Monthly Review"},
        {"type", "monthly"},
        {"status", "ready"},
        {"generatedAt", QDateTime(QDate(2026, 3, 7), QTime(9, 5))},
        {"periodStart", QDateTime(QDate(2026, 2, 1), QTime(0, 0))},
        {"periodEnd", QDateTime(QDate(2026, 2, 28), QTime(23, 59, 59))},
        {"content", narrative},
    };
    return Report::fromMap("r1", data);
}

QString writePdf(const QTemporaryDir &dir, const Report &report)
{
    const QString path = dir.filePath("report.pdf");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(buildReportPdf(report, std::nullopt));
    return path;
}

// A narrative table of `columns` columns: the campaign's name, then figures written the ways a
// team writes them, a currency code, a unit or a change beside them. Every figure differs, so a
// broken one cannot be found whole elsewhere.
struct WideTable {
    QStringList names;
    QList<QStringList> figures; // each row's figures, as regular expressions of one line
    QString markdown;
};

WideTable wideTable(int columns)
{
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    WideTable table;
    table.names = QStringList{"Spring Prospecting", "Brand Search", "Cart Retargeting", "Lookalike Buyers", "Evergreen Catalogue"};
    QString text = "Intro.\n\n| Campaign |";
    QString rule = "|---|";
    for (int c = 1; c < columns; ++c) {
        text += QStringLiteral(" W%1 |").arg(c);
        rule += "---:|";
    }
    text += '\n' + rule + '\n';
    for (int r = 0; r < table.names.size(); ++r) {
        QStringList found;
        text += "| " + table.names.at(r) + " |";
        for (int c = 1; c < columns; ++c) {
            const QString amount = us.toString(10000 + r * 1000 + c * 17);
            QString cell;
            switch (c % 4) {
            case 1:
                cell = QStringLiteral("$%1.67 (+%2% WoW)").arg(amount).arg(c);
                found << QRegularExpression::escape("$" + amount + ".67") << QRegularExpression::escape(QStringLiteral("(+%1%").arg(c));
                break;
            case 2:
                cell = QStringLiteral("USD -%1.43").arg(amount);
                found << "USD\\s+" + QRegularExpression::escape("-" + amount + ".43");
                break;
            case 3:
                cell = QStringLiteral("%1.67 EUR").arg(amount);
                found << QRegularExpression::escape(amount + ".67") + "\\s+EUR";
                break;
            default:
                cell = QStringLiteral("%1.%2 pts").arg(r + 1).arg(c);
                found << QRegularExpression::escape(QStringLiteral("%1.%2").arg(r + 1).arg(c)) + "\\s+pts";
            }
            text += " " + cell + " |";
        }
        text += '\n';
        table.figures << found;
    }
    table.markdown = text + "\nAfter the table.";
    return table;
}

// Each page's type sizes in points, and its size, as pdftohtml reads them.
struct PageFonts {
    QList<std::set<int>> sizes;
    QList<QSizeF> pages;
};

PageFonts pageFonts(const QString &path)
{
    PageFonts out;
    QXmlStreamReader xml(run("pdftohtml", {"-xml", "-i", "-zoom", "1", "-stdout", "-q", path}));
    std::map<QString, int> fonts;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.name() == u"page") {
            out.sizes.append(std::set<int>());
            out.pages.append(QSizeF(a.value("width").toDouble(), a.value("height").toDouble()));
        } else if (xml.name() == u"fontspec") {
            fonts[a.value("id").toString()] = a.value("size").toInt();
        } else if (xml.name() == u"text" && !out.sizes.isEmpty()) {
            out.sizes.last().insert(fonts[a.value("font").toString()]);
        }
    }
    return out;
}

// The content streams of a PDF, inflated.
QList<QByteArray> contentStreams(const QByteArray &pdf)
{
    QList<QByteArray> streams;
    for (qsizetype at = pdf.indexOf("stream\n"); at >= 0; at = pdf.indexOf("stream\n", at + 1)) {
        if (at >= 3 && pdf.mid(at - 3, 3) == "end")
            continue;
        const qsizetype start = at + 7;
        const qsizetype end = pdf.indexOf("endstream", start);
        if (end < 0)
            break;
        const QByteArray head = pdf.mid(std::max<qsizetype>(0, at - 200), 200);
        QByteArray data = pdf.mid(start, end - start);
        if (head.contains("/FlateDecode")) {
            // qUncompress reads the inflated size first.
            QByteArray sized(4, '\0');
            qToBigEndian<quint32>(quint32(data.size() * 40 + 1024), sized.data());
            data = qUncompress(sized + data);
        }
        streams << data;
    }
    return streams;
}

// The glyphs of each text object (between BT and ET; Qt writes one glyph a "Tj") drawn in a
// face other than `family`: the faces the characters `family` lacks come from.
QList<int> fallbackGlyphRuns(const QByteArray &pdf, const QString &family)
{
    // Each font's object, which the text objects name as "/F<object>".
    QStringList fallbacks;
    static const QRegularExpression font("(\\d+) 0 obj\\s*<<(?:(?!endobj).){0,400}?/BaseFont\\s*/([^\\s/]+)",
                                         QRegularExpression::DotMatchesEverythingOption);
    const QString text = QString::fromLatin1(pdf);
    for (auto it = font.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (!m.captured(2).contains(QString(family).remove(' ')))
            fallbacks << "/F" + m.captured(1) + " ";
    }
    QList<int> runs;
    for (const QByteArray &stream : contentStreams(pdf)) {
        for (qsizetype bt = stream.indexOf("BT\n"); bt >= 0; bt = stream.indexOf("BT\n", bt + 1)) {
            const qsizetype et = stream.indexOf("ET", bt);
            if (et < 0)
                break;
            const QByteArray object = stream.mid(bt, et - bt);
            if (std::any_of(fallbacks.cbegin(), fallbacks.cend(), [&](const QString &f) { return object.contains(f.toLatin1()); }))
                runs << int(object.count("Tj"));
        }
    }
    return runs;
}

} // namespace

class TestReportPdfTables : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY(BundledFonts::registerAll(AppPaths::dataDir()).failed.isEmpty());
        for (const char *tool : {"pdftotext", "pdftohtml", "pdfinfo"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP("poppler-utils is not installed; scripts/setup.sh installs it");
        }
    }

    void wideTablesKeepFiguresWholeAndReadable_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<bool>("grouped");
        QTest::newRow("9 columns: upright") << 9 << false << false;
        QTest::newRow("16 columns: landscape") << 16 << true << false;
        QTest::newRow("24 columns: landscape, in groups") << 24 << true << true;
        QTest::newRow("40 columns: landscape, in groups") << 40 << true << true;
    }

    // Every figure of the table reads back whole on one line with the code, the unit or the
    // change beside it; no page prints type smaller than 7 points; a table too wide for an upright
    // page is on landscape pages of the same paper, and one too wide for those in groups of
    // columns, each with the rows' names.
    void wideTablesKeepFiguresWholeAndReadable()
    {
        QFETCH(int, columns);
        QFETCH(bool, landscape);
        QFETCH(bool, grouped);
        const WideTable table = wideTable(columns);
        const Report report = narrativeReport(table.markdown);
        QTemporaryDir dir;
        const QString path = writePdf(dir, report);
        const ReportPdfDocument document(report, std::nullopt);

        const QStringList lines = run("pdftotext", {"-layout", path, "-"}).split('\n');
        const auto wholeOnALine = [&lines](const QString &pattern) {
            const QRegularExpression whole("(^|\\s)" + pattern + "(\\s|$)");
            return std::any_of(lines.cbegin(), lines.cend(), [&](const QString &line) { return line.contains(whole); });
        };
        for (const QStringList &row : table.figures) {
            for (const QString &figure : row)
                QVERIFY2(wholeOnALine(figure), qPrintable(figure + " is broken in:\n" + lines.join('\n')));
        }

        const PageFonts fonts = pageFonts(path);
        QCOMPARE(fonts.sizes.size(), document.pageCount());
        QList<bool> wide;
        for (qsizetype page = 0; page < fonts.sizes.size(); ++page) {
            QVERIFY2(!fonts.sizes.at(page).empty(), qPrintable(QStringLiteral("page %1 has no text").arg(page + 1)));
            QVERIFY2(*fonts.sizes.at(page).begin() >= 7,
                     qPrintable(QStringLiteral("page %1 prints %2 pt type").arg(page + 1).arg(*fonts.sizes.at(page).begin())));
            const QSizeF size = fonts.pages.at(page);
            // A4, upright or turned.
            QVERIFY(qAbs(std::max(size.width(), size.height()) - 842) <= 1 && qAbs(std::min(size.width(), size.height()) - 595) <= 1);
            wide << (size.width() > size.height());
        }
        QCOMPARE(wide.contains(true), landscape);
        // The narrative starts upright and goes on upright after a landscape table.
        QVERIFY(!wide.first());
        QVERIFY(!wide.last());

        // In groups, every group shows the rows' names and the columns it holds; every head is
        // printed once.
        const QString text = lines.join('\n');
        const int groups = int(text.count(QRegularExpression("Columns 1(–| and )")));
        QCOMPARE(groups > 1, grouped);
        for (const QString &name : table.names) {
            for (const QString &word : name.split(' '))
                QCOMPARE(int(text.count(QRegularExpression("\\b" + word + "\\b"))), std::max(groups, 1));
        }
        for (int c = 1; c < columns; ++c)
            QVERIFY2(text.count(QRegularExpression(QStringLiteral("\\bW%1\\b").arg(c))) == 1, qPrintable(QStringLiteral("W%1").arg(c)));
        QVERIFY(text.contains("After the table."));
    }

    // Arabic prints shaped: the page draws as many glyphs as the shaped phrase has (its letters
    // joined, lam and alef as one), not a glyph a letter; read back, the phrase comes out as the
    // same characters in the same order.
    void arabicPrintsShapedAndInOrder()
    {
        if (QFontDatabase::families(QFontDatabase::Arabic).isEmpty())
            QSKIP("no font with Arabic letters is installed; scripts/setup.sh installs one");
        const QString phrase = QStringLiteral("السلام");
        const Report report = narrativeReport(phrase);
        QTemporaryDir dir;
        const QString path = writePdf(dir, report);
        // Read back (without the direction marks the reader puts around a run written right to
        // left), the letters as typed and in their order: no letter in a joined form; the glyph of
        // lam and alef as one is their ligature's one character, read as the two letters.
        const QString text = run("pdftotext", {path, "-"}).remove(QRegularExpression("[\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]"));
        for (const QChar c : text) {
            if (c.unicode() >= 0xFB50 && c.unicode() <= 0xFEFF)
                QVERIFY2(QString(c).normalized(QString::NormalizationForm_KC).size() == 2, qPrintable(QString::number(c.unicode(), 16)));
        }
        QVERIFY2(text.normalized(QString::NormalizationForm_KC).contains(phrase), qPrintable(text));

        // The phrase shaped in the document's face: fewer glyphs than letters.
        QFont font(ReportPdfDocument::fontFamily());
        font.setPixelSize(10);
        QTextLayout layout(phrase, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        int shaped = 0;
        for (const QGlyphRun &run : layout.glyphRuns())
            shaped += int(run.glyphIndexes().size());
        QVERIFY2(shaped < phrase.size(), qPrintable(QString::number(shaped)));

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<int> runs = fallbackGlyphRuns(file.readAll(), ReportPdfDocument::fontFamily());
        QVERIFY2(runs.contains(shaped) && !runs.contains(int(phrase.size())),
                 qPrintable(QStringLiteral("glyph runs %1, shaped %2").arg([&] {
                     QStringList s;
                     for (int r : runs)
                         s << QString::number(r);
                     return s.join(',');
                 }()).arg(shaped)));
    }
};

QTEST_MAIN(TestReportPdfTables)
#include "test_report_pdf_tables.moc"
