#pragma once

#include "src/features/campaigns/models/ad.h"
#include "src/features/campaigns/models/ad_group.h"
#include "src/features/campaigns/models/campaign.h"
#include "src/features/campaigns/models/campaign_row_block.h"
#include "src/features/campaigns/models/shared_record.h"
#include "src/core/async/release_on_worker.h"

#include <QString>
#include <QVariantMap>

#include <QList>

#include <algorithm>
#include <compare>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

// The metrics of one entity over one date preset, one row of the metrics response: its seven
// figures (spend, impressions, clicks, ctr, cpc, reach, conversions) and what names them.
struct CampaignMetricsRow : CampaignFigures {
    QString entityId;
    QString platform;
    QString entityLevel = QStringLiteral("campaign");
    std::optional<QString> note;

    // Forgiving: numbers may arrive as numeric texts; anything unreadable is 0.
    static CampaignMetricsRow fromMap(const QVariantMap &map);
    // The row attached to every freshly built table row.
    static CampaignMetricsRow empty() { return {}; }
};

// One row of the campaign manager's table, at one level.
struct CampaignEntityRow {
    CampaignEntityLevel level = CampaignEntityLevel::campaigns;
    QString id;
    QString apiId;
    QString name;
    AdPlatform platform = AdPlatform::meta; // for showing; requests use campaign.platformId
    EntityStatus status = EntityStatus::draft;
    SharedRecord<Campaign> campaign; // set on every row the data layer builds
    SharedRecord<AdGroup> adGroup;   // the ad set's record, when the row has one
    SharedRecord<Ad> ad;             // ad rows only
    double budgetAmount = 0;
    BudgetType budgetType = BudgetType::daily;
    QString currency;
    CampaignMetricsRow metrics;

    CampaignEntityRow withMetrics(const CampaignMetricsRow &newMetrics) const
    {
        CampaignEntityRow copy = *this;
        copy.metrics = newMetrics;
        return copy;
    }
};

// An ordered, read-only list of rows that shares its rows with the lists it was made from. The
// rows themselves are held compactly in blocks (CampaignRowBlock); a list holds a view of each of
// its rows and keeps their blocks alive, so copying a list copies one pointer, and a list of some
// of another's rows, or of the rows of several lists in a new order, copies views instead of rows.
// Iterating gives views (cheap reads in place, converting to a row where one is asked for);
// operator[] builds the row.
class CampaignRowList {
    struct Data;

public:
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = CampaignRowView;
        using difference_type = std::ptrdiff_t;
        using reference = CampaignRowView;
        // What `->` gives: the view, held for the length of the expression.
        struct pointer {
            CampaignRowView view;
            const CampaignRowView *operator->() const { return &view; }
        };

        const_iterator() = default;
        const_iterator(const Data *data, qsizetype at) : m_data(data), m_at(at) {}
        CampaignRowView operator*() const { return m_data->at(m_at); }
        pointer operator->() const { return {**this}; }
        CampaignRowView operator[](difference_type n) const { return m_data->at(m_at + n); }
        const_iterator &operator++() { ++m_at; return *this; }
        const_iterator operator++(int) { const_iterator was = *this; ++m_at; return was; }
        const_iterator &operator--() { --m_at; return *this; }
        const_iterator operator--(int) { const_iterator was = *this; --m_at; return was; }
        const_iterator &operator+=(difference_type n) { m_at += n; return *this; }
        const_iterator &operator-=(difference_type n) { m_at -= n; return *this; }
        friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
        friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
        friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
        friend difference_type operator-(const_iterator a, const_iterator b) { return a.m_at - b.m_at; }
        friend bool operator==(const const_iterator &a, const const_iterator &b) { return a.m_at == b.m_at; }
        friend auto operator<=>(const const_iterator &a, const const_iterator &b) { return a.m_at <=> b.m_at; }

