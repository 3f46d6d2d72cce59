#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <stdexcept>

namespace cloud {
class DocumentSnapshot;
class QuerySnapshot;
} // namespace cloud

// The area of the agent's memory a card belongs to.
enum class KnowledgeCategory { brand, business, marketingLearning, crossPlatform, seasonality, historicalDecision };
// A suggestion waits for review, an accepted card is memory, a rejected one is a dismissed suggestion.
enum class KnowledgeStatus { suggested, accepted, rejected };
enum class KnowledgeSource { ai, user };

QString toWire(KnowledgeCategory category);
QString toWire(KnowledgeStatus status);
QString toWire(KnowledgeSource source);
QString categoryLabel(KnowledgeCategory category);
// The longest summary an unpinned card of the category keeps.
int categorySummaryLimit(KnowledgeCategory category);
const QList<KnowledgeCategory> &allKnowledgeCategories(); // in declared order

// The first value whose wire id equals `id` exactly; the fallback for anything else.
KnowledgeCategory knowledgeCategoryFromId(const QString &id); // marketingLearning
KnowledgeStatus knowledgeStatusFromId(const QString &id);     // suggested
KnowledgeSource knowledgeSourceFromId(const QString &id);     // user

// A document of a project's `knowledge` collection that does not have the card's shape.
class KnowledgeCardFormatError : public std::runtime_error {
public:
    explicit KnowledgeCardFormatError(const QString &what) : std::runtime_error(what.toStdString()) {}
};

// One fact about a client that the agent should remember.
struct KnowledgeCard {
    QString id;
    QString title;
    KnowledgeCategory category = KnowledgeCategory::marketingLearning;
    QString summary;
    int confidence = 100;
    KnowledgeStatus status = KnowledgeStatus::suggested;
    KnowledgeSource source = KnowledgeSource::user;
    QString evidenceSource; // "User" on cards people write
    bool pinned = false;
    QStringList tags;
    std::optional<QString> accountId; // written by the server only
    QDateTime createdAt;
    QDateTime updatedAt;

    // Throws KnowledgeCardFormatError for a field present with the wrong type; unknown ids read
    // as their enumeration's fallback.
    static KnowledgeCard fromDoc(const cloud::DocumentSnapshot &doc);
    // The whole document as written when a card is created, keywords included.
    QVariantMap toMap() const;
};

// The cards of a query snapshot, pinned first and then the latest update first. A document that
// cannot be read is left out and logged, so one bad document never hides the others.
QList<KnowledgeCard> readKnowledgeCards(const cloud::QuerySnapshot &snapshot);
// Pinned first, then the later `updatedAt` first.
void sortKnowledgeCards(QList<KnowledgeCard> &cards);

// The card's search words: lower-cased runs of a–z and 0–9 longer than two characters from the
// title, the summary and the category's label, each once, in order of first appearance.
QStringList buildKeywords(const QString &title, const QString &summary, KnowledgeCategory category);
// Trimmed, and at most 60 UTF-16 units (a longer one is cut and ends in "…").
QString clampKnowledgeTitle(const QString &title);
// Trimmed, and at most the category's limit (200 when pinned), cut like the title.
QString clampKnowledgeSummary(const QString &summary, KnowledgeCategory category, bool pinned);
// `text` trimmed and, when longer than `limit` UTF-16 units, cut to limit − 1 at a character
// boundary, trimmed at its end and followed by "…".
QString clampWithEllipsis(const QString &text, int limit);
