#pragma once

#include "src/features/agent/models/message.h"

#include <QCoroTask>
#include <QDialog>
#include <QWidget>

#include <optional>

class AgentRunService;
class DsIconButton;
class DsText;
class QTimer;

// What the rating dialog closes with: the new feedback, or a request to remove the rating.
struct FeedbackResult {
    MessageFeedback feedback;
    bool clear = false;
};

// "What went well?" / "What went wrong?": reasons from a fixed list and an optional note.
class FeedbackDialog : public QDialog {
    Q_OBJECT
public:
    struct Category {
        QString key;
        QString label;
    };
    static QList<Category> categories(FeedbackRating rating);

    // `stored` is the feedback already stored for this same rating, if any.
    FeedbackDialog(FeedbackRating rating, const std::optional<MessageFeedback> &stored, QWidget *parent = nullptr);

    // Opens over `host`'s window and completes with the result, or none when cancelled.
    static QCoro::Task<std::optional<FeedbackResult>> ask(QWidget *host, FeedbackRating rating,
                                                          std::optional<MessageFeedback> stored);

    void toggle(const QString &key);
    void setNote(const QString &text);
    void submit();
    void removeRating();
    const std::optional<FeedbackResult> &result() const { return m_result; }
    bool offersRemove() const { return m_remove != nullptr; }
    // Whether the note differs from the one it opened with (none, or the stored one).
    bool holdsChanges() const { return m_note.trimmed() != m_openedNote.trimmed(); }

private:
    FeedbackRating m_rating;
    QStringList m_selected;
    QString m_note;
    QString m_openedNote;
    std::optional<FeedbackResult> m_result;
    QList<QWidget *> m_chips;
    QWidget *m_remove = nullptr;
};

// The row under a finished reply: copy, good and poor rating, the knowledge it saved and the
// tokens it used.
class TurnActions : public QWidget {
    Q_OBJECT
public:
    TurnActions(QString projectId, QString chatId, AgentRunService *runs, QWidget *parent = nullptr);

    void setMessage(const Message &message);
    void copy();
    void rate(FeedbackRating rating);
    bool isCopied() const { return m_copied; }
    DsIconButton *copyButton() const { return m_copy; }
    DsIconButton *goodButton() const { return m_good; }
    DsIconButton *poorButton() const { return m_poor; }
    QString tokensText() const;

    // 1234567 → "1,234,567".
    static QString fmt(qint64 value);
    static qint64 total(const TurnUsage &usage);
    // "1,200 in · 340 out · 0 cached · 12.3s".
    static QString usageTooltip(const TurnUsage &usage);
    // The knowledge mark's tooltip as rich text.
    static QString knowledgeTooltip(const QList<KnowledgeSavedCard> &cards);

    // Runs the dialog in place of FeedbackDialog::ask (tests).
    using Asker = std::function<QCoro::Task<std::optional<FeedbackResult>>(QWidget *, FeedbackRating,
                                                                          std::optional<MessageFeedback>)>;
    void setAskerForTesting(Asker asker) { m_asker = std::move(asker); }

private:
    QCoro::Task<> runRate(FeedbackRating rating);
    void refresh();

    QString m_projectId;
    QString m_chatId;
    AgentRunService *m_runs;
    Message m_message;
    bool m_copied = false;
    QTimer *m_copyReset;
    DsIconButton *m_copy;
    DsIconButton *m_good;
    DsIconButton *m_poor;
    QWidget *m_knowledge;
    DsText *m_tokens;
    Asker m_asker;
};
