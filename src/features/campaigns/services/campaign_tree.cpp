/*
 * Turns campaign documents and records into ordered, grouped rows without touching the database.
 * Raw documents are put in creation order first. LinkedIn campaigns whose group is in the same
 * list are then taken off the top level, and they come back as ad sets through either the record
 * path or the document path. Row building copies the displayed fields and attaches the shared
 * campaign, ad set and ad records. The functions keep no state between calls, so the caller passes
 * the full campaign list wherever parents and children must be matched.
 */
#include "src/features/campaigns/services/campaign_tree.h"

#include "src/features/campaigns/models/campaign_fields.h"

#include "cloud/firestore.h"

#include <QSet>

#include <algorithm>
#include <numeric>

using namespace campaign_fields;

namespace campaign_tree {

namespace {
const QString kCreatedAt = QStringLiteral("createdAt");

// Accepts only a value stored as a database timestamp. A missing field, or a date held as text,
// gives nullopt, and createdOrder then places that document after the dated ones.
std::optional<cloud::Timestamp> timestampOf(const QVariantMap &data)
{
    const QVariant v = data.value(kCreatedAt);
    if (v.metaType() == QMetaType::fromType<cloud::Timestamp>())
        return v.value<cloud::Timestamp>();
    return std::nullopt;
}

bool lessByName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) < 0;
}

// Names that are equal when case is ignored keep the order they came in, so "Ads" and "ads" do not
// swap places between runs.
template <typename T>
void stableSortByName(QList<T> &items)
{
    std::stable_sort(items.begin(), items.end(), [](const T &a, const T &b) { return lessByName(a.name, b.name); });
}

AdGroup adSetFromLinkedInCampaign(const Campaign &c)
{
    AdGroup g;
    // The ad set keeps the campaign's own document id. foldsAsLinkedIn relies on this to tell a
    // campaign standing in for itself from one with real children.
    g.id = c.id;
    g.name = c.name;
    g.status = c.status;
    g.createdAt = c.createdAt;
    g.externalId = c.externalId;
    g.budgetAmount = c.budgetAmount;
    g.budgetType = c.budgetType;
    g.adFormat = c.adFormat;
    g.platformObjective = c.platformObjective;
    return g;
}

bool isLinkedIn(const Campaign &c) { return c.platform == AdPlatform::linkedin; }
} // namespace

// Sorts positions instead of the keys, so the caller can apply the result to a list of another
// type. With times 5, none and 9 at positions 0, 1 and 2, the result is 2, 0, 1.
std::vector<qsizetype> createdOrder(const std::vector<CreatedKey> &keys)
{
    std::vector<qsizetype> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&keys](qsizetype a, qsizetype b) {
        const CreatedKey &x = keys[size_t(a)];
        const CreatedKey &y = keys[size_t(b)];
        // std::sort does not keep equal elements in order, so equal timestamps are settled by
        // original position. Undated keys are settled by id, which makes their order independent
        // of how they arrived.
        if (x.at && y.at)
            return *x.at != *y.at ? *x.at > *y.at : a < b;
        if (x.at || y.at)
            return bool(x.at);
        return x.id < y.id;
    });
    return order;
}

void sortByCreated(QList<cloud::DocumentSnapshot> &docs)
{
    // Decorate once: reading the timestamp out of every document on each comparison costs more
    // than the sort itself on large projects.
    std::vector<CreatedKey> keys;
    keys.reserve(size_t(docs.size()));
    for (const cloud::DocumentSnapshot &doc : std::as_const(docs))
        keys.push_back({timestampOf(doc.data()), doc.id()});
    QList<cloud::DocumentSnapshot> sorted;
    sorted.reserve(docs.size());
    // createdOrder returns each position exactly once, so no document is moved from twice. The
    // emptied list is replaced straight afterwards.
    for (const qsizetype i : createdOrder(keys))
        sorted << std::move(docs[i]);
    docs = std::move(sorted);
}

void sortAdGroups(QList<AdGroup> &groups, const QList<bool> &hasCreatedAt)
{
    std::vector<qsizetype> order(size_t(groups.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        // The flags run parallel to groups and decide whether createdAt counts, whatever that
        // field holds. QList::value returns false past the end, so a flag list that is too short
        // leaves the remaining groups sorted by name.
        const bool ta = hasCreatedAt.value(a), tb = hasCreatedAt.value(b);
        if (ta && tb)
            return groups[a].createdAt < groups[b].createdAt;
        if (ta || tb)
            return ta;
        return lessByName(groups[a].name, groups[b].name);
    });
    QList<AdGroup> sorted;
    sorted.reserve(groups.size());
    for (qsizetype i : order)
        sorted << groups[i];
    groups = std::move(sorted);
}

