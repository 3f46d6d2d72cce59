/*
 * Builds a modal card over a host widget and fits it to the space there. The constructor stacks a
 * title, a scroll area and a row of actions in the card, and keeps the layouts that subclasses and
 * callers fill later. layoutCard then derives the geometry from the chosen width, the overlay's
 * size and the height of the content. Code that changes the body of an open dialog has to call
 * relayout, or the card keeps its old height.
 */
#include "src/features/reports/widgets/report_dialog.h"

#include "src/design/brisko_button.h"
#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/shell/modal_card.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr qreal kBarrierOpacity = 0.54;
constexpr int kCardPadding = 48;  // 24 on either side of the body
constexpr int kWindowMargin = 12; // kept free beside a card narrowed to the window
constexpr int kNarrowest = 240;
} // namespace

ReportDialog::ReportDialog(const Options &options, QWidget *host)
    : ModalOverlay(host, ThemeTokens::withOpacity(AppTheme::of(host).scheme.scrim, kBarrierOpacity)), m_options(options)
{
    keepTypedText();
    auto *card = new ModalCard(this);
    setCard(card);
    card->resize(options.width + kCardPadding, card->height());
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(0);
    column->addWidget(new DsText(options.title, [](const Theme &t) { return t.dialog.title; }, card));
    column->addSpacing(14);
    m_scroll = new QScrollArea(card);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    m_body = new QVBoxLayout(content);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(0);
    m_scroll->setWidget(content);
    content->setAutoFillBackground(false); // after setWidget, which turns it on: the card shows through
    column->addWidget(m_scroll, 1);
    column->addSpacing(16);
    m_actions = new QHBoxLayout;
    m_actions->setSpacing(8);
    m_actions->addStretch();
    column->addLayout(m_actions);
    ds::repaintOnThemeChange(this);
}

// Clicking only runs `onClick`: the dialog stays open unless that callback dismisses it. The
// callback is called without a check for empty, so it must hold something callable.
BriskoButton *ReportDialog::addAction(const QString &label, bool primary, std::function<void()> onClick)
{
    auto *button = new BriskoButton(card(), label, primary ? ButtonVariant::Primary : ButtonVariant::Ghost);
    connect(button, &QAbstractButton::clicked, this, [onClick = std::move(onClick)] { onClick(); });
    m_actions->addWidget(button);
    return button;
}

void ReportDialog::openWith(QWidget *focus)
{
    ModalOverlay::open(focus ? focus : card());
}

void ReportDialog::dismiss()
{
    close();
}

void ReportDialog::barrierClicked()
{
    if (m_options.barrierCloses)
        dismiss();
}

void ReportDialog::relayout()
{
    if (isOpen())
        layoutCard();
}

void ReportDialog::layoutCard()
{
    QWidget *box = card();
    // Its own width where the window has room, else the window's less a margin on either side.
    const int cardWidth = std::max(kNarrowest, std::min(m_options.width + kCardPadding, width() - 2 * kWindowMargin));
    // With a width of 440 the card wants 488. An overlay 400 wide leaves 400 - 24 = 376 for the
    // card and 328 for the body.
    const int bodyWidth = cardWidth - kCardPadding;
    // As tall as the content at that width, at most the window less 20 above and below; the
    // body scrolls.
    QWidget *content = m_scroll->widget();
    content->adjustSize();
    // What the card needs besides the body: margins, title, spacings and actions.
    const int chrome = box->layout()->sizeHint().height() - m_scroll->sizeHint().height();
    const int contentHeight = content->hasHeightForWidth() ? content->heightForWidth(bodyWidth) : content->sizeHint().height();
    const int wanted = chrome + contentHeight;
    // The upper bound never drops below 200, so it stays above the lower bound of 120, as
    // std::clamp requires, even in a very low window. An overlay 600 high allows 560.
    const int height = std::clamp(wanted, 120, std::max(200, this->height() - 40));
    box->resize(cardWidth, height);
    box->move((width() - box->width()) / 2, (this->height() - box->height()) / 2);
}
