/*
 * Converts points in time between clock, date-time, millisecond and microsecond forms and a pair
 * of seconds and nanoseconds. Each conversion into the pair ends in the two-argument constructor,
 * which keeps the nanoseconds from 0 to 999,999,999 even before 1970. The defaulted comparisons
 * need that, as each moment then has one form.
 */
#include "cloud/timestamp.h"

#include <chrono>

namespace cloud {

namespace {
constexpr qint64 kNanosPerSecond = 1'000'000'000;

qint64 floorDiv(qint64 a, qint64 b)
{
    // Division in C++ cuts towards zero: -1 / 1000 is 0, and the step below makes it -1.
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}
} // namespace

Timestamp::Timestamp(qint64 seconds, qint64 nanos)
{
    // Seconds 5 with nanos -1 carry -1 and become 4 and 999,999,999.
    const qint64 carry = floorDiv(nanos, kNanosPerSecond);
    m_seconds = seconds + carry;
    m_nanos = int(nanos - carry * kNanosPerSecond);
}

Timestamp Timestamp::now()
{
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const qint64 nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    return Timestamp(0, nanos);
}

Timestamp Timestamp::fromDateTime(const QDateTime &dateTime)
{
    return fromMillis(dateTime.toMSecsSinceEpoch());
}

Timestamp Timestamp::fromMillis(qint64 millisSinceEpoch)
{
    const qint64 seconds = floorDiv(millisSinceEpoch, 1000);
    return Timestamp(seconds, (millisSinceEpoch - seconds * 1000) * 1'000'000);
}

Timestamp Timestamp::fromMicros(qint64 microsSinceEpoch)
{
    const qint64 seconds = floorDiv(microsSinceEpoch, 1'000'000);
    return Timestamp(seconds, (microsSinceEpoch - seconds * 1'000'000) * 1000);
}

QDateTime Timestamp::toDateTime() const
{
    return QDateTime::fromMSecsSinceEpoch(toMillis());
}

QDateTime Timestamp::toUtcDateTime() const
{
    return QDateTime::fromMSecsSinceEpoch(toMillis(), Qt::UTC);
}

qint64 Timestamp::toMillis() const
{
    // Nanoseconds are never negative, so the dropped part always rounds to the earlier
    // millisecond.
    return m_seconds * 1000 + m_nanos / 1'000'000;
}

qint64 Timestamp::toMicros() const
{
    return m_seconds * 1'000'000 + m_nanos / 1000;
}

QDebug operator<<(QDebug debug, const Timestamp &timestamp)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "cloud::Timestamp(" << timestamp.toUtcDateTime().toString(Qt::ISODateWithMs)
                    << ", " << timestamp.nanoseconds() << "ns)";
    return debug;
}

} // namespace cloud
