#include "src/features/campaigns/services/campaign_service.h"

#include "src/features/campaigns/models/campaign_fields.h"
#include "src/features/campaigns/models/campaign_row_block.h"
#include "src/features/campaigns/services/campaign_tree.h"

#include "src/core/async/read_pool.h"
#include "src/core/firebase/firebase_services.h"

#include "cloud/child_reads.h"
#include "cloud/coro_wait.h"

#include <QCoroFuture>
#include <QtConcurrent>
#include <QHash>
#include <QSet>

#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

// The campaigns of a project's snapshots, ordered as campaignsOf() orders them. A document whose
// data is the same as in the last snapshot keeps the record read from it then, so a change of one
// campaign reads one document instead of every campaign of the project. The streams of one project
// share a reader: the snapshot they all get is read once, and they share the list it gave.
class CampaignListReader {
public:
    QList<Campaign> read(const QList<cloud::DocumentSnapshot> &snapshot)
    {
        if (m_read && snapshot.constData() == m_docs.constData() && snapshot.size() == m_docs.size())
            return m_campaigns; // the same snapshot (one list, shared): read already
        QList<cloud::DocumentSnapshot> docs = snapshot;
        campaign_tree::sortByCreated(docs);
        ++m_generation;
        QList<Campaign> campaigns;
        campaigns.reserve(docs.size());
        for (const cloud::DocumentSnapshot &doc : docs) {
            const QString id = doc.id();
            QVariantMap data = doc.data();
            auto known = m_known.find(id);
            if (known != m_known.end() && known->data == data) {
                known->seen = m_generation;
                campaigns << known->campaign;
                continue;
            }
            try {
                Campaign campaign = Campaign::fromMap(id, data);
                campaigns << campaign;
                m_known.insert(id, {std::move(data), std::move(campaign), m_generation});
            } catch (const CampaignReadError &e) {
                m_known.remove(id);
                qWarning().noquote() << "campaigns: skipped campaign" << doc.reference().path() << e.what();
            }
        }
        m_known.removeIf([this](const auto &entry) { return entry.value().seen != m_generation; });
        m_docs = snapshot;
        m_documentsRead = false;
        m_campaigns = campaigns;
        m_read = true;
        return campaigns;
    }

    // The data of every document of the snapshot read last (readable or not), by id, worked out
    // when first asked for. It shares what it can with the one of an earlier snapshot, so a change
    // of one document copies pointers, not data.
    const QHash<QString, QVariantMap> &documents()
    {
        if (m_documentsRead)
            return m_documents;
        m_documentsRead = true;
        QHash<QString, QVariantMap> documents = m_documents; // copied when an entry changes
        for (const cloud::DocumentSnapshot &doc : std::as_const(m_docs)) {
            const QString id = doc.id();
            const auto was = documents.constFind(id);
            if (was == documents.cend() || *was != doc.data())
                documents.insert(id, doc.data());
        }
        if (documents.size() != m_docs.size()) { // some went
            QSet<QString> ids;
            ids.reserve(m_docs.size());
            for (const cloud::DocumentSnapshot &doc : std::as_const(m_docs))
                ids.insert(doc.id());
            documents.removeIf([&ids](const auto &entry) { return !ids.contains(entry.key()); });
        }
        m_documents = std::move(documents);
        return m_documents;
    }

private:
    struct Known {
        QVariantMap data;
        Campaign campaign;
        quint64 seen = 0; // the last read whose snapshot held the document
    };
    QHash<QString, Known> m_known; // document id -> its data and record
    QHash<QString, QVariantMap> m_documents; // of m_docs once m_documentsRead
    bool m_documentsRead = false;
    quint64 m_generation = 0;
    bool m_read = false;
    QList<cloud::DocumentSnapshot> m_docs; // the snapshot read last, and what it gave
    QList<Campaign> m_campaigns;
};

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

// The ad groups of one campaign's ad_groups documents, in their order (unreadable ones skipped).
QList<AdGroup> adGroupsOf(const QList<cloud::DocumentSnapshot> &docs)
{
    QList<AdGroup> groups;
    QList<bool> hasCreatedAt;
    groups.reserve(docs.size());
    hasCreatedAt.reserve(docs.size());
    for (const cloud::DocumentSnapshot &doc : docs) {
        try {
            groups << AdGroup::fromDoc(doc);
            const QVariant at = doc.data().value(QStringLiteral("createdAt"));
            hasCreatedAt << (at.isValid() && !at.isNull() && at.metaType().id() != QMetaType::Nullptr);
        } catch (const CampaignReadError &e) {
            qWarning().noquote() << "campaigns: skipped ad group" << doc.reference().path() << e.what();
        }
    }
    campaign_tree::sortAdGroups(groups, hasCreatedAt);
    return groups;
}

