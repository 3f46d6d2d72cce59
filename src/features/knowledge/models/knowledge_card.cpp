/*
 * Converts knowledge cards between Firestore documents and KnowledgeCard values, and holds the
 * text rules that go with them. One table supplies the wire id, label and summary limit of each
 * category, and the category functions read from it. Reading goes from readKnowledgeCards through
 * fromDoc to the field helpers: a field of the wrong type throws, and the card is then logged and
 * left out. Writing goes through toMap, which derives the keywords afresh from the title, summary
 * and category. The clamp functions are separate, and neither fromDoc nor toMap applies them.
 */
#include "src/features/knowledge/models/knowledge_card.h"

#include "cloud/firestore.h"
#include "cloud/timestamp.h"

#include <QDebug>
#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

struct CategoryInfo {
    KnowledgeCategory value;
    const char *id;
    const char *label;
    int summaryLimit;
};

// The rows must stand in the order in which KnowledgeCategory declares its values, because infoOf
// uses the value as an index. A new category needs its row at the matching position and a larger
// array size. The ids are stored in documents, so changing one makes existing cards read as the
// fallback category.
constexpr std::array<CategoryInfo, 6> kCategories{{
    {KnowledgeCategory::brand, "brand", "Brand", 280},
    {KnowledgeCategory::business, "business", "Business", 320},
    {KnowledgeCategory::marketingLearning, "marketing_learning", "Marketing Learnings", 240},
    {KnowledgeCategory::crossPlatform, "cross_platform", "Cross-platform Learnings", 240},
    {KnowledgeCategory::seasonality, "seasonality", "Seasonality", 200},
    {KnowledgeCategory::historicalDecision, "historical_decision", "Historical Decisions", 200},
}};

const CategoryInfo &infoOf(KnowledgeCategory category)
{
    return kCategories[std::size_t(category)];
}

constexpr int kTitleLimit = 60;
// Replaces the category's own limit on pinned cards: a brand summary may have 280 units unpinned
// but 200 once pinned.
constexpr int kPinnedSummaryLimit = 200;
const QChar kEllipsis(0x2026);

QString trimmedEnd(QString text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    text.truncate(end);
    return text;
}

bool isText(const QVariant &value)
{
    return value.typeId() == QMetaType::QString;
}

bool isAbsent(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

// Being marked as not returning lets callers such as confidenceOf end a branch with this call and
// no return value.
[[noreturn]] void badField(const QString &key, const char *expected)
{
    throw KnowledgeCardFormatError(QStringLiteral("\"%1\" is not %2").arg(key, QLatin1String(expected)));
}

// A text field: missing or null reads as none; any other type cannot be read.
std::optional<QString> textField(const QVariantMap &data, const QString &key)
{
    const QVariant value = data.value(key);
    if (isAbsent(value))
        return std::nullopt;
    if (!isText(value))
        badField(key, "a text");
    return value.toString();
}

std::optional<QDateTime> timeField(const QVariantMap &data, const QString &key)
{
    const QVariant value = data.value(key);
    if (isAbsent(value))
        return std::nullopt;
    // The type must match exactly. A date stored as text or as a number of milliseconds is
    // rejected, not converted.
    if (value.typeId() != qMetaTypeId<cloud::Timestamp>())
        badField(key, "a timestamp");
    return value.value<cloud::Timestamp>().toDateTime();
}

int confidenceOf(const QVariantMap &data)
{
    const QVariant value = data.value(QStringLiteral("confidence"));
    // A card without a confidence counts as fully certain, the same as the default of the struct.
    if (isAbsent(value))
        return 100;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        // Clamping protects only the conversion to int. The value is not limited to 0–100, so a
        // stored 250 stays 250.
        return int(std::clamp<qlonglong>(value.toLongLong(), INT_MIN, INT_MAX));
    case QMetaType::Double: {
        const double number = value.toDouble();
        // Rounding cannot make a number of NaN or infinity, so these make the card unreadable.
        if (!std::isfinite(number))
            badField(QStringLiteral("confidence"), "a finite number");
        return int(std::clamp<double>(std::round(number), INT_MIN, INT_MAX)); // halves away from zero
    }
    default:
        badField(QStringLiteral("confidence"), "a number");
    }
}

