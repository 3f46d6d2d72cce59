#pragma once

#include <QAbstractListModel>
#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QList>
#include <QListView>
#include <QSet>
#include <QStyledItemDelegate>

#include <optional>

class StudioLoop;

// One square tile of the library picker: a picture from an address, the tooltip and the key the
// picker knows it by ("<run id>-<output index>" for an output, the asset's id for an upload).
struct StudioPickerTile {
    QString key;
    QString url;
    QString tip;
    // How a picture that cannot be loaded shows: the broken-image hatch of an output's art, or
    // a plain `sunken` box.
    bool hatchWhenBroken = true;
};

// The tiles in their order; the busy tile's key.
class StudioPickerModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { KeyRole = Qt::UserRole + 1, UrlRole, BusyRole, HatchWhenBrokenRole };

    explicit StudioPickerModel(QObject *parent = nullptr);

    // Rows whose key and address stayed keep their place and only the changed ones notify, so a
    // live stream's update does not reset the grid's scroll position.
    void setTiles(const QList<StudioPickerTile> &tiles);
    void setBusyKey(std::optional<QString> key);
    const QList<StudioPickerTile> &tiles() const { return m_tiles; }
    std::optional<QString> busyKey() const { return m_busy; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<StudioPickerTile> m_tiles;
    std::optional<QString> m_busy;
};

// Paints a tile: the picture cover-fit in a `line`-bordered square (`lineActive` while hovered),
// a hatch while it loads, the broken-image hatch or a `sunken` box when it failed, and a dark
// veil with a spinner over the busy tile. Pictures come from the view's decoded tiles.
class StudioPickerDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int kSide = 140;  // the tile
    static constexpr int kGap = 8;     // after each tile, to the right and below
    static constexpr qreal kRadius = 8;

    // The tile inside its cell.
    static QRect tileRect(const QRect &cell) { return QRect(cell.topLeft(), QSize(kSide, kSide)); }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// The library picker's grid: square tiles 140 wide, 8 apart, wrapping, scrolling by pixel. Only
// the tiles on screen are painted, and only their pictures are fetched: each is decoded off the
// UI thread at the tile's size (thumbnail_loader) and kept for the tile. A click or Enter on a
// tile asks for it, unless taps are off. No tile is a widget of its own.
class StudioPickerGrid : public QListView {
    Q_OBJECT
public:
    explicit StudioPickerGrid(QWidget *parent = nullptr);

    StudioPickerModel *tileModel() const { return m_model; }
    void setTapsOff(bool off);
    bool tapsOff() const { return m_tapsOff; }
    int hoveredRow() const { return m_hovered; }
    // Asks for the tile as a click does (keyboard, accessibility and tests); nothing while taps are off.
    void activateRow(int row);

    // The decoded picture of an address, once it arrived; whether its load failed.
    std::optional<QImage> pictureOf(const QString &url) const;
    bool failed(const QString &url) const { return m_failed.contains(url); }
    // Called by the delegate for a painted tile: starts its load once.
    void want(const QString &url);
    qreal spinnerTurns() const;

signals:
    void tileActivated(int row);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    QCoro::Task<> load(QString url, QSize box);
    void repaintUrl(const QString &url);
    void setHovered(int row);

    StudioPickerModel *m_model;
    StudioLoop *m_spinner;
    bool m_tapsOff = false;
    int m_hovered = -1;
    QSet<QString> m_loading;
    QHash<QString, QImage> m_pictures;
    QSet<QString> m_failed;
};
