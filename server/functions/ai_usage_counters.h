#pragma once

#include "cloud/derived_writes.h"
#include "cloud/embedded_workspace.h"

#include <QDate>
#include <QDateTime>

#include <optional>

namespace server {

// The agent's answered messages of an organisation counted per period, kept up to date in the
// batch that writes or changes a message: organisations/{org}/ai_usage/{period} holds
// {"answered": n} for the local calendar day ("day-2026-12-15") and month ("month-2026-12") of
// each answer. A message counts when it is not the user's own prompt, has not failed and has a
// time; a message that stops counting or moves to another period is taken off again. Deleting a
// message, its chat or its client takes nothing off: what was asked of the agent was asked.
//
// "getAiUsageSummary" reads the two counters instead of every message. Counting starts when the
// organisation is made: the marker document "counting" is written with it. An organisation without
// the marker (messages written before counting began) is counted once in full at its first
// summary, and the marker says so from then on; that count never lowers a count kept so far, as
// history deleted since was counted then.
namespace ai_usage {

QString dayId(const QDate &day);
QString monthId(const QDate &day);
inline const QString kCollection = QStringLiteral("ai_usage");
inline const QString kMarker = QStringLiteral("counting");
inline const QString kAnswered = QStringLiteral("answered");

// The local time a stored message counts at, or none when it does not count.
std::optional<QDateTime> countedAt(const QVariantMap &message);

// The counter writes a commit's changes call for.
QList<cloud::Write> counterWrites(const QList<cloud::CommitChange> &changes, const cloud::CommitReader &read);

} // namespace ai_usage

// Every write the workspace derives from a commit (today: the usage counters). Installed where
// the workspace is opened for the program, its tools and its tests.
cloud::DerivedWrites workspaceDerivedWrites();
// The options the workspace is opened with: the declared indexes and these derived writes.
cloud::EmbeddedWorkspaceOptions workspaceOpenOptions();

} // namespace server
