/*
 * Packs table rows into a compact block and makes them again on demand. append() writes one Packed
 * entry per row, whose flags, lengths and indexes lead to a common text buffer and to side tables
 * of shared records, shared texts and rarer values. A text that equals another one the row keeps
 * is flagged instead of stored, and text(), id() and row() undo this, so a change to the packing
 * needs the matching change there. The lookup tables in `m_seen` serve only while rows are
 * appended; squeeze() ends that phase, after which the block is read by index, directly or through
 * CampaignRowView.
 */
#include "src/features/campaigns/models/campaign_row_block.h"

#include "src/features/campaigns/models/campaign_rows.h"

#include <QHash>

#include <algorithm>
#include <bit>
#include <cstring>
#include <array>

namespace {
// Equal, and both null or neither: a text given back must be the one kept.
bool same(const QString &a, const QString &b)
{
    return a == b && a.isNull() == b.isNull();
}

// Tests for "<platformId>_<apiId>" without building that string: for "meta" and "12" the id must
// have 4 + 1 + 2 = 7 characters. The length is compared first, which keeps at() and sliced()
// within range.
bool isPlatformId(const QString &id, const QString &platformId, const QString &apiId)
{
    return !platformId.isEmpty() && id.size() == platformId.size() + 1 + apiId.size() && id.startsWith(platformId)
        && id.at(platformId.size()) == u'_' && QStringView(id).sliced(platformId.size() + 1) == apiId;
}

// Records are told apart by address, not by content: two equal records held separately count as
// two. An empty one gives null.
template <typename T>
const void *addressOf(const SharedRecord<T> &record)
{
    return record ? static_cast<const void *>(&*record) : nullptr;
}
} // namespace

struct CampaignRowBlock::Seen {
    // Rows of one campaign (or ad set) share one record, and keep sharing it when read back.
    QHash<const void *, std::uint32_t> campaigns;
    QHash<const void *, std::uint32_t> adGroups;
    QHash<QString, std::vector<std::uint16_t>> shared; // places in m_shared (a null and an empty text apart)
    bool keepFigures = false; // once one row has figures, every row's are kept
    bool keepBudgets = false;
};

// Place 0 of both tables holds an empty record, so index 0 in a packed row means it has no
// campaign or no ad set.
CampaignRowBlock::CampaignRowBlock()
{
    m_campaigns.emplace_back();
    m_adGroups.emplace_back();
}

CampaignRowBlock::CampaignRowBlock(const QList<CampaignEntityRow> &rows) : CampaignRowBlock()
{
    // Sums the commonest texts first so that the buffer is allocated about once. It is only an
    // estimate; other texts may still make it grow.
    qsizetype textLength = 0;
    for (const CampaignEntityRow &row : rows)
        textLength += row.id.size() + row.apiId.size() + row.name.size();
    reserve(rows.size(), textLength);
    for (const CampaignEntityRow &row : rows)
        append(row);
    squeeze();
}

void CampaignRowBlock::reserve(qsizetype rows, qsizetype textLength)
{
    m_rows.reserve(size_t(rows));
    m_text.reserve(textLength);
}

// Ends the building. It drops the lookup tables along with the flags that say whether figures and
// budgets are being kept, so rows have to be appended before this call.
void CampaignRowBlock::squeeze()
{
    m_seen.reset();
    m_rows.shrink_to_fit();
    m_figures.shrink_to_fit();
    m_budgets.shrink_to_fit();
    m_adCreated.shrink_to_fit();
    m_text.squeeze();
    m_extras.shrink_to_fit();
    m_longTexts.shrink_to_fit();
    m_campaigns.shrink_to_fit();
    m_adGroups.shrink_to_fit();
}

