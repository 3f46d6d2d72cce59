/*
 * Turns raw report values into the text shown to readers, and cuts the optimisations section out
 * of a narrative. The number formatters share one rule: a missing, NaN or infinite value prints as
 * a dash, so callers can pass optionals without checking them. Amounts and plain numbers follow
 * the application's default locale, while percentages and reportDay have a fixed form. The
 * functions keep no state between calls apart from a constant symbol table.
 */
#include "src/features/reports/models/report_format.h"

#include <QHash>
#include <QLocale>
#include <QStringList>

#include <cmath>

namespace {

bool usable(std::optional<double> value)
{
    return value && std::isfinite(*value);
}

const QString kDash = QStringLiteral("—");

} // namespace

QString ReportFormat::symbol(const QString &currency)
{
    if (currency.isEmpty())
        return QString();
    // Built once, on the first call with a currency. Lookups are case-sensitive, so codes have to
    // be in capitals to match.
    static const QHash<QString, QString> symbols{
        {QStringLiteral("USD"), QStringLiteral("$")},   {QStringLiteral("EUR"), QStringLiteral("€")},
        {QStringLiteral("GBP"), QStringLiteral("£")},   {QStringLiteral("JPY"), QStringLiteral("¥")},
        {QStringLiteral("CNY"), QStringLiteral("¥")},   {QStringLiteral("INR"), QStringLiteral("₹")},
        {QStringLiteral("KRW"), QStringLiteral("₩")},   {QStringLiteral("CAD"), QStringLiteral("$")},
        {QStringLiteral("AUD"), QStringLiteral("$")},   {QStringLiteral("NZD"), QStringLiteral("$")},
        {QStringLiteral("MXN"), QStringLiteral("$")},   {QStringLiteral("SGD"), QStringLiteral("$")},
        {QStringLiteral("HKD"), QStringLiteral("$")},   {QStringLiteral("BRL"), QStringLiteral("R$")},
        {QStringLiteral("CHF"), QStringLiteral("CHF")}, {QStringLiteral("SEK"), QStringLiteral("kr")},
        {QStringLiteral("NOK"), QStringLiteral("kr")},  {QStringLiteral("DKK"), QStringLiteral("kr")},
        {QStringLiteral("PLN"), QStringLiteral("zł")},  {QStringLiteral("TRY"), QStringLiteral("₺")},
        {QStringLiteral("ILS"), QStringLiteral("₪")},   {QStringLiteral("ZAR"), QStringLiteral("R")},
        {QStringLiteral("PHP"), QStringLiteral("₱")},   {QStringLiteral("THB"), QStringLiteral("฿")},
        {QStringLiteral("VND"), QStringLiteral("₫")},   {QStringLiteral("NGN"), QStringLiteral("₦")},
        {QStringLiteral("UAH"), QStringLiteral("₴")},   {QStringLiteral("RUB"), QStringLiteral("₽")},
    };
    const auto it = symbols.constFind(currency);
    // An unlisted code stands in for its own symbol, followed by a blank to part it from the
    // digits: 5 in AED with two decimals reads "AED 5.00" in an English locale.
    return it != symbols.constEnd() ? *it : currency + QLatin1Char(' ');
}

QString ReportFormat::money(std::optional<double> value, const QString &currency, int decimals)
{
    if (!usable(value))
        return kDash;
    const double amount = *value;
    // A sum that rounds to nothing is no negative amount.
    const double rounded = std::round(std::abs(amount) * std::pow(10.0, decimals));
    // Formatted without its sign, so that the minus can go in front of the symbol: -12.5 USD with
    // two decimals reads "-$12.50", not "$-12.50". For -0.004, `rounded` is 0 and the result is
    // "$0.00" with no minus.
    const QString digits = QLocale().toString(std::abs(amount), 'f', decimals);
    return (amount < 0 && rounded != 0 ? QStringLiteral("-") : QString()) + symbol(currency) + digits;
}

