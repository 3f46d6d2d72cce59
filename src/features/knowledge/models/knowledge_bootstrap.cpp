/*
 * Prepares what the import dialogs send to "bootstrapKnowledge" and turns the answer into a
 * sentence for the user. Typed text is trimmed and blank entries are dropped before a payload is
 * built. For a website, isWebsiteInputValid is the check and websiteUrl the conversion, and both
 * rely on the same scheme pattern so that they agree. On the way back, fromMap reads the mode and
 * the counts strictly, and bootstrapNotice picks its wording from them.
 */
#include "src/features/knowledge/models/knowledge_bootstrap.h"

#include "src/features/accounts/models/record_fields.h"
#include "src/features/knowledge/models/knowledge_card.h"

#include <QRegularExpression>

#include <cmath>

namespace {

int countOf(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    // A missing or null count reads as 0, while a value of another type, such as the text "3" or a
    // boolean, reaches the throw below.
    if (!value.isValid() || value.isNull())
        return 0;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        // The clamp comes before the narrowing, so a 64-bit count beyond the int range ends at the
        // nearest limit instead of wrapping.
        return int(std::clamp<qlonglong>(value.toLongLong(), INT_MIN, INT_MAX));
    case QMetaType::Double:
        // NaN and infinities have no whole value and fall through to the throw. A finite 2.9
        // becomes 2 and -2.9 becomes -2, and clamping first matters because converting an
        // out-of-range double to int is undefined.
        if (std::isfinite(value.toDouble()))
            return int(std::clamp<double>(std::trunc(value.toDouble()), INT_MIN, INT_MAX));
        break;
    default:
        break;
    }
    throw ResponseFormatError(QStringLiteral("\"%1\" is not a number").arg(key));
}

// The title of a constraint: the line itself, or its first 57 characters and "…".
QString constraintTitle(const QString &line)
{
    if (line.size() <= 60)
        return line;
    // A line of 61 units becomes 57 units plus the ellipsis, 58 in all, while a line of 60 stays
    // whole.
    qsizetype cut = 57;
    // If the last kept unit is the first half of a surrogate pair, it is dropped too, leaving 56
    // units and no broken character.
    if (line.at(cut - 1).isHighSurrogate())
        --cut;
    return line.left(cut) + QChar(0x2026);
}

} // namespace

KnowledgeBootstrapResult KnowledgeBootstrapResult::fromMap(const QVariantMap &map)
{
    KnowledgeBootstrapResult result;
    // A missing mode reads as empty, and bootstrapNotice then uses the suggestion noun.
    result.mode = response_fields::text(map, QStringLiteral("mode")).value_or(QString());
    result.createdCount = countOf(map, QStringLiteral("createdCount"));
    result.skippedCount = countOf(map, QStringLiteral("skippedCount"));
    return result;
}

