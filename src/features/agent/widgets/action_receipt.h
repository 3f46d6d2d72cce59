#pragma once

#include "src/features/agent/models/agent_action.h"

#include <QWidget>

// The compact record of a decided action (completed, rejected or failed): a glyph, a headline
// and a detail line; a completed action's warnings follow in a band of their own.
class ActionReceipt : public QWidget {
    Q_OBJECT
public:
    enum class Kind { applied, rejected, failed };
    struct Content {
        Kind kind = Kind::applied;
        QString headline;
        QString detail;
        QStringList warningLines; // the first reads "N warning(s): …"
        bool operator==(const Content &) const = default;
    };

    explicit ActionReceipt(const AgentAction &action, QWidget *parent = nullptr);

    static Content contentOf(const AgentAction &action);
    // The text with its first character in upper case.
    static QString cap(const QString &text);
    const Content &content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Content m_content;
};
