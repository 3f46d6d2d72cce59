#pragma once

#include "cloud/firestore.h"

#include <QString>
#include <QVariant>

namespace server {

// The decision on one action waiting for approval, shared by the campaign queue and the agent's
// replies. In one transaction: "not-found" when the action is gone, "failed-precondition" once it
// was decided (any lifecycle but awaiting approval or one this workspace does not know), and
// for "approve" the sentence saying approving needs the hosted service. "reject" moves it to
// `rejected` with the server's time and the deciding user: {status: "rejected", actionId}.
QVariant decideWaitingAction(cloud::Firestore &db, const cloud::DocumentReference &action, const QString &decision,
                             const QString &uid);

// "approve" or "reject" from the request's "decision"; "invalid-argument" otherwise.
QString requireDecision(const QVariantMap &request);

// The sentence of an approval this workspace cannot carry out.
QString approvalNeedsHostedService();

} // namespace server
