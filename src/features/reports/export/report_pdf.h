#pragma once

#include <QByteArray>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

struct Report;
class QPagedPaintDevice;
class QPainter;

// The client-ready document of a report, laid out once on A4 in points (margins 40, 40, 40 and
// 48 at the bottom): a header with the client's name and "Page X of Y" and a footer on every
// page, and the title, the key metrics, the platform and entity tables and the narrative
// (without the recommended optimisations) flowing from page to page. A table's columns are as
// wide as their cells measure: every figure and every word of a head on one line, the text
// columns wrapping between words, the table's type smaller (down to 7 points) where its figures
// would not fit side by side; a table too wide for that goes on landscape pages, and one too
// wide for those is printed in groups of columns, each beside the first. Text of scripts other
// than Latin is shaped. Bullets indented under others print further in. The layout knows its page
// count before anything is painted, so one pass lays out and the other paints.
class ReportPdfDocument {
public:
    static constexpr double kPageWidth = 595.28;
    static constexpr double kPageHeight = 841.89;

    // `brand`: the client's name; none or empty shows "Brisko".
    ReportPdfDocument(const Report &report, const std::optional<QString> &brand);
    ~ReportPdfDocument();
    ReportPdfDocument(const ReportPdfDocument &) = delete;
    ReportPdfDocument &operator=(const ReportPdfDocument &) = delete;

    int pageCount() const;
    // Whether page `index` is printed on its side (a table too wide for an upright page), and its
    // size in points: A4, upright or turned.
    bool isLandscape(int index) const;
    QSizeF pageSize(int index) const;
    // Paints page `index` (from 0) in page points onto `painter`.
    void paintPage(QPainter &painter, int index) const;
    // Paints every page onto a paged device (a PDF writer, a printer), each page scaled to fit
    // the device's page and centred on it, a landscape page on the device's paper turned. Throws std::runtime_error when painting cannot start.
    void paint(QPagedPaintDevice &device) const;

    // The family the document's text uses.
    static QString fontFamily();

private:
    struct Layout;
    std::unique_ptr<Layout> m;
};

// The document as the bytes of a PDF file (its title property the report's title, fonts
// embedded). Throws std::runtime_error on failure.
QByteArray buildReportPdf(const Report &report, const std::optional<QString> &brand);

// "Growth was **strong**" → "Growth was strong"; an unclosed marker stays as it is.
QString reportStripBold(const QString &line);
// A text as the document prints it on one line: tabs expanded to blanks (stops of four columns),
// line breaks and other control characters as blanks.
QString reportPdfPrintable(const QString &text);
// An entity name cut to its first 32 characters and "…".
QString reportPdfName(const QString &name);