// The ads of one campaign's ads documents, in their order (unreadable ones skipped).
QList<Ad> adsOf(QList<cloud::DocumentSnapshot> docs)
{
    campaign_tree::sortByCreated(docs);
    return readAll<Ad>(docs, "ad");
}

// A campaign's rows go into their block one at a time, as they are made: each row (and an ad's
// own record) is let go before the next is made, so reading a large account leaves no heap of
// freed rows behind it.
CampaignRowList adSetRowsFor(Campaign campaign, QList<AdGroup> adSets)
{
    const SharedRecord<Campaign> shared(std::move(campaign)); // one record for all its rows
    auto block = std::make_shared<CampaignRowBlock>();
    block->reserve(adSets.size(), 0); // an ad set's texts are its record's
    for (AdGroup &adSet : adSets)
        block->append(campaign_tree::adSetRow(shared, SharedRecord<AdGroup>(std::move(adSet))));
    block->squeeze();
    return CampaignRowList(std::move(block));
}

// The ad rows of one campaign, made one ad at a time into their block. One record of the campaign
// and of each ad set is shared by the rows of their ads.
class AdRowsBuilder {
public:
    AdRowsBuilder(Campaign campaign, const QList<AdGroup> &adSets, qsizetype ads, qsizetype textLength)
        : m_campaign(std::move(campaign)), m_adSets(adSets), m_block(std::make_shared<CampaignRowBlock>())
    {
        m_sharedAdSets.reserve(adSets.size());
        for (const AdGroup &adSet : adSets)
            m_sharedAdSets << SharedRecord<AdGroup>(adSet);
        m_block->reserve(ads, textLength);
    }

    void add(Ad ad)
    {
        const qsizetype match = campaign_tree::matchAdSet(ad.adGroupId, m_adSets);
        m_block->append(campaign_tree::adRow(m_campaign, match < 0 ? SharedRecord<AdGroup>() : m_sharedAdSets[match], SharedRecord<Ad>(std::move(ad))));
    }

    CampaignRowList take()
    {
        m_block->squeeze();
        return CampaignRowList(std::move(m_block));
    }

private:
    const SharedRecord<Campaign> m_campaign;
    const QList<AdGroup> &m_adSets;
    QList<SharedRecord<AdGroup>> m_sharedAdSets;
    std::shared_ptr<CampaignRowBlock> m_block;
};

CampaignRowList adRowsFor(Campaign campaign, const QList<AdGroup> &adSets, QList<Ad> ads)
{
    qsizetype textLength = 0;
    for (const Ad &ad : std::as_const(ads))
        textLength += ad.name.size() + ad.externalId.value_or(QString()).size() + ad.adGroupId.size()
            + ad.headline.value_or(QString()).size() + ad.message.value_or(QString()).size() + ad.link.value_or(QString()).size();
    AdRowsBuilder rows(std::move(campaign), adSets, ads.size(), textLength);
    for (Ad &ad : ads)
        rows.add(std::move(ad));
    return rows.take();
}

// The ad groups and ads of one document's ad_groups and ads read from their stored fields, only
// each record's own fields decoded (no map is made of a document): the ad groups in the order
// adGroupsOf() gives, the ads as read with `order` the order adsOf() gives. Unreadable documents
// are skipped as those skip them.
struct StoredChildren {
    QList<AdGroup> adSets;
    std::vector<Ad> ads;
    std::vector<qsizetype> order;

    // The ads in their order, moved out.
    QList<Ad> takeAds()
    {
        QList<Ad> out;
        out.reserve(qsizetype(ads.size()));
        for (const qsizetype i : order)
            out << std::move(ads[size_t(i)]);
        ads.clear();
        order.clear();
        return out;
    }
};

// Made where it is placed: a list's emplace_back() of it builds the record in the list's own room
// instead of moving a finished one in (an ad's move costs about as much as its read).
template <typename Make>
struct MadeInPlace {
    Make make;
    operator std::invoke_result_t<Make>() const { return make(); }
};

