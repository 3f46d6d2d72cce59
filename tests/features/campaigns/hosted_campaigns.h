#pragma once

// Plays the hosted Brisko service's campaign side against a real workspace: a platform sync
// writes campaign, ad-set and ad documents (with their metrics) into the project the way the
// hosted synchronisation does, and the functions that need an ad platform are answered as the
// hosted service would, on a real local server, so the application's data paths run end to end
// through the embedded store. For tests and the seeding tool only; never part of the program.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace cloud { class Firestore; }
namespace server { class FunctionRegistry; }

class HostedCampaigns {
public:
    struct Metrics {
        double spend = 0;
        double impressions = 0;
        double clicks = 0;
        double conversions = 0;
        QVariantMap toMap() const;
    };
    struct Ad {
        QString externalId;
        QString name;
        QString status = QStringLiteral("active");
        QString format = QStringLiteral("image");
        QString headline;
        Metrics metrics;
    };
    struct AdSet {
        QString externalId;
        QString name;
        QString status = QStringLiteral("active");
        std::optional<double> budgetAmount;
        Metrics metrics;
        QList<Ad> ads;
    };
    struct Campaign {
        QString platform = QStringLiteral("meta");
        QString externalId;
        QString name;
        QString status = QStringLiteral("active");
        QString objective = QStringLiteral("sales");
        double budgetAmount = 50;
        QString budgetType = QStringLiteral("daily");
        QString currency = QStringLiteral("USD");
        QString accountId = QStringLiteral("act_1");
        qint64 createdAtMs = 0; // 0: now
        Metrics metrics;
        QList<AdSet> adSets;
        // What some platforms' synchronisation adds (Google's channel, LinkedIn's format and
        // objective, and its campaign groups); left out of the document when none.
        std::optional<QString> channelType{};
        std::optional<QString> adFormat{};
        std::optional<QString> platformObjective{};
        std::optional<QString> parentCampaignGroupId{};
        bool isCampaignGroup = false;
    };

    HostedCampaigns(cloud::Firestore &db, QString projectId) : m_db(db), m_projectId(std::move(projectId)) {}

    // Writes the campaign with its ad sets and ads under "<platform>_<externalId>" document ids,
    // as one synchronisation of one account does; returns the campaign's document id.
    QString sync(const Campaign &campaign);
    // A client's typical account mix: `count` campaigns over the five platforms, each with
    // `adSetsPer` ad sets of `adsPer` ads, with metrics (deterministic for a seed).
    void syncSample(int count, int adSetsPer, int adsPer, quint32 seed = 1);
    // A Google Search campaign and a LinkedIn lead-generation one, each with one ad set: kinds
    // that take no studio creative.
    void syncSearchAndLeadGeneration();

    // Registers the hosted answers of the campaign functions that need an ad platform, in place
    // of the local refusals: metrics, status changes, decisions (approve applies the change),
    // creation, copies, targeting search, uploads, new ads and destinations.
    void playOn(server::FunctionRegistry &registry);

    // The names of the played functions, in the order they were called.
    const QStringList &calls() const { return m_calls; }
    // The bytes of the last upload, decoded now: an upload's call keeps its text as it came and
    // decodes nothing on the server's thread, as the hosted service does not run in the program's.
    QByteArray lastUpload() const { return QByteArray::fromBase64(m_lastUpload); }
    // Lets the last upload's text go (a benchmark counting memory).
    void forgetLastUpload() { m_lastUpload = QByteArray(); }

private:
    QVariant metrics(const QVariantMap &request);
    QVariant setStatus(const QVariantMap &request);
    QVariant decide(const QVariantMap &request, const QString &uid);
    QVariant createCampaign(const QVariantMap &request);
    QVariant copyCampaign(const QVariantMap &request);
    QVariant upload(const QVariantMap &request);
    QVariant publish(const QVariantMap &request);

    cloud::Firestore &m_db;
    QString m_projectId;
    QStringList m_calls;
    QByteArray m_lastUpload; // Base64
    int m_assets = 0;
};
