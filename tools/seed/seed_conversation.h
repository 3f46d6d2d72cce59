#pragma once

// A client's conversation with the agent as the hosted agent leaves it after a few turns, and
// a few changes waiting in the client's approval queue: what the action cards, receipts,
// research cards and the approvals rail show on an embedded workspace.

#include <QString>

namespace cloud { class Firestore; }

struct SeededConversation {
    QString chatId;
    QString replyId;       // the reply holding the actions and the research
    QString researchId;
    int queuedActions = 0; // written into the project's approval queue
};

// Writes the chat "Spring push" with its messages, the newest reply's actions (a budget change
// and a campaign creation waiting, one completed with a warning, one failed and one rejected)
// and 12 researched Meta audiences; then four actions into the queue, one of them executing.
SeededConversation seedConversation(cloud::Firestore &db, const QString &projectId);
