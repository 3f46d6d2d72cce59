#include "src/features/agent/widgets/assistant_turn.h"

#include "src/design/brisko_type.h"
#include "src/design/theme/active_theme.h"
#include "src/design/theme/app_theme.h"
#include "src/features/agent/models/agent_visual.h"
#include "src/features/agent/services/agent_run_service.h"
#include "src/features/agent/widgets/agent_stream.h"
#include "src/features/agent/widgets/agent_timeline.h"
#include "src/features/agent/widgets/inline_action_card.h"
#include "src/features/agent/widgets/markdown_view.h"
#include "src/features/agent/widgets/turn_actions.h"
#include "src/features/agent/widgets/visuals/agent_visual_card.h"
#include "src/widgets/ds/focus_handover.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QLabel>
#include <QPainter>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace {

TextStyle replyStyle(const Theme &theme) { return theme.text.bodyLarge; }

QColor onSurfaceVariant(const Theme &t)
{
    return t.scheme.onSurfaceVariant.isValid() ? t.scheme.onSurfaceVariant : t.scheme.onSurface;
}

// A chart card's place in the turn: it reaches into the turn's left margin so that its export
// buttons' icons line up with the column while their hover fill stands out to the left.
class ReachingCardItem : public QWidgetItem {
public:
    explicit ReachingCardItem(QWidget *card) : QWidgetItem(card) {}
    QSize sizeHint() const override { return QWidgetItem::sizeHint() - QSize(AgentVisualCard::actionReach, 0); }
    QSize minimumSize() const override
    {
        const QSize size = QWidgetItem::minimumSize();
        return {std::max(0, size.width() - AgentVisualCard::actionReach), size.height()};
    }
    int heightForWidth(int width) const override { return QWidgetItem::heightForWidth(width + AgentVisualCard::actionReach); }
    void setGeometry(const QRect &rect) override
    {
        QWidgetItem::setGeometry(rect.adjusted(-AgentVisualCard::actionReach, 0, 0, 0));
    }
};

// What making a chart's card costs, in rows: one for the card, and one for every hundred rows
// of its longest list (a ranking's entities, a trend's points, a table's rows).
int cardWeight(const AgentVisual &visual)
{
    qsizetype longest = 0;
    for (const QVariant &value : visual.json) {
        if (value.typeId() == QMetaType::QVariantList) {
            longest = std::max(longest, value.toList().size());
        } else if (value.typeId() == QMetaType::QVariantMap) {
            for (const QVariant &inner : value.toMap()) {
                if (inner.typeId() == QMetaType::QVariantList)
                    longest = std::max(longest, inner.toList().size());
            }
        }
    }
    return 1 + int(std::min<qsizetype>(longest / 100, 1000));
}

} // namespace

