#pragma once

#include "server/functions/write_rules.h"

namespace server {

// The table of the documents the program writes directly, and who may create, replace, merge
// into, update or delete each (direct_write_rules.cpp). Every row wants a signed-in caller;
// anything a row does not allow is refused:
//   organisations/{o}         created by its owner (ownerId the caller, the default AI usage)
//                             together with the owner's membership; renamed by the owner (a
//                             name of 1 to 80 characters)
//   organisation_members/{m}  only the owner's membership, in the batch that creates the organisation
//   users/{uid}               the account itself: its profile (the usage fields only as the
//                             defaults at creation, never changed), a merge of `mobileInterest` alone
//   projects/{p}              created by a member of its organisation; `name`, `description`, or
//                             the `dashboard` layout alone, updated by members; deleted only
//                             through "deleteProject"
//   projects/{p}/chats/{c}    created by members; `title`, the caller's own `readBy` entry and
//                             `pinnedBy` element updated by members
//   .../chats/{c}/messages/{m}  created by members with the role "user"; merges of
//                             `cancelRequested`, `feedback` or `dismissedResearchIds` alone
//   projects/{p}/integrations/{i}  the caller's own (`connectedByUserId`), linked by a member
//   oauth_states/{s}          created once for the caller (`uid`) and a client they are a member of
//   projects/{p}/{platform}_discovered/{d}  deleted by the member whose access found it
// The knowledge cards, feedback and each feature's own paths have rule sets of their own
// (workspace_rules.cpp). Every other path is written by the workspace's server only.
WriteRuleSet directWriteRules();

// Reads of secrets: another account's `users` document, and `oauth_states` and `integrations`
// documents that name another account, are refused ("permission-denied").
void checkSecretReads(const std::optional<QString> &uid, const QStringList &document, const std::optional<QVariantMap> &data);
// Whether the document is one checkSecretReads() may refuse.
bool isSecret(const QStringList &document);

// The AI usage limits a new organisation and a new profile start with; the server keeps them.
const QVariantMap &aiUsageDefaults();

} // namespace server
