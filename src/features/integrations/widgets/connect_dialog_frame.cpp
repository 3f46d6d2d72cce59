/*
 * Builds and places the shell that the connection dialogs fill. The constructor lays the card out
 * once and leaves two open layouts, content and actions, for a subclass to add its widgets to.
 * Later changes in the card's size come back through eventFilter, which queues layoutCard to fit
 * and centre the card again.
 */
#include "src/features/integrations/widgets/connect_dialog_frame.h"

#include "src/design/platform_visuals.h"
#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/ds_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr qreal kBarrierOpacity = 0.54;

class Card : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The style is read at paint time, so a repaint after a theme change picks up the new
        // colour and radius.
        const DialogStyle &st = AppTheme::of(this).dialog;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(st.background);
        p.drawRoundedRect(QRectF(rect()), st.radius, st.radius);
    }
};

} // namespace

PlatformLogoBadge::PlatformLogoBadge(AdPlatform platform, int tile, int logo, bool round, QWidget *parent)
    : QWidget(parent)
    , m_platform(platform)
    , m_logo(logo)
    , m_round(round)
{
    setFixedSize(tile, tile);
}

void PlatformLogoBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ThemeTokens::withOpacity(PlatformVisuals::brandColor(m_platform), 0.12));
    const QRectF box(rect());
    if (m_round)
        p.drawEllipse(box);
    else
        p.drawRoundedRect(box, 10, 10);
    // Asked for at the screen's pixel ratio to stay sharp on scaled displays. The next line
    // centres it: a logo of 18 in a tile of 34 leaves 8 on each side.
    const QPixmap logo = PlatformVisuals::logo(m_platform, m_logo, devicePixelRatioF());
    p.drawPixmap(QPointF((width() - m_logo) / 2.0, (height() - m_logo) / 2.0), logo);
}

ConnectDialogFrame::ConnectDialogFrame(AdPlatform platform, const QString &title, QWidget *host)
    : ModalOverlay(host, ThemeTokens::withOpacity(AppTheme::of(host).scheme.scrim, kBarrierOpacity))
{
    setWindowTitle(title);
    auto *card = new Card(this);
    setCard(card);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(0);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(12);
    titleRow->addWidget(new PlatformLogoBadge(platform, 34, 18, true, card));
    auto *titleText = new DsText(title, [](const Theme &t) { return t.dialog.title; }, card);
    titleText->setObjectName(QStringLiteral("dialog-title"));
    titleRow->addWidget(titleText, 1);
    column->addLayout(titleRow);
    column->addSpacing(16);

    auto *body = new QWidget(card);
    // A fixed width makes long texts wrap and the card change in height, not width, when the
    // content changes.
    body->setFixedWidth(460);
    m_content = new QVBoxLayout(body);
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(12);
    column->addWidget(body);
    column->addSpacing(20);

    m_actions = new QHBoxLayout;
    m_actions->setSpacing(8);
    // The stretch goes in first, so buttons added later gather at the trailing edge.
    m_actions->addStretch();
    column->addLayout(m_actions);
    // Needed for eventFilter to see the card's layout requests.
    card->installEventFilter(this);
}

void ConnectDialogFrame::open()
{
    ModalOverlay::open(card());
}

void ConnectDialogFrame::layoutCard()
{
    card()->adjustSize();
    // Centred, but never less than 12 from the top: a 500 high card sits at 100 in a 700 high
    // window, and at 12 instead of 5 in one 510 high. A card taller than the window thus keeps its
    // title in view.
    card()->move((width() - card()->width()) / 2, std::max(12, (height() - card()->height()) / 2));
}

// Queued so that the card is resized after the current event has been handled, not in the middle
// of its own layout pass. The event is still passed on, since the card needs it too.
bool ConnectDialogFrame::eventFilter(QObject *watched, QEvent *event)
{
    // The card grows and shrinks as the dialog changes face.
    if (watched == card() && event->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, [this] { layoutCard(); }, Qt::QueuedConnection);
    return ModalOverlay::eventFilter(watched, event);
}