// The row enters `m_rows` only near the end. Until then m_rows.size() is the index of the row
// being added, and the creation times and long texts are filed under it.
void CampaignRowBlock::append(const CampaignEntityRow &row)
{
    if (!m_seen)
        m_seen = std::make_unique<Seen>();
    // Stores each record once and gives its place: three ads of one campaign add a single entry
    // and carry the same index.
    const auto indexOf = [](auto &records, QHash<const void *, std::uint32_t> &seen, const auto &record) -> std::uint32_t {
        const void *address = addressOf(record);
        if (!address)
            return 0;
        const auto found = seen.constFind(address);
        if (found != seen.cend())
            return *found;
        const auto at = std::uint32_t(records.size());
        records.push_back(record);
        seen.insert(address, at);
        return at;
    };
    Packed p{};
    // The texts to keep; one equal to another the row keeps anyway is left empty and flagged.
    std::array<const QString *, TextCount> texts{};
    // Ad-set and campaign rows read their id, name and platform id from their own record.
    const QString *recordId = nullptr, *recordName = nullptr, *recordExternalId = nullptr;
    // Set only when the record exists, so a FromRecord flag implies a record that text() can read.
    // Ad rows match neither branch and get their texts from the row itself.
    if (row.level == CampaignEntityLevel::adSets && row.adGroup) {
        recordId = &row.adGroup->id;
        recordName = &row.adGroup->name;
        recordExternalId = row.adGroup->externalId ? &*row.adGroup->externalId : nullptr;
    } else if (row.level == CampaignEntityLevel::campaigns && row.campaign) {
        recordId = &row.campaign->id;
        recordName = &row.campaign->name;
        recordExternalId = row.campaign->externalId ? &*row.campaign->externalId : nullptr;
    }
    const auto fromRecord = [&p, &texts](Text which, const QString &text, const QString *record, Flag flag) {
        if (record && same(*record, text))
            p.flags |= flag;
        else
            texts[which] = &text;
    };
    fromRecord(IdText, row.id, recordId, IdFromRecord);
    // Synchronised ads are "<platform>_<platform's id>": such an id is made again when read.
    if (texts[IdText] && row.campaign && isPlatformId(row.id, row.campaign->platformId, row.apiId)) {
        // With this flag nothing is stored under IdText, so the id has to be read through id(),
        // which tests the flag before it turns to text().
        p.flags |= IdIsPlatformApiId;
        texts[IdText] = nullptr;
    }
    fromRecord(ApiIdText, row.apiId, recordExternalId, ApiIdFromRecord);
    fromRecord(NameText, row.name, recordName, NameFromRecord);
    if (same(row.metrics.entityId, row.apiId))
        p.flags |= EntityIdIsApiId;
    else
        texts[EntityIdText] = &row.metrics.entityId;
    Extra extra;
    bool hasExtra = false;
    if (row.ad) {
        const Ad &ad = *row.ad;
        p.flags |= HasAd;
        if (same(ad.id, row.id))
            p.flags |= AdIdIsId;
        else
            texts[AdIdText] = &ad.id;
        if (same(ad.name, row.name))
            p.flags |= AdNameIsName;
        else
            texts[AdNameText] = &ad.name;
        if (row.adGroup && same(ad.adGroupId, row.adGroup->id))
            p.flags |= AdGroupIdIsRecordId;
        else
            texts[AdGroupIdText] = &ad.adGroupId;
        if (ad.externalId) {
            p.flags |= AdHasExternalId;
            if (same(*ad.externalId, row.apiId))
                p.flags |= AdExternalIdIsApiId;
            else
                texts[AdExternalIdText] = &*ad.externalId;
        }
        p.adFormat = std::uint8_t(ad.format);
        p.adStatus = std::uint8_t(ad.status);
        // The creation times are kept once any ad has one.
        if (ad.createdAt.isValid() && m_adCreated.empty())
            m_adCreated.resize(m_rows.size());
        // Once in use, this vector grows by one for every row, with or without an ad, so that
        // index i is row i. The second test is for a first row with a creation time: resize(0) has
        // left the vector empty.
        if (!m_adCreated.empty() || ad.createdAt.isValid())
            m_adCreated.push_back(ad.createdAt);
        const std::array<std::pair<Text, const std::optional<QString> *>, 3> adTexts{
            {{HeadlineText, &ad.headline}, {MessageText, &ad.message}, {LinkText, &ad.link}}};
        for (const auto &[which, text] : adTexts) {
            if (*text) {
                // Headline, message and link get bits 1, 2 and 4, which relies on their Text
                // values being consecutive; row() tests the same bits. The bit records that a text
                // is present, so an empty headline differs from none.
                p.adTexts |= std::uint8_t(1u << (which - HeadlineText));
                texts[which] = &**text;
            }
        }
        extra.creative = ad.creative;
        hasExtra = bool(ad.creative);
    } else {
        if (!m_adCreated.empty())
            m_adCreated.emplace_back();
    }
    if (row.metrics.note) {
        extra.metricsNote = row.metrics.note;
        hasExtra = true;
    }
    // The texts, one after another; a row with a text too long for the lengths' 16 bits keeps
    // them aside instead.
    const bool longTexts = std::any_of(texts.cbegin(), texts.cend(), [](const QString *t) { return t && t->size() > 0xffff; });
    p.textAt = std::uint32_t(m_text.size());
    if (longTexts) {
        p.flags |= LongTexts;
        std::array<QString, TextCount> kept;
        for (int t = 0; t < TextCount; ++t) {
            if (texts[t])
                kept[t] = *texts[t];
        }
        // Rows are appended in order, so the entries stay sorted by row number, as the binary
        // search in text() requires.
        m_longTexts.emplace_back(std::uint32_t(m_rows.size()), std::move(kept));
    } else {
        // The texts are laid down in the order of the Text values, and only their lengths are
        // kept. Reordering this loop would break the offsets text() adds up.
        for (int t = 0; t < TextCount; ++t) {
            if (texts[t]) {
                m_text += *texts[t];
                p.textLength[t] = std::uint16_t(texts[t]->size());
                if (texts[t]->isNull())
                    p.nullTexts |= std::uint16_t(1u << t);
            }
        }
    }
    // The texts many rows share; past the table's room they are kept with the row.
    const auto shared = [this, &extra, &hasExtra](const QString &text, int slot) {
        const std::uint16_t at = share(text);
        // The text then goes into the row's extra entry, and the marker stays in the packed row to
        // send the reader there.
        if (at == kNotShared) {
            extra.unshared[slot] = text;
            hasExtra = true;
        }
        return at;
    };
    // The slot numbers 0, 1 and 2 must match those row() passes to sharedText().
    p.currency = shared(row.currency, 0);
    p.metricsPlatform = shared(row.metrics.platform, 1);
    p.metricsLevel = shared(row.metrics.entityLevel, 2);
    p.extra = kNoExtra;
    if (hasExtra) {
        p.extra = std::uint32_t(m_extras.size());
        m_extras.push_back(std::move(extra));
    }
    p.campaign = indexOf(m_campaigns, m_seen->campaigns, row.campaign);
    p.adGroup = indexOf(m_adGroups, m_seen->adGroups, row.adGroup);
    p.level = std::uint8_t(row.level);
    p.platform = std::uint8_t(row.platform);
    p.status = std::uint8_t(row.status);
    p.budgetType = std::uint8_t(row.budgetType);
    // Has to come before the budget check below, because recordBudget() looks the new row up in
    // `m_rows`.
    m_rows.push_back(p);
    // Figures and budgets are kept once a row has figures, or a budget other than its records'.
    const CampaignFigures &figures = row.metrics;
    const std::uint32_t at = std::uint32_t(m_rows.size() - 1);
    // Compares bytes, so a value that differs only in its bits still counts as a figure worth
    // keeping.
    if (!m_seen->keepFigures && std::memcmp(&figures, &kNoFigures, sizeof figures) != 0) {
        m_seen->keepFigures = true;
        m_figures.reserve(m_rows.capacity());
        // Fills in empty figures for the rows before this one: if row 5 is the first with figures,
        // five are added here and its own lands at index 5.
        m_figures.resize(at);
    }
    if (m_seen->keepFigures)
        m_figures.push_back(figures);
    // Compared bit by bit so that the amount read back is exactly the one given.
    if (!m_seen->keepBudgets && std::bit_cast<std::uint64_t>(row.budgetAmount) != std::bit_cast<std::uint64_t>(recordBudget(at))) {
        m_seen->keepBudgets = true;
        m_budgets.reserve(m_rows.capacity());
        // Every earlier row matched its records' budget, or the amounts would already be kept, so
        // that budget is the right value to fill in.
        for (std::uint32_t r = 0; r < at; ++r)
            m_budgets.push_back(recordBudget(r));
    }
    if (m_seen->keepBudgets)
        m_budgets.push_back(row.budgetAmount);
}

