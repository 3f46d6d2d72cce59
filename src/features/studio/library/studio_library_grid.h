#pragma once

#include "src/features/studio/library/studio_library_model.h"
#include "src/features/studio/library/studio_run_card.h"

#include <QAbstractScrollArea>
#include <QPointer>

class StudioAnchoredPopover;
class StudioOutlineButton;
class StudioTap;
class StudioTileArt;

// The actions of a run card's menu, in its order.
enum class StudioRunAction { open, add, board, download, remove };

struct StudioRunMenuItem {
    StudioRunAction action;
    QString label;
    QString icon;
    bool enabled = true;
};
// The menu of a run: "Open in composer", "Add to campaign" (with a backend and a finished
// variant), "Show in placement board" (when the board exists here and the run has a cover),
// "Download" (with a cover), then "Delete" (unless the run is running).
QList<StudioRunMenuItem> studioRunMenu(const StudioJob &run, bool live, bool board);

// The library's grid: the sections of the model painted as headings and run cards, only the
// rows in view. The hovered card alone gets live widgets: its "More" menu and its "Add to
// campaign" chip (with a backend; never while selecting). A tap on a card opens its run, or
// picks it while selecting (a running run cannot be picked).
class StudioLibraryGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    StudioLibraryGrid(StudioLibraryModel &model, StudioTileArt &art, QWidget *parent = nullptr);
    ~StudioLibraryGrid() override;

    // With a backend cards get their menu and chip.
    void setLive(bool live);
    // Whether the placement board can be opened from a card.
    void setBoardAvailable(bool available);
    void setMayHaveMore(bool more);

    const StudioLibraryGridLayout &gridLayout() const { return m_layout; }
    // A row's rectangle in the viewport's coordinates.
    QRect visualRect(int row) const;
    int hoveredRow() const { return m_hovered; }
    // The row under the pointer changes as if it moved there (-1: off every card).
    void hoverRow(int row);
    // Scrolls as little as needed to show the whole row.
    void scrollToRow(int row);

    // The hovered card's live widgets (hidden when not shown).
    StudioTap *menuButton() const { return m_menuButton; }
    StudioTap *chip() const { return m_chip; }
    bool chipCompact() const { return m_chipCompact; }
    bool menuOpen() const { return m_menuOpen; }
    void setMenuOpen(bool open);
    // The open menu's rows (for tests), by label.
    StudioTap *menuRow(const QString &label) const;
    StudioOutlineButton *loadMoreButton() const { return m_loadMore; }

signals:
    void openRequested(const StudioJob &run);
    void pickRequested(const StudioJob &run);
    void actionRequested(const StudioJob &run, StudioRunAction action);
    void loadMoreRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;

private:
    void relayout();
    void hoverAt(const QPoint &viewportPos);
    void syncHoverFromCursor();
    void placeLiveWidgets();
    void choose(StudioRunAction action);
    QWidget *buildMenu(QWidget *parent);
    int scrollY() const;

    StudioLibraryModel &m_model;
    StudioTileArt &m_art;
    StudioRunCardPainter m_painter;
    StudioLibraryGridLayout m_layout;
    bool m_live = false;
    bool m_board = false;
    bool m_more = false;
    int m_hovered = -1;
    int m_pressed = -1;
    QString m_menuRunId; // the run the open menu acts on
    bool m_menuOpen = false;
    bool m_chipCompact = false;
    StudioTap *m_menuButton;
    StudioTap *m_chip;
    QWidget *m_chipLabel;
    StudioOutlineButton *m_loadMore;
    StudioAnchoredPopover *m_menu;
};
