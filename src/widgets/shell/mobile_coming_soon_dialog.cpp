/*
 * Opens a modal card that offers to note the user's interest in their own document and shows how
 * that went. The constructor builds the phone drawing, the texts and the buttons once; setState
 * then decides what is visible, enabled and said. A click on the notify button goes through
 * requestNotify to runNotify, a coroutine that takes m_state to busy and then to done or failed. A
 * failed request may be tried again, while a finished one leaves just the button that closes the
 * dialog.
 */
#include "src/widgets/shell/mobile_coming_soon_dialog.h"

#include "cloud/auth.h"
#include "cloud/field_value.h"
#include "src/core/firebase/firebase_services.h"
#include "src/design/brisko_button.h"
#include "src/design/brisko_type.h"
#include "src/design/theme/active_theme.h"
#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/account_kit.h"
#include "src/widgets/ds/brisko_badge.h"
#include "src/widgets/ds/campaign_palette.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr QSize kCardSize{460, 240};
constexpr qreal kRadius = 16;

// The card: surface, a hairline border, corners of 16; its children are clipped to the shape.
class Card : public QWidget {
public:
    explicit Card(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(kCardSize);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(kCardSize)), kRadius, kRadius);
        // The mask cuts off children that reach into the corners, as the row's zero margins let
        // them. It is computed once, which holds because the card's size is fixed.
        setMask(QRegion(shape.toFillPolygon().toPolygon()));
        ds::repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const CampaignPalette palette = CampaignPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette.hairline(), 1));
        p.setBrush(palette.surface());
        // A 1 px pen is centred on its path, so half a pixel of inset puts the hairline on whole
        // pixels inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    }
};

// A small phone, open at the bottom: a notch bar and two cards of placeholder lines.
class PhonePreview : public QWidget {
public:
    explicit PhonePreview(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(100, 170);
        ds::repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        //  ╭──────────╮   frame: radius 16 at the top, open at the bottom
        //  │  ▬▬▬▬    │   notch bar
        //  │ ┌──────┐ │   card: two placeholder lines
        //  │ └──────┘ │
        //  │ ┌──────┐ │
        const CampaignPalette palette = CampaignPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath frame;
        // The body ends at 191 in a widget 170 high, so its lower corners, which begin to curve at
        // 175, fall outside the clip and the sides run straight off the bottom.
        const QRectF body(1, 1, width() - 2, height() + 20);
        frame.addRoundedRect(body, 16, 16);
        p.setClipRect(rect());
        p.setPen(QPen(palette.hairline(), 1.5));
        p.setBrush(palette.surface());
        p.drawPath(frame);
        p.setPen(Qt::NoPen);
        p.setBrush(palette.track());
        p.drawRoundedRect(QRectF(width() / 2.0 - 16, 10, 32, 5), 2.5, 2.5);
        for (int i = 0; i < 2; ++i) {
            // The cards start at 28 and 86; each is 48 high, which leaves a gap of 10.
            const QRectF card(10, 28 + i * 58, width() - 20, 48);
            p.setPen(QPen(palette.hairline(), 1));
            p.setBrush(palette.surface());
            p.drawRoundedRect(card, 8, 8);
            p.setPen(Qt::NoPen);
            p.setBrush(i == 0 ? palette.accent() : palette.track());
            p.drawRoundedRect(QRectF(card.left() + 8, card.top() + 10, 36, 5), 2.5, 2.5);
            p.setBrush(palette.track());
            p.drawRoundedRect(QRectF(card.left() + 8, card.top() + 21, card.width() - 16, 4), 2, 2);
            p.drawRoundedRect(QRectF(card.left() + 8, card.top() + 31, card.width() - 30, 4), 2, 2);
        }
    }
};

} // namespace

