#include "src/features/campaigns/services/campaign_service.h"

#include "src/features/campaigns/models/campaign_fields.h"
#include "src/features/campaigns/services/campaign_tree.h"

#include "src/core/firebase/firebase_services.h"

#include <memory>
#include <vector>

namespace {

template <typename T>
QList<T> readAll(const QList<cloud::DocumentSnapshot> &docs, const char *what)
{
    QList<T> out;
    out.reserve(docs.size());
    for (const cloud::DocumentSnapshot &doc : docs) {
        try {
            out << T::fromDoc(doc);
        } catch (const CampaignReadError &e) {
            qWarning().noquote() << "campaigns: skipped" << what << doc.reference().path() << e.what();
        }
    }
    return out;
}

// A list of rows built at a time from the newest campaign list.
struct RowStream {
    bool alive = true;
    bool running = false;
    std::optional<QList<Campaign>> next;
    std::function<QCoro::Task<QList<CampaignEntityRow>>(QList<Campaign>)> build;
    CampaignService::Handler<QList<CampaignEntityRow>> onData;
    CampaignService::ErrorHandler onError;
    cloud::ListenerRegistration campaigns;
};

QCoro::Task<> pumpRows(std::shared_ptr<RowStream> stream)
{
    stream->running = true;
    while (stream->alive && stream->next) {
        QList<Campaign> campaigns = std::move(*stream->next);
        stream->next.reset();
        std::optional<QList<CampaignEntityRow>> rows;
        std::optional<cloud::Error> failure;
        try {
            rows = co_await stream->build(std::move(campaigns));
        } catch (const cloud::Error &e) {
            failure = e;
        } catch (const std::exception &e) {
            failure = cloud::Error(QStringLiteral("internal"), QString::fromUtf8(e.what()));
        }
        if (!stream->alive)
            break;
        if (rows) {
            auto onData = stream->onData;
            onData(*rows);
        } else if (stream->onError) {
            auto onError = stream->onError;
            onError(*failure);
        }
    }
    stream->running = false;
}

} // namespace

QList<Campaign> CampaignService::campaignsOf(QList<cloud::DocumentSnapshot> docs)
{
    campaign_tree::sortByCreated(docs);
    return readAll<Campaign>(docs, "campaign");
}

cloud::ListenerRegistration CampaignService::watchCampaigns(const QString &projectId, Handler<QList<Campaign>> onData,
                                                            ErrorHandler onError)
{
    return m_fb.campaigns(projectId).addSnapshotListener(
        [onData = std::move(onData)](const cloud::QuerySnapshot &snapshot) { onData(campaignsOf(snapshot.docs())); },
        std::move(onError));
}

QCoro::Task<QList<Campaign>> CampaignService::getCampaigns(QString projectId)
{
    const cloud::QuerySnapshot snapshot = co_await m_fb.campaigns(projectId).get();
    co_return campaignsOf(snapshot.docs());
}

QCoro::Task<std::optional<QList<AdGroup>>> CampaignService::linkedInAdSets(QString projectId, QString campaignId)
{
    const cloud::CollectionReference campaigns = m_fb.campaigns(projectId);
    const cloud::DocumentSnapshot doc = co_await campaigns.doc(campaignId).get();
    const QVariant platform = doc.data().value(QStringLiteral("platform"));
    if (!doc.exists() || platform.metaType().id() != QMetaType::QString || platform.toString() != QLatin1String("linkedin"))
        co_return std::nullopt;
    const QString externalId = campaign_fields::anyText(doc.data().value(QStringLiteral("externalId"))).value_or(QString());
    QList<std::pair<QString, QVariantMap>> children;
    if (!externalId.isEmpty()) {
        const cloud::QuerySnapshot found = co_await campaigns.where(QStringLiteral("parentCampaignGroupId"), externalId).get();
        for (const cloud::DocumentSnapshot &child : found.docs())
            children.append({child.id(), child.data()});
    }
    co_return campaign_tree::linkedInAdSetsFrom(doc.id(), doc.data(), children);
}

QCoro::Task<QList<AdGroup>> CampaignService::getAdGroups(QString projectId, QString campaignId)
{
    const cloud::QuerySnapshot snapshot = co_await m_fb.adGroups(projectId, campaignId).get();
    if (snapshot.empty()) {
        std::optional<QList<AdGroup>> linkedIn = co_await linkedInAdSets(projectId, campaignId);
        co_return linkedIn.value_or(QList<AdGroup>());
    }
    QList<AdGroup> groups;
    QList<bool> hasCreatedAt;
    for (const cloud::DocumentSnapshot &doc : snapshot.docs()) {
        try {
            groups << AdGroup::fromDoc(doc);
            const QVariant at = doc.data().value(QStringLiteral("createdAt"));
            hasCreatedAt << (at.isValid() && !at.isNull() && at.metaType().id() != QMetaType::Nullptr);
        } catch (const CampaignReadError &e) {
            qWarning().noquote() << "campaigns: skipped ad group" << doc.reference().path() << e.what();
        }
    }
    campaign_tree::sortAdGroups(groups, hasCreatedAt);
    co_return groups;
}

QCoro::Task<QList<Ad>> CampaignService::getAds(QString projectId, QString campaignId)
{
    const cloud::QuerySnapshot snapshot = co_await m_fb.ads(projectId, campaignId).get();
    QList<cloud::DocumentSnapshot> docs = snapshot.docs();
    campaign_tree::sortByCreated(docs);
    co_return readAll<Ad>(docs, "ad");
}