    private:
        const Data *m_data = nullptr;
        qsizetype m_at = 0;
    };
    using iterator = const_iterator;
    using value_type = CampaignRowView;

private:
    // A list of one block's rows in its order holds the block alone; any other holds a view of
    // each row and what keeps their blocks.
    struct Data {
        std::shared_ptr<const CampaignRowBlock> whole;
        std::vector<CampaignRowView> rows;
        std::vector<std::shared_ptr<const void>> owners;

        qsizetype size() const { return whole ? whole->size() : qsizetype(rows.size()); }
        CampaignRowView at(qsizetype i) const { return whole ? whole->view(i) : rows[size_t(i)]; }
    };

public:
    CampaignRowList() = default;
    // Holds these rows in a block of their own.
    CampaignRowList(const QList<CampaignEntityRow> &rows);
    CampaignRowList(std::initializer_list<CampaignEntityRow> rows) : CampaignRowList(QList<CampaignEntityRow>(rows)) {}
    // Every row of a block, in its order.
    explicit CampaignRowList(std::shared_ptr<const CampaignRowBlock> block);

    qsizetype size() const { return m_data ? m_data->size() : 0; }
    bool isEmpty() const { return size() == 0; }
    // The row at i, built from its block.
    CampaignEntityRow operator[](qsizetype i) const { return view(i).row(); }
    CampaignEntityRow at(qsizetype i) const { return (*this)[i]; }
    CampaignEntityRow constFirst() const { return (*this)[0]; }
    CampaignEntityRow first() const { return (*this)[0]; }
    CampaignEntityRow last() const { return constLast(); }
    CampaignEntityRow constLast() const { return (*this)[size() - 1]; }
    // The row at i, or a default row when there is none.
    CampaignEntityRow value(qsizetype i) const { return i >= 0 && i < size() ? (*this)[i] : CampaignEntityRow{}; }
    // The row at i, read in place.
    CampaignRowView view(qsizetype i) const { return m_data->at(i); }
    const_iterator begin() const { return const_iterator(m_data.get(), 0); }
    const_iterator end() const { return const_iterator(m_data.get(), size()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    void clear() { m_data.reset(); }
    // A copy of every row, for callers that keep rows of their own.
    QList<CampaignEntityRow> toList() const;
    // Whether the two are one list (copies of each other), not whether their rows are equal.
    bool sharesWith(const CampaignRowList &other) const { return m_data == other.m_data; }

    // Makes a list of rows that other lists hold. Every row appended must come from a list given
    // to keepOwnersOf() (or whose holder is kept with keep()).
    class Builder {
    public:
        Builder() : m_data(std::make_shared<Data>()) {}
        void reserve(qsizetype n) { m_data->rows.reserve(size_t(n)); }
        void keep(std::shared_ptr<const void> owner) { m_data->owners.push_back(std::move(owner)); }
        void keepOwnersOf(const CampaignRowList &list);
        void append(const CampaignRowView &row) { m_data->rows.push_back(row); }
        void append(CampaignRowList::const_iterator from, CampaignRowList::const_iterator to);
        qsizetype size() const { return qsizetype(m_data->rows.size()); }
        // Orders the rows appended so far (a stable sort: equal rows keep their order).
        template <typename Less>
        void stableSort(Less less)
        {
            std::stable_sort(m_data->rows.begin(), m_data->rows.end(), less);
        }
        CampaignRowList take();

    private:
        std::shared_ptr<Data> m_data;
    };

private:
    std::shared_ptr<const Data> m_data;
};

// Lets go of rows (row lists, or what holds them) on a worker thread: freeing the rows of a large
// account would keep the thread that drops the last hold on them busy for tens of milliseconds.
// Rows are never changed once built, so any thread may drop that hold. Not on Qt's shared pool,
// where the painter's helpers would wait behind the freeing.
template <typename... T>
void releaseOnWorker(T... held)
{
    releasePool().start([all = std::make_tuple(std::move(held)...)]() mutable { all = {}; });
}
