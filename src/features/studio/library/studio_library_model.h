#pragma once

#include "src/features/studio/library/studio_library_state.h"

#include <QAbstractListModel>
#include <QList>
#include <QRectF>
#include <QSet>

// The library's grid as one list: each section's heading ("TODAY · 3") followed by its runs.
class StudioLibraryModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { KindRole = Qt::UserRole + 1, RunIdRole, PickedRole, StatusRole };
    enum class Kind { heading, run };

    explicit StudioLibraryModel(QObject *parent = nullptr);

    // Replaces the rows (a reset); `picked` holds the picked runs' ids.
    void setSections(const QList<StudioLibrarySectionRuns> &sections, bool selecting, const QSet<QString> &picked);
    // Changes only the picks and the selection mode: the rows stay, their picked state changes.
    void setPicks(bool selecting, const QSet<QString> &picked);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    Kind kindAt(int row) const { return m_rows[row].kind; }
    QList<bool> headingRows() const;
    // The run of a run row; null for a heading or a row out of range.
    const StudioJob *runAt(int row) const;
    const QString &headingAt(int row) const { return m_rows[row].heading; }
    int rowOf(const QString &runId) const;
    bool selecting() const { return m_selecting; }
    bool isPicked(int row) const;

private:
    struct Row {
        Kind kind;
        QString heading;
        StudioJob run;
    };
    QList<Row> m_rows;
    QSet<QString> m_picked;
    bool m_selecting = false;
};

// Where every row of the grid goes for a width: headings across the whole width, tiles at most
// 240 wide and 14 apart with a width-to-height ratio of 0.74, "Load more" centred under the last
// section when more runs may exist, and room at the bottom (84 in selection mode for the
// floating bar, else 20).
struct StudioLibraryGridLayout {
    static constexpr qreal kMaxTile = 240;
    static constexpr qreal kGap = 14;
    static constexpr qreal kPadding = 20;
    static constexpr qreal kHeading = 20;
    static constexpr qreal kHeadingGap = 10;
    static constexpr qreal kSectionGap = 26;
    static constexpr qreal kLoadMoreHeight = 30;
    static constexpr qreal kTileRatio = 0.74;

    int columns = 1;
    qreal tileWidth = 0;
    qreal tileHeight = 0;
    QList<QRectF> rects; // per row, in content coordinates
    QRectF loadMore;     // empty without "Load more"
    qreal height = 0;

    static StudioLibraryGridLayout compute(const QList<bool> &headingRows, qreal width, bool mayHaveMore, bool selecting);
    // The row whose rectangle holds the point; -1 for none.
    int rowAt(const QPointF &point) const;
    // The rows that meet the band [top, bottom), in order.
    QList<int> rowsBetween(qreal top, qreal bottom) const;
};
