#include "src/widgets/shell/dialog_overlay.h"

#include "src/design/theme/app_theme.h"

#include <QDialog>
#include <QEvent>
#include <QKeyEvent>

namespace {

// The barrier's dimming of the window behind, as the kit's other dialogs dim it.
constexpr qreal kBarrierOpacity = 0.54;
// The room a dialog keeps from every edge of the window.
constexpr int kWindowMargin = 24;

} // namespace

DialogOverlay *DialogOverlay::show(QDialog *dialog, QWidget *host, Outside outside, QWidget *focus)
{
    auto *overlay = new DialogOverlay(dialog, host, outside);
    // A field that asked for the keyboard before it had joined the dialog is not the dialog's
    // focus widget: the caller names it.
    if (!focus)
        focus = dialog->focusWidget();
    dialog->show();
    overlay->open(focus && dialog->isAncestorOf(focus) ? focus : dialog);
    return overlay;
}

DialogOverlay::DialogOverlay(QDialog *dialog, QWidget *host, Outside outside)
    : ModalOverlay(host, ThemeTokens::withOpacity(AppTheme::of(host ? host : dialog).scheme.scrim, kBarrierOpacity))
    , m_dialog(dialog)
    , m_outside(outside)
{
    // A child of the overlay, no longer a window of its own.
    dialog->setParent(this, Qt::Widget);
    dialog->setWindowModality(Qt::NonModal);
    setCard(dialog);
    connect(dialog, &QDialog::finished, this, [this] { close(); });
    // Escape reaches the dialog from its fields before the overlay sees it (QDialog rejects on
    // it), and so does the close icon of a frame inside it (it closes its dialog).
    dialog->installEventFilter(this);
}

bool DialogOverlay::event(QEvent *event)
{
    // The dialog's content changed its size (an error line came or went).
    if (event->type() == QEvent::LayoutRequest && isOpen())
        layoutCard();
    return ModalOverlay::event(event);
}

void DialogOverlay::askBeforeDiscardingTypedText(std::function<bool()> holdsEdits)
{
    m_holdsEdits = std::move(holdsEdits);
    keepTypedText();
}

bool DialogOverlay::holdsEdits() const
{
    return m_holdsEdits ? m_holdsEdits() : holdsTypedText();
}

void DialogOverlay::dismiss()
{
    if (m_dialog)
        m_dialog->reject();
    else
        close();
}

bool DialogOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_dialog && event->type() == QEvent::KeyPress && keepsTypedText()) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->matches(QKeySequence::Cancel) && holdsEdits()) {
            askBeforeDiscarding();
            return true;
        }
    }
    if (watched == m_dialog && event->type() == QEvent::Close && isOpen()) {
        event->ignore();
        requestDismissal(Dismissal::closeIcon);
        return true;
    }
    return ModalOverlay::eventFilter(watched, event);
}

void DialogOverlay::barrierClicked()
{
    if (m_outside == Outside::rejects && m_dialog)
        m_dialog->reject();
}

void DialogOverlay::escapePressed()
{
    // The dialog handles Escape itself while it has the keyboard; this is the barrier's share.
    if (m_dialog)
        m_dialog->reject();
}

void DialogOverlay::layoutCard()
{
    if (!m_dialog)
        return;
    QSize size = m_dialog->sizeHint().expandedTo(m_dialog->minimumSize()).boundedTo(m_dialog->maximumSize());
    if (parentWidget()) {
        const QSize room = rect().size().shrunkBy(QMargins(kWindowMargin, kWindowMargin, kWindowMargin, kWindowMargin));
        size = size.boundedTo(room.expandedTo(QSize(1, 1)));
        if (m_dialog->hasHeightForWidth())
            size.setHeight(std::min(room.height(), m_dialog->heightForWidth(size.width())));
    }
    m_dialog->setGeometry((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
}