// `expectedAds`: room made for that many ads up front (each one moved as the list grows costs
// about as much as reading it).
StoredChildren readStoredChildren(const std::shared_ptr<cloud::FirestoreBackend> &db, const QStringList &campaignsPath,
                                  const QString &parentId, const QStringList &collections, qsizetype expectedAds = 0)
{
    static const QString adsId = QStringLiteral("ads");
    StoredChildren out;
    QList<bool> hasCreatedAt;
    std::vector<campaign_tree::CreatedKey> adKeys;
    out.ads.reserve(size_t(expectedAds));
    adKeys.reserve(size_t(expectedAds));
    cloud::visitChildrenNow(db, campaignsPath, {parentId}, collections, [&](const QStringList &path, const cloud::StoredFields &fields) {
        const QString &id = path.last();
        const bool isAd = path.size() >= 2 && path[path.size() - 2] == adsId;
        try {
            const std::optional<cloud::StoredValue> at = fields.value("createdAt");
            if (isAd) {
                out.ads.emplace_back(MadeInPlace{[&] { return Ad::fromFields(id, fields); }});
                adKeys.push_back({at && at->kind() == cloud::StoredValue::Kind::Timestamp ? std::optional(at->toTimestamp()) : std::nullopt, id});
            } else {
                out.adSets << AdGroup::fromFields(id, fields);
                hasCreatedAt << (at && !at->isNull());
            }
        } catch (const CampaignReadError &e) {
            qWarning().noquote() << "campaigns: skipped" << (isAd ? "ad" : "ad group") << path.join(u'/') << e.what();
        }
    });
    campaign_tree::sortAdGroups(out.adSets, hasCreatedAt);
    out.order = campaign_tree::createdOrder(adKeys);
    return out;
}

// The rows adRowsFor() makes of the ads read, in their order, each ad moved into its row.
CampaignRowList adRowsFor(Campaign campaign, const QList<AdGroup> &adSets, StoredChildren &read)
{
    qsizetype textLength = 0;
    for (const Ad &ad : read.ads)
        textLength += ad.name.size() + ad.externalId.value_or(QString()).size() + ad.adGroupId.size()
            + ad.headline.value_or(QString()).size() + ad.message.value_or(QString()).size() + ad.link.value_or(QString()).size();
    AdRowsBuilder rows(std::move(campaign), adSets, qsizetype(read.order.size()), textLength);
    for (const qsizetype i : read.order)
        rows.add(std::move(read.ads[size_t(i)]));
    read.ads.clear();
    return rows.take();
}

// The rows of a project's campaigns, kept per campaign. A new campaign list re-reads only the
// campaigns whose document changed since their rows were read (and, when any LinkedIn document
// changed, the LinkedIn ones: their ad sets come from the list itself); the others keep their
// rows. One list is worked on at a time; a list that arrives meanwhile waits, and only the newest
// waiting one is taken. On the first list the rows go out in pages while the campaigns are read,
// so a large account's table fills while the rest is still read.
struct RowStream {
    ~RowStream() { releaseOnWorker(std::move(rows), std::move(sent), std::move(builtFrom)); }

    // The rows of some of the list's campaigns (read on a worker when asked to).
    using Build = std::function<QCoro::Task<CampaignService::RowsRead>(QList<Campaign> campaigns, QList<Campaign> all, bool onWorker)>;
    bool alive = true;
    bool running = false;
    std::optional<QList<cloud::DocumentSnapshot>> next;
    Build build;
    CampaignService::Handler<CampaignRowList> onData;
    CampaignService::ErrorHandler onError;
    cloud::ListenerRegistration campaigns;
    QHash<QString, QVariantMap> builtFrom;         // campaign id -> the document its rows were read for
    QHash<QString, CampaignRowList> rows; // campaign id -> its rows, never changed in place
    std::shared_ptr<CampaignListReader> reader;
    // What went out last: the rows of the campaigns in `sentPlace` (id -> place in the list),
    // by name, pointing at `rows`.
    CampaignRowList sent;
    QHash<QString, qsizetype> sentPlace;
};

// A first list is read in pages of 100 campaigns, up to nine at a time (on workers), and its rows go out, in
// order, after the first page and then each time the rows read since reach as many as were sent;
// the event loop runs after each delivery. A change reads its campaigns where it runs unless they
// are more than a few.
constexpr qsizetype kPageCampaigns = 100;
constexpr size_t kPagesAhead = 8;
constexpr qsizetype kReadHere = 8;

