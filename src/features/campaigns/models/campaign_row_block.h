#pragma once

#include "src/features/campaigns/models/ad.h"
#include "src/features/campaigns/models/ad_group.h"
#include "src/features/campaigns/models/campaign.h"
#include "src/features/campaigns/models/shared_record.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct CampaignEntityRow;
struct CampaignMetricsRow;

// The seven figures of a metrics row, without its texts.
struct CampaignFigures {
    double spend = 0;
    double impressions = 0;
    double clicks = 0;
    double ctr = 0;
    double cpc = 0;
    double reach = 0;
    double conversions = 0;
};

class CampaignRowBlock;

// One row of a block, read in place: what the table, the filters and the streams read of a row
// many times over (texts as views into the block, figures, enums, the shared records) without
// building the row. row() builds the whole CampaignEntityRow; a view converts to one where a row is
// asked for. A view is valid while its block lives (the lists holding it keep the block).
class CampaignRowView {
public:
    CampaignRowView() = default;
    CampaignRowView(const CampaignRowBlock *block, std::uint32_t index) : m_block(block), m_index(index) {}

    CampaignEntityRow row() const;
    operator CampaignEntityRow() const;

    CampaignEntityLevel level() const;
    AdPlatform platform() const;
    EntityStatus status() const;
    QString id() const;
    QStringView apiId() const;
    QStringView name() const;
    const QString &currency() const;
    double budgetAmount() const;
    BudgetType budgetType() const;
    const CampaignFigures &figures() const;
    // Whether the row's own metrics name an entity (figures from a reply, not the empty row).
    bool hasMetricsEntity() const;
    // The shared records: the same record (and address) as the row this view was made from.
    const SharedRecord<Campaign> &campaign() const;
    const SharedRecord<AdGroup> &adGroup() const;
    bool hasAd() const;
    AdFormat adFormat() const;
    // The row's own metrics row, texts and all.
    CampaignMetricsRow metrics() const;

    const CampaignRowBlock *block() const { return m_block; }
    std::uint32_t index() const { return m_index; }

private:
    const CampaignRowBlock *m_block = nullptr;
    std::uint32_t m_index = 0;
};

// Rows held column by column instead of as row objects: every text of the rows in one buffer,
// the figures in one array of numbers, the enums in bytes, the few texts many rows share
// (currency, platform, metrics level) once each, and the campaign and ad-set records once per
// record. An ad's own record is kept in columns too (its texts usually equal the row's and are not
// stored twice, its headline, message and link with the row's texts); what only some ads carry
// (a creative) and a metrics note go to a short side table. Made once from rows and never changed, so any thread may read it.
class CampaignRowBlock {
public:
    explicit CampaignRowBlock(const QList<CampaignEntityRow> &rows);
    // A block filled row by row with append(), before it is shared; squeeze() when it is full.
    CampaignRowBlock();
    ~CampaignRowBlock();
    void reserve(qsizetype rows, qsizetype textLength);
    void append(const CampaignEntityRow &row);
    void squeeze();
    CampaignRowBlock(const CampaignRowBlock &) = delete;
    CampaignRowBlock &operator=(const CampaignRowBlock &) = delete;

