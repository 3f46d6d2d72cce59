/*
 * Shows an invitation's address and code in a modal card and lets an awaiting caller go on once it
 * is closed. The constructor builds the card and wires its two buttons, open() hands over to
 * ModalOverlay, and show() joins both steps and waits for the closed signal. The card and the code
 * box read their colours while painting, so a repaint picks up the theme then in effect.
 */
#include "src/features/accounts/widgets/invite_sent_dialog.h"

#include "src/design/brisko_button.h"
#include "src/design/brisko_type.h"
#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/campaign_palette.h"
#include "src/widgets/ds/ds_text.h"
#include "src/core/async/signal_or_gone.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <qcorosignal.h>

namespace {

// The dialog's card: surface, a hairline border, corners of 16.
class Card : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const CampaignPalette palette = CampaignPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette.hairline(), 1));
        p.setBrush(palette.surface());
        // A pen of width 1 is centred on the outline, so half of it would fall outside the widget
        // and be clipped. The inset of 0.5 prevents that: on a card 468 wide the outline runs from
        // 0.5 to 467.5 and the stroke covers 0 to 468.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    }
};

// The code as selectable text in a filled box with corners of 8.
class CodeBox : public QWidget {
public:
    CodeBox(const QString &code, QWidget *parent) : QWidget(parent)
    {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(12, 10, 12, 10);
        auto *label = new QLabel(code, this);
        label->setObjectName(QStringLiteral("invite-code"));
        // Both flags are needed for the code to be selected with the mouse and with the keyboard,
        // as a second way to copy it besides the button.
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        label->setFont(BriskoType::mono(12.5, {.weight = 600}).font());
        layout->addWidget(label);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppTheme::of(this).scheme.surfaceContainerHighest);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

} // namespace

InviteSentDialog::InviteSentDialog(QWidget *anchor, const QString &email, const QString &code, NoticeShower notice)
    : ModalOverlay(anchor, QColor(0, 0, 0, 0x8A))
{
    setObjectName(QStringLiteral("invite-sent-dialog"));
    auto *card = new Card(this);
    setCard(card);
    // 420 for the content plus the left and right margins of 24 set below; a change to those
    // margins has to be made here too.
    card->setFixedWidth(420 + 48);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(10);
    column->addWidget(new DsText(QStringLiteral("Invite sent"), [](const Theme &t) { return t.text.titleLarge; }, card));
    auto *created = new DsText(QStringLiteral("Invite created for ") + email + QStringLiteral("."),
                               [](const Theme &t) { return t.text.bodyMedium; }, card);
    created->setMaxLines(3);
    column->addWidget(created);
    auto *share = new DsText(QStringLiteral("They will see an Accept banner when signed in with that email. "
                                            "You can also share this invite code:"),
                             [](const Theme &t) { return t.text.bodySmall; }, card);
    share->setMaxLines(3);
    column->addWidget(share);
    column->addWidget(new CodeBox(code, card));
    auto *actions = new QHBoxLayout;
    // The stretch takes the spare width and pushes both buttons to the right edge.
    actions->addStretch(1);
    m_copy = new BriskoButton(card, QStringLiteral("Copy code"), ButtonVariant::Ghost);
    m_copy->setObjectName(QStringLiteral("invite-copy"));
    m_done = new BriskoButton(card, QStringLiteral("Done"), ButtonVariant::Primary);
    m_done->setObjectName(QStringLiteral("invite-done"));
    actions->addWidget(m_copy);
    actions->addWidget(m_done);
    column->addLayout(actions);
    card->adjustSize();

    // Code and notice are captured by value, because the constructor's arguments are gone by the
    // time of a click. The clipboard is filled in any case; the message needs an open dialog and a
    // non-empty function, since calling an empty std::function throws.
    connect(m_copy, &QAbstractButton::clicked, this, [this, code, notice] {
        QGuiApplication::clipboard()->setText(code);
        if (isOpen() && notice)
            notice(this->parentWidget(), QStringLiteral("Invite code copied."), 4000);
    });
    connect(m_done, &QAbstractButton::clicked, this, [this] { close(); });
}

void InviteSentDialog::layoutCard()
{
    // The card takes the height its content needs each time it is placed, measured in the fonts
    // of the window it is shown in: a height taken before then squeezed the code's line.
    card()->adjustSize();
    ModalOverlay::layoutCard();
}

void InviteSentDialog::open()
{
    ModalOverlay::open(m_done);
}

// The strings are taken by value so that the coroutine owns them, whatever the caller does with
// its own.
QCoro::Task<> InviteSentDialog::show(QWidget *anchor, QString email, QString code, NoticeShower notice)
{
    // Only observes the dialog and never deletes it: the pointer turns null if the dialog is
    // destroyed elsewhere.
    QPointer<InviteSentDialog> dialog = new InviteSentDialog(anchor, email, code, std::move(notice));
    dialog->open();
    // If the dialog was closed or destroyed during open(), there is no later closed signal to wait
    // for, so the task completes at once.
    if (dialog && dialog->isOpen()) {
        auto closed = signalOrGone(dialog.data(), &ModalOverlay::closed);
        co_await closed;
    }
}
