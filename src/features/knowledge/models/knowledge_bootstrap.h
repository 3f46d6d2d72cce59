#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// The answer of "bootstrapKnowledge": how many cards the server created and how many candidates
// it skipped as duplicates of existing cards.
struct KnowledgeBootstrapResult {
    QString mode;
    int createdCount = 0;
    int skippedCount = 0;

    // Strict: a "mode" that is not text or a count that is not a number throws
    // ResponseFormatError; counts are truncated toward zero; missing keys read as empty and 0.
    static KnowledgeBootstrapResult fromMap(const QVariantMap &map);
    friend bool operator==(const KnowledgeBootstrapResult &, const KnowledgeBootstrapResult &) = default;
};

// The arguments of "bootstrapKnowledge" beside the project and the mode; each is sent only when set.
struct KnowledgeBootstrapRequest {
    QString mode;
    std::optional<QString> url{};
    std::optional<QString> text{};
    std::optional<QString> label{};
    std::optional<QVariantMap> brief{};
    std::optional<QVariantList> items{};
};

// The five ways to fill a project's knowledge in bulk, in the order they are offered.
enum class KnowledgeBootstrapAction { website, clientBrief, paste, constraints, promo };

// What the import dialogs send, prepared from what the user typed.
namespace knowledge_payloads {

// The brief's keys, in the order they are sent and shown.
const QStringList &briefKeys();
// Every field's trimmed text under its key, in order, without the empty ones.
QVariantMap brief(const QList<std::pair<QString, QString>> &fields);
// One item per non-empty trimmed line ("\n" and "\r\n" both end a line): {"title", "summary"},
// the title being the line, or its first 57 characters and "…" when it is longer than 60.
QVariantList constraints(const QString &text);
// The address to fetch: trimmed, with "https://" put in front unless it begins with "http://" or
// "https://" in any case.
QString websiteUrl(const QString &typed);
// Whether the field check passes: not blank, and not an address with another scheme
// ("ftp://…", "HTTPX://…").
bool isWebsiteInputValid(const QString &typed);

struct PromoRowText {
    QString name, summary, start, end;
};
// The promotion items, or the notice that stops the submit: a row with exactly one of name and
// summary blocks everything; rows left empty are skipped.
struct PromoPayload {
    QVariantList items;
    QString notice; // empty: send the items
};
PromoPayload promos(const QList<PromoRowText> &rows);

// The notice announcing an import's outcome.
QString bootstrapNotice(const KnowledgeBootstrapResult &result, const QString &acceptedNoun, const QString &suggestionNoun);
// The nouns the knowledge page announces imports with.
QString acceptedNoun(int createdCount);
QString suggestionNoun(int createdCount);

} // namespace knowledge_payloads
