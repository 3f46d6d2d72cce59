#pragma once

#include "src/widgets/shell/modal_overlay.h"

#include <functional>

class BriskoButton;
class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

// The frame of the reports' dialogs, inside the window they open over: a card of its own width
// (narrowed to a window that is narrower, less a margin either side) with the title, a body that scrolls when the window is too short, and a row of actions at the
// right. Escape closes it, and so does a click beside it where the dialog says so; while a field
// holds what the user typed, every way out but its own buttons asks "Discard changes?" first.
class ReportDialog : public ModalOverlay {
    Q_OBJECT
public:
    struct Options {
        QString title;
        int width = 440;
        bool barrierCloses = false; // a click beside the card closes it
    };
    ReportDialog(const Options &options, QWidget *host);

    // Covers the window; `focus` gets the keyboard (else the card).
    void openWith(QWidget *focus = nullptr);
    void dismiss() override;

    // Adds an action button at the right of the actions row.
    BriskoButton *addAction(const QString &label, bool primary, std::function<void()> onClick);

protected:
    QVBoxLayout *body() const { return m_body; }
    // Fits the card to a body that changed.
    void relayout();
    void layoutCard() override;
    void barrierClicked() override;

private:
    Options m_options;
    QScrollArea *m_scroll;
    QVBoxLayout *m_body;
    QHBoxLayout *m_actions;
};
