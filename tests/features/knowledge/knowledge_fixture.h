#pragma once

// The hosted service's side of the knowledge base, for tests: it writes suggested cards (source
// "ai") into the real store the way the agent's chats and reports do, and answers the website and
// pasted-notes imports that the local workspace refuses, so the suggestion paths run end to end.

#include "cloud/firestore.h"

#include <QString>

namespace server {
class FunctionRegistry;
}

class HostedKnowledgeFixture {
public:
    explicit HostedKnowledgeFixture(cloud::Firestore &db) : m_db(db) {}

    // A suggestion as a chat or report leaves it; returns the card's id.
    QString suggest(const QString &projectId, const QString &title, const QString &summary,
                    const QString &category = QStringLiteral("marketing_learning"),
                    const QString &evidenceSource = QStringLiteral("Chat · Meta review"), bool pinned = false,
                    qint64 updatedAtMs = 1'760'000'000'000);

    // Puts the hosted "bootstrapKnowledge" in front of the workspace's own: "website" and "paste"
    // write one suggestion per non-empty line of the notes (or two for a website) with the same
    // rights checks; every other mode goes to the workspace's function.
    void installHostedImports(server::FunctionRegistry &registry);

private:
    cloud::Firestore &m_db;
};
