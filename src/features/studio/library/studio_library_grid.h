#pragma once

#include "src/features/studio/library/studio_library_model.h"
#include "src/features/studio/library/studio_run_card.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QPointer>

#include <vector>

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
// picks it while selecting (a running run cannot be picked). From the keyboard the grid is one Tab
// stop: the arrows, Home and End move a cursor over the cards (with the focus ring), Return or
// Space does what a tap does, and the menu key or Shift+F10 opens the card's menu.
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
    // The row of the card the keyboard is on; -1 for none.
    int keyboardRow() const;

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
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    // Lays the rows out at the view's width; `keepPlace`: the row at the top of the view stays there.
    void relayout(bool keepPlace = false);
    void hoverAt(const QPoint &viewportPos);
    void syncHoverFromCursor();
    void placeLiveWidgets();
    void choose(StudioRunAction action);
    void tapRow(int row);
    // The run row the keyboard reaches from `row` by an arrow, Home or End (`row` if none).
    int keyTarget(int row, int key) const;
    void moveKeyboardTo(int row);
    QWidget *buildMenu(QWidget *parent);
    int scrollY() const;
    // The card of a run as it looks now: kept from an earlier frame while it still looks the same,
    // else painted into the slot of the card least recently shown; null while there is no slot
    // for it yet (the card is then painted straight into the frame).
    const QImage *cardImage(const StudioJob &run, const QSizeF &size, const StudioRunCardLook &look,
                            const StudioPalette &palette, qreal dpr);
    void forgetCards();
    // How a row's card looks now; `ask` asks for its picture when it is not there yet.
    StudioRunCardLook lookOf(int row, const StudioJob &run, qreal dpr, bool ask);
    void prepareNearLater();
    QSize cardPixels() const;
    void growCardsLater();

    // A card painted on the stage's fill, and what it was painted from. A slot's picture is
    // painted over for another card rather than allocated anew.
    struct PaintedCard {
        QString runId; // empty: free
        QImage image;
        StudioRunCardLook look;
        qint64 art = 0; // the picture's cache key, 0 without one
        const StudioPalette *palette = nullptr;
        quint64 shown = 0; // the paint that last showed it
    };

    StudioLibraryModel &m_model;
    StudioTileArt &m_art;
    StudioRunCardPainter m_painter;
    std::vector<PaintedCard> m_cards;
    QHash<QString, int> m_cardSlots; // run id → slot
    int m_cardLimit = 0;             // slots for about two screens of cards
    quint64 m_paints = 0;
    bool m_growQueued = false;
    bool m_prepareQueued = false;
    StudioLibraryGridLayout m_layout;
    bool m_live = false;
    bool m_board = false;
    bool m_more = false;
    int m_hovered = -1;
    int m_pressed = -1;
    QString m_menuRunId; // the run the open menu acts on
    QString m_keyRunId;  // the run the keyboard is on
    bool m_menuOpen = false;
    bool m_chipCompact = false;
    StudioTap *m_menuButton;
    StudioTap *m_chip;
    QWidget *m_chipLabel;
    StudioOutlineButton *m_loadMore;
    StudioAnchoredPopover *m_menu;
};
