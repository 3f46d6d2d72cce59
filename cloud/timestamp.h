#pragma once

#include <QDateTime>
#include <QDebug>
#include <QMetaType>

#include <compare>

namespace cloud {

// A point in time as the document database stores it: whole seconds since the Unix epoch plus
// nanoseconds (0 ... 999 999 999). Finer than QDateTime, which stops at milliseconds.
class Timestamp {
public:
    constexpr Timestamp() = default;
    // nanos outside 0 ... 999 999 999 are carried into the seconds.
    Timestamp(qint64 seconds, qint64 nanos);

    static Timestamp now();
    static Timestamp fromDateTime(const QDateTime &dateTime);
    static Timestamp fromMillis(qint64 millisSinceEpoch);
    static Timestamp fromMicros(qint64 microsSinceEpoch);

    qint64 seconds() const { return m_seconds; }
    int nanoseconds() const { return m_nanos; }

    // Local date-time (sub-millisecond part dropped).
    QDateTime toDateTime() const;
    QDateTime toUtcDateTime() const;
    qint64 toMillis() const;
    qint64 toMicros() const;

    friend constexpr bool operator==(const Timestamp &, const Timestamp &) = default;
    friend constexpr auto operator<=>(const Timestamp &, const Timestamp &) = default;

private:
    qint64 m_seconds = 0;
    int m_nanos = 0;
};

QDebug operator<<(QDebug debug, const Timestamp &timestamp);

} // namespace cloud

Q_DECLARE_METATYPE(cloud::Timestamp)
