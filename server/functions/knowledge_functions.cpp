/*
 * Turns a client brief, a list of constraints or a promotion calendar into knowledge cards under a
 * project. bootstrapKnowledge() checks the caller's membership, then the mode picks the parser
 * that validates the request and returns candidates. Each candidate is cut to its limits, compared
 * with the stored cards and those already taken from this request, and added to one batch. The
 * commit comes after all parsing, so a single invalid field means that nothing is written.
 */
#include "server/functions/knowledge_functions.h"

#include "server/function_error.h"
#include "server/function_registry.h"
#include "server/functions/accounts_store.h"

#include "cloud/timestamp.h"

#include <QSet>

#include <array>

namespace server {

namespace {

// Bounds the item lists; a brief is bounded by its own table of fields.
constexpr qsizetype kMaxItems = 100;
constexpr qsizetype kTitleLimit = 60;
// Replaces the category's limit on a pinned card: a pinned brand summary gets 200 units, not 280.
constexpr qsizetype kPinnedSummaryLimit = 200;

enum class Category { brand, business, seasonality, historicalDecision };

// `id` is what a card stores as its category, while `label` only feeds its keywords.
// `summaryLimit` counts UTF-16 units and holds for cards that are not pinned.
struct CategoryRule {
    const char *id;
    const char *label; // indexed with the card's words
    qsizetype summaryLimit;
};

CategoryRule ruleOf(Category category)
{
    switch (category) {
    case Category::brand: return {"brand", "Brand", 280};
    case Category::seasonality: return {"seasonality", "Seasonality", 200};
    case Category::historicalDecision: return {"historical_decision", "Historical Decisions", 200};
    // Leaves the switch so that the function has a return on every path. Without a default label,
    // a compiler that warns about unhandled enumerators can point here when a category is added.
    case Category::business: break;
    }
    return {"business", "Business", 320};
}

// The brief's fields as the client brief dialog shows them, in their order.
struct BriefField {
    // The key in the request's brief, matched exactly, case included.
    const char *key;
    const char *title;
    Category category;
    bool pinned;
};

// The size has to follow the rows: one row too many does not compile, and one too few leaves an
// entry with a null key and title.
constexpr std::array<BriefField, 15> kBriefFields{{
    {"brandName", "Brand name", Category::brand, false},
    {"positioning", "Positioning", Category::brand, false},
    {"voice", "Brand voice & tone", Category::brand, true},
    {"targetAudience", "Ideal customer / ICP", Category::business, false},
    {"productsOffers", "Products & offers", Category::business, false},
    {"primaryGoal", "Primary marketing goal", Category::business, false},
    {"kpis", "KPIs", Category::business, false},
    {"budgetRules", "Budget & bidding rules", Category::business, true},
    {"geos", "Geographic focus", Category::business, false},
    {"exclusions", "Exclusions", Category::brand, true},
    {"neverSay", "Never say / claim", Category::brand, true},
    {"competitors", "Competitors", Category::business, false},
    {"seasonalityNotes", "Seasonality notes", Category::seasonality, false},
    {"pastDecisions", "Past decisions & tests", Category::historicalDecision, false},
    {"stakeholderNotes", "Stakeholder preferences", Category::business, false},
}};

// A card before the limits and the duplicate check. Its texts come trimmed from the parsers, and
// neither is empty.
struct Candidate {
    QString title;
    QString summary;
    Category category = Category::business;
    bool pinned = false;
};

[[noreturn]] void invalid(const QString &message)
{
    throw FunctionError(QStringLiteral("invalid-argument"), message);
}

// Trimmed; a longer text is cut to limit − 1 UTF-16 units at a character boundary and ends in "…".
QString clamp(const QString &text, qsizetype limit)
{
    QString out = text.trimmed();
    if (out.size() <= limit)
        return out;
    // One unit is kept free for the "…". With a limit of 60 the cut is at 59; if unit 58 is a high
    // surrogate, its other half would be lost, so the cut moves to 58. This looks at unit `cut -
    // 1`, so the limit must be at least 2.
    qsizetype cut = limit - 1;
    if (out.at(cut - 1).isHighSurrogate())
        --cut;
    out.truncate(cut);
    // Removes the space a cut between words leaves before the "…", so the result can be shorter
    // than the limit.
    while (!out.isEmpty() && out.back().isSpace())
        out.chop(1);
    return out + QChar(0x2026);
}

// Splits the lowercased title, summary and category label at everything outside a–z and 0–9, and
// keeps words of three or more characters once, in the order they first appear. "Never say /
// claim" with the summary "No #1 claims" in the brand category gives never, say, claim, claims,
// brand; "no" and "1" are too short.
QStringList keywordsOf(const QString &title, const QString &summary, Category category)
{
    const QString text = QStringLiteral("%1 %2 %3").arg(title, summary, QLatin1String(ruleOf(category).label)).toLower();
    QStringList words;
    QString word;
    // Runs one step past the end, where a space stands in, so that a word ending the text is
    // stored as well.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const QChar c = i < text.size() ? text.at(i) : QChar(u' ');
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) {
            word += c;
            continue;
        }
        if (word.size() > 2 && !words.contains(word))
            words << word;
        word.clear();
    }
    return words;
}

