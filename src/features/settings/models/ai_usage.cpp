/*
 * Turns the server's maps about AI message usage and the provider key into typed values, and those
 * values into the sentences the settings show. The fromMap readers fetch fields through the small
 * helpers, which treat an absent or null value as a default and throw ResponseFormatError on a
 * wrong type. Counts then pass through wholeNumber, so no double can overflow the integer fields.
 * The text functions only read a finished summary or window and keep no state.
 */
#include "src/features/settings/models/ai_usage.h"

#include "src/features/accounts/models/record_fields.h"

#include <cmath>
#include <limits>

namespace {

// A present value must be a number (not a text, not a bool).
std::optional<double> number(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    // Absent and null are treated alike and leave the default to the caller, which uses
    // value_or(0).
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    default:
        throw ResponseFormatError(QStringLiteral("%1 is not a number").arg(key));
    }
}

// Absent or null reads as false, but a number or text such as 1 or "true" throws instead of being
// converted.
bool flag(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (!value.isValid() || value.isNull())
        return false;
    if (value.typeId() != QMetaType::Bool)
        throw ResponseFormatError(QStringLiteral("%1 is not a bool").arg(key));
    return value.toBool();
}

// A missing window becomes a default one with zero limits and no reset time, so a summary can be
// read without it.
AiUsageWindow window(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (!value.isValid() || value.isNull())
        return {};
    if (value.typeId() != QMetaType::QVariantMap)
        throw ResponseFormatError(QStringLiteral("%1 is not a map").arg(key));
    return AiUsageWindow::fromMap(value.toMap());
}

} // namespace

namespace ai_usage {

qint64 wholeNumber(double value)
{
    // NaN is handled first because it fails both range comparisons below and would reach the
    // integer conversion, which is undefined for it.
    if (std::isnan(value))
        return 0;
    const double truncated = std::trunc(value);
    // 2^63 is exactly representable; anything at or beyond it would overflow the conversion.
    constexpr double limit = 9223372036854775808.0;
    // Infinity ends up here too, as truncating leaves it infinite.
    if (truncated >= limit)
        return std::numeric_limits<qint64>::max();
    // The comparison is strict because -2^63 itself fits in a qint64.
    if (truncated < -limit)
        return std::numeric_limits<qint64>::min();
    return qint64(truncated);
}

// Units are cut, not rounded: 5400 seconds gives "Resets in 1h", and 47 hours, 169200 seconds,
// gives "Resets in 1 day". A reset time already past reads as resetting now.
QString describeReset(const std::optional<QDateTime> &resetsAt, const QDateTime &now)
{
    if (!resetsAt)
        return QStringLiteral("This allowance does not reset");
    const qint64 seconds = now.secsTo(*resetsAt);
    if (seconds < 0)
        return QStringLiteral("Resetting now");
    if (seconds < 24 * 3600) {
        if (seconds < 3600)
            return QStringLiteral("Resets in %1m").arg(seconds / 60);
        return QStringLiteral("Resets in %1h").arg(seconds / 3600);
    }
    const qint64 days = seconds / (24 * 3600);
    return QStringLiteral("Resets in %1 day%2").arg(days).arg(days == 1 ? QString() : QStringLiteral("s"));
}

// Only a count of exactly 1 takes the singular, so zero gives "0 messages answered this month."
QString sentLine(const AiUsageSummary &summary)
{
    const qint64 count = summary.messagesSentThisMonth;
    return QString::number(count) + (count == 1 ? QStringLiteral(" message") : QStringLiteral(" messages"))
        + QStringLiteral(" answered this month")
        + (summary.sharedAcrossTeam ? QStringLiteral(" in this organisation") : QString()) + QStringLiteral(".");
}

QString remainingLine(const AiUsageWindow &window)
{
    return QStringLiteral("%1 of about %2 left").arg(window.remainingMessages).arg(window.limitMessages);
}

std::optional<QString> billingSentence(const AiUsageSummary &summary)
{
    if (!summary.byokAllowed)
        return std::nullopt;
    return QStringLiteral("Model usage is billed to your own Anthropic account. The limits below are safety caps that "
                          "stop a runaway loop — they are not an allowance.");
}

// Outside own-key mode there is no line at all; within it, the line depends on whether the key is
// active.
std::optional<QString> keyLine(const AiUsageSummary &summary)
{
    if (!summary.byokAllowed)
        return std::nullopt;
    // Four bullets stand in when the last digits of an active key are not known.
    if (summary.byokActive)
        return QStringLiteral("Running on your key ending ") + summary.byokKeyLast4.value_or(QString(4, QChar(0x2022)))
            + QStringLiteral(".");
    return QStringLiteral("No key added yet — the agent cannot run until you add one in Settings → AI provider.");
}

} // namespace ai_usage

