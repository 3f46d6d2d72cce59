/*
 * Provides a stack of banners, each with an optional remedy button, and a modal list of past
 * changes. The stack is rebuilt from the list it is given, runs the callbacks supplied at
 * construction and hides itself when that list is empty. The dialog turns the feed into row
 * widgets once, while it is built, then sizes its card from the overlay and the height of those
 * rows, scrolling what does not fit.
 */
#include "src/features/dashboard/screens/home/home_blockers.h"

#include "src/design/brisko_type.h"
#include "src/design/theme/app_theme.h"
#include "src/features/dashboard/widgets/change_rows.h"
#include "src/features/dashboard/widgets/dash_controls.h"
#include "src/features/dashboard/widgets/dash_kit.h"
#include "src/features/dashboard/widgets/dash_shimmer.h"
#include "src/features/dashboard/widgets/dash_tokens.h"
#include "src/widgets/ds/brisko_banner.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

HomeBlockers::HomeBlockers(std::function<void()> reconnect, std::function<void()> retry, QWidget *parent)
    : QWidget(parent), m_reconnect(std::move(reconnect)), m_retry(std::move(retry))
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(12);
    // Starts hidden because setBlockers returns early on a first empty list and so does not reach
    // the setVisible at its end.
    hide();
}

void HomeBlockers::setBlockers(const QList<home::Blocker> &blockers)
{
    if (blockers == m_blockers && m_banners.size() == blockers.size())
        return;
    m_blockers = blockers;
    for (QWidget *b : std::as_const(m_banners)) {
        // Hidden at once because the deletion waits for the event loop: a box layout skips hidden
        // widgets, so the old banners take no room beside the new ones meanwhile.
        b->hide();
        b->deleteLater(); // the banner whose button led here may still be running
    }
    m_banners.clear();
    for (const home::Blocker &b : blockers) {
        BriskoBannerOptions o;
        o.title = b.title;
        o.message = b.message;
        o.variant = b.warning ? BriskoBannerVariant::warning : BriskoBannerVariant::info;
        switch (b.remedy) {
        case home::Blocker::Remedy::reconnect:
            o.actionLabel = QStringLiteral("Reconnect");
            o.onAction = m_reconnect;
            o.icon = QStringLiteral("plug");
            break;
        case home::Blocker::Remedy::retry:
            o.actionLabel = QStringLiteral("Retry");
            o.onAction = m_retry;
            break;
        case home::Blocker::Remedy::none: break;
        }
        auto *banner = new BriskoBanner(o, this);
        m_column->addWidget(banner);
        m_banners.append(banner);
    }
    setVisible(!blockers.isEmpty());
}

// ---------------------------------------------------------------------------------------------

namespace {

QColor barrierFor(const QWidget *anchor)
{
    return AppTheme::of(anchor).isDark() ? QColor(0, 0, 0, 128) : QColor(0x0F, 0x1B, 0x3D, 82);
}

} // namespace

ChangeHistoryDialog *ChangeHistoryDialog::open(QWidget *anchor, const ChangeFeed &feed, std::function<QDateTime()> now)
{
    auto *dialog = new ChangeHistoryDialog(anchor, feed, std::move(now));
    // The static open of this class hides the inherited one, so the base version has to be named.
    dialog->ModalOverlay::open(dialog->card());
    return dialog;
}

ChangeHistoryDialog::ChangeHistoryDialog(QWidget *anchor, const ChangeFeed &feed, std::function<QDateTime()> now)
    : ModalOverlay(anchor, barrierFor(anchor))
{
    setObjectName(QStringLiteral("change-history-dialog"));
    auto *card = new DashCard(this, 16);
    card->setFocusPolicy(Qt::StrongFocus);
    setCard(card);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 16, 12, 16);
    column->setSpacing(10);
    m_header = new QWidget(card);
    auto *head = new QHBoxLayout(m_header);
    head->setContentsMargins(0, 0, 0, 0);
    head->addWidget(dashText(QStringLiteral("Change history · last 30 days"),
                             [](const DashTokens &t) { return BriskoType::sans(700, 17, {.color = t.strongInk()}); }),
                    1);
    head->addWidget(new DashIconButton(QStringLiteral("x"), [this] { dismiss(); }, {.toolTip = QStringLiteral("Close"), .size = 28}));
    column->addWidget(m_header);
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 8, 0);
    rows->setSpacing(0);
    for (const ChangeEntry &e : feed.changes) {
        rows->addWidget(new ChangeRow(e, now));
        ++m_rows;
    }
    rows->addStretch();
    m_scroll = new QScrollArea(card);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setWidget(list);
    // QScrollArea::setWidget turns the widget's autoFillBackground on, so switching it off lasts
    // only when done after that call.
    list->setAutoFillBackground(false); // the card shows through
    m_scroll->setVisible(m_rows > 0);
    column->addWidget(m_scroll, 1);
}

void ChangeHistoryDialog::layoutCard()
{
    QWidget *c = card();
    if (!c)
        return;
    // An overlay 1000 wide gives a card of 640; at 500 the card is 452, with 24 free on each side;
    // at 300 the floor of 280 wins over 252.
    const int width = std::min(640, std::max(280, this->width() - 48));
    int listHeight = 0;
    if (m_rows > 0) {
        QWidget *list = m_scroll->widget();
        const int inner = width - 20 - 12 - 8;
        listHeight = list->hasHeightForWidth() ? list->heightForWidth(inner) : list->sizeHint().height();
    }
    // Mirrors the column built in the constructor: margins of 16 above and below, and the spacing
    // of 10 that counts only while the list is visible. A change there has to be repeated here.
    const int chrome = 16 + m_header->sizeHint().height() + (m_rows > 0 ? 10 : 0) + 16;
    // A header of 28 and rows of 900 come to 970, so the card stops at 720, or at 552 in an
    // overlay 600 high. With an empty feed the same header gives 60.
    const int height = std::min({720, this->height() - 48, chrome + listHeight});
    c->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}