// A text value of a request map; a non-text value is refused.
QString textOf(const QVariantMap &map, const QString &key, const QString &where)
{
    const QVariant value = map.value(key);
    // Absent and null both mean "not given" and read as empty; a number or a list is an error and
    // is not converted.
    if (!value.isValid() || value.isNull())
        return {};
    if (value.typeId() != QMetaType::QString)
        invalid(QStringLiteral("%1 \"%2\" must be text.").arg(where, key));
    return value.toString();
}

QList<Candidate> briefCandidates(const QVariantMap &args)
{
    const QVariant value = args.value(QStringLiteral("brief"));
    if (value.typeId() != QMetaType::QVariantMap)
        invalid(QStringLiteral("The client brief must be a map of texts."));
    const QVariantMap brief = value.toMap();
    QSet<QString> known;
    for (const BriefField &field : kBriefFields)
        known.insert(QLatin1String(field.key));
    // Unknown keys are refused before any text is read, so a misspelt field gives an error instead
    // of vanishing from the import.
    for (auto it = brief.cbegin(); it != brief.cend(); ++it) {
        if (!known.contains(it.key()))
            invalid(QStringLiteral("The client brief has an unknown field \"%1\".").arg(it.key().left(40)));
    }
    QList<Candidate> candidates;
    // Walks the table and not the map, which is sorted by key, so the candidates follow the
    // dialog's order. Blank fields yield no candidate and appear in neither count.
    for (const BriefField &field : kBriefFields) {
        const QString text = textOf(brief, QLatin1String(field.key), QStringLiteral("The brief's field")).trimmed();
        if (!text.isEmpty())
            candidates << Candidate{QLatin1String(field.title), text, field.category, field.pinned};
    }
    return candidates;
}

QList<QVariantMap> itemsOf(const QVariantMap &args)
{
    const QVariant value = args.value(QStringLiteral("items"));
    if (value.typeId() != QMetaType::QVariantList)
        invalid(QStringLiteral("The import needs a list of items."));
    const QVariantList list = value.toList();
    // Checked before the items are converted. An empty list passes and ends in an import with both
    // counts at zero.
    if (list.size() > kMaxItems)
        invalid(QStringLiteral("Import at most %1 items at a time.").arg(kMaxItems));
    QList<QVariantMap> items;
    for (const QVariant &item : list) {
        if (item.typeId() != QMetaType::QVariantMap)
            invalid(QStringLiteral("Each item must be a map of texts."));
        items << item.toMap();
    }
    return items;
}

