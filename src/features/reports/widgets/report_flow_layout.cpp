/*
 * Breaks a row of items into lines that fit a width and reports how tall they come out. One
 * routine, arrange, does both jobs: heightForWidth runs it as a dry run and setGeometry runs it
 * again to place the items, so both use the same line breaks. The layout owns its items until
 * takeAt hands them out.
 */
#include "src/features/reports/widgets/report_flow_layout.h"

#include <QWidget>

ReportFlowLayout::ReportFlowLayout(int spacing, bool alignRight, QWidget *parent)
    : QLayout(parent), m_gap(spacing), m_alignRight(alignRight)
{
    setContentsMargins(0, 0, 0, 0);
}

ReportFlowLayout::~ReportFlowLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void ReportFlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *ReportFlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

int ReportFlowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize ReportFlowLayout::sizeHint() const
{
    return minimumSize();
}

// As wide as the widest single item, since the others can wrap below it, and only as high as the
// tallest.
QSize ReportFlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void ReportFlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int ReportFlowLayout::arrange(const QRect &rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    // Break the items into lines first, so a line can be placed against the right edge.
    QList<QList<QLayoutItem *>> lines(1);
    int lineWidth = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const int w = item->sizeHint().width();
        // A line that is still empty takes an item of any width, so no blank line precedes a too
        // wide one. With a gap of 12, three items 50 wide in 120 reach 50, 112, then 174, which
        // wraps.
        if (!lines.last().isEmpty() && lineWidth + m_gap + w > area.width()) {
            lines.append(QList<QLayoutItem *>());
            lineWidth = 0;
        }
        lineWidth += (lines.last().isEmpty() ? 0 : m_gap) + w;
        lines.last().append(item);
    }
    int y = area.top();
    for (const QList<QLayoutItem *> &line : lines) {
        if (line.isEmpty())
            continue;
        int width = 0, height = 0;
        for (QLayoutItem *item : line) {
            width += (width ? m_gap : 0) + item->sizeHint().width();
            height = std::max(height, item->sizeHint().height());
        }
        // QRect::right() is left + width - 1, hence the + 1.
        int x = m_alignRight ? std::max(area.left(), area.right() + 1 - width) : area.left();
        for (QLayoutItem *item : line) {
            const QSize hint = item->sizeHint();
            if (apply)
                item->setGeometry(QRect(QPoint(x, y + (height - hint.height()) / 2), QSize(std::min(hint.width(), area.width()), hint.height())));
            x += hint.width() + m_gap;
        }
        y += height + m_gap;
    }
    const int used = y - area.top() - (y > area.top() ? m_gap : 0);
    const QMargins m = contentsMargins();
    return used + m.top() + m.bottom();
}
