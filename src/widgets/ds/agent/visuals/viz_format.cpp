/*
 * Turns optional numbers and ISO dates into the short texts shown on charts, and builds two text
 * styles. value() chooses the format from the unit, and each number formatter answers a missing or
 * non-finite input with the same dash. The delta functions write the sign themselves and format
 * only the magnitude, so a minus never appears twice.
 */
#include "src/widgets/ds/agent/visuals/viz_format.h"

#include "src/design/brisko_type.h"
#include "src/widgets/ds/campaign_format.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>

#include <cmath>

namespace VizFormat {

namespace {

bool present(std::optional<double> v) { return v && std::isfinite(*v); }

// Grouped with exactly `decimals` decimals.
QString fixed(double v, int decimals)
{
    QLocale locale;
    // Works on a copy of the default locale and clears the flag that would suppress grouping, so
    // thousands are separated even where the default locale turns that off.
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale.toString(v, 'f', decimals);
}

// "#,##0.0#": one or two decimals, grouped.
QString oneOrTwoDecimals(double v)
{
    QString text = fixed(v, 2);
    const QChar point = QLocale().decimalPoint().at(0);
    // With two decimals the mark stands third from the end. Only one zero is dropped: 12.50 gives
    // 12.5, while 11.999 rounds to 12.00 and gives 12.0.
    if (text.endsWith(QLatin1Char('0')) && text.at(text.size() - 3) == point)
        text.chop(1);
    return text;
}

// The short compact form: K, M, B and T with one decimal below ten units, none from ten on.
QString compactNumber(double v)
{
    const double a = std::abs(v);
    struct Step { double scale; char suffix; };
    static constexpr Step steps[] = {{1e12, 'T'}, {1e9, 'B'}, {1e6, 'M'}, {1e3, 'K'}};
    // Runs from the largest unit down, so the first scale the number reaches is tried first.
    for (const Step &step : steps) {
        if (a < step.scale)
            continue;
        double scaled = a / step.scale;
        // Chosen before rounding, so 9 960 scales to 9.96, keeps one decimal and rounds to 10.0;
        // the trailing zero is then cut and the text is 10K.
        int decimals = scaled < 10 ? 1 : 0;
        double rounded = std::round(scaled * std::pow(10, decimals)) / std::pow(10, decimals);
        if (rounded >= 1000 && step.suffix != 'T')
            continue; // 999 999 rounds to 1000K: the next unit up reads it better
        QString text = QLocale().toString(rounded, 'f', decimals);
        const QString zero = QString(QLocale().decimalPoint()) + QLatin1Char('0');
        if (decimals && text.endsWith(zero))
            text.chop(zero.size());
        return (v < 0 ? QStringLiteral("-") : QString()) + text + QLatin1Char(step.suffix);
    }
    return fixed(v, 0);
}

} // namespace

const QString &dash()
{
    static const QString d(QChar(0x2014));
    return d;
}

QString sign(double v) { return v >= 0 ? QStringLiteral("+") : QString(QChar(0x2212)); }

QString value(std::optional<double> v, const QString &unit, const QString &currency, bool compact)
{
    if (!present(v))
        return dash();
    const double n = *v;
    if (unit == QLatin1String("money")) {
        // The magnitude decides, so 99.5 and -99.5 both keep two decimals, while 100.4 reads 100.
        const int decimals = std::abs(n) >= 100 ? 0 : 2;
        const QString code = currency.isEmpty() ? QStringLiteral("USD") : currency;
        const QString symbol = CampaignFormat::symbol(code);
        // The minus goes before the currency symbol; the number after the symbol is therefore
        // formatted from its absolute value.
        const QString minus = n < 0 ? QStringLiteral("-") : QString();
        if (compact && std::abs(n) >= 1000)
            return minus + symbol + compactNumber(std::abs(n));
        return minus + symbol + fixed(std::abs(n), decimals);
    }
    if (unit == QLatin1String("pct"))
        return QString::number(n, 'f', 2) + QLatin1Char('%');
    if (unit == QLatin1String("x"))
        return QString::number(n, 'f', 2) + QChar(0x00D7);
    // Plain numbers stay written out longer than money: 99 999 is shown in full even when compact,
    // 250 000 becomes 250K.
    if (compact && std::abs(n) >= 100000)
        return compactNumber(n);
    // Counts show no decimals: 3 stays 3, while 3.5 and 3.14159 become 3.5 and 3.14.
    if (n == std::floor(n))
        return fixed(n, 0);
    return oneOrTwoDecimals(n);
}

QString deltaPct(std::optional<double> v)
{
    if (!present(v))
        return dash();
    return sign(*v) + QString::number(std::abs(*v), 'f', 1) + QLatin1Char('%');
}

QString deltaAbs(std::optional<double> v, const QString &unit, const QString &currency)
{
    if (!present(v))
        return dash();
    // The absolute value keeps value() from adding its own minus. Money of -250 gives the U+2212
    // sign, then the symbol and 250.
    return sign(*v) + value(std::abs(*v), unit, currency);
}

QString day(const QString &text)
{
    // Each further parse is tried only when the one before it fails. A date-time gives its date as
    // written, without conversion to local time, and text that no parse accepts is returned
    // unchanged.
    QDate date = QDate::fromString(text, Qt::ISODate);
    if (!date.isValid()) {
        const QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
        date = at.isValid() ? at.date() : QDateTime::fromString(text, Qt::ISODate).date();
    }
    if (!date.isValid())
        return text;
    // The month name is English whatever the default locale is.
    return QLocale(QLocale::English).toString(date, QStringLiteral("MMM d"));
}

TextStyle mono(const QColor &color, qreal size, int weight, std::optional<qreal> letterSpacing)
{
    return BriskoType::mono(size, {.color = color, .weight = weight, .letterSpacing = letterSpacing});
}

} // namespace VizFormat

TextStyle vizCaption(const QColor &textFaint)
{
    return BriskoType::sans(400, 11.5, {.color = textFaint, .height = 1.35});
}