// Text made only of spaces counts as missing, since the check follows the trimming.
QString requireText(const QVariantMap &item, const QString &key)
{
    const QString text = textOf(item, key, QStringLiteral("The item's")).trimmed();
    if (text.isEmpty())
        invalid(QStringLiteral("Each item needs a \"%1\".").arg(key));
    return text;
}

QList<Candidate> constraintCandidates(const QVariantMap &args)
{
    QList<Candidate> candidates;
    for (const QVariantMap &item : itemsOf(args)) {
        const QString summary = requireText(item, QStringLiteral("summary"));
        const QString title = textOf(item, QStringLiteral("title"), QStringLiteral("The item's")).trimmed();
        // A constraint without a title uses its summary for both; the title is later cut to 60
        // units and the summary to 200.
        candidates << Candidate{title.isEmpty() ? summary : title, summary, Category::brand, true};
    }
    return candidates;
}

// A promotion's dates, as typed, end its summary.
QString promoSummary(const QString &summary, const QString &start, const QString &end)
{
    QString dates;
    if (!start.isEmpty() && !end.isEmpty())
        dates = start + QStringLiteral(" – ") + end;
    else if (!start.isEmpty())
        dates = QStringLiteral("from ") + start;
    else if (!end.isEmpty())
        dates = QStringLiteral("until ") + end;
    if (dates.isEmpty())
        return clamp(summary, ruleOf(Category::seasonality).summaryLimit);
    const QString suffix = QStringLiteral(" (") + dates + u')';
    // The dates are set aside first and the summary gets what is left. "1 May" to "7 May" makes
    // the suffix " (1 May – 7 May)" of 16 units, which leaves 184. The sum stays within 200, so
    // the later clamp in bootstrapKnowledge() does not touch the dates.
    const qsizetype room = ruleOf(Category::seasonality).summaryLimit - suffix.size();
    // Dates too long to keep whole are cut with the rest.
    if (room < 40)
        return clamp(summary + suffix, ruleOf(Category::seasonality).summaryLimit);
    return clamp(summary, room) + suffix;
}

QList<Candidate> promoCandidates(const QVariantMap &args)
{
    QList<Candidate> candidates;
    for (const QVariantMap &item : itemsOf(args)) {
        const QString name = requireText(item, QStringLiteral("name"));
        const QString summary = requireText(item, QStringLiteral("summary"));
        const QString start = textOf(item, QStringLiteral("startDate"), QStringLiteral("The item's")).trimmed();
        const QString end = textOf(item, QStringLiteral("endDate"), QStringLiteral("The item's")).trimmed();
        candidates << Candidate{name, promoSummary(summary, start, end), Category::seasonality, false};
    }
    return candidates;
}

// Ignores case and outer spaces. The null character keeps the two parts apart: without it, "ab"
// with "c" and "a" with "bc" would give the same key.
QString duplicateKey(const QString &title, const QString &summary)
{
    return title.trimmed().toLower() + QChar(0) + summary.trimmed().toLower();
}

