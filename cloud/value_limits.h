#pragma once

#include <QLocale>
#include <QString>

// Limits a value has wherever it is checked: in the program before it is sent or saved, and by
// the workspace's rules and server functions when it arrives. Sentences that name a limit write
// it with these numbers, so a refusal can never name another figure than the one applied.
namespace cloud::limits {

// The longest chat message a person may send, in characters as QString counts them.
inline constexpr qsizetype kMaxMessageLength = 200'000;
// The longest report narrative (and its kept AI version).
inline constexpr qsizetype kMaxNarrativeLength = 200'000;
// A client's name and description.
inline constexpr qsizetype kMaxClientName = 80;
inline constexpr qsizetype kMaxClientDescription = 5'000;
// A chat's title, as the rail renames it.
inline constexpr qsizetype kMaxChatTitle = 200;
// The largest budget: above it an amount is a typing slip, not a budget. Campaign and proposal
// budgets and the monthly budget goal share it.
inline constexpr double kMaxBudget = 100'000'000;

// A whole number with its thousands grouped as the program's sentences write them: "200,000".
inline QString grouped(qint64 value)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(value);
}

// The refusal of a text longer than its limit: "<what> can be at most 5,000 characters."
inline QString tooLong(const QString &what, qsizetype limit)
{
    return QStringLiteral("%1 can be at most %2 characters.").arg(what, grouped(limit));
}

// The refusal of a budget outside (0, kMaxBudget].
inline QString budgetRefusal()
{
    return QStringLiteral("The budget must be above 0 and at most %1.").arg(grouped(qint64(kMaxBudget)));
}

} // namespace cloud::limits
