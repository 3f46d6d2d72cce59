#pragma once

#include "src/features/campaigns/models/ad.h"
#include "src/features/campaigns/models/ad_group.h"
#include "src/features/campaigns/models/campaign.h"

#include <QString>
#include <QThreadPool>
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

// The metrics of one entity over one date preset, one row of the metrics response.
struct CampaignMetricsRow {
    QString entityId;
    QString platform;
    QString entityLevel = QStringLiteral("campaign");
    double spend = 0;
    double impressions = 0;
    double clicks = 0;
    double ctr = 0;
    double cpc = 0;
    double reach = 0;
    double conversions = 0;
    std::optional<QString> note;

    // Forgiving: numbers may arrive as numeric texts; anything unreadable is 0.
    static CampaignMetricsRow fromMap(const QVariantMap &map);
    // The row attached to every freshly built table row.
    static CampaignMetricsRow empty() { return {}; }
};

// A read-only record held by every row that shows it: the data layer builds one per campaign
// (and per ad set) and its rows share it, so copying a row copies a pointer. Reads go through
// `->` and `*`; edit() gives this holder a copy of its own first, so a change made through one
// row never shows in another. An empty holder reads as a default record and tests false.
template <typename T>
class SharedRecord {
public:
    SharedRecord() = default;
    SharedRecord(T record) : m_record(std::make_shared<T>(std::move(record))) {}
    SharedRecord(const std::optional<T> &record)
    {
        if (record)
            m_record = std::make_shared<T>(*record);
    }
    SharedRecord(std::nullopt_t) {}

    explicit operator bool() const { return bool(m_record); }
    const T &operator*() const { return m_record ? *m_record : empty(); }
    const T *operator->() const { return &**this; }
    operator const T &() const { return **this; }

    T &edit()
    {
        if (!m_record || m_record.use_count() > 1)
            m_record = std::make_shared<T>(**this);
        return *m_record; // this holder's own copy now: no other row sees the change
    }
    void reset() { m_record.reset(); }
    // Whether two holders share one record (not a comparison of the records' contents).
    bool sharesWith(const SharedRecord &other) const { return m_record && m_record == other.m_record; }

private:
    static const T &empty()
    {
        static const T record{};
        return record;
    }

    std::shared_ptr<T> m_record; // written only through edit(), once it is this holder's alone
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

// An ordered, read-only list of rows that shares its rows with the lists it was made from. Copying
// it copies one pointer; a list of some of another's rows, or of the rows of several lists in a new
// order, holds pointers to those rows and keeps their owners alive, so a change of one campaign in a
// list of 50 000 rows copies pointers instead of rows. The owners are never changed while a list
// holds them, so the rows stay where they are.
class CampaignRowList {
public:
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = CampaignEntityRow;
        using difference_type = std::ptrdiff_t;
        using pointer = const CampaignEntityRow *;
        using reference = const CampaignEntityRow &;

        const_iterator() = default;
        explicit const_iterator(const CampaignEntityRow *const *at) : m_at(at) {}
        reference operator*() const { return **m_at; }
        pointer operator->() const { return *m_at; }
        reference operator[](difference_type n) const { return *m_at[n]; }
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
        friend auto operator<=>(const const_iterator &, const const_iterator &) = default;

    private:
        const CampaignEntityRow *const *m_at = nullptr;
    };
    using iterator = const_iterator;
    using value_type = CampaignEntityRow;

private:
    struct Data {
        std::vector<const CampaignEntityRow *> rows;
        std::vector<std::shared_ptr<const void>> owners;
    };

public:
    CampaignRowList() = default;
    // Owns these rows (the list is made once; a QList copy of it is shared, not copied).
    CampaignRowList(QList<CampaignEntityRow> rows);
    CampaignRowList(std::initializer_list<CampaignEntityRow> rows) : CampaignRowList(QList<CampaignEntityRow>(rows)) {}

    qsizetype size() const { return m_data ? qsizetype(m_data->rows.size()) : 0; }
    bool isEmpty() const { return size() == 0; }
    const CampaignEntityRow &operator[](qsizetype i) const { return *m_data->rows[size_t(i)]; }
    const CampaignEntityRow &at(qsizetype i) const { return (*this)[i]; }
    const CampaignEntityRow &constFirst() const { return (*this)[0]; }
    const CampaignEntityRow &first() const { return (*this)[0]; }
    const CampaignEntityRow &last() const { return constLast(); }
    // The row at i, or a default row when there is none.
    CampaignEntityRow value(qsizetype i) const { return i >= 0 && i < size() ? (*this)[i] : CampaignEntityRow{}; }
    const CampaignEntityRow &constLast() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return const_iterator(m_data ? m_data->rows.data() : nullptr); }
    const_iterator end() const { return begin() + size(); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    void clear() { m_data.reset(); }
    // A copy of every row, for callers that keep rows of their own.
    QList<CampaignEntityRow> toList() const { return QList<CampaignEntityRow>(begin(), end()); }
    // Whether the two are one list (copies of each other), not whether their rows are equal.
    bool sharesWith(const CampaignRowList &other) const { return m_data == other.m_data; }

    // Makes a list of rows that other lists or holders own. Every row appended must be owned by a
    // holder kept with keep() (or by a list given to keepOwnersOf()), and that holder must not
    // change while the list lives.
    class Builder {
    public:
        Builder() : m_data(std::make_shared<Data>()) {}
        void reserve(qsizetype n) { m_data->rows.reserve(size_t(n)); }
        void keep(std::shared_ptr<const void> owner) { m_data->owners.push_back(std::move(owner)); }
        void keepOwnersOf(const CampaignRowList &list);
        void append(const CampaignEntityRow &row) { m_data->rows.push_back(&row); }
        void append(CampaignRowList::const_iterator from, CampaignRowList::const_iterator to);
        qsizetype size() const { return qsizetype(m_data->rows.size()); }
        // Orders the rows appended so far (a stable sort: equal rows keep their order).
        template <typename Less>
        void stableSort(Less less)
        {
            std::stable_sort(m_data->rows.begin(), m_data->rows.end(),
                             [&less](const CampaignEntityRow *a, const CampaignEntityRow *b) { return less(*a, *b); });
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
// Rows are never changed once built, so any thread may drop that hold.
template <typename... T>
void releaseOnWorker(T... held)
{
    QThreadPool::globalInstance()->start([all = std::make_tuple(std::move(held)...)]() mutable { all = {}; });
}
