#pragma once

// Plays the hosted agent's side of proposals on a real local server: approving an action of a
// reply applies it (the action moves through queued to completed, with the chosen account,
// pixel and conversion stored), and drafting from researched audiences writes a new action
// waiting for approval under the reply. Rejecting and revising stay the workspace's own. For
// tests only.

#include <QList>
#include <QVariantMap>

namespace server { class FunctionRegistry; }

class HostedAgent {
public:
    void playOn(server::FunctionRegistry &registry);
    // The requests the played functions received, in order.
    const QList<QVariantMap> &requests() const { return m_requests; }

private:
    QList<QVariantMap> m_requests;
};
