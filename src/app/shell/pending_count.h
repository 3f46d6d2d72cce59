#pragma once

#include "cloud/firestore.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// Follows the length of a project's pending-actions list (awaiting approval, queued or
// executing). The registration ends the subscription; `onError` runs when the stream fails.
using PendingCountWatch = std::function<cloud::ListenerRegistration(
    const QString &projectId, std::function<void(int count)> onCount, std::function<void()> onError)>;

// One subscription to a project's pending count, for the chrome bar's bell and the dock's
// Approvals badge (each holds its own). The count is 0 before the first list arrives and after
// the stream fails; a failure is not reported.
class PendingCount : public QObject {
    Q_OBJECT
public:
    explicit PendingCount(PendingCountWatch watch, QObject *parent = nullptr);

    // Follows this project (none: nothing, count 0); the same project keeps its subscription.
    void setProject(const std::optional<QString> &projectId);
    const std::optional<QString> &projectId() const { return m_projectId; }
    int count() const { return m_count; }
    bool isWatching() const { return m_registration.isActive(); }

signals:
    void countChanged(int count);

private:
    void setCount(int count);

    PendingCountWatch m_watch;
    std::optional<QString> m_projectId;
    cloud::ListenerRegistration m_registration;
    int m_count = 0;
};
