#pragma once

// Small helpers the embedded backend's files share around LevelDB. Backend-internal.

#include "cloud/cloud_error.h"

#include <QByteArray>
#include <QStringList>

#include <leveldb/slice.h>
#include <leveldb/status.h>

namespace cloud::storage {

inline leveldb::Slice slice(const QByteArray &bytes)
{
    return leveldb::Slice(bytes.constData(), size_t(bytes.size()));
}

inline QByteArray bytes(const leveldb::Slice &s)
{
    return QByteArray(s.data(), qsizetype(s.size()));
}

inline bool startsWith(const leveldb::Slice &key, const QByteArray &prefix)
{
    return key.starts_with(slice(prefix));
}

// The text key of a document or collection path in the in-memory tables.
inline QString pathKey(const QStringList &segments)
{
    return segments.join(u'/');
}

inline QString statusText(const leveldb::Status &status)
{
    return QString::fromStdString(status.ToString());
}

inline Error storageError(const leveldb::Status &status)
{
    if (status.IsCorruption())
        return Error(QStringLiteral("data-loss"),
                     QStringLiteral("The workspace database is damaged: %1").arg(statusText(status)));
    return Error(QStringLiteral("unavailable"),
                 QStringLiteral("The workspace database cannot be read or written: %1").arg(statusText(status)));
}

} // namespace cloud::storage
