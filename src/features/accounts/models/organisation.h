#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

namespace cloud { class DocumentSnapshot; }

// organisations/<id>.
struct Organisation {
    QString id;
    QString name;     // empty when missing
    QString ownerId;  // empty when missing
    QDateTime createdAt; // local; the time of reading when the document has none

    // A document without data reads as an empty map.
    static Organisation fromMap(const QString &id, const QVariantMap &data);
    static Organisation fromDoc(const cloud::DocumentSnapshot &doc);
    // name, ownerId, createdAt and the usage defaults of a new organisation.
    QVariantMap toMap() const;

    friend bool operator==(const Organisation &, const Organisation &) = default;
};
