#include "src/features/knowledge/widgets/knowledge_dialog.h"

#include "src/design/brisko_button.h"
#include "src/design/theme/app_theme.h"
#include "src/features/knowledge/controllers/knowledge_controller.h"
#include "src/widgets/ds/arrival_guard.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/shell/busy_spinner.h"
#include "src/widgets/shell/modal_card.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr qreal kBarrierOpacity = 0.54;

} // namespace

KnowledgeDialog::KnowledgeDialog(KnowledgeController &controller, const Options &options, QWidget *host)
    : ModalOverlay(host, ThemeTokens::withOpacity(AppTheme::of(host).scheme.scrim, kBarrierOpacity))
    , m_controller(controller)
    , m_options(options)
{
    auto *card = new ModalCard(this);
    setCard(card);
    card->setFixedWidth(options.width);
    if (options.height > 0)
        card->setFixedHeight(options.height);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(0);
    column->addWidget(new DsText(options.title, [](const Theme &t) { return t.dialog.title; }, card));
    column->addSpacing(12);
    if (!options.intro.isEmpty()) {
        auto *intro = new DsText(options.intro, [](const Theme &t) { return t.text.bodyMedium.withColor(t.colors.mutedText); }, card);
        intro->setMaxLines(4);
        column->addWidget(intro);
        column->addSpacing(16);
    }
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(0);
    column->addLayout(m_body, 1);
    m_error = new DsText(QString(), [](const Theme &t) { return t.text.bodySmall.withColor(t.scheme.error); }, card);
    m_error->setMaxLines(4);
    m_error->hide();
    column->addSpacing(12);
    column->addWidget(m_error);
    column->addSpacing(16);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch();
    m_cancel = new BriskoButton(card, QStringLiteral("Cancel"), ButtonVariant::Ghost);
    m_primary = new BriskoButton(card, options.primaryLabel, ButtonVariant::Primary);
    m_primary->setMinimumWidth(m_primary->sizeHint().width());
    m_spinner = new BusySpinner(18, m_primary, AppTheme::of(this).buttons.primary.foreground);
    m_spinner->hide();
    actions->addWidget(m_cancel);
    actions->addWidget(m_primary);
    column->addLayout(actions);

    connect(m_cancel, &QAbstractButton::clicked, this, [this] { finish(false); });
    connect(m_primary, &QAbstractButton::clicked, this, &KnowledgeDialog::requestSubmit);
    connect(&m_controller, &KnowledgeController::changed, this, &KnowledgeDialog::refresh);
    keepTypedText();
    ds::repaintOnThemeChange(this);
    refresh();
}

KnowledgeDialog::~KnowledgeDialog() = default;

void KnowledgeDialog::open()
{
    card()->adjustSize();
    QWidget *focus = focusOnOpen();
    ModalOverlay::open(focus ? focus : card());
}

void KnowledgeDialog::finish(bool accepted)
{
    if (!isOpen())
        return;
    emit finished(accepted);
    close();
}

bool KnowledgeDialog::dismissible() const
{
    // A dialog that a click outside closes goes also while it saves (the save completes); the
    // imports stay until the server has answered.
    return m_options.barrierCloses || !m_controller.busy();
}

void KnowledgeDialog::dismiss()
{
    if (dismissible())
        finish(false);
}

void KnowledgeDialog::barrierClicked()
{
    // Nothing typed is at stake here (that is asked about first). The imports close only by
    // their own buttons.
    if (m_options.barrierCloses)
        finish(false);
}

QString KnowledgeDialog::shownError() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

void KnowledgeDialog::requestSubmit()
{
    // One import for a double Return or a double click, even when the first failed at once and
    // left the dialog as it was (the gate shuts as an import starts: a refused field does not).
    if (m_controller.busy() || press_gate::isShut(this))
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
    if (busy)
        m_spinner->move(m_primary->bodyRect().center() - QPoint(9, 9));
    const QString error = m_controller.error();
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
    if (isOpen())
        layoutCard();
}

void KnowledgeDialog::layoutCard()
{
    QWidget *box = card();
    if (m_options.height <= 0)
        box->adjustSize();
    // A dialog taller than the window keeps 20 pixels of the barrier above and below.
    const int maxHeight = qMax(200, height() - 40);
    if (box->height() > maxHeight)
        box->resize(box->width(), maxHeight);
    box->move((width() - box->width()) / 2, (height() - box->height()) / 2);
}