AssistantTurn::AssistantTurn(TurnContext context, const Message &message, QWidget *parent)
    : QWidget(parent), m_context(std::move(context)), m_message(message)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The margin the chart cards reach into; the transcript lines the contents up with its column.
    setContentsMargins(AgentVisualCard::actionReach, 0, 0, 0);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_timeline = new AgentTimeline(this);
    m_live = new MarkdownView({}, replyStyle, this);
    m_stream = new AgentStream(this);
    m_stopped = new DsText(QStringLiteral("Stopped"), [](const Theme &t) {
        return BriskoType::mono(11, {.color = onSurfaceVariant(t), .weight = 600});
    }, this);
    m_actions = new TurnActions(m_context.projectId, m_context.chatId, m_context.runs, this);
    m_empty = new DsText(QStringLiteral("No response yet."), [](const Theme &t) {
        return t.text.bodySmall.withColor(onSurfaceVariant(t));
    }, this);
    // Each part shows once the column holds it.
    for (QWidget *w : {static_cast<QWidget *>(m_timeline), static_cast<QWidget *>(m_live), static_cast<QWidget *>(m_stream),
                       static_cast<QWidget *>(m_stopped), static_cast<QWidget *>(m_actions), static_cast<QWidget *>(m_empty)})
        w->hide();
    m_nextTurn.setSingleShot(true);
    m_nextTurn.setInterval(0);
    connect(&m_nextTurn, &QTimer::timeout, this, [this] {
        m_cardWeightThisTurn = 0;
        if (m_cardsDeferred)
            rebuild();
    });

    if (m_context.runs && !message.id.isEmpty()) {
        QPointer self(this);
        m_eventsListener = m_context.runs->watchEvents(
            m_context.projectId, m_context.chatId, message.id,
            [this](const QList<AgentEvent> &events) { setEvents(events); },
            [this](const cloud::Error &error) {
                qWarning().noquote() << "[agent] a turn's steps stream failed:" << error.code();
                setEvents({});
            });
        m_actionsListener = m_context.runs->watchActions(
            m_context.projectId, m_context.chatId, message.id,
            [this](const QList<AgentAction> &actions) { setActions(actions); },
            [this](const cloud::Error &error) {
                qWarning().noquote() << "[agent] a turn's actions stream failed:" << error.code();
                setActions({});
            });
    }
    rebuild();
}

AssistantTurn::~AssistantTurn() = default;

void AssistantTurn::setMessage(const Message &message)
{
    m_message = message;
    rebuild();
}

void AssistantTurn::setEvents(const QList<AgentEvent> &events)
{
    m_events = events;
    rebuild();
}

void AssistantTurn::setActions(const QList<AgentAction> &actions)
{
    m_proposed = actions;
    QSet<QString> ids;
    for (const AgentAction &action : actions) {
        ids.insert(action.id);
        if (InlineActionCard *card = m_actionCards.value(action.id)) {
            card->setAction(action);
            continue;
        }
        ActionCardContext context{m_context.projectId, m_context.chatId, m_message.id, m_context.runs,
                                  m_context.integrations, m_context.notice, m_context.edits};
        auto *card = new InlineActionCard(std::move(context), action, this);
        card->hide();
        m_actionCards.insert(action.id, card);
    }
    QList<InlineActionCard *> gone;
    for (auto it = m_actionCards.begin(); it != m_actionCards.end();) {
        if (ids.contains(it.key())) {
            ++it;
            continue;
        }
        gone << it.value();
        it = m_actionCards.erase(it);
    }
    rebuild(); // out of the column first
    qDeleteAll(gone);
}

int AssistantTurn::heightForWidth(int width) const { return m_column->totalHeightForWidth(width); }

QStringList AssistantTurn::shownItems() const { return m_shown; }

QList<AgentVisualCard *> AssistantTurn::visualCards() const { return m_shownCards; }

