#include "src/features/integrations/widgets/connect_dialog_frame.h"

#include "src/design/platform_visuals.h"
#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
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
    const QPixmap logo = PlatformVisuals::logo(m_platform, m_logo, devicePixelRatioF());
    p.drawPixmap(QPointF((width() - m_logo) / 2.0, (height() - m_logo) / 2.0), logo);
}

ConnectDialogFrame::ConnectDialogFrame(AdPlatform platform, const QString &title, QWidget *host)
    : QWidget(host ? host->window() : QApplication::activeWindow())
{
    setWindowTitle(title);
    hide();
    if (host && parentWidget()) {
        const Brightness brightness = AppTheme::of(host).brightness;
        if (brightness != AppTheme::of(parentWidget()).brightness)
            AppTheme::pinBrightness(this, brightness);
    }

    m_card = new Card(this);
    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(0);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(12);
    titleRow->addWidget(new PlatformLogoBadge(platform, 34, 18, true, m_card));
    auto *titleText = new DsText(title, [](const Theme &t) { return t.dialog.title; }, m_card);
    titleText->setObjectName(QStringLiteral("dialog-title"));
    titleRow->addWidget(titleText, 1);
    column->addLayout(titleRow);
    column->addSpacing(16);

    auto *body = new QWidget(m_card);
    body->setFixedWidth(460);
    m_content = new QVBoxLayout(body);
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(12);
    column->addWidget(body);
    column->addSpacing(20);

    m_actions = new QHBoxLayout;
    m_actions->setSpacing(8);
    m_actions->addStretch();
    column->addLayout(m_actions);
    m_card->installEventFilter(this);
    ds::repaintOnThemeChange(this);
}

ConnectDialogFrame::~ConnectDialogFrame() = default;

void ConnectDialogFrame::open()
{
    if (m_open)
        return;
    m_open = true;
    if (QWidget *window = parentWidget()) {
        window->installEventFilter(this);
        setGeometry(window->rect());
    }
    QWidget::show();
    raise();
    place();
    setFocus(Qt::OtherFocusReason);
}

void ConnectDialogFrame::close()
{
    if (!m_open)
        return;
    m_open = false;
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
    hide();
    emit finished();
}

void ConnectDialogFrame::place()
{
    m_card->adjustSize();
    if (!parentWidget()) {
        resize(m_card->size());
        m_card->move(0, 0);
        return;
    }
    m_card->move((width() - m_card->width()) / 2, std::max(12, (height() - m_card->height()) / 2));
}

void ConnectDialogFrame::resizeEvent(QResizeEvent *)
{
    if (parentWidget())
        place();
}

void ConnectDialogFrame::paintEvent(QPaintEvent *)
{
    if (!parentWidget())
        return;
    QPainter p(this);
    p.fillRect(rect(), ThemeTokens::withOpacity(AppTheme::of(this).scheme.scrim, kBarrierOpacity));
}

void ConnectDialogFrame::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (!m_card->geometry().contains(event->position().toPoint()))
        close();
}

void ConnectDialogFrame::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool ConnectDialogFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    if (watched == m_card && event->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, [this] { place(); }, Qt::QueuedConnection);
    return false;
}
