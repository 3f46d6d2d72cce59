#include "src/features/reports/widgets/report_narrative.h"

#include "src/features/agent/widgets/markdown_view.h"

#include <QFontMetrics>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

ReportNarrative::ReportNarrative(const QString &markdown, bool whole, QWidget *parent) : QWidget(parent), m_text(markdown)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (whole) {
        while (!isComplete())
            addSlice();
        return;
    }
    addSlice();
    if (isComplete())
        return;
    // The window paints the first slice before the next is laid out: a turn of the event loop
    // after the next.
    QTimer::singleShot(0, this, [this] { QTimer::singleShot(0, this, &ReportNarrative::addNext); });
}

void ReportNarrative::addSlice()
{
    const qsizetype end = sliceEnd(m_text, m_cut, kSliceChars);
    auto *view = new MarkdownView(m_text.mid(m_cut, end - m_cut), {}, this);
    if (m_cut == 0)
        view->setObjectName(QStringLiteral("report-narrative-view"));
    m_views << view;
    m_cut = end + 1; // past the line break between this slice and the next
    stack(m_views.size() - 1);
    view->show();
}

int ReportNarrative::shownHeight(int width) const
{
    int height = 0;
    for (const MarkdownView *view : m_views)
        height += view->heightForWidth(width);
    return height;
}

int ReportNarrative::heightForWidth(int width) const
{
    if (isComplete() || m_cut == 0)
        return shownHeight(width);
    // While slices are still coming the height is an estimate, and the page asks it at many
    // widths before it settles: the slices are laid out only at the width they are stacked at.
    // Their height there is scaled to the whole text (the shown slices and the line breaks after
    // them, against the whole text and one more) and to another width (a text's lines grow fewer
    // as it grows wider); before the narrative has its width, its characters at the font's
    // average width make the estimate.
    const double whole = double(m_text.size() + 1) / double(m_cut);
    const double w = std::max(width, 1);
    if (m_stackedWidth > 0)
        return int(std::ceil(shownHeight(m_stackedWidth) * whole * (width == m_stackedWidth ? 1.0 : m_stackedWidth / w)));
    const QFontMetrics metrics = fontMetrics();
    return int(std::ceil(std::ceil(double(m_cut) * metrics.averageCharWidth() / w) * metrics.lineSpacing() * whole));
}

QSize ReportNarrative::sizeHint() const
{
    const int w = width() > 1 ? width() : 480;
    return {w, heightForWidth(w)};
}

QSize ReportNarrative::minimumSizeHint() const { return {40, 0}; }

void ReportNarrative::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    stack(0);
}

void ReportNarrative::stack(qsizetype from)
{
    // Before the page has given the narrative its width there is nothing to lay out at (a new
    // widget's own width is a placeholder).
    const int w = width();
    if (w <= 1 || !testAttribute(Qt::WA_Resized))
        return;
    if (from > 0 && m_views.at(from - 1)->width() != w)
        from = 0; // the earlier views are not yet at this width
    int y = from > 0 ? m_views.at(from - 1)->geometry().bottom() + 1 : 0;
    for (qsizetype i = from; i < m_views.size(); ++i) {
        MarkdownView *view = m_views.at(i);
        const int h = view->heightForWidth(w);
        view->setGeometry(0, y, w, h);
        y += h;
    }
    // At a new width the estimate of the whole height is made again from the laid-out slices.
    if (std::exchange(m_stackedWidth, w) != w && !isComplete())
        updateGeometry();
}

qsizetype ReportNarrative::sliceEnd(QStringView text, qsizetype from, int size)
{
    qsizetype chars = 0;
    bool previousInTable = false;
    for (qsizetype start = from;;) {
        const qsizetype lineBreak = text.indexOf(QLatin1Char('\n'), start);
        const qsizetype end = lineBreak < 0 ? text.size() : lineBreak;
        // A table's lines all hold "|": the cut goes only where one of the two lines has none.
        const bool inTable = text.sliced(start, end - start).contains(QLatin1Char('|'));
        if (start > from && chars >= size && !(inTable && previousInTable))
            return start - 1;
        chars += end - start + 1;
        previousInTable = inTable;
        if (lineBreak < 0)
            return text.size();
        start = lineBreak + 1;
    }
}

QStringList ReportNarrative::slices(const QString &markdown, int size)
{
    QStringList out;
    for (qsizetype from = 0; from <= markdown.size();) {
        const qsizetype end = sliceEnd(markdown, from, size);
        out << markdown.mid(from, end - from);
        from = end + 1;
    }
    return out;
}

void ReportNarrative::addNext()
{
    if (isComplete())
        return;
    addSlice();
    if (isComplete()) {
        // From an estimate to the true height: the page is laid out again, once.
        updateGeometry();
        emit completed();
        return;
    }
    // The next slice after this one is laid out and painted.
    QTimer::singleShot(0, this, &ReportNarrative::addNext);
}
