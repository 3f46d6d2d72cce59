#pragma once

#include "src/features/dashboard/screens/org_home_model.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QKeyEvent;
class QVariantAnimation;

namespace org_home {

// The clients of the organisation page as cards in a grid (with the new-client tile after the
// last) or as rows of a table. One widget paints them all, and only those inside the exposed
// area: a client that changes repaints its own card or row and nothing else. Its height follows
// its width, so it sits in a scrolling column. It is one Tab stop: the arrows move a keyboard
// cursor over the cards (with the focus ring) and Return or Space opens the one under it.
class ClientsView : public QWidget {
    Q_OBJECT
public:
    explicit ClientsView(QWidget *parent = nullptr);
    ~ClientsView() override;

    View view() const { return m_view; }
    void setView(View view);
    // The clients shown, in order.
    const QList<Client> &clients() const { return m_clients; }
    void setClients(const QList<Client> &clients);
    // One shown client changed: only its card or row repaints.
    void setClient(int index, const Client &client);

    // Geometry for the current width: a client's card or row, and (grid) the new-client tile.
    QRectF itemRect(int index) const;
    QRectF newTileRect() const;
    int columns() const;
    bool showsWideList() const;
    // The index under a point: a client, clients().size() for the new tile, or -1.
    int itemAt(const QPointF &point) const;
    // The item the keyboard is on (same numbering as itemAt).
    int keyboardItem() const { return m_cursor; }

    // How many cards or rows the last paint drew (the benchmark's and the tests' window on
    // what repaints).
    int lastPaintedItems() const { return m_lastPainted; }
    int paintCount() const { return m_paints; }
    int paintedItemsTotal() const { return m_paintedTotal; } // over every paint so far

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    void openRequested(const QString &projectId);
    void newClientRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool event(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    friend class ShadowUnderlay;
    qreal heightFor(qreal width) const;
    QRectF itemRectFor(int index, qreal width) const;
    QRect dirtyRect(int index) const; // the item with room for its hover shadow
    void setHovered(int index);
    void paintGrid(QPainter &p, const QRect &exposed);
    void paintList(QPainter &p, const QRect &exposed);
    qreal liftOf(int index) const;
    void relayout();
    // Lifted cards' shadows, `origin` being this view's top left in the painter's coordinates.
    void paintShadows(QPainter &p, const QPointF &origin) const;
    void repaintItem(int index);
    void placeUnderlay();
    int itemCount() const; // the clients, and the new-client tile in the grid
    QRectF cursorRect() const;
    void activate(int index);
    bool handleKey(QKeyEvent *event);

    View m_view = View::grid;
    QList<Client> m_clients;
    // Draws the lifted cards' shadows from beneath this view, where they may reach past its
    // edges (the first row's top, the outer columns' sides); none without a parent.
    QPointer<QWidget> m_underlay;
    int m_hovered = -1;
    int m_cursor = 0;     // the keyboard's item
    int m_fading = -1;    // the item whose hover is fading out
    qreal m_hoverIn = 0;  // 0..1
    qreal m_hoverOut = 0; // 1..0
    QVariantAnimation *m_inAnimation;
    QVariantAnimation *m_outAnimation;
    int m_lastPainted = 0;
    int m_paints = 0;
    int m_paintedTotal = 0;
};

} // namespace org_home
