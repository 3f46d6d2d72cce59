#pragma once

#include "cloud/firestore.h"

#include <optional>

namespace server {

// The rights of direct writes to a project's reports (projects/{p}/reports/{r}) and their
// proposed actions (…/actions/{a}): the server writes both; a signed-in member of the project's
// organisation may only store a manual edit or restore the AI version (`content`, `metrics`,
// `manuallyEdited`, `editedAt` as the server's time or deleted, `editedByUid` as the caller or
// deleted, and `originalContent` / `originalMetrics` while the report has none) and delete a
// report with its actions. Other paths are not this rule's business. Throws cloud::Error
// ("permission-denied", "invalid-argument") to refuse.
void checkReportWrites(cloud::Firestore &db, const std::optional<QString> &uid, const QList<cloud::Write> &writes);

} // namespace server