// The value is already in percent, not a fraction: 12.34 gives "+12.3%". Negative numbers bring
// their own minus and 0 gets no sign. QString::number ignores the locale, so the decimal mark is
// always a point.
QString ReportFormat::pct(std::optional<double> value)
{
    if (!usable(value))
        return kDash;
    return (*value > 0 ? QStringLiteral("+") : QString()) + QString::number(*value, 'f', 1) + QLatin1Char('%');
}

QString ReportFormat::number(std::optional<double> value, int decimals)
{
    if (!usable(value))
        return kDash;
    if (decimals == 0) {
        const double rounded = std::round(*value); // halves away from zero
        // Passing an integer also drops the sign of a negative zero: -0.4 rounds to -0.0 and
        // prints "0". Halves such as 2.5 and -2.5 give 3 and -3.
        return QLocale().toString(qlonglong(rounded));
    }
    return QLocale().toString(*value, 'f', decimals);
}

// Only the first character changes: "google ads" becomes "Google ads", and capitals further on are
// kept.
QString ReportFormat::titleCase(const QString &text)
{
    if (text.isEmpty())
        return text;
    return text.left(1).toUpper() + text.mid(1);
}

QString ReportFormat::shortDateTime(const QDateTime &dateTime)
{
    return QLocale().toString(dateTime.toLocalTime(), QStringLiteral("d MMM · HH:mm"));
}

// Takes the date in the value's own time zone, without the change to local time that shortDateTime
// makes. Month and day are padded to two digits, as in 2025-03-09.
QString reportDay(const QDateTime &dateTime)
{
    const QDate d = dateTime.date();
    return QStringLiteral("%1-%2-%3").arg(d.year()).arg(d.month(), 2, 10, QLatin1Char('0')).arg(d.day(), 2, 10, QLatin1Char('0'));
}

namespace {

// Leading blanks are allowed, and deeper headings match too since "###" also starts with "##".
// Working on a view avoids copying each line. The loop in stripOptimisationsSection applies the
// same test, so the two must change together.
bool isOptimisationsHeading(QStringView line)
{
    qsizetype i = 0;
    while (i < line.size() && line.at(i).isSpace())
        ++i;
    const QStringView rest = line.mid(i);
    return rest.startsWith(QLatin1String("##"))
        && (rest.contains(QLatin1String("recommended optimisation"), Qt::CaseInsensitive)
            || rest.contains(QLatin1String("recommended optimization"), Qt::CaseInsensitive));
}

} // namespace

QString stripOptimisationsSection(const QString &markdown)
{
    // Most narratives hold no such section: they are read line by line without being copied.
    bool holds = false;
    // The condition is <= so that an empty text or an empty last line is still looked at once.
    // `end` never passes the size, so `start` ends at size + 1 and stops the loop: "a", a line
    // break and "b" are read as [0,1) and [2,3), then start is 4.
    for (qsizetype start = 0; start <= markdown.size() && !holds;) {
        qsizetype end = markdown.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = markdown.size();
        holds = isOptimisationsHeading(QStringView(markdown).sliced(start, end - start));
        start = end + 1;
    }
    // Trimmed like the result at the end, so the outer blanks are gone whichever way the function
    // returns.
    if (!holds)
        return markdown.trimmed();
    const QStringList lines = markdown.split(QLatin1Char('\n'));
    QStringList kept;
    bool skip = false;
    for (const QString &line : lines) {
        qsizetype i = 0;
        while (i < line.size() && line.at(i).isSpace())
            ++i;
        const QStringView rest = QStringView(line).mid(i);
        if (rest.startsWith(QLatin1String("##"))) {
            const QString lower = rest.toString().toLower();
            // Each line starting with "##" decides anew, so skipping covers the matching heading
            // and the lines after it up to the next such line. With the headings Results,
            // Recommended Optimisations and Next, the first and last keep their text. A heading
            // with a single "#" does not end the skipping.
            skip = lower.contains(QLatin1String("recommended optimisation")) || lower.contains(QLatin1String("recommended optimization"));
        }
        if (!skip)
            kept << line;
    }
    return kept.join(QLatin1Char('\n')).trimmed();
}
