/*
 * Turns raw figures, currency codes and account ids into display text. The number formats first
 * pass their input through one shared test and return the dash when it fails, so the helpers that
 * round and group digits only receive positive, finite values from them. Money joins a symbol from
 * a table built on first use to the grouped amount. Nothing else is kept between calls.
 */
#include "src/widgets/ds/campaign_format.h"

#include <QHash>

#include <cmath>

namespace {

bool missing(double value)
{
    // NaN compares false with everything, so "value <= 0" alone would let it through; the finite
    // test also stops infinity.
    return !std::isfinite(value) || value <= 0;
}

// Whole number with "," every three digits (the "#,##0" pattern of en_US).
QString grouped(double rounded)
{
    // The sign is left out here and put back at the end, so it is not counted as a digit when the
    // commas are placed.
    QString digits = QString::number(std::abs(rounded), 'f', 0);
    // Works from the right, so an insertion never shifts a position still to come: 1234567 gets a
    // comma at 4, then at 1, giving "1,234,567". Stopping at 0 keeps "123" from gaining a leading
    // comma.
    for (int i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return rounded < 0 ? QLatin1Char('-') + digits : digits;
}

// Fixed decimals with grouped whole part, rounding half away from zero on the decimal value.
QString fixedGrouped(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(value * scale) / scale;
    // The whole part is taken after rounding so that a carry reaches it: 1999.999 with two
    // decimals becomes 2000, then "2,000" plus ".00".
    const double whole = std::trunc(rounded);
    QString text = grouped(whole);
    if (decimals > 0) {
        const QString fixed = QString::number(std::abs(rounded), 'f', decimals);
        // Only the text from the point on is used, since the whole part is already there with its
        // commas: "1234.50" adds ".50" to "1,234".
        text += fixed.mid(fixed.indexOf(QLatin1Char('.')));
    }
    return text;
}

// Short currency symbols, as the usual number-formatting table of simple symbols has them.
const QHash<QString, QString> &simpleSymbols()
{
    static const QHash<QString, QString> table = [] {
        const std::pair<const char *, const char *> rows[] = {
            {"AFN", "Af."}, {"TOP", "T$"}, {"MGA", "Ar"}, {"THB", "\u0E3F"}, {"PAB", "B/."},
            {"ETB", "Birr"}, {"VEF", "Bs"}, {"BOB", "Bs"}, {"GHS", "GHS"}, {"CRC", "\u20A1"},
            {"NIO", "C$"}, {"GMD", "GMD"}, {"MKD", "din"}, {"BHD", "din"}, {"DZD", "din"},
            {"IQD", "din"}, {"JOD", "din"}, {"KWD", "din"}, {"LYD", "din"}, {"RSD", "din"},
            {"TND", "din"}, {"AED", "dh"}, {"MAD", "dh"}, {"STD", "Db"}, {"BSD", "$"},
            {"FJD", "$"}, {"GYD", "$"}, {"KYD", "$"}, {"LRD", "$"}, {"SBD", "$"}, {"SRD", "$"},
            {"AUD", "$"}, {"BBD", "$"}, {"BMD", "$"}, {"BND", "$"}, {"BZD", "$"}, {"CAD", "$"},
            {"HKD", "$"}, {"JMD", "$"}, {"NAD", "$"}, {"NZD", "$"}, {"SGD", "$"}, {"TTD", "$"},
            {"TWD", "NT$"}, {"USD", "$"}, {"XCD", "$"}, {"VND", "\u20AB"}, {"AMD", "Dram"},
            {"CVE", "CVE"}, {"EUR", "\u20AC"}, {"AWG", "Afl."}, {"HUF", "Ft"}, {"BIF", "FBu"},
            {"CDF", "FrCD"}, {"CHF", "CHF"}, {"DJF", "Fdj"}, {"GNF", "FG"}, {"RWF", "RF"},
            {"XOF", "CFA"}, {"XPF", "FCFP"}, {"KMF", "CF"}, {"XAF", "FCFA"}, {"HTG", "HTG"},
            {"PYG", "Gs"}, {"UAH", "\u20B4"}, {"PGK", "PGK"}, {"LAK", "\u20AD"},
            {"CZK", "K\u010D"}, {"SEK", "kr"}, {"ISK", "kr"}, {"DKK", "kr"}, {"NOK", "kr"},
            {"HRK", "kn"}, {"MWK", "MWK"}, {"ZMK", "ZWK"}, {"AOA", "Kz"}, {"MMK", "K"},
            {"GEL", "GEL"}, {"LVL", "Ls"}, {"ALL", "Lek"}, {"HNL", "L"}, {"SLL", "SLL"},
            {"MDL", "MDL"}, {"RON", "RON"}, {"BGN", "lev"}, {"SZL", "SZL"}, {"TRY", "TL"},
            {"LTL", "Lt"}, {"LSL", "LSL"}, {"AZN", "man."}, {"BAM", "KM"}, {"MZN", "MTn"},
            {"NGN", "\u20A6"}, {"ERN", "Nfk"}, {"BTN", "Nu."}, {"MRO", "MRO"}, {"MOP", "MOP"},
            {"CUP", "$"}, {"CUC", "$"}, {"ARS", "$"}, {"CLF", "UF"}, {"CLP", "$"}, {"COP", "$"},
            {"DOP", "$"}, {"MXN", "$"}, {"PHP", "\u20B1"}, {"UYU", "$"}, {"FKP", "\u00A3"},
            {"GIP", "\u00A3"}, {"SHP", "\u00A3"}, {"EGP", "E\u00A3"}, {"LBP", "L\u00A3"},
            {"SDG", "SDG"}, {"SSP", "SSP"}, {"GBP", "\u00A3"}, {"SYP", "\u00A3"}, {"BWP", "P"},
            {"GTQ", "Q"}, {"ZAR", "R"}, {"BRL", "R$"}, {"OMR", "Rial"}, {"QAR", "Rial"},
            {"YER", "Rial"}, {"IRR", "Rial"}, {"KHR", "Riel"}, {"MYR", "RM"}, {"SAR", "Rial"},
            {"BYR", "BYR"}, {"RUB", "\u0440\u0443\u0431."}, {"MUR", "Rs"}, {"SCR", "SCR"},
            {"LKR", "Rs"}, {"NPR", "Rs"}, {"INR", "\u20B9"}, {"PKR", "Rs"}, {"IDR", "Rp"},
            {"ILS", "\u20AA"}, {"KES", "Ksh"}, {"SOS", "SOS"}, {"TZS", "TSh"}, {"UGX", "UGX"},
            {"PEN", "S/."}, {"KGS", "KGS"}, {"UZS", "so\u02BCm"}, {"TJS", "Som"},
            {"KZT", "\u20B8"}, {"MNT", "\u20AE"}, {"VUV", "VUV"}, {"KPW", "\u20A9"},
            {"KRW", "\u20A9"}, {"JPY", "\u00A5"}, {"CNY", "\u00A5"}, {"PLN", "z\u0142"},
            {"MVR", "Rf"}, {"NLG", "NAf"}, {"ZMW", "ZK"}, {"ANG", "\u0192"}, {"TMT", "TMT"},
        };
        QHash<QString, QString> t;
        // The codes are plain ASCII, but many symbols are not; reading those as Latin-1 would
        // split a sign such as the euro into several wrong characters.
        for (const auto &[code, sym] : rows)
            t.insert(QString::fromLatin1(code), QString::fromUtf8(sym));
        return t;
    }();
    return table;
}

} // namespace

const QString &CampaignFormat::dash()
{
    static const QString d(QChar(0x2014));
    return d;
}

QString CampaignFormat::count(double value)
{
    // The test sees the unrounded value, so 0.4 counts as present and reads "0".
    if (missing(value))
        return dash();
    return grouped(std::round(value));
}

QString CampaignFormat::percent(double value)
{
    if (missing(value))
        return dash();
    // No grouping here: 1234.5 reads "1234.50%".
    return QString::number(value, 'f', 2) + QLatin1Char('%');
}

QString CampaignFormat::compact(double value)
{
    if (missing(value))
        return dash();
    // The larger limit has to be tested first, because a million also passes the 10,000 test.
    if (value >= 1'000'000)
        return QString::number(value / 1'000'000, 'f', 2) + QLatin1Char('M');
    if (value >= 10'000)
        return QString::number(value / 1'000, 'f', 1) + QLatin1Char('k');
    return grouped(std::round(value));
}

QString CampaignFormat::money(double amount, const QString &currency, int decimals)
{
    if (missing(amount))
        return dash();
    // Decimals are held to 0 to 6, so -1 acts as 0 and 9 as 6. The symbol is joined without a
    // space: 1234.5 CHF reads "CHF1,235".
    return symbol(currency) + fixedGrouped(amount, std::clamp(decimals, 0, 6));
}

QString CampaignFormat::symbol(const QString &currencyCode)
{
    // The lookup is case-sensitive and adds nothing to the table: "usd" is not found and comes
    // back as "usd".
    return simpleSymbols().value(currencyCode, currencyCode);
}

QString CampaignFormat::account(const std::optional<QString> &accountId)
{
    if (!accountId || accountId->isEmpty())
        return QString();
    QString kept;
    for (QChar c : *accountId) {
        const char16_t u = c.unicode();
        // Only ASCII letters and digits are kept, so separators never take one of the four places:
        // "act_12-345" is cut down to "act12345" and shown with "2345".
        if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9'))
            kept.append(c);
    }
    // The length is judged after filtering: "12-34" keeps just four characters, so the id is
    // returned as it came, hyphen included.
    if (kept.size() > 4)
        return QStringLiteral("\u00B7\u00B7") + kept.right(4);
    return *accountId;
}

QString CampaignFormat::platformShort(AdPlatform platform)
{
    QString text = label(platform);
    // The match includes the leading space, which makes the four characters chopped; a label
    // without this ending stays whole.
    if (text.endsWith(QLatin1String(" Ads")))
        text.chop(4);
    return text;
}
