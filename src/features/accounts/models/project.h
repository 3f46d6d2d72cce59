#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

namespace cloud { class DocumentSnapshot; }

// projects/<id>: one client of an organisation.
struct Project {
    QString id;
    QString organisationId;
    QString name;
    QString description; // empty when none was given
    QDateTime createdAt; // the time of reading when the document has none

    static Project fromMap(const QString &id, const QVariantMap &data);
    static Project fromDoc(const cloud::DocumentSnapshot &doc);
    // Exactly organisationId, name, description, createdAt.
    QVariantMap toMap() const;

    friend bool operator==(const Project &, const Project &) = default;
};
