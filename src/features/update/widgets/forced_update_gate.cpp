/*
 * Stacks a page, a dim layer, a strip of window controls and the update card in one widget, and
 * picks from the controller's urgency and prompt state which of them show. refresh() runs at the
 * end of construction and again on the controller's changed signal; it creates or deletes the
 * card, switches the key filter and ends in relayout(). The gate has no layout manager, so
 * relayout() sets geometry and stacking by hand, also after a resize or a LayoutRequest. Once the
 * card reports a started installer, a short timer runs the window closer.
 */
#include "src/features/update/widgets/forced_update_gate.h"

#include "src/core/platform/desktop_window.h"
#include "src/design/brisko_button.h"
#include "src/features/update/controllers/update_controller.h"
#include "src/features/update/widgets/update_card.h"
#include "src/widgets/ds/window_title_bar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace {

constexpr int kRequiredMargin = 24;
constexpr int kCornerMargin = 20;
constexpr int kNarrowMargin = 16;
constexpr int kCloseDelayMs = 600;

// The dimmed layer over a blocked page: black at 55 %, taking every pointer event.
class Blocker : public QWidget {
public:
    explicit Blocker(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("update-blocker"));
        setAttribute(Qt::WA_NoMousePropagation);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 140)); }
    bool event(QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
            event->accept();
            return true;
        default:
            return QWidget::event(event);
        }
    }
};

} // namespace

ForcedUpdateGate::ForcedUpdateGate(QWidget *page, UpdateController *controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_page(page ? page : new QWidget)
    , m_closeWindow([] { DesktopWindow::destroy(); })
{
    setObjectName(QStringLiteral("forced-update-gate"));
    m_page->setParent(this);
    m_page->show();
    // Without a controller m_blocker and m_frame stay null and refresh() never runs, so blocking()
    // is false and relayout() only sizes the page.
    if (!m_controller)
        return;
    m_blocker = new Blocker(this);
    m_blocker->hide();
    // The window's own controls over the dim: a drag area over the free width, then minimise,
    // maximise and close, where the page's title bar has them.
    m_frame = new QWidget(this);
    m_frame->setObjectName(QStringLiteral("update-window-frame"));
    auto *frameRow = new QHBoxLayout(m_frame);
    frameRow->setContentsMargins(0, 0, 4, 0);
    frameRow->setSpacing(0);
    auto *free = new QWidget;
    free->setFixedHeight(frameHeight);
    frameRow->addWidget(DesktopWindow::dragArea(free), 1);
    m_frameButtons = new WindowButtons(frameButtonSize, m_frame);
    frameRow->addWidget(m_frameButtons, 0, Qt::AlignVCenter);
    m_frame->hide();
    connect(m_controller, &UpdateController::changed, this, &ForcedUpdateGate::refresh);
    refresh();
}

bool ForcedUpdateGate::blocking() const
{
    return m_blocker && m_blocker->isVisible();
}

void ForcedUpdateGate::refresh()
{
    const bool required = m_controller->urgency() == UpdateUrgency::required;
    const bool prompt = m_controller->shouldPrompt();
    if (m_page) {
        // A blocked page takes no pointer input and nothing in it keeps or takes the focus.
        m_page->setEnabled(!required);
    }
    m_blocker->setVisible(required);
    m_frame->setVisible(required);
    // refresh() also runs when the urgency has not changed, so the flag makes sure the filter is
    // installed once per block and removed once after it.
    if (required && !m_guardingKeys) {
        // Installed last, so it sees each key before the filters the page installed.
        qApp->installEventFilter(this);
        m_guardingKeys = true;
    } else if (!required && m_guardingKeys) {
        qApp->removeEventFilter(this);
        m_guardingKeys = false;
    }
    if (prompt && !m_card) {
        m_card = new UpdateCard(*m_controller, required, this);
        connect(m_card, &UpdateCard::installerStarted, this, [this] {
            // The gate is the timer's context object, so a pending close is dropped if the gate is
            // destroyed before the 600 ms are over.
            QTimer::singleShot(kCloseDelayMs, this, [this] {
                if (m_closeWindow)
                    m_closeWindow();
            });
        });
    } else if (!prompt && m_card) {
        delete m_card;
        m_card = nullptr;
    }
    if (m_card) {
        m_card->setRequired(required);
        m_card->show();
        m_card->raise();
        // Focus is moved only when it lies outside the card, so a refresh does not pull it off
        // another control there. While an install runs the button is disabled and is passed over.
        if (required && (!QApplication::focusWidget() || !m_card->isAncestorOf(QApplication::focusWidget()))
            && m_card->primaryButton()->isEnabled())
            m_card->primaryButton()->setFocus(Qt::OtherFocusReason);
    }
    relayout();
}

// The box excludes the shadow. A required card is centred and its height limited: 600 wanted in a
// gate 500 high gives 452, with the top at 24. An optional card keeps its full height: in a 400 x
// 700 gate, which is narrow, a height of 200 gives x 16, y 484 and width 368.
QRect ForcedUpdateGate::cardBox(QSize size, bool required, int cardHeight)
{
    if (required) {
        const int width = std::min(UpdateCard::maxWidth, size.width() - 2 * kRequiredMargin);
        const int height = std::min(cardHeight, size.height() - 2 * kRequiredMargin);
        return QRect((size.width() - width) / 2, (size.height() - height) / 2, width, height);
    }
    if (size.width() < narrowWidth) {
        const int width = size.width() - 2 * kNarrowMargin;
        return QRect(kNarrowMargin, size.height() - kNarrowMargin - cardHeight, width, cardHeight);
    }
    const int width = std::min(UpdateCard::maxWidth, size.width() - 2 * kCornerMargin);
    return QRect(size.width() - kCornerMargin - width, size.height() - kCornerMargin - cardHeight, width, cardHeight);
}

void ForcedUpdateGate::relayout()
{
    if (m_page)
        m_page->setGeometry(rect());
    // Each raise() puts its widget on top, so the order of the calls gives page, dim, strip, card
    // from bottom to top. m_blocker and m_frame are created together, so one check covers both.
    if (m_blocker) {
        m_blocker->setGeometry(rect());
        m_blocker->raise();
        m_frame->setGeometry(0, 0, width(), frameHeight);
        m_frame->raise();
    }
    if (!m_card)
        return;
    const bool required = m_card->required();
    const int margin = m_card->shadowMargin();
    // The box width first, then the height the content needs at that width.
    const QRect probe = cardBox(size(), required, 0);
    const QRect box = cardBox(size(), required, m_card->heightForCardWidth(probe.width()));
    m_card->setGeometry(box.adjusted(-margin, -margin, margin, margin));
    m_card->raise();
}

void ForcedUpdateGate::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

// Installed on the application, this sees events for objects of other windows too, so keys are
// swallowed only for widgets of the gate's own window that lie outside the card. Objects that are
// not widgets pass through, and so do all keys once blocking() is false.
bool ForcedUpdateGate::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride: {
        if (!blocking())
            break;
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || widget->window() != window())
            break;
        if (m_card && (widget == m_card || m_card->isAncestorOf(widget)))
            break; // the card's own keys (Tab, Enter on its buttons)
        event->accept(); // also keeps the window's shortcuts from acting
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

bool ForcedUpdateGate::event(QEvent *event)
{
    // UpdateCard::refresh() posts this to its parent when its content may need another height.
    if (event->type() == QEvent::LayoutRequest)
        relayout();
    return QWidget::event(event);
}
