#pragma once

#include "src/widgets/ds/typed_drafts.h"

#include <QString>

#include <optional>

// Where the chat screens keep what was typed in their composers and which research cards were
// folded, in the program's typed drafts: a section change, the phone layout below 768 pixels and
// the dock each make their screens again, and the screen made next shows the same draft.
namespace chat_drafts {

// The composer's draft: a project's chat, or the project without a chat yet.
inline QString keyOf(const QString &projectId, const std::optional<QString> &chatId)
{
    return QStringLiteral("chat/") + projectId + QLatin1Char('/') + chatId.value_or(QString());
}

// A research card's folded state, by its card key.
inline QString foldedKey(const QString &cardKey) { return QStringLiteral("chat-card-folded/") + cardKey; }
inline bool isFolded(const TypedDrafts &drafts, const QString &cardKey)
{
    const std::shared_ptr<bool> folded = drafts.findRecord<bool>(foldedKey(cardKey));
    return folded && *folded;
}
inline void setFolded(TypedDrafts &drafts, const QString &cardKey, bool folded)
{
    if (folded)
        *drafts.record<bool>(foldedKey(cardKey)) = true;
    else
        drafts.forget(foldedKey(cardKey));
}

} // namespace chat_drafts