CampaignRowBlock::~CampaignRowBlock() = default;

std::uint16_t CampaignRowBlock::share(const QString &text)
{
    // Null and empty texts are told apart: a text given back must be the one kept.
    const auto found = m_seen->shared.constFind(text);
    if (found != m_seen->shared.cend()) {
        // QString treats null and empty as equal, so both fall under one key and the list of
        // places tells them apart.
        for (std::uint16_t at : *found) {
            if (m_shared[at].isNull() == text.isNull())
                return at;
        }
    }
    // Places run from 0 to kNotShared - 1, so the marker cannot be mistaken for a real place.
    if (m_shared.size() >= kNotShared)
        return kNotShared;
    const auto at = std::uint16_t(m_shared.size());
    m_shared << text;
    m_seen->shared[text].push_back(at);
    return at;
}

// Tries the places a text can be in: the row's own record, the long texts, the null mark and last
// the common buffer. The view points into the block or one of its records, so it must not outlive
// them or be held while rows are appended.
QStringView CampaignRowBlock::text(std::uint32_t i, Text which) const
{
    const Packed &p = m_rows[i];
    const auto fromRecord = [this, &p](Text which) -> const QString * {
        const bool set = which == IdText ? p.flags & IdFromRecord : which == NameText ? p.flags & NameFromRecord
                                                                   : which == ApiIdText && (p.flags & ApiIdFromRecord);
        if (!set)
            return nullptr;
        // The level picks the record as append() did: the ad group for ad-set rows, the campaign
        // otherwise.
        if (CampaignEntityLevel(p.level) == CampaignEntityLevel::adSets) {
            const AdGroup &adGroup = *m_adGroups[p.adGroup];
            return which == IdText ? &adGroup.id : which == NameText ? &adGroup.name : &*adGroup.externalId;
        }
        const Campaign &campaign = *m_campaigns[p.campaign];
        return which == IdText ? &campaign.id : which == NameText ? &campaign.name : &*campaign.externalId;
    };
    if (which <= NameText) {
        if (const QString *record = fromRecord(which))
            return *record;
    }
    if (p.flags & LongTexts) {
        // No test for the end is needed: the LongTexts flag is set together with the entry for
        // this row.
        const auto found = std::lower_bound(m_longTexts.cbegin(), m_longTexts.cend(), i,
                                            [](const auto &entry, std::uint32_t row) { return entry.first < row; });
        return found->second[which];
    }
    if (p.nullTexts & (1u << which))
        return {};
    // The start is `textAt` plus the lengths of the texts before it: with lengths 3, 0 and 5, the
    // third text starts 3 characters in. Texts that were flagged instead of stored have length 0
    // and do not shift the rest.
    std::uint32_t from = p.textAt;
    for (int t = 0; t < which; ++t)
        from += p.textLength[t];
    return QStringView(m_text).sliced(from, p.textLength[which]);
}

