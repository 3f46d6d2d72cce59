#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The number, money, percentage, date and text formats of the reports ("—" for a missing or
// not finite value). The application's locale is English (United States).
class ReportFormat {
public:
    ReportFormat() = delete;

    // Grouped in thousands, the currency's symbol first, a minus sign before the symbol; an
    // empty currency gives the bare number.
    static QString money(std::optional<double> value, const QString &currency, int decimals = 0);
    // "+12.0%", "0.0%", "-3.3%".
    static QString pct(std::optional<double> value);
    // Decimals 0: rounded half away from zero and grouped; else exactly `decimals` digits.
    static QString number(std::optional<double> value, int decimals = 0);
    // The first character upper-cased, the rest unchanged.
    static QString titleCase(const QString &text);
    // "7 Mar · 09:05" in local time.
    static QString shortDateTime(const QDateTime &dateTime);
    // The symbol money() writes: "$", "€", "£" …; the code and a blank when none is known.
    static QString symbol(const QString &currency);
};

// "2026-03-07", from the date-time as it is (no zone conversion).
QString reportDay(const QDateTime &dateTime);

// The Markdown without its recommended-optimisations section (from a level-2-or-deeper heading
// that names them up to the next such heading that does not), trimmed.
QString stripOptimisationsSection(const QString &markdown);
