#pragma once

#include "src/features/campaigns/models/campaign_rows.h"

#include "cloud/firestore.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class CampaignListReader;
class FirebaseServices;

// Reads a project's campaign tree (campaigns, their ad sets and ads, as the platforms'
// synchronisation stored them) and turns it into the campaign manager's rows. Never writes:
// every change goes through CampaignActionService or CreativeService and comes back through
// these documents. A document that fails to read is skipped and logged, so one bad document
// never empties a list; database failures reach the caller.
class CampaignService {
public:
    template <typename T>
    using Handler = std::function<void(const T &)>;
    using ErrorHandler = std::function<void(const cloud::Error &)>;

    explicit CampaignService(FirebaseServices &fb) : m_fb(fb) {}
    virtual ~CampaignService() = default;

    // Every campaign document of the project, newest first (those without a creation time last,
    // by id), on every change.
    [[nodiscard]] virtual cloud::ListenerRegistration watchCampaigns(const QString &projectId,
                                                                     Handler<QList<Campaign>> onData,
                                                                     ErrorHandler onError);
    // Ad-set rows (ad-level rows) of every top-level campaign, by name, on every change of the
    // campaign list. The rows are kept per campaign: a change reads again only the campaigns whose
    // document changed (all LinkedIn ones when a LinkedIn document changed, whose ad sets come
    // from the list). One list is worked on at a time; a list that arrives meanwhile waits, and
    // only the newest waiting one is taken. The first list goes out in pages while the rest is
    // read (the first after 100 campaigns or 25 ms of reading, then each time the rows read since
    // reach as many as were sent), the last page complete. Each list shares its rows with the one
    // before it: a change of one campaign makes a new list of pointers, not of rows.
    [[nodiscard]] cloud::ListenerRegistration watchAllAdSetRows(const QString &projectId,
                                                                Handler<CampaignRowList> onData,
                                                                ErrorHandler onError);
    [[nodiscard]] cloud::ListenerRegistration watchAllAdRows(const QString &projectId,
                                                             Handler<CampaignRowList> onData,
                                                             ErrorHandler onError);

    QCoro::Task<QList<Campaign>> getCampaigns(QString projectId);
    // The campaign's ad groups; a LinkedIn campaign without any stands for its campaigns.
    QCoro::Task<QList<AdGroup>> getAdGroups(QString projectId, QString campaignId);
    QCoro::Task<QList<Ad>> getAds(QString projectId, QString campaignId);

    // Campaign-level rows of the top-level campaigns, in the order given.
    static QList<CampaignEntityRow> campaignRows(const QList<Campaign> &campaigns);
    // The campaigns of one snapshot, ordered and read (unreadable documents skipped).
    static QList<Campaign> campaignsOf(QList<cloud::DocumentSnapshot> docs);

    // The rows of one campaign list (what the row streams emit for it).
    QCoro::Task<QList<CampaignEntityRow>> adSetRows(QString projectId, QList<Campaign> campaigns);
    QCoro::Task<QList<CampaignEntityRow>> adRows(QString projectId, QList<Campaign> campaigns);

private:
    // The campaign list reader the streams of a project share while any of them lives.
    std::shared_ptr<CampaignListReader> readerFor(const QString &projectId);
    QCoro::Task<QList<AdGroup>> adSetsFor(QString projectId, Campaign campaign, QList<Campaign> all);
    QCoro::Task<std::optional<QList<AdGroup>>> linkedInAdSets(QString projectId, QString campaignId);
    QCoro::Task<QList<CampaignEntityRow>> adRowsOf(QString projectId, Campaign campaign, QList<Campaign> all);

    FirebaseServices &m_fb;
    QHash<QString, std::weak_ptr<CampaignListReader>> m_readers;
};