const CampaignFigures CampaignRowBlock::kNoFigures{};

double CampaignRowBlock::recordBudget(std::uint32_t i) const
{
    // As the rows are made: the ad set's own budget, else the campaign's.
    const Packed &p = m_rows[i];
    const AdGroup &adGroup = *m_adGroups[p.adGroup];
    // An ad set with a budget of 20 in a campaign with 50 gives 20; without a budget of its own it
    // gives 50.
    return p.adGroup && adGroup.budgetAmount ? *adGroup.budgetAmount : m_campaigns[p.campaign]->budgetAmount;
}

double CampaignRowBlock::budgetAmount(std::uint32_t i) const
{
    // An empty vector means that no row departed from its records' budget.
    return m_budgets.empty() ? recordBudget(i) : m_budgets[i];
}

QString CampaignRowBlock::id(std::uint32_t i) const
{
    const Packed &p = m_rows[i];
    if (p.flags & IdIsPlatformApiId)
        return m_campaigns[p.campaign]->platformId + u'_' + text(i, ApiIdText);
    return text(i, IdText).toString();
}

// Makes a full row by undoing append(). The id, the platform id and the name come first, because
// the ad and the metrics copy them where their flags say the texts were equal.
CampaignEntityRow CampaignRowBlock::row(std::uint32_t i) const
{
    const Packed &p = m_rows[i];
    const Extra *extra = p.extra == kNoExtra ? nullptr : &m_extras[p.extra];
    CampaignEntityRow r;
    r.level = CampaignEntityLevel(p.level);
    r.id = id(i);
    r.apiId = text(i, ApiIdText).toString();
    r.name = text(i, NameText).toString();
    r.platform = AdPlatform(p.platform);
    r.status = EntityStatus(p.status);
    r.campaign = m_campaigns[p.campaign];
    r.adGroup = m_adGroups[p.adGroup];
    if (p.flags & HasAd) {
        Ad ad;
        ad.id = p.flags & AdIdIsId ? r.id : text(i, AdIdText).toString();
        ad.adGroupId = p.flags & AdGroupIdIsRecordId ? m_adGroups[p.adGroup]->id : text(i, AdGroupIdText).toString();
        ad.name = p.flags & AdNameIsName ? r.name : text(i, AdNameText).toString();
        ad.format = AdFormat(p.adFormat);
        ad.status = EntityStatus(p.adStatus);
        // An empty vector means that no ad in the block has a creation time, so the field keeps
        // its default.
        if (!m_adCreated.empty())
            ad.createdAt = m_adCreated[i];
        if (p.flags & AdHasExternalId)
            ad.externalId = p.flags & AdExternalIdIsApiId ? r.apiId : text(i, AdExternalIdText).toString();
        if (p.adTexts & 1u)
            ad.headline = text(i, HeadlineText).toString();
        if (p.adTexts & 2u)
            ad.message = text(i, MessageText).toString();
        if (p.adTexts & 4u)
            ad.link = text(i, LinkText).toString();
        if (extra)
            ad.creative = extra->creative;
        // The ad is made anew on each call, so two reads of one row give separate ad records,
        // while the campaign and ad set come from the block's own tables.
        r.ad = SharedRecord<Ad>(std::move(ad));
    }
    r.budgetAmount = budgetAmount(i);
    r.budgetType = BudgetType(p.budgetType);
    r.currency = sharedText(i, p.currency, 0);
    CampaignMetricsRow &m = r.metrics;
    m.entityId = p.flags & EntityIdIsApiId ? r.apiId : text(i, EntityIdText).toString();
    m.platform = sharedText(i, p.metricsPlatform, 1);
    m.entityLevel = sharedText(i, p.metricsLevel, 2);
    // Assigns only the figures part, so the id, platform and level set just above stay in place.
    static_cast<CampaignFigures &>(m) = figures(i);
    if (extra)
        m.note = extra->metricsNote;
    return r;
}

CampaignEntityRow CampaignRowView::row() const
{
    return m_block->row(m_index);
}

CampaignRowView::operator CampaignEntityRow() const
{
    return row();
}

QString CampaignRowView::id() const
{
    return m_block->id(m_index);
}

bool CampaignRowView::hasMetricsEntity() const
{
    // Answers from the packed row without making the whole one. An entity id flagged as equal to
    // the platform id has no text of its own, so apiId() is asked instead.
    const auto &p = m_block->m_rows[m_index];
    return p.flags & CampaignRowBlock::EntityIdIsApiId ? !apiId().isEmpty()
                                                       : !m_block->text(m_index, CampaignRowBlock::EntityIdText).isEmpty();
}

bool CampaignRowView::hasAd() const
{
    return m_block->m_rows[m_index].flags & CampaignRowBlock::HasAd;
}

// Means something only when hasAd() is true; a row without an ad gives the format whose value is
// 0.
AdFormat CampaignRowView::adFormat() const
{
    return AdFormat(m_block->m_rows[m_index].adFormat);
}

// Makes the entire row to get at its metrics, so it costs far more than the accessors that read
// the packed entry.
CampaignMetricsRow CampaignRowView::metrics() const
{
    return row().metrics;
}
