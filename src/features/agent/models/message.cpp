/*
 * Turns stored chat message maps into Message values and builds the maps that go back to the
 * database. A document enters through fromDoc, which passes its id and data to Message::fromMap;
 * that method hands nested values to the readers of usage, feedback and knowledge cards. A field
 * of the wrong kind falls back to a default or to none, so an odd document still yields a message.
 * Writing is narrower than reading: Message::toMap and MessageFeedback::toMap cover just the parts
 * the application itself writes. The live text is kept as stored and is cut for display when
 * streamingText is called.
 */
#include "src/features/agent/models/message.h"

#include "src/features/agent/models/wire_value.h"

#include "cloud/field_value.h"
#include "cloud/firestore.h"

#include <QRegularExpression>

using namespace agent_wire;

QString toWire(MessageRole role)
{
    return role == MessageRole::user ? QStringLiteral("user") : QStringLiteral("assistant");
}

MessageRole messageRoleFromString(const std::optional<QString> &text)
{
    // The match is exact and case-sensitive, so "User" reads as assistant.
    return text && *text == QLatin1String("user") ? MessageRole::user : MessageRole::assistant;
}

QString toWire(MessageStatus status)
{
    // There is no default label, which lets a compiler warn when a new status has no case here.
    // Such a status also needs a line in messageStatusFromWire, or it reads back as complete.
    switch (status) {
    case MessageStatus::running: return QStringLiteral("running");
    case MessageStatus::awaitingApproval: return QStringLiteral("awaiting_approval");
    case MessageStatus::failed: return QStringLiteral("failed");
    case MessageStatus::cancelled: return QStringLiteral("cancelled");
    case MessageStatus::complete: break;
    }
    return QStringLiteral("complete");
}

MessageStatus messageStatusFromWire(const QVariant &value)
{
    // A number, a boolean or a missing value becomes the empty string here, matches none of the
    // names below and ends as complete.
    const QString s = strictText(value).value_or(QString());
    if (s == QLatin1String("running")) return MessageStatus::running;
    if (s == QLatin1String("awaiting_approval")) return MessageStatus::awaitingApproval;
    if (s == QLatin1String("failed")) return MessageStatus::failed;
    if (s == QLatin1String("cancelled")) return MessageStatus::cancelled;
    return MessageStatus::complete;
}

namespace {
qint64 countOf(const QVariantMap &map, const char *key)
{
    // A missing or non-numeric count reads as 0, and a real is cut to its whole part: 12.9 gives
    // 12.
    return integer(map.value(QLatin1String(key))).value_or(0);
}

// Shared by the live and the final form, which use the same key names at different levels of the
// document. The duration is left unset; fromFinal adds it.
TurnUsage countsFrom(const QVariantMap &map)
{
    TurnUsage u;
    u.inputTokens = countOf(map, "inputTokens");
    u.outputTokens = countOf(map, "outputTokens");
    u.cacheReadTokens = countOf(map, "cacheReadTokens");
    u.cacheWriteTokens = countOf(map, "cacheWriteTokens");
    return u;
}
} // namespace

std::optional<TurnUsage> TurnUsage::fromLive(const QVariant &value)
{
    if (!isMap(value))
        return std::nullopt;
    return countsFrom(agent_wire::map(value));
}

std::optional<TurnUsage> TurnUsage::fromFinal(const QVariantMap &message)
{
    // One of the two keys is enough: a message with just "outputTokens" 40 gives a usage of 0 in
    // and 40 out. Without this test a message that has no counts would show a usage of zeros
    // instead of none.
    if (isAbsent(message.value(QStringLiteral("inputTokens")))
        && isAbsent(message.value(QStringLiteral("outputTokens"))))
        return std::nullopt;
    TurnUsage u = countsFrom(message);
    // Kept optional, unlike the counts, so that an unknown duration stays distinct from one of 0
    // ms.
    u.durationMs = integer(message.value(QStringLiteral("durationMs")));
    return u;
}

