#pragma once

#include <memory>
#include <optional>
#include <utility>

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