QList<CampaignEntityRow> CampaignService::campaignRows(const QList<Campaign> &campaigns)
{
    return campaign_tree::campaignRows(campaigns);
}

QCoro::Task<QList<AdGroup>> CampaignService::adSetsFor(QString projectId, Campaign campaign, QList<Campaign> all)
{
    if (campaign.platform == AdPlatform::linkedin) {
        QList<AdGroup> folded = campaign_tree::linkedInAdSetsOf(campaign, all);
        if (campaign_tree::foldsAsLinkedIn(campaign, folded))
            co_return folded;
    }
    co_return co_await getAdGroups(projectId, campaign.id);
}

QCoro::Task<QList<CampaignEntityRow>> CampaignService::adSetRows(QString projectId, QList<Campaign> campaigns)
{
    const QList<Campaign> top = campaign_tree::topLevelCampaigns(campaigns);
    // Every campaign's read starts before the first is awaited, so they run together.
    std::vector<QCoro::Task<QList<AdGroup>>> reads;
    reads.reserve(size_t(top.size()));
    for (const Campaign &campaign : top)
        reads.push_back(adSetsFor(projectId, campaign, campaigns));
    QList<CampaignEntityRow> rows;
    for (size_t i = 0; i < reads.size(); ++i) {
        QList<AdGroup> adSets = co_await std::move(reads[i]);
        const SharedRecord<Campaign> campaign(top[qsizetype(i)]); // one record for all its rows
        for (AdGroup &adSet : adSets)
            rows << campaign_tree::adSetRow(campaign, SharedRecord<AdGroup>(std::move(adSet)));
    }
    campaign_tree::sortByName(rows);
    co_return rows;
}

QCoro::Task<QList<CampaignEntityRow>> CampaignService::adRowsOf(QString projectId, Campaign campaign, QList<Campaign> all)
{
    const QList<AdGroup> adSets = co_await adSetsFor(projectId, campaign, all);
    QList<Ad> ads = co_await getAds(projectId, campaign.id);
    if (campaign.platform == AdPlatform::linkedin) {
        // The ads of the campaigns under a group lie under those campaigns' documents.
        for (const AdGroup &adSet : adSets) {
            if (adSet.id != campaign.id)
                ads << co_await getAds(projectId, adSet.id);
        }
    }
    // One record of the campaign and of each ad set, shared by the rows of their ads.
    const SharedRecord<Campaign> shared(std::move(campaign));
    QList<SharedRecord<AdGroup>> sharedAdSets;
    sharedAdSets.reserve(adSets.size());
    for (const AdGroup &adSet : adSets)
        sharedAdSets << SharedRecord<AdGroup>(adSet);
    QList<CampaignEntityRow> rows;
    rows.reserve(ads.size());
    for (Ad &ad : ads) {
        const qsizetype match = campaign_tree::matchAdSet(ad.adGroupId, adSets);
        rows << campaign_tree::adRow(shared, match < 0 ? SharedRecord<AdGroup>() : sharedAdSets[match],
                                     SharedRecord<Ad>(std::move(ad)));
    }
    co_return rows;
}

QCoro::Task<QList<CampaignEntityRow>> CampaignService::adRows(QString projectId, QList<Campaign> campaigns)
{
    const QList<Campaign> top = campaign_tree::topLevelCampaigns(campaigns);
    std::vector<QCoro::Task<QList<CampaignEntityRow>>> reads;
    reads.reserve(size_t(top.size()));
    for (const Campaign &campaign : top)
        reads.push_back(adRowsOf(projectId, campaign, campaigns));
    QList<CampaignEntityRow> rows;
    for (auto &read : reads)
        rows << co_await std::move(read);
    campaign_tree::sortByName(rows);
    co_return rows;
}

cloud::ListenerRegistration CampaignService::watchRows(const QString &projectId, RowBuilder build,
                                                       Handler<QList<CampaignEntityRow>> onData, ErrorHandler onError)
{
    auto stream = std::make_shared<RowStream>();
    stream->build = std::move(build);
    stream->onData = std::move(onData);
    stream->onError = std::move(onError);
    std::weak_ptr<RowStream> weak = stream;
    stream->campaigns = watchCampaigns(
        projectId,
        [weak](const QList<Campaign> &campaigns) {
            const auto s = weak.lock();
            if (!s || !s->alive)
                return;
            s->next = campaigns;
            if (!s->running)
                pumpRows(s);
        },
        [weak](const cloud::Error &error) {
            const auto s = weak.lock();
            if (s && s->alive && s->onError) {
                auto onError = s->onError;
                onError(error);
            }
        });
    return cloud::ListenerRegistration([stream] {
        stream->alive = false;
        stream->campaigns.remove();
    });
}

cloud::ListenerRegistration CampaignService::watchAllAdSetRows(const QString &projectId,
                                                               Handler<QList<CampaignEntityRow>> onData,
                                                               ErrorHandler onError)
{
    return watchRows(
        projectId, [this, projectId](QList<Campaign> campaigns) { return adSetRows(projectId, std::move(campaigns)); },
        std::move(onData), std::move(onError));
}

cloud::ListenerRegistration CampaignService::watchAllAdRows(const QString &projectId,
                                                            Handler<QList<CampaignEntityRow>> onData,
                                                            ErrorHandler onError)
{
    return watchRows(
        projectId, [this, projectId](QList<Campaign> campaigns) { return adRows(projectId, std::move(campaigns)); },
        std::move(onData), std::move(onError));
}