QString toWire(FeedbackRating rating)
{
    return rating == FeedbackRating::up ? QStringLiteral("up") : QStringLiteral("down");
}

std::optional<MessageFeedback> MessageFeedback::fromMap(const QVariant &value)
{
    if (!isMap(value))
        return std::nullopt;
    const QVariantMap m = agent_wire::map(value);
    // The rating decides whether there is feedback at all. With any value other than the two names
    // the whole map is dropped, even if it holds categories or a text.
    const QString rating = strictText(m.value(QStringLiteral("rating"))).value_or(QString());
    MessageFeedback f;
    if (rating == QLatin1String("up"))
        f.rating = FeedbackRating::up;
    else if (rating == QLatin1String("down"))
        f.rating = FeedbackRating::down;
    else
        return std::nullopt;
    f.categories = strings(m.value(QStringLiteral("categories")));
    f.text = agent_wire::text(m.value(QStringLiteral("text")));
    return f;
}

QVariantMap MessageFeedback::toMap() const
{
    // The server fills in "at" when the write is applied. fromMap does not read it back, so a
    // MessageFeedback carries no time.
    return {
        {QStringLiteral("rating"), toWire(rating)},
        {QStringLiteral("categories"), categories},
        {QStringLiteral("text"), text},
        {QStringLiteral("at"), cloud::FieldValue::serverTimestamp()},
    };
}

KnowledgeUsedCard KnowledgeUsedCard::fromMap(const QVariantMap &map)
{
    return {agent_wire::text(map.value(QStringLiteral("title")))};
}

KnowledgeUsedSnapshot KnowledgeUsedSnapshot::fromMap(const QVariantMap &map)
{
    KnowledgeUsedSnapshot s;
    const QVariantList cards = list(map.value(QStringLiteral("cards")));
    for (const QVariant &card : cards) {
        if (isMap(card))
            s.cards << KnowledgeUsedCard::fromMap(agent_wire::map(card));
    }
    // A stored count wins even when it differs from the length of the list. Without one, the cards
    // read above are counted: three elements of which one is not a map give 2.
    s.count = integer(map.value(QStringLiteral("count"))).value_or(s.cards.size());
    s.core = countOf(map, "core");
    s.intent = countOf(map, "intent");
    s.provisional = countOf(map, "provisional");
    return s;
}

QList<KnowledgeSavedCard> KnowledgeSavedCard::listFrom(const QVariant &value)
{
    QList<KnowledgeSavedCard> out;
    const QVariantList items = list(value);
    for (const QVariant &item : items) {
        if (!isMap(item))
            continue;
        const QVariantMap m = agent_wire::map(item);
        KnowledgeSavedCard c;
        // The title is read first because a card without one is dropped; a title of spaces trims
        // to empty and counts as none.
        c.title = agent_wire::text(m.value(QStringLiteral("title"))).trimmed();
        if (c.title.isEmpty())
            continue;
        c.id = agent_wire::text(m.value(QStringLiteral("id")));
        c.category = agent_wire::text(m.value(QStringLiteral("category")));
        c.summary = agent_wire::text(m.value(QStringLiteral("summary")));
        // The fallback stands in for a status without a text form. A stored empty text stays
        // empty.
        c.status = agent_wire::text(m.value(QStringLiteral("status")), QStringLiteral("suggested"));
        out << c;
    }
    return out;
}

QString KnowledgeSavedCard::categoryLabel() const
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("brand"), QStringLiteral("Brand")},
        {QStringLiteral("business"), QStringLiteral("Business")},
        {QStringLiteral("marketing_learning"), QStringLiteral("Marketing learning")},
        {QStringLiteral("cross_platform"), QStringLiteral("Cross-platform learning")},
        {QStringLiteral("seasonality"), QStringLiteral("Seasonality")},
        {QStringLiteral("historical_decision"), QStringLiteral("Historical decision")},
    };
    if (auto it = labels.constFind(category); it != labels.cend())
        return *it;
    // An unknown category is shown by its own name with spaces for underscores, in its own letter
    // case: "paid_social" becomes "paid social". The copy is needed because replace edits in place
    // and the method is const.
    QString label = category;
    return label.replace(QLatin1Char('_'), QLatin1Char(' '));
}