// {projectId, mode, brief | items} -> {mode, createdCount, skippedCount}. Members of the
// project's organisation only; the organisation comes from the project.
QVariant bootstrapKnowledge(const CallContext &call)
{
    const Caller &caller = call.requireCaller();
    cloud::Firestore &db = accounts_store::database(call);
    const QVariantMap args = call.dataMap();
    const QString projectId = accounts_store::requireId(args, QStringLiteral("projectId"));
    const cloud::DocumentReference project = accounts_store::requireProjectMember(db, projectId, caller.uid,
                                             QStringLiteral("Only members of the client's organisation can add to its knowledge."));

    const QVariant modeValue = args.value(QStringLiteral("mode"));
    // A mode that is missing or not text becomes empty and ends as an unknown mode.
    const QString mode = modeValue.typeId() == QMetaType::QString ? modeValue.toString() : QString();
    QList<Candidate> candidates;
    QString evidence;
    if (mode == QLatin1String("website") || mode == QLatin1String("paste")) {
        throw FunctionError(QStringLiteral("failed-precondition"),
                            mode == QLatin1String("website")
                                ? QStringLiteral("Importing from a website needs the hosted Brisko service, which this local workspace does not reach.")
                                : QStringLiteral("Reading pasted notes needs the hosted Brisko service, which this local workspace does not reach."));
    } else if (mode == QLatin1String("client_brief")) {
        candidates = briefCandidates(args);
        evidence = QStringLiteral("Client brief");
    } else if (mode == QLatin1String("constraints")) {
        candidates = constraintCandidates(args);
        evidence = QStringLiteral("Constraints");
    } else if (mode == QLatin1String("promo")) {
        candidates = promoCandidates(args);
        evidence = QStringLiteral("Promo calendar");
    } else {
        invalid(QStringLiteral("Unknown import mode."));
    }

    const cloud::CollectionReference knowledge = project.collection(QStringLiteral("knowledge"));
    // Category and status play no part in the key, so a stored card blocks an equal text whatever
    // its state. A title or summary that is not text counts as empty.
    QSet<QString> existing;
    for (const cloud::DocumentSnapshot &doc : accounts_store::docsOf(knowledge)) {
        const QVariant title = doc.get(QStringLiteral("title"));
        const QVariant summary = doc.get(QStringLiteral("summary"));
        existing.insert(duplicateKey(title.typeId() == QMetaType::QString ? title.toString() : QString(),
                                     summary.typeId() == QMetaType::QString ? summary.toString() : QString()));
    }

    // Taken once, so all cards of an import carry the same time in both fields.
    const QVariant now = QVariant::fromValue(cloud::Timestamp::now());
    cloud::WriteBatch batch = db.batch();
    int created = 0;
    int skipped = 0;
    for (const Candidate &candidate : candidates) {
        const CategoryRule rule = ruleOf(candidate.category);
        // Clamping has to come before the key is built: stored cards hold the shortened texts, so
        // the key of a long original would not match on a second import.
        const QString title = clamp(candidate.title, kTitleLimit);
        const QString summary = clamp(candidate.summary, candidate.pinned ? kPinnedSummaryLimit : rule.summaryLimit);
        const QString key = duplicateKey(title, summary);
        if (existing.contains(key)) {
            ++skipped;
            continue;
        }
        // Added at once, so a repeat within the same request is skipped too.
        existing.insert(key);
        // The keywords are built from the clamped texts, so words beyond the cut are not indexed.
        batch.set(knowledge.doc(), {
            {QStringLiteral("title"), title},
            {QStringLiteral("category"), QLatin1String(rule.id)},
            {QStringLiteral("summary"), summary},
            {QStringLiteral("confidence"), 100},
            {QStringLiteral("status"), QStringLiteral("accepted")},
            {QStringLiteral("source"), QStringLiteral("user")},
            {QStringLiteral("evidenceSource"), evidence},
            {QStringLiteral("pinned"), candidate.pinned},
            {QStringLiteral("tags"), QVariantList()},
            {QStringLiteral("keywords"), keywordsOf(title, summary, candidate.category)},
            {QStringLiteral("createdAt"), now},
            {QStringLiteral("updatedAt"), now},
        });
        ++created;
    }
    // The batch is empty when there were no candidates or all were duplicates; the counts are
    // returned all the same.
    if (batch.size() > 0)
        batch.commitNow();
    return QVariantMap{{QStringLiteral("mode"), mode},
                       {QStringLiteral("createdCount"), created},
                       {QStringLiteral("skippedCount"), skipped}};
}

} // namespace

// One name serves every mode, so a new mode needs a branch in bootstrapKnowledge() and no further
// registration.
void registerKnowledgeFunctions(FunctionRegistry &registry)
{
    registry.add(QStringLiteral("bootstrapKnowledge"), &bootstrapKnowledge);
}

} // namespace server