bool isLinkedIn(const QVariantMap &data)
{
    return data.value(QStringLiteral("platform")).toString() == QLatin1String("linkedin");
}

using RowsByCampaign = QHash<QString, CampaignRowList>;

// What a delivered list keeps of the stream's rows: the rows of every campaign as they are now.
// Later lists are new hashes, and a campaign's rows are never changed in place, so the rows a list
// points at stay put for as long as it lives.
std::shared_ptr<const void> keptRows(const RowsByCampaign &rows)
{
    return std::make_shared<const RowsByCampaign>(rows);
}


// The rows of these campaigns by name; rows of equal names keep the campaigns' order, then their own.
CampaignRowList joined(const QList<Campaign> &order, const RowsByCampaign &rows, const std::shared_ptr<const void> &owner)
{
    CampaignRowList::Builder all;
    qsizetype count = 0;
    for (const Campaign &campaign : order) {
        const auto found = rows.constFind(campaign.id);
        if (found != rows.cend())
            count += found->size();
    }
    // Each row's name is read out of its block once, not at every comparison of the sort.
    struct Named {
        QStringView name;
        CampaignRowView row;
    };
    std::vector<Named> named;
    named.reserve(size_t(count));
    for (const Campaign &campaign : order) {
        const auto found = rows.constFind(campaign.id);
        if (found == rows.cend())
            continue;
        for (const CampaignRowView &row : *found)
            named.push_back({row.name(), row});
    }
    std::stable_sort(named.begin(), named.end(), [](const Named &a, const Named &b) { return compareIgnoringCase(a.name, b.name) < 0; });
    all.reserve(count);
    for (const Named &n : named)
        all.append(n.row);
    all.keep(owner);
    return all.take();
}

QHash<QString, qsizetype> placesOf(const QList<Campaign> &order)
{
    QHash<QString, qsizetype> places;
    places.reserve(order.size());
    for (qsizetype i = 0; i < order.size(); ++i)
        places.insert(order[i].id, i);
    return places;
}

// Two lists, each by name with ties in the campaigns' order, merged into one such list: the same
// order as joined() gives for all their campaigns, at the cost of one pass instead of a sort. The
// rows of `a` that `keep` refuses are left out. Neither list holds rows of a campaign the other
// holds. The result points at the rows of both; `owner` must own every row it keeps, and without
// one the result keeps what keeps the rows of both lists.
template <typename Keep>
CampaignRowList merged(const CampaignRowList &a, const CampaignRowList &b, const QHash<QString, qsizetype> &places,
                       const std::shared_ptr<const void> &owner, Keep keep)
{
    CampaignRowList::Builder out;
    out.reserve(a.size() + b.size());
    auto i = a.cbegin();
    auto j = b.cbegin();
    const auto skipRefused = [&] {
        while (i != a.cend() && !keep(*i))
            ++i;
    };
    skipRefused();
    while (i != a.cend() && j != b.cend()) {
        const int order = compareIgnoringCase(i->name(), j->name());
        if (order > 0 || (order == 0 && places.value(j->campaign()->id) < places.value(i->campaign()->id))) {
            out.append(*j++);
        } else {
            out.append(*i++);
            skipRefused();
        }
    }
    for (; i != a.cend(); ++i) {
        if (keep(*i))
            out.append(*i);
    }
    out.append(j, b.cend());
    if (owner) {
        out.keep(owner);
    } else {
        out.keepOwnersOf(a);
        out.keepOwnersOf(b);
    }
    return out.take();
}

bool keepAll(const CampaignRowView &)
{
    return true;
}