    qsizetype size() const { return qsizetype(m_rows.size()); }
    CampaignRowView view(qsizetype i) const { return CampaignRowView(this, std::uint32_t(i)); }
    CampaignEntityRow row(std::uint32_t i) const;

private:
    friend class CampaignRowView;
    // An ad's headline, message and link go with the row's other texts (kept only when the ad has
    // them): most synchronised ads carry a headline, and a text of its own for each would keep a
    // small allocation per ad alive among the ones its document's read let go of.
    enum Text { IdText, ApiIdText, NameText, EntityIdText, AdIdText, AdNameText, AdGroupIdText, AdExternalIdText,
                HeadlineText, MessageText, LinkText, TextCount };
    enum Flag : std::uint16_t {
        HasAd = 1 << 0,
        AdIdIsId = 1 << 1,
        AdNameIsName = 1 << 2,
        AdHasExternalId = 1 << 3,
        AdExternalIdIsApiId = 1 << 4,
        EntityIdIsApiId = 1 << 5,
        LongTexts = 1 << 6,       // the texts are in m_longTexts
        IdFromRecord = 1 << 7,    // the ad set's (or campaign's) own id, name and external id
        NameFromRecord = 1 << 8,
        ApiIdFromRecord = 1 << 9,
        IdIsPlatformApiId = 1 << 10, // "<campaign's platform id>_<api id>"
        AdGroupIdIsRecordId = 1 << 11,
    };
    struct Packed {
        std::uint32_t textAt;                   // the row's texts in m_text, one after another
        std::uint16_t textLength[TextCount];
        std::uint32_t campaign;           // in m_campaigns (0: none)
        std::uint32_t adGroup;            // in m_adGroups (0: none)
        std::uint32_t extra;              // in m_extras, or kNoExtra
        std::uint16_t currency;           // in m_shared, like the two below
        std::uint16_t metricsPlatform;
        std::uint16_t metricsLevel;
        std::uint16_t flags;
        std::uint8_t level;
        std::uint8_t platform;
        std::uint8_t status;
        std::uint8_t budgetType;
        std::uint8_t adFormat;
        std::uint8_t adStatus;
        std::uint8_t adTexts;    // a bit per ad text the ad has (headline, message, link)
        std::uint16_t nullTexts; // a bit per text kept that is null rather than empty
    };
    // What few rows carry.
    struct Extra {
        std::optional<AdCreativeRef> creative;
        std::optional<QString> metricsNote;
        std::array<QString, 3> unshared; // currency, metrics platform and level past m_shared's room
    };
    static constexpr std::uint32_t kNoExtra = 0xffffffffu;
    static constexpr std::uint16_t kNotShared = 0xffffu;

    QStringView text(std::uint32_t i, Text which) const;
    QString id(std::uint32_t i) const;
    const CampaignFigures &figures(std::uint32_t i) const;
    double budgetAmount(std::uint32_t i) const;
    double recordBudget(std::uint32_t i) const;
    static const CampaignFigures kNoFigures;
    // A place in m_shared, or kNotShared once it is full.
    std::uint16_t share(const QString &text);
    const QString &sharedText(std::uint32_t i, std::uint16_t at, int slot) const;

    std::vector<Packed> m_rows;
    std::vector<CampaignFigures> m_figures; // empty while every row's figures are 0
    std::vector<double> m_budgets;          // empty while every row's budget is its records' one
    std::vector<QDateTime> m_adCreated; // empty when no ad has a creation time
    QString m_text;
    QStringList m_shared;
    std::vector<SharedRecord<Campaign>> m_campaigns;
    std::vector<SharedRecord<AdGroup>> m_adGroups;
    std::vector<Extra> m_extras;
    std::vector<std::pair<std::uint32_t, std::array<QString, TextCount>>> m_longTexts; // by row
    // While filling: the records' places in the tables above, by address.
    struct Seen;
    std::unique_ptr<Seen> m_seen;
};

// The reads the table and the streams make for every row, inline.
inline const QString &CampaignRowBlock::sharedText(std::uint32_t i, std::uint16_t at, int slot) const
{
    return at == kNotShared ? m_extras[m_rows[i].extra].unshared[size_t(slot)] : m_shared[at];
}
inline const CampaignFigures &CampaignRowBlock::figures(std::uint32_t i) const
{
    return m_figures.empty() ? kNoFigures : m_figures[i];
}
inline CampaignEntityLevel CampaignRowView::level() const { return CampaignEntityLevel(m_block->m_rows[m_index].level); }
inline AdPlatform CampaignRowView::platform() const { return AdPlatform(m_block->m_rows[m_index].platform); }
inline EntityStatus CampaignRowView::status() const { return EntityStatus(m_block->m_rows[m_index].status); }
inline QStringView CampaignRowView::apiId() const { return m_block->text(m_index, CampaignRowBlock::ApiIdText); }
inline QStringView CampaignRowView::name() const { return m_block->text(m_index, CampaignRowBlock::NameText); }
inline const QString &CampaignRowView::currency() const
{
    return m_block->sharedText(m_index, m_block->m_rows[m_index].currency, 0);
}
inline double CampaignRowView::budgetAmount() const { return m_block->budgetAmount(m_index); }
inline BudgetType CampaignRowView::budgetType() const { return BudgetType(m_block->m_rows[m_index].budgetType); }
inline const CampaignFigures &CampaignRowView::figures() const { return m_block->figures(m_index); }
inline const SharedRecord<Campaign> &CampaignRowView::campaign() const
{
    return m_block->m_campaigns[m_block->m_rows[m_index].campaign];
}
inline const SharedRecord<AdGroup> &CampaignRowView::adGroup() const
{
    return m_block->m_adGroups[m_block->m_rows[m_index].adGroup];
}