AiUsageWindow AiUsageWindow::fromMap(const QVariantMap &map)
{
    AiUsageWindow w;
    if (const std::optional<QString> text = response_fields::text(map, QStringLiteral("resetsAt"))) {
        // Text with milliseconds is tried first, then plain ISO. If neither parses, resetsAt stays
        // empty, just as when the field is absent, and nothing is thrown.
        const QDateTime parsed = QDateTime::fromString(*text, Qt::ISODateWithMs);
        const QDateTime when = parsed.isValid() ? parsed : QDateTime::fromString(*text, Qt::ISODate);
        if (when.isValid())
            w.resetsAt = when.toLocalTime();
    }
    w.limitMessages = ai_usage::wholeNumber(number(map, QStringLiteral("limitMessages")).value_or(0));
    w.remainingMessages = ai_usage::wholeNumber(number(map, QStringLiteral("remainingMessages")).value_or(0));
    const double fraction = number(map, QStringLiteral("usedFraction")).value_or(0);
    // NaN needs its own test because std::clamp would hand it back unchanged. Otherwise 1.2
    // becomes 1 and -0.1 becomes 0.
    w.usedFraction = std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0, 1.0);
    return w;
}

// A wrong type in any number, flag or window throws out of this function, so the caller gets no
// half-filled summary.
AiUsageSummary AiUsageSummary::fromMap(const QVariantMap &map)
{
    AiUsageSummary s;
    s.messagesSentThisMonth = ai_usage::wholeNumber(number(map, QStringLiteral("messagesSentThisMonth")).value_or(0));
    s.sharedAcrossTeam = flag(map, QStringLiteral("sharedAcrossTeam"));
    s.month = window(map, QStringLiteral("month"));
    s.day = window(map, QStringLiteral("day"));
    // Falls back to "month", the same default as the struct's field.
    s.binding = response_fields::text(map, QStringLiteral("binding")).value_or(QStringLiteral("month"));
    s.byokAllowed = flag(map, QStringLiteral("byokAllowed"));
    s.byokActive = flag(map, QStringLiteral("byokActive"));
    s.byokKeyLast4 = response_fields::text(map, QStringLiteral("byokKeyLast4"));
    return s;
}

// Status counts only while a key exists, and a status other than these two, or none, raises no
// attention.
bool AgentKeyStatus::needsAttention() const
{
    return hasKey && (status == QLatin1String("invalid") || status == QLatin1String("no_credit"));
}

AgentKeyStatus AgentKeyStatus::fromMap(const QVariantMap &map)
{
    AgentKeyStatus s;
    const QVariant hasKey = map.value(QStringLiteral("hasKey"));
    // Unlike flag, a value that is not a bool reads as no key here and does not throw.
    s.hasKey = hasKey.typeId() == QMetaType::Bool && hasKey.toBool();
    s.keyLast4 = response_fields::text(map, QStringLiteral("keyLast4"));
    s.status = response_fields::text(map, QStringLiteral("status"));
    s.statusDetail = response_fields::text(map, QStringLiteral("statusDetail"));
    return s;
}
