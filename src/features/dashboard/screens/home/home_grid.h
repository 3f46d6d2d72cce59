#pragma once

#include "src/features/agent/models/agent_action.h"
#include "src/features/dashboard/controllers/dash_data.h"
#include "src/features/dashboard/screens/home/home_layout.h"
#include "src/features/dashboard/widgets/dash_host.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class DashFrame;
class DashSizeSwitch;
class HomePopup;
class KpiStrip;

// What the grid's tiles hand back to the page.
struct HomeGridActions {
    DashHost host{};
    std::function<void()> openPicker{};
    std::function<void()> editGoals{};
    std::function<void()> showAllChanges{};
    std::function<void()> openAgent{};
    std::function<void()> openStudio{};
    std::function<void(const DashInsight &)> onInsight{};
    std::function<void(const ChartEvent &)> onChartEvent{};
    // Saves the layout as an undoable change and shows the notice.
    std::function<void(DashboardConfig config, QString notice)> commit{};
    // Saves the layout as it is, reporting a failure with the prefix (empty: silently).
    std::function<void(DashboardConfig config, QString failurePrefix)> save{};
    std::function<QDate()> today{};
};

// One tile of the grid: a framed body (or the key-metrics strip) built from its widget, kept
// across updates of the data. In edit mode a press and move on it starts a drag; the tile is a
// Tab stop (the grid draws its ring) and Ctrl with an arrow moves it one place, Left or Up
// towards the start.
class HomeTile : public QWidget {
    Q_OBJECT
public:
    HomeTile(DashWidget widget, int span, const HomeGridActions &actions, QWidget *parent = nullptr);
    const DashWidget &widget() const { return m_widget; }
    int span() const { return m_span; }
    DashFrame *frame() const { return m_frame; }
    QWidget *body() const { return m_body; }
    KpiStrip *strip() const { return m_strip; }
    QWidget *removeButton() const;
    // The span switch in edit mode (null otherwise).
    DashSizeSwitch *sizeSwitch() const { return m_sizeSwitch; }
    void refresh(const DashData &data, const std::optional<QList<AgentAction>> &pending, bool editing, int width);
    // The heading the tile shows now.
    const home::TileMeta &meta() const { return m_meta; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // The key-metrics menu (or closes it when open).
    HomePopup *toggleChecklist();

signals:
    void dragStarted(const QString &id, QPoint globalPos);
    void dragMoved(QPoint globalPos);
    void dragEnded(QPoint globalPos);
    // Ctrl+arrow: one place towards the start (-1) or the end (1).
    void moveRequested(const QString &id, int step);
    void focusChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void build(const DashData &data, const std::optional<QList<AgentAction>> &pending, bool editing);
    void placeCatcher();

    DashWidget m_widget;
    int m_span;
    HomeGridActions m_actions;
    QWidget *m_content = nullptr; // the frame, or the key-metrics column
    DashFrame *m_frame = nullptr;
    QWidget *m_body = nullptr;
    QPointer<QWidget> m_controls;
    KpiStrip *m_strip = nullptr;
    QWidget *m_kpiRemove = nullptr;
    DashSizeSwitch *m_sizeSwitch = nullptr;
    QWidget *m_catcher = nullptr;
    home::TileMeta m_meta;
    DashData m_data;
    bool m_editing = false;
    std::optional<QPoint> m_pressAt;
    bool m_dragging = false;
    QPointer<HomePopup> m_checklist;
};

// The dashboard's tiles on 12 columns, packed into rows; in edit mode the add tile and dragging
// (or Ctrl+arrows) to reorder. A rebuild keeps the keyboard on the tile (or its span switch) that
// had it.
class HomeGrid : public QWidget {
    Q_OBJECT
public:
    HomeGrid(HomeGridActions actions, QWidget *parent = nullptr);

    void setState(const DashData &data, const std::optional<QList<AgentAction>> &pending);
    QList<HomeTile *> tiles() const { return m_tiles; }
    HomeTile *tileFor(const QString &id) const;
    QWidget *addTile() const { return m_addTile; }
    bool isNarrow() const { return width() < home::kNarrowWidth; }
    // The packed rows as shown (spans of each row's tiles and the add tile).
    const QList<home::GridRow> &rows() const { return m_rows; }

    // The drag in progress.
    std::optional<QString> dragged() const { return m_dragged; }
    std::optional<QString> target() const { return m_target; }
    // Drops the dragged tile on `targetId` (what releasing over it does).
    void drop(const QString &targetId);
    // Moves the tile one place towards the start (-1) or the end (1) of the layout (what
    // Ctrl+arrow on it does); nothing past either end.
    void moveTile(const QString &id, int step);
    // The grid's Tab stops in order: tile by tile (in edit mode the tile itself first), each
    // tile's header controls before its body's, then the add tile.
    QList<QWidget *> tabStops() const;
    // A drag of the tile `id` under way: what pressing and moving on a tile, moving on and
    // releasing do (positions on the screen).
    void startDrag(const QString &id, QPoint globalPos);
    void moveDrag(QPoint globalPos);
    void endDrag(QPoint globalPos);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void rebuild();
    void place();
    int placeRows(int width, bool apply);
    HomeTile *tileAt(QPoint globalPos) const;
    void updateDragLook();
    void updateFocusLook();

    HomeGridActions m_actions;
    DashData m_data;
    std::optional<QList<AgentAction>> m_pending;
    QList<home::GridRow> m_rows;
    QList<HomeTile *> m_tiles;
    QWidget *m_addTile = nullptr;
    QWidget *m_outlines = nullptr;
    QWidget *m_dragCard = nullptr;
    QString m_structure;
    std::optional<QString> m_dragged;
    std::optional<QString> m_target;
    bool m_placing = false;
};

// The bar that stands in for the header while editing: the "EDITING" badge, the hint, "Reset to
// default", "Add widget" and "Done".
class HomeEditBar : public QWidget {
    Q_OBJECT
public:
    HomeEditBar(std::function<void()> reset, std::function<void()> add, std::function<void()> done, QWidget *parent = nullptr);
};
