#include "src/widgets/ds/confirm_delete_dialog.h"

#include "src/design/theme/active_theme.h"
#include "src/design/brisko_button.h"
#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/window_hold.h"
#include "src/widgets/ds/window_title_bar.h"
#include "src/core/async/signal_or_gone.h"

#include <QApplication>
#include <QCoroSignal>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

class AlertIcon : public QWidget {
public:
    explicit AlertIcon(QWidget *parent) : QWidget(parent) { setFixedSize(24, 24); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        ds::drawIcon(p, QRectF(rect()), QStringLiteral("triangle-alert"), 24, AppTheme::of(this).scheme.error);
    }
};

// The dialog's own surface: the theme's dialog background with its corner radius.
class Card : public QWidget {
public:
    explicit Card(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        const DialogStyle &st = AppTheme::of(this).dialog;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(st.background);
        p.drawRoundedRect(QRectF(rect()), st.radius, st.radius);
    }
};

// The barrier's dimming of the window behind.
constexpr qreal barrierOpacity = 0.54;

} // namespace

ConfirmDeleteDialog::ConfirmDeleteDialog(const QString &title, const QString &message, const QString &confirmLabel,
                                         QWidget *host)
    : QWidget(host ? host->window() : QApplication::activeWindow())
{
    setWindowTitle(title);
    setFocusPolicy(Qt::NoFocus);
    hide();
    // Beside the host's subtree under the window: keep a brightness pinned there, if any.
    if (host && parentWidget()) {
        const Brightness brightness = AppTheme::of(host).brightness;
        if (brightness != AppTheme::of(parentWidget()).brightness)
            AppTheme::pinBrightness(this, brightness);
    }

    m_card = new Card(this);
    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(0);
    column->addWidget(new AlertIcon(m_card), 0, Qt::AlignHCenter);
    column->addSpacing(16);
    auto *titleText = new DsText(title, [](const Theme &t) { return t.dialog.title; }, m_card);
    titleText->setMaxLines(2);
    column->addWidget(titleText);
    column->addSpacing(16);
    auto *messageText = new DsText(message, [](const Theme &t) {
        return t.text.bodyMedium.withColor(t.scheme.onSurfaceVariant);
    }, m_card);
    messageText->setMaxLines(8);
    messageText->setFixedWidth(380);
    column->addWidget(messageText);
    column->addSpacing(24);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch();
    m_cancel = new BriskoButton(m_card, QStringLiteral("Cancel"), ButtonVariant::Ghost);
    m_confirm = new BriskoButton(m_card, confirmLabel, ButtonVariant::Danger);
    actions->addWidget(m_cancel);
    actions->addWidget(m_confirm);
    column->addLayout(actions);

    connect(m_cancel, &QAbstractButton::clicked, this, &ConfirmDeleteDialog::reject);
    connect(m_confirm, &QAbstractButton::clicked, this, &ConfirmDeleteDialog::accept);
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this,
                           [this](QWidget *, QWidget *now) { keepFocusInside(now); });
    ds::repaintOnThemeChange(this);
}

ConfirmDeleteDialog::~ConfirmDeleteDialog()
{
    disconnect(m_focusWatch);
    window_hold::release(this);
}

QCoro::Task<bool> ConfirmDeleteDialog::show(QWidget *host, QString title, QString message, QString confirmLabel)
{
    QPointer<ConfirmDeleteDialog> dialog = new ConfirmDeleteDialog(title, message, confirmLabel, host);
    dialog->open();
    auto finished = signalOrGone(dialog.data(), &ConfirmDeleteDialog::finished);
    const std::optional<bool> confirmed = co_await finished;
    if (!confirmed)
        co_return false; // the dialog went away with its host
    if (dialog)
        dialog->deleteLater();
    co_return *confirmed;
}

void ConfirmDeleteDialog::open()
{
    if (m_open)
        return;
    m_open = true;
    m_card->adjustSize();
    if (QWidget *window = parentWidget()) {
        window->installEventFilter(this);
        setGeometry(window->rect());
    } else {
        resize(m_card->size()); // no window to cover: the card is the window
    }
    if (QWidget *before = QApplication::focusWidget(); before && !isAncestorOf(before))
        m_returnFocus = before;
    // The question holds the window: its shortcuts do nothing behind it.
    window_hold::hold(this);
    QWidget::show();
    raise();
    m_cancel->setFocus(Qt::OtherFocusReason);
}

void ConfirmDeleteDialog::done(bool confirmed)
{
    if (!m_open)
        return;
    m_open = false;
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
    window_hold::release(this);
    QWidget *focus = QApplication::focusWidget();
    const bool hadFocus = !focus || isAncestorOf(focus);
    hide();
    // The keyboard goes back where it was when the question came (a field of the dialog under
    // it, the button that asked), so typing goes on there.
    if (hadFocus && m_returnFocus && m_returnFocus->isVisible() && m_returnFocus->isEnabled())
        m_returnFocus->setFocus(Qt::PopupFocusReason);
    emit finished(confirmed);
}

void ConfirmDeleteDialog::keepFocusInside(QWidget *now)
{
    // Tab and clicks elsewhere cannot take the keyboard to the window behind; a dialog opened
    // over the question keeps it for itself.
    if (m_open && window_hold::isTop(this) && now && now != this && !isAncestorOf(now) && now->window() == window())
        m_cancel->setFocus(Qt::TabFocusReason);
}

void ConfirmDeleteDialog::resizeEvent(QResizeEvent *)
{
    m_card->move((width() - m_card->width()) / 2, (height() - m_card->height()) / 2);
}

void ConfirmDeleteDialog::paintEvent(QPaintEvent *)
{
    if (!parentWidget())
        return;
    QPainter p(this);
    p.fillRect(rect(), ThemeTokens::withOpacity(AppTheme::of(this).scheme.scrim, barrierOpacity));
}

void ConfirmDeleteDialog::mousePressEvent(QMouseEvent *event)
{
    // A click on the barrier dismisses and reaches nothing behind it.
    event->accept();
    const QPoint at = event->position().toPoint();
    if (m_card->geometry().contains(at))
        return;
    // The window's minimise and maximise under the barrier do their job; the question stays.
    if (parentWidget() && WindowButtons::pressMinimizeOrMaximize(parentWidget(), mapTo(parentWidget(), at), this))
        return;
    reject();
}

void ConfirmDeleteDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        reject();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool ConfirmDeleteDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return false;
}