namespace knowledge_payloads {

const QStringList &briefKeys()
{
    static const QStringList keys{
        QStringLiteral("brandName"),      QStringLiteral("positioning"),    QStringLiteral("voice"),
        QStringLiteral("targetAudience"), QStringLiteral("productsOffers"), QStringLiteral("primaryGoal"),
        QStringLiteral("kpis"),           QStringLiteral("budgetRules"),    QStringLiteral("geos"),
        QStringLiteral("exclusions"),     QStringLiteral("neverSay"),       QStringLiteral("competitors"),
        QStringLiteral("seasonalityNotes"), QStringLiteral("pastDecisions"), QStringLiteral("stakeholderNotes"),
    };
    return keys;
}

QVariantMap brief(const QList<std::pair<QString, QString>> &fields)
{
    QVariantMap map;
    for (const auto &[key, text] : fields) {
        const QString trimmed = text.trimmed();
        // A blank field is not inserted at all, so its key is absent from the map. If a key
        // appears twice, the later non-blank text replaces the earlier one.
        if (!trimmed.isEmpty())
            map.insert(key, trimmed);
    }
    return map;
}

QVariantList constraints(const QString &text)
{
    QVariantList items;
    for (const QString &raw : text.split(u'\n')) {
        const QString line = raw.trimmed(); // also drops the "\r" of a "\r\n"
        if (line.isEmpty())
            continue;
        // The summary keeps the full line, so nothing is lost when the title is shortened.
        // Repeated lines are kept as separate items.
        items << QVariantMap{{QStringLiteral("title"), constraintTitle(line)}, {QStringLiteral("summary"), line}};
    }
    return items;
}

namespace {
const QRegularExpression &schemePrefix()
{
    // The "://" is required, so the colon in "example.com:8080" is not taken for a scheme and such
    // an address counts as having none.
    static const QRegularExpression re(QStringLiteral("^([A-Za-z]+)://"));
    return re;
}
bool isWebScheme(const QString &scheme)
{
    return scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0
        || scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}
} // namespace

QString websiteUrl(const QString &typed)
{
    const QString trimmed = typed.trimmed();
    const QRegularExpressionMatch match = schemePrefix().match(trimmed);
    if (match.hasMatch() && isWebScheme(match.captured(1)))
        return trimmed;
    return QStringLiteral("https://") + trimmed;
}

bool isWebsiteInputValid(const QString &typed)
{
    const QString trimmed = typed.trimmed();
    if (trimmed.isEmpty())
        return false;
    const QRegularExpressionMatch match = schemePrefix().match(trimmed);
    return !match.hasMatch() || isWebScheme(match.captured(1));
}

PromoPayload promos(const QList<PromoRowText> &rows)
{
    PromoPayload payload;
    for (const PromoRowText &row : rows) {
        const QString name = row.name.trimmed();
        const QString summary = row.summary.trimmed();
        // Only the name and the summary decide whether a row is empty, so a row with nothing but
        // dates is skipped as well.
        if (name.isEmpty() && summary.isEmpty())
            continue;
        // Returning a fresh payload discards the items collected so far, so a notice never comes
        // with a partial list.
        if (name.isEmpty() || summary.isEmpty())
            return {{}, QStringLiteral("Each promo needs both a name and a summary.")};
        payload.items << QVariantMap{{QStringLiteral("name"), name},
                                     {QStringLiteral("summary"), summary},
                                     {QStringLiteral("startDate"), row.start.trimmed()},
                                     {QStringLiteral("endDate"), row.end.trimmed()}};
    }
    // Together with the return above, this ensures that an empty notice comes with at least one
    // item.
    if (payload.items.isEmpty())
        payload.notice = QStringLiteral("Add at least one promo.");
    return payload;
}

QString bootstrapNotice(const KnowledgeBootstrapResult &result, const QString &acceptedNoun, const QString &suggestionNoun)
{
    // These three modes use the accepted noun; the others, "website" and "paste" among them, use
    // the suggestion noun.
    const bool accepted = result.mode == QLatin1String("client_brief") || result.mode == QLatin1String("constraints")
        || result.mode == QLatin1String("promo");
    const QString noun = accepted ? acceptedNoun : suggestionNoun;
    // The nouns must already agree with the count. With 3 created, 2 skipped and "accepted cards"
    // the result is "Added 3 accepted cards · 2 skipped as duplicates."
    if (result.createdCount != 0) {
        QString text = QStringLiteral("Added %1 %2").arg(result.createdCount).arg(noun);
        if (result.skippedCount > 0)
            text += QStringLiteral(" · %1 skipped as duplicates").arg(result.skippedCount);
        return text + u'.';
    }
    if (result.skippedCount > 0) {
        // The second argument is the plural ending: 1 gives "1 duplicate skipped" and 4 gives "4
        // duplicates skipped".
        return QStringLiteral("No new cards — %1 duplicate%2 skipped.")
            .arg(result.skippedCount)
            .arg(result.skippedCount == 1 ? QString() : QStringLiteral("s"));
    }
    return QStringLiteral("No knowledge cards were created.");
}

QString acceptedNoun(int createdCount)
{
    return createdCount == 1 ? QStringLiteral("accepted card") : QStringLiteral("accepted cards");
}

QString suggestionNoun(int createdCount)
{
    // Only 1 takes the singular, so 0 gives "suggestions for review".
    return (createdCount == 1 ? QStringLiteral("suggestion") : QStringLiteral("suggestions")) + QStringLiteral(" for review");
}

} // namespace knowledge_payloads