void sortByName(QList<CampaignEntityRow> &rows)
{
    stableSortByName(rows);
}

// Collects the platform ids in one pass and tests parents in a second, so a child listed before
// its group is still recognised. With one LinkedIn campaign of externalId "7" and another whose
// parentCampaignGroupId is "7", the flags are true and false. A child whose parent is not in the
// list stays at the top level.
std::vector<bool> topLevelFlags(const QList<Campaign> &campaigns)
{
    QSet<QString> linkedInIds;
    for (const Campaign &c : campaigns) {
        // Empty ids are left out, otherwise a campaign with an empty parent id would count as the
        // child of one with an empty platform id.
        if (isLinkedIn(c) && c.externalId && !c.externalId->isEmpty())
            linkedInIds.insert(*c.externalId);
    }
    std::vector<bool> top;
    top.reserve(size_t(campaigns.size()));
    for (const Campaign &c : campaigns)
        top.push_back(!(isLinkedIn(c) && c.parentCampaignGroupId && linkedInIds.contains(*c.parentCampaignGroupId)));
    return top;
}

QList<Campaign> topLevelCampaigns(const QList<Campaign> &campaigns)
{
    const std::vector<bool> flags = topLevelFlags(campaigns);
    // When nothing is folded the loop below would only rebuild an equal list, so the implicitly
    // shared one is returned without copying its elements.
    if (std::all_of(flags.cbegin(), flags.cend(), [](bool top) { return top; }))
        return campaigns; // the same list, shared
    QList<Campaign> top;
    top.reserve(campaigns.size());
    for (qsizetype i = 0; i < campaigns.size(); ++i) {
        if (flags[size_t(i)])
            top << campaigns[i];
    }
    return top;
}

// Gives the campaigns that name this one as their parent, sorted by name. Without any, a group has
// no ad sets, while an ordinary campaign is returned as its own single ad set.
QList<AdGroup> linkedInAdSetsOf(const Campaign &campaign, const QList<Campaign> &all)
{
    QList<AdGroup> children;
    // The comparison below is between two optionals, and two empty optionals are equal. Without
    // this guard, a campaign lacking a platform id would adopt every LinkedIn campaign that has no
    // parent.
    if (campaign.externalId && !campaign.externalId->isEmpty()) {
        for (const Campaign &c : all) {
            if (isLinkedIn(c) && c.parentCampaignGroupId == campaign.externalId)
                children << adSetFromLinkedInCampaign(c);
        }
        stableSortByName(children);
        if (!children.isEmpty())
            return children;
    }
    if (campaign.isCampaignGroup)
        return {};
    return {adSetFromLinkedInCampaign(campaign)};
}

QList<AdGroup> linkedInAdSetsFrom(const QString &campaignId, const QVariantMap &data,
                                  const QList<std::pair<QString, QVariantMap>> &children)
{
    QList<AdGroup> out;
    if (!children.isEmpty()) {
        for (const auto &[id, child] : children) {
            // The try block sits inside the loop so that one unreadable child is logged and
            // skipped while its siblings are kept. If every child fails, the result is an empty
            // list.
            try {
            AdGroup g;
            g.id = id;
            g.name = text(child, QStringLiteral("name")).value_or(QString());
            g.status = entityStatusFromString(text(child, QStringLiteral("status")));
            g.createdAt = dateTimeOrNow(child, kCreatedAt);
            g.externalId = anyText(child.value(QStringLiteral("externalId")));
            g.accountId = anyText(child.value(QStringLiteral("accountId")));
            g.adFormat = text(child, QStringLiteral("adFormat"));
            g.platformObjective = text(child, QStringLiteral("platformObjective"));
            out << g;
            } catch (const CampaignReadError &e) {
                qWarning().noquote() << "campaigns: skipped LinkedIn campaign" << id << e.what();
            }
        }
        stableSortByName(out);
        return out;
    }
    const QVariant group = data.value(QStringLiteral("isCampaignGroup"));
    // Only a stored boolean counts as a group marker; the text "true" does not.
    const bool isGroup = group.metaType().id() == QMetaType::Bool && group.toBool();
    // A campaign that carries its own targeting is read as its own only child. The inner call has
    // a non-empty child list and so returns from the branch above, which limits the recursion to
    // one level.
    if (!isGroup && data.contains(QStringLiteral("targeting")))
        return linkedInAdSetsFrom(campaignId, {}, {{campaignId, data}});
    return out;
}

