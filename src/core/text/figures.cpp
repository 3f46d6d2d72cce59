#include "src/core/text/figures.h"

#include <QRegularExpression>

namespace figures {

namespace {

constexpr QStringView kSigns = u"+-\u2212\u00B1";
constexpr QStringView kCurrencies = u"$\u20AC\u00A3\u00A5\u20B9";

// "USD " before a figure: three capitals and a blank.
bool startsWithCode(QStringView text)
{
    return text.size() > 4 && text.at(0).isUpper() && text.at(1).isUpper() && text.at(2).isUpper() && text.at(3).isSpace();
}

} // namespace

bool isFigure(QStringView text)
{
    // A currency code, a sign, a currency before or after, digits with group and decimal marks,
    // and a unit: a percentage (or points of one), a multiple, thousands, millions or billions.
    static const QRegularExpression figure(QStringLiteral(
        "^(?:[A-Z]{3}\\s)?[+\\-\u2212\u00B1]?\\s?[$\u20AC\u00A3\u00A5\u20B9]?\\s?[+\\-\u2212]?\\d[\\d,.\u00A0\u202F' ]*"
        "(?:\\s?(?:%|pp|pts?|x|\u00D7|[kKmMbB]|bn|[$\u20AC\u00A3\u00A5\u20B9]|[A-Z]{3}))?$"));
    const QStringView trimmed = text.trimmed();
    // A dash stands for a figure that is not there.
    if (trimmed == u"\u2014" || trimmed == u"\u2013" || trimmed == u"-")
        return true;
    // Most texts of words are told by their first character, without the pattern.
    if (trimmed.isEmpty()
        || !(trimmed.front().isDigit() || kSigns.contains(trimmed.front()) || kCurrencies.contains(trimmed.front()) || startsWithCode(trimmed)))
        return false;
    return figure.match(trimmed).hasMatch();
}

bool holdsFigure(QStringView word)
{
    for (const QChar c : word) {
        if (c.isDigit())
            return true;
    }
    return false;
}

QList<QStringView> breakPieces(QStringView text)
{
    QList<QStringView> words;
    for (qsizetype i = 0; i < text.size();) {
        while (i < text.size() && text.at(i) == u' ')
            ++i;
        const qsizetype start = i;
        while (i < text.size() && text.at(i) != u' ')
            ++i;
        if (i > start)
            words << text.sliced(start, i - start);
    }
    // A figure takes in the word after it or the word before it where the two read as one figure
    // ("12,345.67 EUR", "3.7 pts", "USD -98,765.43"); the blanks between stay in the piece.
    const auto joined = [&text](QStringView a, QStringView b) {
        const qsizetype from = a.data() - text.data();
        return text.sliced(from, b.data() + b.size() - a.data());
    };
    QList<QStringView> pieces;
    for (qsizetype w = 0; w < words.size(); ++w) {
        QStringView piece = words.at(w);
        if (holdsFigure(piece)) {
            if (!pieces.isEmpty() && !holdsFigure(pieces.last()) && isFigure(joined(pieces.last(), piece)))
                piece = joined(pieces.takeLast(), piece);
            if (w + 1 < words.size() && !holdsFigure(words.at(w + 1)) && isFigure(joined(piece, words.at(w + 1))))
                piece = joined(piece, words.at(++w));
        }
        pieces << piece;
    }
    return pieces;
}

} // namespace figures
