#pragma once

#include "src/features/agent/models/agent_action.h"
#include "src/features/agent/models/agent_event.h"
#include "src/features/agent/models/message.h"

#include "src/design/text_style.h"

#include "cloud/firestore.h"

#include <QHash>
#include <QTimer>
#include <QWidget>

#include <functional>

class AgentRunService;
class InlineActionCard;
class IntegrationService;
class AgentStream;
class AgentTimeline;
class AgentVisualCard;
class DsText;
class MarkdownView;
class QLabel;
class QVBoxLayout;
struct Theme;
class TurnActions;
class TypedDrafts;

// What a turn needs from the screen that shows it.
struct TurnContext {
    QString projectId;
    QString chatId;
    AgentRunService *runs = nullptr;              // none: no steps or actions are followed
    std::function<void(const QString &)> prefill; // a chart's follow-up prompt into the composer
    IntegrationService *integrations = nullptr;   // linked accounts an action card may offer
    std::function<void(const QString &)> notice;  // the screen's transient notices
    TypedDrafts *edits = nullptr;                 // the cards' edits, kept while rows come and go
};

// One reply of the agent. While it runs: its steps, its growing text and the live status line
// with a token count; once done: the reply in the Markdown subset and the turn actions. It
// follows the turn's steps and proposed actions while it exists (only while its row is near
// the viewport of the transcript).
class AssistantTurn : public QWidget {
    Q_OBJECT
public:
    AssistantTurn(TurnContext context, const Message &message, QWidget *parent = nullptr);
    ~AssistantTurn() override;

    // Redraws from a newer version of the message; a streaming delta only lays out the live text.
    void setMessage(const Message &message);
    void setEvents(const QList<AgentEvent> &events);
    void setActions(const QList<AgentAction> &actions);
    const Message &message() const { return m_message; }

    // What the turn shows, for tests: "timeline", "text", "chart:<format>", "card:<action id>",
    // "live", "stream:<label>:<tokens>", "stopped", "actions", "empty".
    QStringList shownItems() const;
    AgentStream *stream() const { return m_stream; }
    AgentTimeline *timeline() const { return m_timeline; }
    TurnActions *actions() const { return m_actions; }
    QList<MarkdownView *> textViews() const { return m_texts; }
    // The chart cards in the order shown (at their markers, then the unplaced ones). New cards
    // are made a few a turn (kCardWeightPerTurn); cardsPending() while some are still to come.
    QList<AgentVisualCard *> visualCards() const;
    bool cardsPending() const { return m_cardsDeferred; }
    // How many cards' worth a turn makes: a card counts one, and one more per hundred rows of its
    // longest list. The first card of a turn is always made. Showing a card measures it, and the
    // transcript measures it again at its width: four small cards and their first paint take a
    // turn of some 15–25 ms in an optimised build.
    static constexpr int kCardWeightPerTurn = 4;
    MarkdownView *liveView() const { return m_live; }
    // The card of a proposed action (null when the turn shows none for that id).
    InlineActionCard *actionCard(const QString &actionId) const { return m_actionCards.value(actionId); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    void rebuild();
    // What the column shows, top to bottom: each part with the gap above it.
    struct Part {
        QWidget *widget = nullptr;
        int gap = 0;
        bool operator==(const Part &) const = default;
    };
    // Brings the column from the parts it shows to `next`, touching only the parts that changed:
    // the ones kept stay shown and in place, so that a turn adding a card lays out and shows that
    // card alone.
    void showParts(const QList<Part> &next);

    TurnContext m_context;
    Message m_message;
    QList<AgentEvent> m_events;
    QList<AgentAction> m_proposed;
    cloud::ListenerRegistration m_eventsListener;
    cloud::ListenerRegistration m_actionsListener;
    QVBoxLayout *m_column;
    AgentTimeline *m_timeline;
    QList<MarkdownView *> m_texts;
    QHash<QString, AgentVisualCard *> m_cards; // by visual id, kept across rebuilds
    QList<AgentVisualCard *> m_shownCards;
    QHash<QString, InlineActionCard *> m_actionCards; // by action id: a card keeps its edits as the list changes
    MarkdownView *m_live;
    AgentStream *m_stream;
    DsText *m_stopped;
    TurnActions *m_actions;
    DsText *m_empty;
    QStringList m_shown;
    QList<Part> m_parts;
    // New cards made this turn, by weight; the next turn resets it and makes the cards left for it.
    int m_cardWeightThisTurn = 0;
    bool m_cardsDeferred = false;
    QTimer m_nextTurn;
};

// The user's message as a right-aligned bubble with selectable text.
class ChatMessageTile : public QWidget {
    Q_OBJECT
public:
    explicit ChatMessageTile(const Message &message, QWidget *parent = nullptr);
    void setMessage(const Message &message);
    QString text() const;
    // Marks a prompt that no reply followed: "No reply" under the bubble.
    void setUnanswered(bool unanswered);
    bool isUnanswered() const { return m_unanswered; }

    // The bubble's widest extent for the width available: 82 %, within 160 … 520.
    static int maxBubbleWidth(int available);
    // The prompt's text: the theme's body-medium style with a line height of 1.45.
    static TextStyle textStyle(const Theme &theme);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRect bubbleRect(int width) const;
    int noteHeight() const;
    void restyle();

    QString m_text;
    QLabel *m_label;
    bool m_unanswered = false;
    // The bubble at the width last asked for (measuring lays the text out anew), until the text
    // or its style changes.
    mutable int m_bubbleWidth = -1;
    mutable QRect m_bubble;
};

// The row at the foot of the transcript while a prompt is on its way: the loader and
// "Thinking".
class TypingIndicator : public QWidget {
    Q_OBJECT
public:
    explicit TypingIndicator(QWidget *parent = nullptr);
    AgentStream *stream() const { return m_stream; }

private:
    AgentStream *m_stream;
};