bool foldsAsLinkedIn(const Campaign &campaign, const QList<AdGroup> &linkedInAdSets)
{
    if (!isLinkedIn(campaign))
        return false;
    if (campaign.isCampaignGroup)
        return true;
    // A single ad set with the campaign's own id is the campaign standing in for itself and does
    // not count as folding. One ad set with a different id is enough.
    return std::any_of(linkedInAdSets.cbegin(), linkedInAdSets.cend(),
                       [&campaign](const AdGroup &g) { return g.id != campaign.id; });
}

namespace {
// A row of any level: the entity's own id, name and status; the budget of the ad set, else the
// campaign's; the campaign's platform and currency.
template <typename Entity>
CampaignEntityRow rowOf(CampaignEntityLevel level, const Entity &entity, const SharedRecord<Campaign> &campaign,
                        const SharedRecord<AdGroup> &adSet)
{
    CampaignEntityRow r;
    r.level = level;
    r.id = entity.id;
    r.apiId = entity.apiId();
    r.name = entity.name;
    r.platform = campaign->platform;
    r.status = entity.status;
    r.campaign = campaign;
    r.adGroup = adSet;
    // Amount and type fall back separately, so an ad set with an amount but no type shows its own
    // amount with the campaign's type. An empty adSet takes both from the campaign.
    r.budgetAmount = adSet && adSet->budgetAmount ? *adSet->budgetAmount : campaign->budgetAmount;
    r.budgetType = adSet && adSet->budgetType ? *adSet->budgetType : campaign->budgetType;
    r.currency = campaign->currency;
    return r;
}
} // namespace

QList<CampaignEntityRow> campaignRows(const QList<Campaign> &campaigns)
{
    QList<CampaignEntityRow> rows;
    const QList<Campaign> top = topLevelCampaigns(campaigns);
    rows.reserve(top.size());
    // Rows follow the order of the incoming list. The ad set is empty at this level, so the budget
    // comes from the campaign.
    for (const Campaign &c : top)
        rows << rowOf(CampaignEntityLevel::campaigns, c, SharedRecord<Campaign>(c), std::nullopt);
    return rows;
}

CampaignEntityRow adSetRow(const SharedRecord<Campaign> &campaign, const SharedRecord<AdGroup> &adSet)
{
    // Both records must be filled, because rowOf reads the entity and the campaign through them.
    return rowOf(CampaignEntityLevel::adSets, *adSet, campaign, adSet);
}

CampaignEntityRow adRow(const SharedRecord<Campaign> &campaign, const SharedRecord<AdGroup> &adSet, SharedRecord<Ad> ad)
{
    // The row is built before ad is moved into it, since rowOf still reads the ad's id, name and
    // status.
    CampaignEntityRow r = rowOf(CampaignEntityLevel::ads, *ad, campaign, adSet);
    r.ad = std::move(ad);
    return r;
}

// Runs from the strictest match to the loosest, searching the whole list at each step, so an exact
// id late in the list wins over a prefix match near its start.
qsizetype matchAdSet(const QString &adGroupId, const QList<AdGroup> &adSets)
{
    // Must come before the empty-id case, which answers 0 and needs a first element to point at.
    if (adSets.isEmpty())
        return -1;
    if (adGroupId.isEmpty())
        return 0;
    for (qsizetype i = 0; i < adSets.size(); ++i) {
        if (adSets[i].id == adGroupId)
            return i;
    }
    for (qsizetype i = 0; i < adSets.size(); ++i) {
        if (adSets[i].apiId() == adGroupId)
            return i;
    }
    // For "meta_123" and "123" the sizes are 8 and 3, so the character at index 4 is checked and
    // is "_". For "15" and "5" it is the "1" at index 0, and the match is refused.
    const auto endsAtBoundary = [](const QString &longer, const QString &shorter) {
        return !shorter.isEmpty() && longer.size() > shorter.size() && longer.endsWith(shorter)
            && longer.at(longer.size() - shorter.size() - 1) == u'_';
    };
    // The prefix may be on either side: on the ad's reference, compared with the platform id, or
    // on the ad set's document id, compared with the ad's reference.
    for (qsizetype i = 0; i < adSets.size(); ++i) {
        if (endsAtBoundary(adGroupId, adSets[i].apiId()) || endsAtBoundary(adSets[i].id, adGroupId))
            return i;
    }
    return -1;
}

} // namespace campaign_tree
