#include "src/features/reports/widgets/report_narrative.h"

#include "src/features/agent/widgets/markdown_view.h"

#include <QResizeEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>

ReportNarrative::ReportNarrative(const QString &markdown, bool whole, QWidget *parent) : QWidget(parent), m_slices(slices(markdown))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (const QString &slice : std::as_const(m_slices))
        m_totalChars += slice.size() + 1;
    if (whole) {
        while (!isComplete())
            addSlice();
        return;
    }
    addNext();
}

void ReportNarrative::addSlice()
{
    auto *view = new MarkdownView(m_slices.at(m_next), {}, this);
    if (m_next == 0)
        view->setObjectName(QStringLiteral("report-narrative-view"));
    m_views << view;
    m_shownChars += m_slices.at(m_next).size() + 1;
    ++m_next;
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
    const int shown = shownHeight(width);
    if (isComplete() || m_shownChars == 0)
        return shown;
    return int(std::ceil(double(shown) * double(m_totalChars) / double(m_shownChars)));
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
    // Before the page has given the narrative its width there is nothing to lay out at.
    const int w = width();
    if (w <= 1)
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
}

QStringList ReportNarrative::slices(const QString &markdown, int size)
{
    const QStringList lines = markdown.split(QLatin1Char('\n'));
    QStringList out;
    QStringList current;
    qsizetype chars = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        // A table's lines all hold "|": the cut goes only where one of the two lines has none.
        const bool inTable = i > 0 && line.contains(QLatin1Char('|')) && lines.at(i - 1).contains(QLatin1Char('|'));
        if (chars >= size && !inTable) {
            out << current.join(QLatin1Char('\n'));
            current.clear();
            chars = 0;
        }
        current << line;
        chars += line.size() + 1;
    }
    out << current.join(QLatin1Char('\n'));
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
