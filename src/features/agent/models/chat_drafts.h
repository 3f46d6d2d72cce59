#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

// What was typed in the chat composers, by chat, and which research cards were folded, kept
// apart from the chat screens: a section change, the phone layout below 768 pixels and the dock
// each make their screens again, and the screen made next shows the same draft. The application
// holds one for its chat screens, beside the proposal edits.
class ChatDrafts : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The draft's key: a project's chat, or the project without a chat yet.
    static QString keyOf(const QString &projectId, const std::optional<QString> &chatId)
    {
        return projectId + QLatin1Char('/') + chatId.value_or(QString());
    }

    QString draft(const QString &key) const { return m_drafts.value(key); }
    void setDraft(const QString &key, const QString &text)
    {
        if (text == m_drafts.value(key))
            return;
        if (text.isEmpty())
            m_drafts.remove(key);
        else
            m_drafts.insert(key, text);
        emit draftChanged(key);
    }

    // A research card's folded state, by its card key.
    bool isCollapsed(const QString &cardKey) const { return m_collapsed.contains(cardKey); }
    void setCollapsed(const QString &cardKey, bool collapsed)
    {
        if (collapsed)
            m_collapsed.insert(cardKey);
        else
            m_collapsed.remove(cardKey);
    }

signals:
    // Another screen of the same chat shows the draft as it now stands.
    void draftChanged(const QString &key);

private:
    QHash<QString, QString> m_drafts;
    QSet<QString> m_collapsed;
};
