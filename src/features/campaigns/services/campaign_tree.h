#pragma once

#include <vector>

#include "src/features/campaigns/models/campaign_rows.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <utility>

#include "cloud/timestamp.h"

#include <optional>

namespace cloud { class DocumentSnapshot; }

// The pure steps that turn a project's campaign documents into the campaign manager's rows:
// ordering, the LinkedIn folding (campaign groups at the campaign level, their campaigns as ad
// sets) and the matching of ads to their ad sets. CampaignService runs them on live data.
namespace campaign_tree {

// Later `createdAt` timestamps first; documents without one after them, by document id.
void sortByCreated(QList<cloud::DocumentSnapshot> &docs);
// The same order of documents read otherwise, given each one's `createdAt` when it is a database
// timestamp and its id: their positions in that order.
struct CreatedKey {
    std::optional<cloud::Timestamp> at;
    QString id;
};
std::vector<qsizetype> createdOrder(const std::vector<CreatedKey> &keys);
// Ad groups with a creation time first, oldest first; the others by name, ignoring case.
void sortAdGroups(QList<AdGroup> &groups, const QList<bool> &hasCreatedAt);
void sortByName(QList<CampaignEntityRow> &rows);

// The campaigns shown at the campaign level: every campaign except the LinkedIn campaigns whose
// group was synchronised (they are ad sets of that group).
QList<Campaign> topLevelCampaigns(const QList<Campaign> &campaigns);
// Whether each campaign of the list is one topLevelCampaigns() keeps, in the list's order.
std::vector<bool> topLevelFlags(const QList<Campaign> &campaigns);
// The ad sets of a LinkedIn campaign or group, from the project's campaign list.
QList<AdGroup> linkedInAdSetsOf(const Campaign &campaign, const QList<Campaign> &all);
// The ad sets of a LinkedIn campaign document from its children (document id, data).
QList<AdGroup> linkedInAdSetsFrom(const QString &campaignId, const QVariantMap &data,
                                  const QList<std::pair<QString, QVariantMap>> &children);
// Whether linkedInAdSetsOf answers for this campaign, or its ad_groups documents do.
bool foldsAsLinkedIn(const Campaign &campaign, const QList<AdGroup> &linkedInAdSets);

QList<CampaignEntityRow> campaignRows(const QList<Campaign> &campaigns);
// The rows hold the records they are given, shared: build a campaign's (and an ad set's) record
// once and hand the same one to each of its rows.
CampaignEntityRow adSetRow(const SharedRecord<Campaign> &campaign, const SharedRecord<AdGroup> &adSet);
CampaignEntityRow adRow(const SharedRecord<Campaign> &campaign, const SharedRecord<AdGroup> &adSet,
                        SharedRecord<Ad> ad);

// The ad set an ad belongs to, by its `adGroupId`: the document id, else the platform id; an
// empty `adGroupId` goes to the first ad set. Ids that differ only in a prefix match when the
// longer one ends with "_" and the shorter ("meta_123" and "123", never "15" and "5").
// Returns the index into adSets, or -1.
qsizetype matchAdSet(const QString &adGroupId, const QList<AdGroup> &adSets);

} // namespace campaign_tree
