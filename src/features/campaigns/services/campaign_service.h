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
    // only the newest waiting one is taken. The first list is read in pages of campaigns on worker
    // threads (each page's ad sets and ads in one pass) and goes out while the rest is read (after
    // the first page, then each time the rows read since reach as many as were sent), the last
    // delivery complete. Each list shares its rows with the one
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

    // What one read of several campaigns gave: each campaign's rows, and all of them by name
    // (equal names in the campaigns' order, then their own), pointing at those rows.
    struct RowsRead {
        QHash<QString, CampaignRowList> rows;
        CampaignRowList byName;
    };
    // The ad rows (`withAds`) or ad-set rows of these top-level campaigns of the list `all`. Their
    // ad sets and ads are read in one pass, on a worker thread when `onWorker` (then both, and a
    // read of the same campaigns under way is shared); a LinkedIn campaign's ad sets are those the
    // list gives it. Only the LinkedIn campaigns with neither those nor ad_groups documents of their
    // own are read one by one here (their ad sets take a query).
    QCoro::Task<RowsRead> rowsOf(QString projectId, QList<Campaign> campaigns, QList<Campaign> all, bool withAds,
                                 bool onWorker);

private:
    // The campaign list reader the streams of a project share while any of them lives.
    std::shared_ptr<CampaignListReader> readerFor(const QString &projectId);
    QCoro::Task<QList<AdGroup>> adSetsFor(QString projectId, Campaign campaign, QList<Campaign> all);
    QCoro::Task<std::optional<QList<AdGroup>>> linkedInAdSets(QString projectId, QString campaignId);
    QCoro::Task<CampaignRowList> adRowsOf(QString projectId, Campaign campaign, QList<Campaign> all);

    FirebaseServices &m_fb;
    QHash<QString, std::weak_ptr<CampaignListReader>> m_readers;
    // The reads of pages of campaigns under way, by project and campaign ids: each is shared by the
    // streams that ask for the same page while it lasts.
    struct PageRead;
    QHash<QString, std::weak_ptr<PageRead>> m_pageReads;
};
