#pragma once

#include "src/widgets/shell/modal_overlay.h"

#include <QSize>
#include <QWidget>
#include <QString>

#include <functional>
#include <optional>

class DsText;
class QHBoxLayout;
class QVBoxLayout;
class StudioTap;

// The card of the studio dialogs: `surface`, radius 12, a 1 px `divider` border.
class StudioDialogCard : public QWidget {
    Q_OBJECT
public:
    explicit StudioDialogCard(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A studio dialog on the shared modal overlay: a `surface` card (radius 12, `divider` border)
// with a title row, a body of a fixed content size and a row of actions at the bottom right.
// A click beside the card and Escape dismiss it unless a subclass keeps it open.
class StudioDialog : public ModalOverlay {
    Q_OBJECT
public:
    // `height` none: the body takes the height its content asks for.
    StudioDialog(QWidget *anchor, const QString &title, int width, std::optional<int> height);

    QWidget *body() const { return m_body; }
    // Lets the body give up size down to `minimum` when the window is too small for the card;
    // it keeps its own size whenever the window has room.
    void letBodyShrinkTo(QSize minimum);
    QHBoxLayout *titleRow() const { return m_titleRow; }
    DsText *titleText() const { return m_title; }
    // Adds an action at the right end of the action row.
    void addAction(QWidget *action);
    // Covers the window and gives `focus` (or the card) the keyboard.
    void openOn(QWidget *focus = nullptr);
    // Closes the dialog (once).
    void finish() { close(); }

protected:
    bool event(QEvent *event) override;
    void layoutCard() override;

private:
    QWidget *m_body;
    QHBoxLayout *m_titleRow;
    DsText *m_title;
    QHBoxLayout *m_actions;
};

// A plain text button of the studio dialogs ("Cancel", "Close", "Remove"): `inkSoft` label on
// no fill, `sunken` on hover; without a callback it is dimmed and takes no clicks.
StudioTap *studioTextButton(const QString &label, std::function<void()> onTap, QWidget *parent = nullptr);

// The empty state of the studio dialogs: a centred line of text (13, height 1.5, `inkSoft`).
QWidget *studioDialogEmpty(const QString &text, QWidget *parent = nullptr);

// A centred spinner filling its space.
QWidget *studioDialogSpinner(QWidget *parent = nullptr);
