#pragma once

#include <QList>
#include <QWidget>

#include <functional>

// Tiles flowing left to right in rows of equal columns, 10 apart both ways (`gap`): as many
// columns of at least `minTileWidth` as fit (1 to 8), each tile as tall as its row's tallest.
class KnowledgeCardGrid : public QWidget {
    Q_OBJECT
public:
    KnowledgeCardGrid(int minTileWidth, QList<QWidget *> tiles, QWidget *parent = nullptr, int gap = 10,
                      int maxColumns = 8);
    // A grid whose column count is a function of the available width.
    using ColumnsFn = std::function<int(qreal width)>;
    KnowledgeCardGrid(ColumnsFn columnsFor, int gap, QList<QWidget *> tiles, QWidget *parent = nullptr);

    static int columns(qreal width, int minTileWidth, int gap = 10, int maxColumns = 8);
    static qreal tileWidth(qreal width, int columns, int gap = 10);

    const QList<QWidget *> &tiles() const { return m_tiles; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; } // the height follows the width

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Lays the tiles out for `width` (placing them when `place`); returns the height used.
    int arrange(int width, bool place) const;

    ColumnsFn m_columns;
    int m_gap;
    int m_min;
    QList<QWidget *> m_tiles;
};