QStringList tagsOf(const QVariantMap &data)
{
    const QVariant value = data.value(QStringLiteral("tags"));
    QStringList tags;
    // Tags are read leniently, unlike the text fields: a missing value or one that is not a list
    // gives no tags, and the card stays readable.
    if (value.typeId() != QMetaType::QVariantList)
        return tags;
    for (const QVariant &entry : value.toList()) {
        if (isAbsent(entry))
            continue;
        // Entries that are not text are turned into text, so a number 2.0 becomes the tag "2".
        // Those that end up empty are dropped.
        const QString text = entry.typeId() == QMetaType::Double ? QString::number(entry.toDouble()) : entry.toString();
        if (!text.isEmpty())
            tags << text;
    }
    return tags;
}

QVariant timestampValue(const QDateTime &dateTime)
{
    return QVariant::fromValue(cloud::Timestamp::fromMillis(dateTime.toMSecsSinceEpoch()));
}

} // namespace

QString toWire(KnowledgeCategory category)
{
    return QLatin1String(infoOf(category).id);
}

QString toWire(KnowledgeStatus status)
{
    switch (status) {
    case KnowledgeStatus::accepted: return QStringLiteral("accepted");
    case KnowledgeStatus::rejected: return QStringLiteral("rejected");
    // Suggested leaves the switch and shares the final return, which also gives a value outside
    // the enumeration a defined result. With no default label, compilers that check enum switches
    // can point out a new status.
    case KnowledgeStatus::suggested: break;
    }
    return QStringLiteral("suggested");
}

QString toWire(KnowledgeSource source)
{
    return source == KnowledgeSource::ai ? QStringLiteral("ai") : QStringLiteral("user");
}

QString categoryLabel(KnowledgeCategory category)
{
    return QLatin1String(infoOf(category).label);
}

int categorySummaryLimit(KnowledgeCategory category)
{
    return infoOf(category).summaryLimit;
}

const QList<KnowledgeCategory> &allKnowledgeCategories()
{
    // Built from the table on the first call and kept, so the returned reference stays valid.
    static const QList<KnowledgeCategory> all = [] {
        QList<KnowledgeCategory> list;
        for (const CategoryInfo &info : kCategories)
            list << info.value;
        return list;
    }();
    return all;
}

KnowledgeCategory knowledgeCategoryFromId(const QString &id)
{
    for (const CategoryInfo &info : kCategories) {
        // The comparison is case-sensitive, so "Brand" does not match "brand" and falls back.
        if (id == QLatin1String(info.id))
            return info.value;
    }
    return KnowledgeCategory::marketingLearning;
}

KnowledgeStatus knowledgeStatusFromId(const QString &id)
{
    // Comparing through toWire keeps the ids in one place, but a new status must also be added to
    // this list or it will read as suggested.
    for (KnowledgeStatus status : {KnowledgeStatus::suggested, KnowledgeStatus::accepted, KnowledgeStatus::rejected}) {
        if (id == toWire(status))
            return status;
    }
    return KnowledgeStatus::suggested;
}

KnowledgeSource knowledgeSourceFromId(const QString &id)
{
    return id == QLatin1String("ai") ? KnowledgeSource::ai : KnowledgeSource::user;
}

KnowledgeCard KnowledgeCard::fromDoc(const cloud::DocumentSnapshot &doc)
{
    const QVariantMap &data = doc.data();
    // Taken once, so that a card with neither time gets the same value for both.
    const QDateTime now = QDateTime::currentDateTime();
    KnowledgeCard card;
    card.id = doc.id();
    card.title = textField(data, QStringLiteral("title")).value_or(QString());
    card.summary = textField(data, QStringLiteral("summary")).value_or(QString());
    card.evidenceSource = textField(data, QStringLiteral("evidenceSource")).value_or(QString());
    card.category = knowledgeCategoryFromId(textField(data, QStringLiteral("category")).value_or(QString()));
    card.status = knowledgeStatusFromId(textField(data, QStringLiteral("status")).value_or(QString()));
    card.source = knowledgeSourceFromId(textField(data, QStringLiteral("source")).value_or(QString()));
    card.confidence = confidenceOf(data);
    // Anything but a real boolean true reads as not pinned. A wrong type does not throw here, as
    // it does for the text fields.
    card.pinned = data.value(QStringLiteral("pinned")).typeId() == QMetaType::Bool && data.value(QStringLiteral("pinned")).toBool();
    card.tags = tagsOf(data);
    card.accountId = textField(data, QStringLiteral("accountId"));
    const std::optional<QDateTime> created = timeField(data, QStringLiteral("createdAt"));
    const std::optional<QDateTime> updated = timeField(data, QStringLiteral("updatedAt"));
    card.createdAt = created.value_or(now);
    // A missing update time falls back to the creation time and only then to now, so an old card
    // that was never updated keeps its place in the sort order.
    card.updatedAt = updated ? *updated : created.value_or(now);
    return card;
}