// Top to bottom: the steps (when there are any), the reply's text segments, one card per
// proposed action, then by status the live text and status line, or "Stopped" and the actions.
// Only what changed is laid out again: a later turn making the cards left for it adds them
// among the parts already shown, which stay as they are.
void AssistantTurn::rebuild()
{
    // A part with the keyboard (the rating a dialog just gave it back to) keeps it when it shows
    // again; a chart that goes hands it to its neighbour. While parts are hidden the keyboard
    // waits on the turn, never on the window's next control.
    focus_handover::Handover handover(this);
    QList<Part> parts;
    m_shown.clear();
    bool anything = false;
    const auto add = [&](QWidget *w, int gapAbove, const QString &tag) {
        parts.append({w, gapAbove});
        m_shown << tag;
        anything = true;
    };

    const QString reply = m_message.content.trimmed();
    if (!m_events.isEmpty()) {
        m_timeline->setEvents(m_events);
        add(m_timeline, 0, QStringLiteral("timeline"));
    }

    // Text segments and chart cards in marker order, then the charts no marker placed.
    const VisualLayout layout = VisualLayout::of(reply, m_message.visuals);
    QList<std::variant<QString, AgentVisual>> blocks;
    for (const VisualLayout::Block &block : layout.blocks) {
        if (const QString *text = std::get_if<QString>(&block)) {
            if (!text->trimmed().isEmpty())
                blocks << text->trimmed();
        } else {
            blocks << std::get<AgentVisual>(block);
        }
    }
    for (const AgentVisual &visual : layout.unplaced)
        blocks << visual;
    int textIndex = 0;
    QHash<QString, AgentVisualCard *> keptCards;
    QSet<QString> placedKeys;
    bool deferred = false;
    QList<AgentVisualCard *> dropped;
    m_shownCards.clear();
    for (const auto &block : std::as_const(blocks)) {
        if (const QString *text = std::get_if<QString>(&block)) {
            if (textIndex >= m_texts.size()) {
                auto *view = new MarkdownView({}, replyStyle, this);
                view->hide();
                m_texts.append(view);
            }
            m_texts.at(textIndex)->setText(*text);
            add(m_texts.at(textIndex), anything ? 12 : 3, QStringLiteral("text"));
            ++textIndex;
            continue;
        }
        const AgentVisual &visual = std::get<AgentVisual>(block);
        if (!isChartFormat(visual.format))
            continue; // a format without a view shows nothing, not even its gap
        // Two charts may share an id: each occurrence keeps its own card.
        QString key = visual.id;
        for (int n = 1; placedKeys.contains(key); ++n)
            key = visual.id + QChar(0) + QString::number(n);
        placedKeys.insert(key);
        AgentVisualCard *card = m_cards.take(key);
        if (card && card->visual().format != visual.format) {
            dropped << card; // goes once out of the column
            card = nullptr;
        }
        if (card) {
            card->setVisual(visual);
        } else {
            // New cards come a few a turn: a reply of many long charts never holds the window
            // for all of them at once. The first of a turn is always made.
            const int weight = cardWeight(visual);
            if (m_cardWeightThisTurn > 0 && m_cardWeightThisTurn + weight > kCardWeightPerTurn) {
                deferred = true;
                continue;
            }
            m_cardWeightThisTurn += weight;
            card = new AgentVisualCard(visual, {m_context.prefill, m_context.notice}, this);
            focus_handover::setKey(card, QStringLiteral("chart:") + key);
            card->hide();
        }
        keptCards.insert(key, card);
        m_shownCards << card;
        add(card, anything ? 12 : 3, QStringLiteral("chart:") + visual.format);
    }
    // Charts the reply no longer holds: out of the column first, then gone.
    dropped << m_cards.values();
    m_cards = keptCards;
    m_cardsDeferred = deferred;
    // The turn's allowance comes back on the next turn, which makes the cards left for it.
    if (m_cardWeightThisTurn > 0 && !m_nextTurn.isActive())
        m_nextTurn.start();

    for (const AgentAction &action : std::as_const(m_proposed)) {
        if (InlineActionCard *card = m_actionCards.value(action.id))
            add(card, anything ? 12 : 3, QStringLiteral("card:") + action.id);
    }

    if (m_message.status == MessageStatus::running) {
        const QString live = m_message.streamingText();
        if (reply.isEmpty() && !live.isEmpty()) {
            m_live->setText(live);
            add(m_live, anything ? 12 : 3, QStringLiteral("live"));
        }
        const std::optional<QString> label =
            m_message.cancelRequested ? std::optional(QStringLiteral("Stopping")) : liveStatus(m_events);
        const TurnUsage usage = m_message.liveUsage.value_or(TurnUsage{});
        m_stream->setLabel(label);
        m_stream->setTokens(TurnActions::total(usage));
        add(m_stream, anything ? 8 : 0, QStringLiteral("stream:%1:%2").arg(m_stream->shownLabel()).arg(TurnActions::total(usage)));
    } else if (!reply.isEmpty()) {
        if (m_message.status == MessageStatus::cancelled)
            add(m_stopped, 8, QStringLiteral("stopped"));
        m_actions->setMessage(m_message);
        add(m_actions, 6, QStringLiteral("actions"));
    } else if (!anything) {
        add(m_empty, 0, QStringLiteral("empty"));
    }
    showParts(parts);
    for (AgentVisualCard *gone : std::as_const(dropped))
        focus_handover::retire(gone);
    handover.land();
    updateGeometry();
}

