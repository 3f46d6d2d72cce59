#include "src/features/knowledge/widgets/knowledge_dialog.h"

#include "src/design/brisko_button.h"
#include "src/design/theme/app_theme.h"
#include "src/features/knowledge/controllers/knowledge_controller.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/shell/busy_spinner.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr qreal kBarrierOpacity = 0.54;

class DialogCard : public QWidget {
public:
    explicit DialogCard(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Theme &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(t.colors.hairline, 1));
        p.setBrush(t.dialog.background);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), t.dialog.radius, t.dialog.radius);
    }
};

} // namespace

KnowledgeDialog::KnowledgeDialog(KnowledgeController &controller, const Options &options, QWidget *host)
    : QWidget(host ? host->window() : QApplication::activeWindow())
    , m_controller(controller)
    , m_options(options)
{
    hide();
    setFocusPolicy(Qt::NoFocus);
    if (host && parentWidget()) {
        const Brightness brightness = AppTheme::of(host).brightness;
        if (brightness != AppTheme::of(parentWidget()).brightness)
            AppTheme::pinBrightness(this, brightness);
    }

    m_card = new DialogCard(this);
    m_card->setFixedWidth(options.width);
    if (options.height > 0)
        m_card->setFixedHeight(options.height);
    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(0);
    auto *title = new DsText(options.title, [](const Theme &t) { return t.dialog.title; }, m_card);
    column->addWidget(title);
    column->addSpacing(12);
    if (!options.intro.isEmpty()) {
        auto *intro = new DsText(options.intro, [](const Theme &t) { return t.text.bodyMedium.withColor(t.colors.mutedText); }, m_card);
        intro->setMaxLines(4);
        column->addWidget(intro);
        column->addSpacing(16);
    }
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(0);
    column->addLayout(m_body, 1);
    m_error = new DsText(QString(), [](const Theme &t) { return t.text.bodySmall.withColor(t.scheme.error); }, m_card);
    m_error->setMaxLines(4);
    m_error->hide();
    column->addSpacing(12);
    column->addWidget(m_error);
    column->addSpacing(16);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch();
    m_cancel = new BriskoButton(m_card, QStringLiteral("Cancel"), ButtonVariant::Ghost);
    m_primary = new BriskoButton(m_card, options.primaryLabel, ButtonVariant::Primary);
    m_primary->setMinimumWidth(m_primary->sizeHint().width());
    m_spinner = new BusySpinner(18, m_primary, AppTheme::of(this).buttons.primary.foreground);
    m_spinner->hide();
    actions->addWidget(m_cancel);
    actions->addWidget(m_primary);
    column->addLayout(actions);

    connect(m_cancel, &QAbstractButton::clicked, this, [this] { finish(false); });
    connect(m_primary, &QAbstractButton::clicked, this, &KnowledgeDialog::requestSubmit);
    connect(&m_controller, &KnowledgeController::changed, this, &KnowledgeDialog::refresh);
    ds::repaintOnThemeChange(this);
    refresh();
}

KnowledgeDialog::~KnowledgeDialog() = default;

void KnowledgeDialog::open()
{
    if (m_open)
        return;
    m_open = true;
    m_card->adjustSize();
    if (QWidget *window = parentWidget()) {
        window->installEventFilter(this);
        setGeometry(window->rect());
    } else {
        resize(m_card->size() + QSize(48, 48));
    }
    QWidget::show();
    raise();
    place();
    if (QWidget *first = focusOnOpen())
        first->setFocus(Qt::OtherFocusReason);
    else
        m_card->setFocus(Qt::OtherFocusReason);
}

void KnowledgeDialog::finish(bool accepted)
{
    if (!m_open)
        return;
    m_open = false;
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
    hide();
    emit finished(accepted);
}

QString KnowledgeDialog::shownError() const
{
    return m_error->isVisible() || !m_error->isHidden() ? m_error->text() : QString();
}

void KnowledgeDialog::requestSubmit()
{
    if (m_controller.busy())
        return;
    submit();
}

void KnowledgeDialog::notice(const QString &text)
{
    if (m_notice)
        m_notice(parentWidget() ? parentWidget() : this, text, 4000);
}

void KnowledgeDialog::refresh()
{
    const bool busy = m_controller.busy();
    m_cancel->setEnabled(!busy);
    m_primary->setEnabled(!busy);
    m_primary->setText(busy ? QString() : m_options.primaryLabel);
    m_spinner->setVisible(busy);
    if (busy) {
        const QRect body = m_primary->bodyRect();
        m_spinner->move(body.center() - QPoint(9, 9));
    }
    const QString error = m_controller.error();
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
    if (m_open)
        place();
}

void KnowledgeDialog::place()
{
    if (m_options.height <= 0)
        m_card->adjustSize();
    const int maxHeight = qMax(200, height() - 40);
    if (m_card->height() > maxHeight)
        m_card->resize(m_card->width(), maxHeight);
    m_card->move((width() - m_card->width()) / 2, (height() - m_card->height()) / 2);
}

void KnowledgeDialog::resizeEvent(QResizeEvent *)
{
    place();
}

void KnowledgeDialog::paintEvent(QPaintEvent *)
{
    if (!parentWidget())
        return;
    QPainter p(this);
    p.fillRect(rect(), ThemeTokens::withOpacity(AppTheme::of(this).scheme.scrim, kBarrierOpacity));
}

void KnowledgeDialog::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    // A save that runs on completes; the dialog just goes.
    if (m_options.barrierCloses && !m_card->geometry().contains(event->position().toPoint()))
        finish(false);
}

void KnowledgeDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        if (m_options.barrierCloses || !m_controller.busy())
            finish(false);
        return;
    }
    QWidget::keyPressEvent(event);
}

bool KnowledgeDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return false;
}