// The rows to send for a new list `top` whose rows are `rows`, from the rows sent last: those of
// the campaigns read again (`read`) merged into the kept ones. When the kept campaigns changed
// their order, everything is sorted again.
CampaignRowList updated(const RowStream &stream, const QList<Campaign> &top, const QSet<QString> &read,
                        const RowsByCampaign &rows, const QHash<QString, qsizetype> &places)
{
    const std::shared_ptr<const void> owner = keptRows(rows);
    qsizetype lastPlace = -1;
    QList<Campaign> readOrder;
    for (const Campaign &campaign : top) {
        if (read.contains(campaign.id)) {
            readOrder << campaign;
            continue;
        }
        const auto was = stream.sentPlace.constFind(campaign.id);
        if (was == stream.sentPlace.cend() || *was < lastPlace)
            return joined(top, rows, owner);
        lastPlace = *was;
    }
    // The rows that go are those of the campaigns read again or gone. Each campaign's rows share
    // one record, so a row is told by its record's address instead of a look-up of its id; a change
    // usually drops one or two campaigns, which a look through a short list finds fastest.
    std::vector<const Campaign *> dropped;
    for (auto it = stream.rows.cbegin(); it != stream.rows.cend(); ++it) {
        if (!it.value().isEmpty() && (read.contains(it.key()) || !places.contains(it.key())))
            dropped.push_back(&*it.value().view(0).campaign());
    }
    std::sort(dropped.begin(), dropped.end());
    const auto isDropped = [&dropped](const Campaign *campaign) {
        if (dropped.size() <= 8)
            return std::find(dropped.cbegin(), dropped.cend(), campaign) != dropped.cend();
        return std::binary_search(dropped.cbegin(), dropped.cend(), campaign);
    };
    return merged(stream.sent, joined(readOrder, rows, owner), places, owner,
                  [&](const CampaignRowView &row) { return !isDropped(&*row.campaign()); });
}

// A turn of the event loop: what waits on the thread (painting, input, the other streams of the
// project, which get the same snapshot at the same moment) runs before a stream goes on.
QCoro::Task<> nextTurn()
{
    co_await coro_wait::sleepFor(std::chrono::milliseconds(0));
}

QCoro::Task<> pumpRows(std::shared_ptr<RowStream> stream)
{
    stream->running = true;
    while (stream->alive && stream->next) {
        co_await nextTurn();
        if (!stream->alive)
            break;
        const QList<cloud::DocumentSnapshot> docs = std::move(*stream->next);
        stream->next.reset();
        const QList<Campaign> campaigns = stream->reader->read(docs);
        const QList<Campaign> top = campaign_tree::topLevelCampaigns(campaigns);
        QHash<QString, QVariantMap> data = stream->reader->documents(); // of `docs`, just read
        // A first list reads every campaign: nothing to compare with.
        const bool first = stream->builtFrom.isEmpty();
        bool linkedInChanged = false;
        for (auto it = data.cbegin(); it != data.cend() && !linkedInChanged && !first; ++it) {
            const auto before = stream->builtFrom.constFind(it.key());
            linkedInChanged = (before == stream->builtFrom.cend() || *before != it.value())
                && (isLinkedIn(it.value()) || (before != stream->builtFrom.cend() && isLinkedIn(*before)));
        }
        for (auto it = stream->builtFrom.cbegin(); it != stream->builtFrom.cend() && !linkedInChanged; ++it)
            linkedInChanged = !data.contains(it.key()) && isLinkedIn(it.value());

        RowsByCampaign rows;
        QSet<QString> read; // the campaigns whose rows were read again for a later list
        QList<Campaign> toRead;
        const QHash<QString, qsizetype> places = placesOf(top);
        if (first) {
            toRead = top;
            rows.reserve(top.size());
        } else {
            // The rows kept as they were, less those of the campaigns read again or gone.
            rows = stream->rows;
            for (const Campaign &campaign : top) {
                const auto built = stream->builtFrom.constFind(campaign.id);
                const auto now = data.constFind(campaign.id);
                const bool unchanged = stream->rows.contains(campaign.id) && built != stream->builtFrom.cend()
                    && now != data.cend() && *built == *now && !(campaign.platform == AdPlatform::linkedin && linkedInChanged);
                if (!unchanged) {
                    rows.remove(campaign.id);
                    toRead << campaign;
                    read.insert(campaign.id);
                }
            }
            if (rows.size() != top.size() - toRead.size())
                rows.removeIf([&places](const auto &entry) { return !places.contains(entry.key()); });
        }
        std::optional<cloud::Error> failure;
        // A first list's rows: those sent so far, and those read since (both by name).
        CampaignRowList paged;
        CampaignRowList unsent;
        try {
            // A few pages are read ahead of the one awaited, so the workers keep busy while the
            // event loop (and the table) still have cores of their own.
            const bool onWorker = toRead.size() > kReadHere;
            const size_t pageCount = size_t((toRead.size() + kPageCampaigns - 1) / kPageCampaigns);
            std::vector<QCoro::Task<CampaignService::RowsRead>> pages;
            pages.reserve(pageCount);
            for (size_t p = 0; p < pageCount && stream->alive; ++p) {
                while (pages.size() < std::min(pageCount, p + kPagesAhead + 1))
                    pages.push_back(stream->build(toRead.mid(qsizetype(pages.size()) * kPageCampaigns, kPageCampaigns), campaigns, onWorker));
                CampaignService::RowsRead page = co_await std::move(pages[p]);
                if (!stream->alive)
                    break;
                for (auto it = page.rows.cbegin(); it != page.rows.cend(); ++it)
                    rows.insert(it.key(), it.value()); // the same rows: the page's list points at them
                if (!first)
                    continue;
                // Its campaigns come after those read before, so its rows merge in after theirs
                // on equal names. The merged lists keep the pages that hold their rows.
                unsent = merged(unsent, page.byName, places, nullptr, keepAll);
                if (p + 1 < pageCount && (paged.isEmpty() || unsent.size() >= paged.size())) {
                    paged = merged(paged, unsent, places, nullptr, keepAll);
                    unsent.clear();
                    auto onData = stream->onData;
                    onData(paged);
                }
                // One page's work at a time: pages read meanwhile wait for the next turn.
                co_await nextTurn();
                if (!stream->alive)
                    break;
            }
        } catch (const cloud::Error &e) {
            failure = e;
        } catch (const std::exception &e) {
            failure = cloud::Error(QStringLiteral("internal"), QString::fromUtf8(e.what()));
        }
        if (!stream->alive) {
            releaseOnWorker(std::move(rows), std::move(paged), std::move(unsent));
            break;
        }
        if (failure) {
            if (stream->onError) {
                auto onError = stream->onError;
                onError(*failure);
            }
            continue;
        }
        CampaignRowList sent;
        if (first) {
            sent = merged(paged, unsent, places, keptRows(rows), keepAll);
        } else {
            sent = updated(*stream, top, read, rows, places);
        }
        // What was kept before is let go after the delivery: freeing the rows of many campaigns
        // costs time, and the rows need not wait for it.
        const CampaignRowList previous = std::exchange(stream->sent, sent);
        const RowsByCampaign previousRows = std::exchange(stream->rows, std::move(rows));
        stream->builtFrom = std::move(data);
        stream->sentPlace = places;
        auto onData = stream->onData;
        onData(sent);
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
        [onData = std::move(onData), reader = readerFor(projectId)](const cloud::QuerySnapshot &snapshot) {
            onData(reader->read(snapshot.docs()));
        },
        std::move(onError));
}