MobileComingSoonDialog *MobileComingSoonDialog::open(QWidget *anchor, FirebaseServices &firebase,
                                                     std::optional<QString> organisationId)
{
    auto *dialog = new MobileComingSoonDialog(anchor, firebase, std::move(organisationId));
    // The constructor has already run setState, so isEnabled is settled here: without an
    // organisation the keyboard starts on "Not now". The base is named because the static open of
    // this class hides its method.
    dialog->ModalOverlay::open(dialog->m_notify->isEnabled() ? static_cast<QWidget *>(dialog->m_notify)
                                                             : static_cast<QWidget *>(dialog->m_notNow));
    return dialog;
}

MobileComingSoonDialog::MobileComingSoonDialog(QWidget *anchor, FirebaseServices &firebase,
                                               std::optional<QString> organisationId)
    : ModalOverlay(anchor, QColor(0, 0, 0, 0x8A))
    , m_firebase(firebase)
    , m_organisationId(std::move(organisationId))
{
    setObjectName(QStringLiteral("mobile-coming-soon"));
    auto *card = new Card(this);
    setCard(card);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // Left: the phone on a dotted ground, standing on the bottom edge.
    auto *phoneColumn = new QWidget;
    auto *phoneLayout = new QVBoxLayout(phoneColumn);
    phoneLayout->setContentsMargins(0, 24, 0, 0);
    phoneLayout->addStretch(1);
    // The stretch above and the zero bottom margin put the phone's open end on the column's lower
    // edge.
    phoneLayout->addWidget(new PhonePreview(phoneColumn), 0, Qt::AlignHCenter | Qt::AlignBottom);
    auto *dots = new DsDotGrid(12, phoneColumn, card);
    dots->setFixedWidth(150);
    row->addWidget(dots);

    // Right: eyebrow, heading, status line, buttons.
    auto *content = new QWidget(card);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(0);
    column->addWidget(new DsEyebrow(QStringLiteral("Brisko mobile · soon"), 10.5, std::nullopt, content));
    column->addSpacing(10);
    auto *heading = new DsText(QStringLiteral("Your agent's approvals, wherever you are."), [](const Theme &t) {
        return BriskoType::sans(700, 17, {.color = CampaignPalette{t.isDark()}.ink(), .height = 1.3});
    }, content);
    heading->setMaxLines(3);
    column->addWidget(heading);
    column->addSpacing(8);
    // The style function reads m_state when it is called, so one text object serves both the muted
    // and the error colour.
    m_status = new DsText(QString(), [this](const Theme &t) {
        const CampaignPalette palette{t.isDark()};
        return BriskoType::sans(400, 12.5, {.color = m_state == Notify::failed ? palette.err() : palette.muted(),
                                            .height = 1.45});
    }, content);
    m_status->setObjectName(QStringLiteral("mobile-status"));
    m_status->setMaxLines(3);
    column->addWidget(m_status);
    column->addStretch(1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_notify = new BriskoButton(content, QStringLiteral("Get notified"), ButtonVariant::Primary);
    m_notify->setObjectName(QStringLiteral("mobile-get-notified"));
    {
        // The 14-pixel spinner takes the label's place while the note is written.
        auto *over = new QHBoxLayout(m_notify);
        over->setContentsMargins(0, 0, 0, 0);
        m_spinner = new BriskoBusyLabel(QString(), m_notify);
        over->addWidget(m_spinner, 0, Qt::AlignCenter);
        const auto follow = [this] { m_spinner->setColor(m_notify->buttonStyle().foreground); };
        follow();
        // The spinner is the context of this connection, so a theme change cannot call follow once
        // the spinner is gone.
        connect(&ActiveTheme::instance(), &ActiveTheme::changed, m_spinner, follow);
        m_spinner->hide();
    }
    // Measured while the label is still set, since setState empties it for the busy state.
    m_notify->setMinimumWidth(m_notify->sizeHint().width()); // the same width while it spins
    m_notNow = new BriskoButton(content, QStringLiteral("Not now"), ButtonVariant::Ghost);
    m_notNow->setObjectName(QStringLiteral("mobile-not-now"));
    m_done = new BriskoButton(content, QStringLiteral("Done"), ButtonVariant::Primary);
    m_done->setObjectName(QStringLiteral("mobile-done"));
    buttons->addWidget(m_notify);
    buttons->addWidget(m_notNow);
    buttons->addWidget(m_done);
    buttons->addStretch(1);
    column->addLayout(buttons);
    // The content takes what the phone's side leaves: 460 - 150 = 310, or 266 within its margins.
    row->addWidget(content, 1);

    connect(m_notify, &QAbstractButton::clicked, this, &MobileComingSoonDialog::requestNotify);
    connect(m_notNow, &QAbstractButton::clicked, this, &MobileComingSoonDialog::dismiss);
    connect(m_done, &QAbstractButton::clicked, this, &MobileComingSoonDialog::dismiss);
    // Comes last because setState uses the status line, the spinner and all three buttons.
    setState(Notify::idle);
}

void MobileComingSoonDialog::requestNotify()
{
    // A second click cannot start a second write while one is running or after one succeeded; the
    // failed state passes, so the user can retry.
    if (m_state == Notify::busy || m_state == Notify::done || !m_organisationId)
        return;
    // The returned task is dropped on purpose: QCoro starts it at once and it runs on without a
    // holder.
    runNotify(m_organisationId);
}

QCoro::Task<> MobileComingSoonDialog::runNotify(std::optional<QString> organisationId)
{
    // The dialog can be closed and deleted while the write is awaited; this pointer then turns
    // null.
    QPointer<MobileComingSoonDialog> self(this);
    FirebaseServices &firebase = m_firebase;
    const std::optional<cloud::User> user = firebase.auth().currentUser();
    setState(Notify::busy);
    bool ok = false;
    try {
        // A missing user takes the same way out as a failed write: the throw is caught below and
        // ends in the failed state.
        if (!user)
            throw std::runtime_error("Not signed in");
        // A merge: every other field of the user's document, and any key of the note this write
        // does not set, stays as it is.
        QVariantMap note{{QStringLiteral("at"), cloud::FieldValue::serverTimestamp()},
                         {QStringLiteral("surface"), QStringLiteral("mobile_coming_soon")}};
        if (organisationId)
            note.insert(QStringLiteral("organisationId"), *organisationId);
        const QVariantMap data{{QStringLiteral("mobileInterest"), note}};
        const cloud::DocumentReference ref = firebase.users().doc(user->uid);
        co_await ref.set(data, cloud::SetOptions::mergeAll());
        ok = true;
    } catch (const std::exception &) {
        ok = false; // shown only as the failed state's sentence
    }
    // Nothing of the dialog may be touched before this check. Closing the dialog does not stop the
    // coroutine, which simply ends here.
    if (!self)
        co_return;
    setState(ok ? Notify::done : Notify::failed);
}

void MobileComingSoonDialog::setState(Notify state)
{
    // Set before the text changes, because the status line's style function reads it.
    m_state = state;
    const bool done = state == Notify::done;
    const bool busy = state == Notify::busy;
    m_status->setText(done ? QStringLiteral("Thanks — we'll email you when it's ready.")
                           : state == Notify::failed ? QStringLiteral("Couldn't save that just now. Try again later.")
                                                     : QString());
    // Idle and busy have no sentence, so a retry also hides the message of the failure before it.
    m_status->setVisible(done || state == Notify::failed);
    m_status->update();
    m_notify->setVisible(!done);
    m_notNow->setVisible(!done);
    m_done->setVisible(done);
    // Disabling the focused button makes the overlay hold the keyboard, and enabling it after a
    // failure gives the keyboard back. On success the button is already hidden by this point, so
    // the overlay does not return the keyboard to it.
    m_notify->setEnabled(!busy && m_organisationId.has_value());
    m_notify->setText(busy ? QString() : QStringLiteral("Get notified"));
    m_spinner->setVisible(busy);
    // A closed dialog lives on until its deferred deletion, and a write that finishes in that gap
    // must not pull the keyboard away from the window.
    if (done && isOpen())
        m_done->setFocus(Qt::OtherFocusReason);
}
