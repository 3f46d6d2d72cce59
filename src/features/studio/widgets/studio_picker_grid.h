#pragma once

#include <QAbstractListModel>
#include <QCache>
#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QList>
#include <QListView>
#include <QSet>
#include <QStyledItemDelegate>

#include <optional>

class StudioLoop;

// One tile of a picker: a picture from an address, the tooltip and the key the picker knows it by
// ("<run id>-<output index>" for an output, the asset's id for an upload), and for a product a
// title and a caption under the picture.
struct StudioPickerTile {
    QString key;
    QString url;
    QString tip;
    // How a picture that cannot be loaded shows: the broken-image hatch of an output's art, or
    // a plain `sunken` box.
    bool hatchWhenBroken = true;
    QString title{};   // on at most two lines under the picture; none on a square tile
    QString caption{}; // a small monospaced line under the title, when not empty
};

// The size of a grid's tiles and the gap after each: square 140 tiles 8 apart (the library), or
// 140 by 180 tiles 10 apart whose picture fills the upper 120 (products, with their text below).
// A grid widens its tiles to fill its rows: `fitted` gives the tiles of a width.
struct StudioPickerShape {
    int width = 140;
    int height = 140;
    int pictureHeight = 140;
    int gap = 8;

    static StudioPickerShape square() { return {}; }
    static StudioPickerShape product() { return {140, 180, 120, 10}; }

    // As many columns of these tiles as fit across `rowWidth` (each tile followed by its gap; at
    // least one), and the tiles widened to fill the row; the picture keeps its proportions and
    // the text under it its height.
    int columnsFor(int rowWidth) const;
    StudioPickerShape fitted(int rowWidth) const;
};

// The tiles in their order; the busy tile's key.
class StudioPickerModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { KeyRole = Qt::UserRole + 1, UrlRole, BusyRole, HatchWhenBrokenRole, TitleRole, CaptionRole };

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

// Paints a tile: the picture cover-fit in a `line`-bordered tile (`lineActive` while hovered),
// a hatch while it loads, the broken-image hatch or a `sunken` box when it failed, the title and
// caption under it, and a dark veil with a spinner over the busy tile's picture. Pictures come
// from the view's decoded tiles; sizes from the view's shape.
class StudioPickerDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr qreal kRadius = 8;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// The pickers' grid: tiles of one shape, wrapping, scrolling by pixel. Only the tiles on screen
// are painted, and only their pictures are fetched: each is decoded off the UI thread at the
// picture's size (thumbnail_loader) and kept for the tile. The fetches start after the frame that
// asked for them, a few at a time, and a tile scrolled away before its turn is not fetched. A
// click or Enter on a tile asks for it, unless taps are off. No tile is a widget of its own. The
// tiles widen to fill the rows. The grid sits on a dialog's `surface` card and paints that fill
// under its tiles, so scrolling and a picture's arrival repaint the grid alone.
class StudioPickerGrid : public QListView {
    Q_OBJECT
public:
    explicit StudioPickerGrid(StudioPickerShape shape = StudioPickerShape::square(), QWidget *parent = nullptr);

    // The tiles as laid out now, widened to fill the rows of the grid's width.
    const StudioPickerShape &shape() const { return m_shape; }
    // The tile inside its cell (the gap follows it).
    QRect tileRect(const QRect &cell) const { return QRect(cell.topLeft(), QSize(m_shape.width, m_shape.height)); }
    StudioPickerModel *tileModel() const { return m_model; }
    void setTapsOff(bool off);
    bool tapsOff() const { return m_tapsOff; }
    int hoveredRow() const { return m_hovered; }
    // Asks for the tile as a click does (keyboard, accessibility and tests); nothing while taps are off.
    void activateRow(int row);

    // The decoded picture of an address, once it arrived; whether its load failed.
    std::optional<QImage> pictureOf(const QString &url) const;
    // The picture as its tile shows it: cover-fit into the tile's picture area `art`, clipped to
    // the rounded inside of the tile `inner` (both in one coordinate system), drawn once per
    // picture and tile size; null until the picture arrived.
    QImage faceOf(const QString &url, const QRectF &art, const QRectF &inner) const;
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
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> load(QString url, QSize box);
    void startLoads();
    bool isShown(const QString &url) const;
    void repaintUrl(const QString &url);
    void setHovered(int row);

    void fitTiles();

    const StudioPickerShape m_nominal;
    StudioPickerShape m_shape;
    StudioPickerModel *m_model;
    StudioLoop *m_spinner;
    bool m_tapsOff = false;
    int m_hovered = -1;
    QSet<QString> m_loading;                     // wanted: waiting to start or fetching
    QList<std::pair<QString, QSize>> m_waiting; // wanted, not started, in the order painted
    int m_fetching = 0;
    bool m_startScheduled = false;
    QHash<QString, QImage> m_pictures;
    mutable QCache<QString, QImage> m_faces{12 * 1024}; // in KB: the tiles of a few screens
    QSet<QString> m_failed;
};
