#pragma once

#include "cloud/firestore.h"

#include <QString>
#include <QVariantList>

namespace server {

// The capped log of "trackEvents". Each call is one document of `analytics_batches`
// {userId, clientId, receivedAt, events}; the kept batches are listed, oldest first, in the one
// document analytics_log/kept {batches: [{id, userId}]}, so that a call reads that list and never
// the batches themselves: a batch that cannot be read back fails nothing.
//
// When the log is full, the batch that goes is the oldest one of whoever holds the most batches,
// so a busy caller pushes out their own batches before anyone else's.
//
// The process keeps its last copy of the list for the workspace it belongs to, so a call reads
// the list document only when it has none (the first call, and after a failed write or a removal).
class AnalyticsLog {
public:
    // Reads the list. A workspace from before the list gets it built from the batches; a list or
    // log that cannot be read is logged and started afresh, never failing the call.
    explicit AnalyticsLog(cloud::Firestore &db);

    // Keeps a new batch of the user's events, removing what goes over the cap, in one commit.
    void append(const QString &userId, const QString &clientId, const QVariantList &events);

    // The user's kept batches {id, clientId, receivedAt, events}, oldest first; a batch that
    // cannot be read is skipped and logged.
    QVariantList batchesOf(const QString &userId) const;

    // Adds to `batch` the removal of the user's batches and the list without them.
    void removeBatchesOf(const QString &userId, cloud::WriteBatch &batch);

    struct Entry {
        QString batchId;
        QString userId;
    };

private:

    void readList();
    void readLegacyLog();
    QStringList evictions() const;
    QVariantMap listData(const QStringList &without = {}) const;

    cloud::Firestore &m_db;
    QList<Entry> m_entries; // oldest first
};

} // namespace server
