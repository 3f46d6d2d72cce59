#pragma once

// The agent's charts on an embedded workspace: a reply holding one chart of each of the
// fourteen formats, two of them at their markers in the text, the rest after it.

#include <QString>

namespace cloud { class Firestore; }

// Adds a question and the reply with the charts to the chat (written as the hosted agent writes
// a finished turn); returns the reply's id.
QString seedChartReply(cloud::Firestore &db, const QString &projectId, const QString &chatId);

// Writes the chat "Spend review" holding that exchange; returns the chat's id.
QString seedChartConversation(cloud::Firestore &db, const QString &projectId);
