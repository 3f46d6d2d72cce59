/*
 * Arranges child widgets in rows of equally wide columns, with a height that depends on the width.
 * Measuring and placing share arrange(), so the height reported to a layout follows the same rows
 * as the placement in resizeEvent, the one place that moves tiles.
 */
#include "src/features/knowledge/widgets/knowledge_card_grid.h"

#include <QResizeEvent>

#include <cmath>

KnowledgeCardGrid::KnowledgeCardGrid(int minTileWidth, QList<QWidget *> tiles, QWidget *parent, int gap, int maxColumns)
    : KnowledgeCardGrid([=](qreal width) { return columns(width, minTileWidth, gap, maxColumns); }, gap, std::move(tiles), parent)
{
    // Replaces the 100 set by the delegated constructor; sizeHint() uses it as its smallest width.
    m_min = minTileWidth;
}

KnowledgeCardGrid::KnowledgeCardGrid(ColumnsFn columnsFor, int gap, QList<QWidget *> tiles, QWidget *parent)
    : QWidget(parent)
    , m_columns(std::move(columnsFor))
    , m_gap(gap)
    , m_min(100)
    , m_tiles(std::move(tiles))
{
    for (QWidget *tile : m_tiles)
        tile->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int KnowledgeCardGrid::columns(qreal width, int minTileWidth, int gap, int maxColumns)
{
    // n columns need n tiles and n - 1 gaps, hence the extra gap on both sides. With tiles of 200
    // and a gap of 10, 620 pixels give 630 / 210 = 3 columns, 619 only 2.
    const int fit = int(std::floor((width + gap) / (minTileWidth + gap)));
    return std::clamp(fit, 1, maxColumns);
}

qreal KnowledgeCardGrid::tileWidth(qreal width, int columns, int gap)
{
    return (width - (columns - 1) * gap) / columns;
}

int KnowledgeCardGrid::arrange(int width, bool place) const
{
    if (m_tiles.isEmpty())
        return 0;
    // At least 1, since a count of 0 would divide by zero and keep the row loop from advancing.
    const int count = qMax(1, m_columns(width));
    const qreal tile = tileWidth(width, count, m_gap);
    int y = 0;
    for (qsizetype start = 0; start < m_tiles.size(); start += count) {
        int rowHeight = 0;
        for (qsizetype i = start; i < qMin(start + count, m_tiles.size()); ++i) {
            QWidget *w = m_tiles.at(i);
            const int h = w->hasHeightForWidth() ? w->heightForWidth(int(tile)) : w->sizeHint().height();
            rowHeight = qMax(rowHeight, h);
        }
        if (place) {
            for (qsizetype i = start; i < qMin(start + count, m_tiles.size()); ++i) {
                const qreal x = (i - start) * (tile + m_gap);
                m_tiles.at(i)->setGeometry(QRect(int(std::round(x)), y, int(std::round(x + tile)) - int(std::round(x)), rowHeight));
            }
        }
        y += rowHeight + m_gap;
    }
    // Takes off the gap added after the last row.
    return y - m_gap;
}

int KnowledgeCardGrid::heightForWidth(int width) const
{
    return arrange(width, false);
}

QSize KnowledgeCardGrid::sizeHint() const
{
    const int w = qMax(width(), m_min);
    return {w, heightForWidth(w)};
}

void KnowledgeCardGrid::resizeEvent(QResizeEvent *event)
{
    arrange(event->size().width(), true);
}