std::shared_ptr<CampaignListReader> CampaignService::readerFor(const QString &projectId)
{
    std::shared_ptr<CampaignListReader> reader = m_readers.value(projectId).lock();
    if (!reader) {
        m_readers.removeIf([](const auto &entry) { return entry.value().expired(); });
        reader = std::make_shared<CampaignListReader>();
        m_readers.insert(projectId, reader);
    }
    return reader;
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
    co_return adGroupsOf(snapshot.docs());
}

QCoro::Task<QList<Ad>> CampaignService::getAds(QString projectId, QString campaignId)
{
    const cloud::QuerySnapshot snapshot = co_await m_fb.ads(projectId, campaignId).get();
    co_return adsOf(snapshot.docs());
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

QCoro::Task<CampaignRowList> CampaignService::adRowsOf(QString projectId, Campaign campaign, QList<Campaign> all)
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
    co_return adRowsFor(std::move(campaign), adSets, std::move(ads));
}

QCoro::Task<QList<CampaignEntityRow>> CampaignService::adRows(QString projectId, QList<Campaign> campaigns)
{
    const QList<Campaign> top = campaign_tree::topLevelCampaigns(campaigns);
    std::vector<QCoro::Task<CampaignRowList>> reads;
    reads.reserve(size_t(top.size()));
    for (const Campaign &campaign : top)
        reads.push_back(adRowsOf(projectId, campaign, campaigns));
    QList<CampaignEntityRow> rows;
    for (auto &read : reads) {
        const CampaignRowList campaignRows = co_await std::move(read);
        rows << campaignRows.toList();
    }
    campaign_tree::sortByName(rows);
    co_return rows;
}

