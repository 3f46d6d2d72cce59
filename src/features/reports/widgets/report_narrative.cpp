#include "src/features/reports/widgets/report_narrative.h"

#include "src/features/agent/widgets/markdown_view.h"

#include <QTimer>
#include <QVBoxLayout>

ReportNarrative::ReportNarrative(const QString &markdown, bool whole, QWidget *parent) : QWidget(parent), m_slices(slices(markdown))
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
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
    m_column->addWidget(view);
    m_views << view;
    ++m_next;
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
        emit completed();
        return;
    }
    // The next slice after this one is laid out and painted.
    QTimer::singleShot(0, this, &ReportNarrative::addNext);
}
