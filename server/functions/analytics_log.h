#pragma once

#include "cloud/firestore.h"

#include <QString>
#include <QVariantList>

namespace server {

// The capped log of "trackEvents". Each call is one document of `analytics_batches`
// {userId, clientId, receivedAt, events}; each kept batch is listed by a small document of
// `analytics_kept` under the batch's id {userId, seq}, in the order of `seq` (oldest first), so
// that a call reads that list and never the batches themselves: a batch that cannot be read back
// fails nothing. A call writes its batch and its entry, and deletes what goes over the cap: a few
// small documents, whatever the size of the log.
//
// When the log is full, the batch that goes is the oldest one of whoever holds the most batches,
// so a busy caller pushes out their own batches before anyone else's.
//
// The process keeps its last copy of the list for the workspace it belongs to, so a call reads
// the list only when it has none (the first call, and after a failed write or a removal).
//
// Workspaces from before the entries listed their batches in the one document analytics_log/kept
// {batches: [{id, userId}]}, or not at all (the batches by `receivedAt`): the first write turns
// that list into entries and deletes the document.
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
        qint64 seq = 0;
    };

    // The kept batches, oldest first.
    struct List {
        QList<Entry> entries;
        qint64 nextSeq = 0;
        bool legacy = false; // read from the list of an older workspace: turned into entries at the next write
    };

private:
    void readList();
    void readLegacyList(const cloud::DocumentSnapshot &list);
    void readLegacyLog();
    QStringList evictions() const;
    // Adds to `batch` the entries of a list read from an older workspace (all but `without`), and
    // the removal of the document that held it.
    void addConversion(cloud::WriteBatch &batch, const QStringList &without) const;

    cloud::Firestore &m_db;
    List m_list;
};

} // namespace server
