#pragma once

// The agent's charts on an embedded workspace: a reply holding one chart of each of the
// fourteen formats, two of them at their markers in the text, the rest after it.

#include <QDateTime>
#include <QString>

namespace cloud { class Firestore; }

// Adds a question and the reply with the charts to the chat (written as the hosted agent writes
// a finished turn), the reply at `answeredAt` (half a minute ago when invalid) and the question
// half a minute before it; returns the reply's id.
// With `rankingRows` above 0 the ranking holds that many rows (a long chart to save as an image).
QString seedChartReply(cloud::Firestore &db, const QString &projectId, const QString &chatId, const QDateTime &answeredAt = {},
                       int rankingRows = 0);

// Writes the chat "Spend review" holding that exchange; returns the chat's id.
QString seedChartConversation(cloud::Firestore &db, const QString &projectId, int rankingRows = 0);

// Writes the chat "Test results" whose one reply holds a head-to-head chart of two campaigns, A
// named `nameA` (a right-to-left name shows where marks for the screen end up), B "Spring sale —
// broad", A the winner; returns the chat's id.
QString seedHeadToHeadConversation(cloud::Firestore &db, const QString &projectId, const QString &nameA);
