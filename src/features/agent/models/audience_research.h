#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace cloud { class DocumentSnapshot; }

// One researched interest, keyword or location.
struct AudienceResearchRow {
    QString id;
    QString name;
    std::optional<QString> urn;
    std::optional<double> audienceSizeLower;
    std::optional<double> audienceSizeUpper;
    std::optional<double> avgMonthlySearches;
    std::optional<double> pctGrowthYoy;
    std::optional<QString> type;
    std::optional<QString> path;
    std::optional<QString> countryCode;

    static AudienceResearchRow fromMap(const QVariantMap &map);

    QString displayName() const;
    // The figure shown beside the row: audience size, monthly searches or growth.
    QString metricLabel() const;
    // The map sent for a chosen row when audiences are applied.
    QVariantMap toApplyPayload() const;

    // 1.2K, 3.4M, 950.
    static QString compactNumber(qint64 value);
};

// One audience search of a turn (a document of the message's "research").
struct AudienceResearchArtifact {
    QString id;
    QString platform;
    QString category;
    QString query;
    QList<AudienceResearchRow> results;

    static AudienceResearchArtifact fromMap(const QString &id, const QVariantMap &data);
    static AudienceResearchArtifact fromDoc(const cloud::DocumentSnapshot &doc);

    bool isLocationCategory() const { return category == QLatin1String("locations"); }
};