QVariantMap KnowledgeCard::toMap() const
{
    // The card's id is not among the fields, since fromDoc takes it from the document itself.
    QVariantMap map{
        {QStringLiteral("title"), title},
        {QStringLiteral("category"), toWire(category)},
        {QStringLiteral("summary"), summary},
        {QStringLiteral("confidence"), qlonglong(confidence)},
        {QStringLiteral("status"), toWire(status)},
        {QStringLiteral("source"), toWire(source)},
        {QStringLiteral("evidenceSource"), evidenceSource},
        {QStringLiteral("pinned"), pinned},
        {QStringLiteral("tags"), QVariant(tags)},
        {QStringLiteral("keywords"), QVariant(buildKeywords(title, summary, category))},
        {QStringLiteral("createdAt"), timestampValue(createdAt)},
        {QStringLiteral("updatedAt"), timestampValue(updatedAt)},
    };
    // Without an account the key is left out instead of being written as null.
    if (accountId)
        map.insert(QStringLiteral("accountId"), *accountId);
    return map;
}

void sortKnowledgeCards(QList<KnowledgeCard> &cards)
{
    // The sort is stable, so cards with equal pinning and update time keep the order they came in.
    std::stable_sort(cards.begin(), cards.end(), [](const KnowledgeCard &a, const KnowledgeCard &b) {
        if (a.pinned != b.pinned)
            return a.pinned;
        return a.updatedAt > b.updatedAt;
    });
}

QList<KnowledgeCard> readKnowledgeCards(const cloud::QuerySnapshot &snapshot)
{
    QList<KnowledgeCard> cards;
    cards.reserve(snapshot.size());
    for (const cloud::DocumentSnapshot &doc : snapshot.docs()) {
        try {
            cards << KnowledgeCard::fromDoc(doc);
        } catch (const KnowledgeCardFormatError &e) {
            qWarning().noquote() << "[knowledge] skipped the unreadable card" << doc.reference().path() << "-" << e.what();
        }
    }
    sortKnowledgeCards(cards);
    return cards;
}

QStringList buildKeywords(const QString &title, const QString &summary, KnowledgeCategory category)
{
    // The added spaces keep the last word of one part from joining the first word of the next.
    // Lower-casing first lets the loop test for a–z alone.
    const QString text = (title + u' ' + summary + u' ' + categoryLabel(category)).toLower();
    QStringList keywords;
    QSet<QString> seen;
    QString piece;
    const auto flush = [&] {
        // "Q4 ROAS, roas" yields just "roas" from these words: "q4" is too short, and the second
        // "roas" has been seen already.
        if (piece.size() > 2 && !seen.contains(piece)) {
            seen.insert(piece);
            keywords << piece;
        }
        piece.clear();
    };
    // Other characters, accented letters included, end the current piece: "café" gives "caf".
    for (QChar c : text) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            piece += c;
        else
            flush();
    }
    // The loop flushes only at a separator, so a word that reaches the end of the text is added
    // here.
    flush();
    return keywords;
}

QString clampWithEllipsis(const QString &text, int limit)
{
    const QString trimmed = text.trimmed();
    if (trimmed.size() <= limit)
        return trimmed;
    // One unit is reserved for the ellipsis: with a limit of 60, 59 units are kept. A limit of 0
    // or less keeps none, so text that is not blank becomes the ellipsis alone.
    qsizetype cut = qMax(0, limit - 1);
    // Never keep half of a surrogate pair.
    if (cut > 0 && trimmed.at(cut - 1).isHighSurrogate())
        --cut;
    // Trimming again removes a space the cut may have exposed: "abcd efgh" with limit 6 is cut to
    // "abcd " and returned as "abcd…". The result can therefore be shorter than the limit.
    return trimmedEnd(trimmed.left(cut)) + kEllipsis;
}

QString clampKnowledgeTitle(const QString &title)
{
    return clampWithEllipsis(title, kTitleLimit);
}

QString clampKnowledgeSummary(const QString &summary, KnowledgeCategory category, bool pinned)
{
    return clampWithEllipsis(summary, pinned ? kPinnedSummaryLimit : categorySummaryLimit(category));
}