void AssistantTurn::showParts(const QList<Part> &next)
{
    // The parts kept at the head and at the foot stay where they are; those between are taken
    // out of the column and the new ones put in their place.
    qsizetype head = 0;
    while (head < m_parts.size() && head < next.size() && m_parts.at(head) == next.at(head))
        ++head;
    qsizetype foot = 0;
    while (foot < m_parts.size() - head && foot < next.size() - head
           && m_parts.at(m_parts.size() - 1 - foot) == next.at(next.size() - 1 - foot))
        ++foot;
    if (head == m_parts.size() && head == next.size())
        return;
    const auto itemsOf = [](const Part &part) { return part.gap > 0 ? 2 : 1; };
    int at = 0;
    for (qsizetype i = 0; i < head; ++i)
        at += itemsOf(m_parts.at(i));
    for (qsizetype i = head; i < m_parts.size() - foot; ++i) {
        for (int n = itemsOf(m_parts.at(i)); n > 0; --n)
            delete m_column->takeAt(at);
    }
    // A part that leaves the column hides; a card leaves only to go, and stays shown until then
    // (hiding one would take the focus from an input being typed in). The rebuild's handover
    // holds the keyboard while a part with it is hidden.
    QSet<QWidget *> staying;
    for (const Part &part : next)
        staying.insert(part.widget);
    for (qsizetype i = head; i < m_parts.size() - foot; ++i) {
        QWidget *w = m_parts.at(i).widget;
        if (staying.contains(w) || qobject_cast<AgentVisualCard *>(w) || qobject_cast<InlineActionCard *>(w))
            continue;
        w->hide();
    }
    for (qsizetype i = head; i < next.size() - foot; ++i) {
        const Part &part = next.at(i);
        QWidget *w = part.widget;
        if (part.gap > 0)
            m_column->insertSpacing(at++, part.gap);
        if (qobject_cast<AgentVisualCard *>(w)) {
            m_column->insertItem(at++, new ReachingCardItem(w));
            // Showing a card lays it out at once: at the width it will have (the turn's, as it
            // reaches into the margin), not at a new widget's narrow default, where every text
            // of the card would wrap line by line before the transcript measures it again.
            if (w->isHidden() && width() > 0)
                w->resize(width(), w->height());
        } else {
            m_column->insertWidget(at++, w);
        }
        if (w->isHidden())
            w->show();
    }
    m_parts = next;
}

// ---- ChatMessageTile ----

namespace {
constexpr int kBubblePadX = 14;
constexpr int kBubblePadY = 9;
} // namespace

ChatMessageTile::ChatMessageTile(const Message &message, QWidget *parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_label = new QLabel(this);
    m_label->setWordWrap(true);
    // Rich text only for the line height: the prompt itself is escaped and kept as written.
    m_label->setTextFormat(Qt::RichText);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_label->setCursor(Qt::IBeamCursor);
    m_label->setStyleSheet(QStringLiteral("QLabel { background: transparent; }"));
    setMessage(message);
    connect(&ActiveTheme::instance(), &ActiveTheme::changed, this, &ChatMessageTile::restyle);
}

void ChatMessageTile::setMessage(const Message &message)
{
    m_text = message.content;
    restyle();
}

TextStyle ChatMessageTile::textStyle(const Theme &theme)
{
    TextStyle style = theme.text.bodyMedium;
    style.height = 1.45;
    return style;
}