namespace {

cloud::ListenerRegistration watchCampaignRows(FirebaseServices &fb, const QString &projectId,
                                              std::shared_ptr<CampaignListReader> reader, RowStream::Build build,
                                              CampaignService::Handler<CampaignRowList> onData,
                                              CampaignService::ErrorHandler onError)
{
    auto stream = std::make_shared<RowStream>();
    stream->reader = std::move(reader);
    stream->build = std::move(build);
    stream->onData = std::move(onData);
    stream->onError = std::move(onError);
    std::weak_ptr<RowStream> weak = stream;
    stream->campaigns = fb.campaigns(projectId).addSnapshotListener(
        [weak](const cloud::QuerySnapshot &snapshot) {
            const auto s = weak.lock();
            if (!s || !s->alive)
                return;
            s->next = snapshot.docs();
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

} // namespace

cloud::ListenerRegistration CampaignService::watchAllAdSetRows(const QString &projectId,
                                                               Handler<CampaignRowList> onData,
                                                               ErrorHandler onError)
{
    return watchCampaignRows(
        m_fb, projectId, readerFor(projectId),
        [this, projectId](QList<Campaign> campaigns, QList<Campaign> all, bool onWorker) {
            return rowsOf(projectId, std::move(campaigns), std::move(all), false, onWorker);
        },
        std::move(onData), std::move(onError));
}

cloud::ListenerRegistration CampaignService::watchAllAdRows(const QString &projectId,
                                                            Handler<CampaignRowList> onData,
                                                            ErrorHandler onError)
{
    return watchCampaignRows(
        m_fb, projectId, readerFor(projectId),
        [this, projectId](QList<Campaign> campaigns, QList<Campaign> all, bool onWorker) {
            return rowsOf(projectId, std::move(campaigns), std::move(all), true, onWorker);
        },
        std::move(onData), std::move(onError));
}

namespace {

// What a read on a worker gives back: its rows, or what failed.
struct ChildRowsRead {
    CampaignService::RowsRead read;
    CampaignService::RowsRead adSets; // with the ads: the ad-set rows of the same documents
    // The LinkedIn campaigns whose ad sets come neither from the list nor from their ad_groups
    // documents: they are read where the caller runs (their ad sets need a query).
    QList<Campaign> left;
    std::optional<cloud::Error> failure;
};

// The rows of campaigns from their ad_groups (and ads) documents, each campaign's read in one
// pass, then the rows by name (with the ads, the ad-set rows too). A LinkedIn campaign's ad sets
// are the campaigns of its group in the list `all` when it folds so, else its ad_groups; its ads
// lie under its own document and under those of its group's campaigns. Runs on any thread.
ChildRowsRead childRows(const std::shared_ptr<cloud::FirestoreBackend> &db, const QStringList &campaignsPath,
                        const QList<Campaign> &campaigns, const QList<Campaign> &all, bool withAds)
{
    ChildRowsRead out;
    try {
        const QString adGroupsId = QStringLiteral("ad_groups");
        const QString adsId = QStringLiteral("ads");
        const QStringList collections = withAds ? QStringList{adGroupsId, adsId} : QStringList{adGroupsId};
        RowsByCampaign &rows = out.read.rows;
        rows.reserve(campaigns.size());
        qsizetype expectedAds = 0; // as many as the last campaign had
        const auto keep = [&](const Campaign &campaign, QList<AdGroup> adSets, QList<Ad> ads) {
            if (withAds)
                out.adSets.rows.insert(campaign.id, adSetRowsFor(campaign, adSets));
            rows.insert(campaign.id, withAds ? adRowsFor(campaign, adSets, std::move(ads)) : adSetRowsFor(campaign, std::move(adSets)));
        };
        for (const Campaign &campaign : campaigns) {
            if (campaign.platform == AdPlatform::linkedin) {
                QList<AdGroup> adSets = campaign_tree::linkedInAdSetsOf(campaign, all);
                if (!campaign_tree::foldsAsLinkedIn(campaign, adSets)) {
                    adSets = readStoredChildren(db, campaignsPath, campaign.id, {adGroupsId}).adSets;
                    if (adSets.isEmpty()) {
                        out.left << campaign;
                        continue;
                    }
                }
                QList<Ad> ads;
                if (withAds) {
                    ads = readStoredChildren(db, campaignsPath, campaign.id, {adsId}, expectedAds).takeAds();
                    for (const AdGroup &adSet : std::as_const(adSets)) {
                        if (adSet.id != campaign.id)
                            ads << readStoredChildren(db, campaignsPath, adSet.id, {adsId}).takeAds();
                    }
                }
                keep(campaign, std::move(adSets), std::move(ads));
                continue;
            }
            // One campaign's documents at a time: what its read decodes is let go of before the
            // next campaign is read, so the memory it took is used again for the next instead of
            // lying among the rows kept (a page's documents read at once, a hundred campaigns'
            // worth, left most of their memory held by the process once the rows were made).
            StoredChildren read = readStoredChildren(db, campaignsPath, campaign.id, collections, expectedAds);
            if (withAds) {
                expectedAds = qsizetype(read.ads.size());
                out.adSets.rows.insert(campaign.id, adSetRowsFor(campaign, read.adSets));
                rows.insert(campaign.id, adRowsFor(campaign, read.adSets, read));
            } else {
                rows.insert(campaign.id, adSetRowsFor(campaign, std::move(read.adSets)));
            }
        }
        if (out.left.isEmpty()) {
            out.read.byName = joined(campaigns, rows, keptRows(rows));
            if (withAds)
                out.adSets.byName = joined(campaigns, out.adSets.rows, keptRows(out.adSets.rows));
        }
    } catch (const cloud::Error &e) {
        out.failure = e;
    } catch (const std::exception &e) {
        out.failure = cloud::Error(QStringLiteral("internal"), QString::fromUtf8(e.what()));
    }
    return out;
}

// childRows() on a worker, which holds the database (not the service) while it reads.
QFuture<ChildRowsRead> childRowsOnWorker(std::shared_ptr<cloud::FirestoreBackend> db, QStringList campaignsPath,
                                         QList<Campaign> campaigns, QList<Campaign> all, bool withAds)
{
    return QtConcurrent::run(&readPool(), [db = std::move(db), campaignsPath = std::move(campaignsPath), campaigns = std::move(campaigns),
                              all = std::move(all), withAds] { return childRows(db, campaignsPath, campaigns, all, withAds); });
}

} // namespace

struct CampaignService::PageRead {
    QFuture<ChildRowsRead> reading;
};

QCoro::Task<CampaignService::RowsRead> CampaignService::rowsOf(QString projectId, QList<Campaign> campaigns, QList<Campaign> all,
                                                               bool withAds, bool onWorker)
{
    // No temporary lives across the co_await below: the campaigns' path is read into a list first.
    const cloud::CollectionReference campaignsRef = m_fb.campaigns(projectId);
    const QStringList campaignsPath = campaignsRef.segments();
    ChildRowsRead found;
    if (!campaigns.isEmpty() && onWorker) {
        // The ad-set and ad streams of a project read the same pages of a first list at about the
        // same time: one read of a page's ad sets and ads serves both.
        QString key = projectId;
        for (const Campaign &campaign : std::as_const(campaigns))
            key += u'\n' + campaign.id;
        std::shared_ptr<PageRead> shared = m_pageReads.value(key).lock();
        if (!shared) {
            if (m_pageReads.size() >= 64)
                m_pageReads.removeIf([](const auto &entry) { return entry.value().expired(); });
            shared = std::make_shared<PageRead>(PageRead{childRowsOnWorker(m_fb.firestore().backend(), campaignsPath, campaigns, all, true)});
            m_pageReads.insert(key, shared);
        }
        QFuture<ChildRowsRead> reading = shared->reading;
        found = co_await reading;
        if (!withAds)
            found.read = std::move(found.adSets);
    } else if (!campaigns.isEmpty()) {
        found = childRows(m_fb.firestore().backend(), campaignsPath, campaigns, all, withAds);
    }
    if (found.failure)
        throw *found.failure;
    if (found.left.isEmpty())
        co_return found.read;
    RowsRead out;
    out.rows = std::move(found.read.rows);
    bool readOne = false;
    for (const Campaign &campaign : std::as_const(found.left)) {
        // These campaigns' ad sets need a query of the campaign list: read here, on this thread,
        // where each read is done before it is awaited, a turn of the event loop between them.
        if (std::exchange(readOne, true))
            co_await nextTurn();
        if (withAds) {
            out.rows.insert(campaign.id, co_await adRowsOf(projectId, campaign, all));
        } else {
            out.rows.insert(campaign.id, adSetRowsFor(campaign, co_await adSetsFor(projectId, campaign, all)));
        }
    }
    out.byName = joined(campaigns, out.rows, keptRows(out.rows));
    co_return out;
}