namespace {
std::optional<QString> readLatestResearchId(const QVariantMap &data)
{
    // Two shapes are accepted: the id as a field of its own, or inside a "latestResearch" map. A
    // filled direct id wins; an empty one gives way to the nested map, even when that map has no
    // id and the result is none. With no nested map an empty direct id is returned as it is.
    const std::optional<QString> direct = optText(data.value(QStringLiteral("latestResearchId")));
    if (direct && !direct->isEmpty())
        return direct;
    const QVariant nested = data.value(QStringLiteral("latestResearch"));
    if (isMap(nested))
        return optText(agent_wire::map(nested).value(QStringLiteral("id")));
    return direct;
}
} // namespace

Message Message::fromMap(const QString &id, const QVariantMap &data)
{
    Message m;
    m.id = id;
    m.role = messageRoleFromString(strictText(data.value(QStringLiteral("role"))));
    m.content = agent_wire::text(data.value(QStringLiteral("content")));
    m.timestamp = dateTimeOrNow(data.value(QStringLiteral("timestamp")));
    m.status = messageStatusFromWire(data.value(QStringLiteral("status")));
    m.latestResearchId = readLatestResearchId(data);
    const QVariant used = data.value(QStringLiteral("knowledgeUsed"));
    if (isMap(used))
        m.knowledgeUsed = KnowledgeUsedSnapshot::fromMap(agent_wire::map(used));
    const QStringList dismissed = strings(data.value(QStringLiteral("dismissedResearchIds")));
    m.dismissedResearchIds = QSet<QString>(dismissed.cbegin(), dismissed.cend());
    // The live counts come from their own nested map and the final ones from the top level of the
    // document, so a message can carry both, one or neither.
    m.liveUsage = TurnUsage::fromLive(data.value(QStringLiteral("liveUsage")));
    m.usage = TurnUsage::fromFinal(data);
    m.feedback = MessageFeedback::fromMap(data.value(QStringLiteral("feedback")));
    m.knowledgeSaved = KnowledgeSavedCard::listFrom(data.value(QStringLiteral("knowledgeSaved")));
    m.cancelRequested = isTrue(data.value(QStringLiteral("cancelRequested")));
    m.visuals = AgentVisual::listFrom(data.value(QStringLiteral("visuals")));
    m.liveText = agent_wire::text(data.value(QStringLiteral("liveText")));
    return m;
}

Message Message::fromDoc(const cloud::DocumentSnapshot &doc)
{
    return fromMap(doc.id(), doc.data());
}

QVariantMap Message::toMap() const
{
    // Usage, feedback, knowledge cards, visuals and live text are left out, so a message that goes
    // through toMap and fromMap comes back without them.
    QVariantMap m{
        {QStringLiteral("role"), toWire(role)},
        {QStringLiteral("content"), content},
        {QStringLiteral("status"), toWire(status)},
        {QStringLiteral("timestamp"), timestampValue(timestamp)},
    };
    if (latestResearchId)
        m.insert(QStringLiteral("latestResearchId"), *latestResearchId);
    return m;
}

QString Message::streamingText() const
{
    return streamingText(liveText);
}

QString Message::streamingText(const QString &liveText)
{
    static const QRegularExpression marker(QStringLiteral("\\[\\[visual:[^\\]]*\\]\\]"));
    QString text = liveText;
    // Whole markers go first, so that a "[[" found afterwards without a "]]" behind it is one
    // still being written. "Up 5% [[visual:a]] and [[vis" becomes "Up 5%  and [[vis", then "Up 5%
    // and". Closed brackets of another kind, such as "[[note]]", stay in the text.
    text.remove(marker);
    const qsizetype open = text.lastIndexOf(QLatin1String("[["));
    if (open >= 0 && !QStringView(text).mid(open).contains(QLatin1String("]]")))
        text.truncate(open);
    return text.trimmed();
}