void ChatMessageTile::restyle()
{
    const Theme &theme = AppTheme::of(this);
    const TextStyle style = textStyle(theme);
    m_label->setFont(style.font());
    m_label->setText(QStringLiteral("<div style=\"white-space: pre-wrap; line-height: %1px;\">%2</div>")
                         .arg(qRound(style.lineHeight()))
                         .arg(m_text.toHtmlEscaped()));
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, theme.text.bodyMedium.colorOr(theme.scheme.onSurface));
    m_label->setPalette(palette);
    m_bubbleWidth = -1;
    update();
    updateGeometry();
}

QString ChatMessageTile::text() const { return m_text; }

int ChatMessageTile::maxBubbleWidth(int available)
{
    return std::clamp(int(available * 0.82), 160, 520);
}

QRect ChatMessageTile::bubbleRect(int width) const
{
    if (width == m_bubbleWidth)
        return m_bubble;
    const int max = std::min(maxBubbleWidth(width), std::max(160, width));
    // The widest line as written: a wrapping label's own size hint is a guess that wraps even
    // a short prompt onto several lines.
    const QFontMetrics metrics = m_label->fontMetrics();
    int widest = 0;
    for (const QString &line : m_text.split(u'\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const int natural = widest + 2 + 2 * kBubblePadX;
    const int w = std::min(max, natural);
    const int textHeight = m_label->heightForWidth(w - 2 * kBubblePadX);
    m_bubble = QRect(width - w, 0, w, std::max(textHeight, qRound(textStyle(AppTheme::of(this)).lineHeight())) + 2 * kBubblePadY);
    m_bubbleWidth = width;
    return m_bubble;
}

void ChatMessageTile::setUnanswered(bool unanswered)
{
    if (unanswered == m_unanswered)
        return;
    m_unanswered = unanswered;
    updateGeometry();
    update();
}

namespace {
TextStyle noteStyle(const Theme &t) { return t.text.bodySmall.withColor(t.scheme.error); }
constexpr int kNoteGap = 4;
} // namespace

int ChatMessageTile::noteHeight() const
{
    return m_unanswered ? kNoteGap + int(ds::lineBoxHeight(noteStyle(AppTheme::of(this)))) : 0;
}

int ChatMessageTile::heightForWidth(int width) const { return bubbleRect(width).height() + noteHeight(); }

QSize ChatMessageTile::sizeHint() const { return {480, heightForWidth(480)}; }

void ChatMessageTile::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_label->setGeometry(bubbleRect(width()).adjusted(kBubblePadX, kBubblePadY, -kBubblePadX, -kBubblePadY));
}

void ChatMessageTile::paintEvent(QPaintEvent *)
{
    const bool dark = AppTheme::of(this).isDark();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The hairline border as a filled rounded rect under the fill: an antialiased stroke costs
    // several times as much, and every visible bubble is painted on each scroll frame.
    const QRect bubble = bubbleRect(width());
    p.setPen(Qt::NoPen);
    p.setBrush(dark ? QColor(0x31, 0x31, 0x2E) : QColor(0xE4, 0xE8, 0xF2));
    p.drawRoundedRect(QRectF(bubble), 8, 8);
    p.setBrush(dark ? QColor(0x24, 0x24, 0x22) : QColor(0xE8, 0xEE, 0xF7));
    p.drawRoundedRect(QRectF(bubble).adjusted(1, 1, -1, -1), 7, 7);
    if (m_unanswered) {
        const TextStyle style = noteStyle(AppTheme::of(this));
        ds::drawLine(p, QRectF(0, bubble.bottom() + 1 + kNoteGap, width(), ds::lineBoxHeight(style)), style,
                     style.colorOr(Qt::red), QStringLiteral("No reply"), Qt::AlignRight);
    }
}

// ---- TypingIndicator ----

TypingIndicator::TypingIndicator(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    m_stream = new AgentStream(this);
    row->addWidget(m_stream);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}
