#pragma once

#include "src/widgets/shell/modal_overlay.h"

#include <QPointer>

#include <functional>

class QDialog;

// Shows a QDialog inside the window it belongs to instead of in a window of its own: the dialog
// becomes the card of a modal overlay, over the window dimmed behind it (in either theme), with
// the keyboard kept inside and, since it is no separate window, no black frame where the screen
// cannot blend. The dialog keeps its own behaviour (accept, reject, finished, Escape rejects);
// the overlay closes when the dialog finishes and deletes the dialog with it.
class DialogOverlay : public ModalOverlay {
    Q_OBJECT
public:
    // What a click on the dimmed window beside the dialog does.
    enum class Outside { keeps, rejects };

    // Takes `dialog` into an overlay over `host`'s window, shows both and gives the keyboard to
    // `focus` (a field of the dialog), else to the field the dialog focused as it was built, else
    // to the dialog. The dialog stays alive until its overlay closes (after `finished`).
    static DialogOverlay *show(QDialog *dialog, QWidget *host, Outside outside, QWidget *focus = nullptr);

    QDialog *dialog() const { return m_dialog; }

    // A click beside, the close icon, the window's close and Escape ask "Discard changes?" while
    // a field of the dialog holds text, as the kit's other dialogs do: Discard rejects the
    // dialog, keeping gives the keyboard back to the field. An untouched dialog closes as it did.
    // A dialog whose fields start filled in says by `holdsEdits` whether any was changed.
    void askBeforeDiscardingTypedText(std::function<bool()> holdsEdits = {});

    // Rejects the dialog (its `finished` follows), which closes the overlay.
    void dismiss() override;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool holdsEdits() const override;
    void barrierClicked() override;
    void escapePressed() override;
    void layoutCard() override;

private:
    DialogOverlay(QDialog *dialog, QWidget *host, Outside outside);

    QPointer<QDialog> m_dialog;
    Outside m_outside;
    std::function<bool()> m_holdsEdits;
};
