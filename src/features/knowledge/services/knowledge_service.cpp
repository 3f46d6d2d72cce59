/*
 * Stores a project's knowledge cards in Firestore and calls the cloud function that creates cards
 * from imported material. Both watches are one query filtered by status, so writing a card's
 * status is what moves it between the lists or out of both. Changes to an existing card go through
 * one partial update, while a new card is written as a whole document. Nothing is caught here, so
 * a failed call surfaces where the task is awaited.
 */
#include "src/features/knowledge/services/knowledge_service.h"

#include "src/core/analytics/analytics.h"
#include "src/core/firebase/firebase_services.h"
#include "src/core/firebase/http_functions_platform.h"
#include "src/features/accounts/models/record_fields.h"

namespace {

// Taken from the device's clock, not the server's, and converted to the form in which records
// store times.
QVariant now()
{
    return record_fields::timestampValue(QDateTime::currentDateTime());
}

// FieldUpdates is keyed by field paths, not plain strings; this wraps the name of a top-level
// field.
cloud::FieldPath key(const char *name)
{
    return cloud::FieldPath{QLatin1String(name)};
}

} // namespace

// Each snapshot holds all the cards that match, not just the changes, so a handler can replace its
// list with what it gets. The query sets no order of its own. The caller must keep the returned
// registration for as long as it wants updates.
cloud::ListenerRegistration KnowledgeService::watchStatus(const QString &projectId, KnowledgeStatus status,
                                                          CardsHandler onData, ErrorHandler onError)
{
    return m_fb.knowledge(projectId).where(QStringLiteral("status"), toWire(status)).addSnapshotListener(
        [onData = std::move(onData)](const cloud::QuerySnapshot &snapshot) { onData(readKnowledgeCards(snapshot)); },
        std::move(onError));
}

cloud::ListenerRegistration KnowledgeService::watchSuggested(const QString &projectId, CardsHandler onData,
                                                             ErrorHandler onError)
{
    return watchStatus(projectId, KnowledgeStatus::suggested, std::move(onData), std::move(onError));
}

cloud::ListenerRegistration KnowledgeService::watchAccepted(const QString &projectId, CardsHandler onData,
                                                            ErrorHandler onError)
{
    return watchStatus(projectId, KnowledgeStatus::accepted, std::move(onData), std::move(onError));
}

// Writes only the given fields and leaves the rest of the document as it is. Firestore's update
// fails for a missing document, so changing a card that was deleted meanwhile does not bring it
// back as a fragment.
QCoro::Task<> KnowledgeService::updateCard(QString projectId, QString cardId, cloud::FieldUpdates fields)
{
    co_await m_fb.knowledge(projectId).doc(cardId).update(std::move(fields));
}

QCoro::Task<> KnowledgeService::accept(QString projectId, QString cardId)
{
    cloud::FieldUpdates fields{{key("status"), toWire(KnowledgeStatus::accepted)}, {key("updatedAt"), now()}};
    co_await updateCard(projectId, cardId, std::move(fields));
    // Counted once the acceptance is written, so a failed one is not.
    Analytics::logEvent(QStringLiteral("knowledge_card_accepted"));
}

// Keeps the document and only marks it. Neither watch asks for rejected cards, so it disappears
// from the page without being deleted.
QCoro::Task<> KnowledgeService::reject(QString projectId, QString cardId)
{
    cloud::FieldUpdates fields{{key("status"), toWire(KnowledgeStatus::rejected)}, {key("updatedAt"), now()}};
    co_await updateCard(projectId, cardId, std::move(fields));
}

QCoro::Task<> KnowledgeService::setPinned(QString projectId, QString cardId, bool pinned)
{
    cloud::FieldUpdates fields{{key("pinned"), pinned}, {key("updatedAt"), now()}};
    co_await updateCard(projectId, cardId, std::move(fields));
}

// Saving an edit also accepts the card: a suggestion that is edited and saved moves to the
// accepted list without a separate call to accept().
QCoro::Task<> KnowledgeService::update(QString projectId, QString cardId, QString title, QString summary,
                                       KnowledgeCategory category, bool pinned)
{
    const QString clampedTitle = clampKnowledgeTitle(title);
    // The clamp depends on category and pin, so it gets the values being saved, not those stored
    // before.
    const QString clampedSummary = clampKnowledgeSummary(summary, category, pinned);
    // The keywords are built from the clamped texts, so they never contain words that were cut
    // from the stored card.
    cloud::FieldUpdates fields{
        {key("title"), clampedTitle},
        {key("category"), toWire(category)},
        {key("summary"), clampedSummary},
        {key("status"), toWire(KnowledgeStatus::accepted)},
        {key("pinned"), pinned},
        {key("keywords"), QVariant(buildKeywords(clampedTitle, clampedSummary, category))},
        {key("updatedAt"), now()},
    };
    co_await updateCard(projectId, cardId, std::move(fields));
}

// Writes a card the user made by hand. It skips review: it starts as accepted, with full
// confidence and the user as its source.
QCoro::Task<KnowledgeCard> KnowledgeService::create(QString projectId, QString title, QString summary,
                                                    KnowledgeCategory category, bool pinned)
{
    // Read once and used for both times, so a new card's created and updated values are equal.
    const QDateTime created = QDateTime::currentDateTime();
    // Asking for a document without a name generates its id locally, so the card can carry its id
    // before anything is written.
    const cloud::DocumentReference ref = m_fb.knowledge(projectId).doc();
    KnowledgeCard card;
    card.id = ref.id();
    card.title = clampKnowledgeTitle(title);
    card.summary = clampKnowledgeSummary(summary, category, pinned);
    card.category = category;
    card.confidence = 100;
    card.status = KnowledgeStatus::accepted;
    card.source = KnowledgeSource::user;
    card.evidenceSource = QStringLiteral("User");
    card.createdAt = created;
    card.updatedAt = created;
    card.pinned = pinned;
    // The card is returned only after the write succeeds; if it fails, the caller gets the error
    // and no card.
    co_await ref.set(card.toMap());
    co_return card;
}

// Deletes the document for good, unlike reject(), which only changes its status.
QCoro::Task<> KnowledgeService::remove(QString projectId, QString cardId)
{
    co_await m_fb.knowledge(projectId).doc(cardId).remove();
}

// Optional parts are sent only when set, so the function sees a missing key and not a null. A
// request with just a mode and a url gives three keys: projectId, mode and url. A value that is
// set but empty is still sent.
QVariantMap KnowledgeService::bootstrapRequestMap(const QString &projectId, const KnowledgeBootstrapRequest &request)
{
    QVariantMap map{{QStringLiteral("projectId"), projectId}, {QStringLiteral("mode"), request.mode}};
    if (request.url)
        map.insert(QStringLiteral("url"), *request.url);
    if (request.text)
        map.insert(QStringLiteral("text"), *request.text);
    if (request.label)
        map.insert(QStringLiteral("label"), *request.label);
    if (request.brief)
        map.insert(QStringLiteral("brief"), *request.brief);
    if (request.items)
        map.insert(QStringLiteral("items"), *request.items);
    return map;
}

QCoro::Task<KnowledgeBootstrapResult> KnowledgeService::bootstrap(QString projectId, KnowledgeBootstrapRequest request)
{
    const QVariantMap data = bootstrapRequestMap(projectId, request);
    const std::chrono::milliseconds timeout = kBootstrapTimeout;
    const QVariant response = co_await callFunction(QStringLiteral("bootstrapKnowledge"), data, timeout);
    // A reply that is not a map is treated as an empty one, so fromMap() always gets a map and has
    // to cope with absent keys.
    const QVariantMap map = response.typeId() == QMetaType::QVariantMap ? response.toMap() : QVariantMap();
    co_return KnowledgeBootstrapResult::fromMap(map);
}

// The arguments are taken by value because they must last until the reply arrives. The timeout
// applies to this one call and is not a setting of the service.
QCoro::Task<QVariant> KnowledgeService::callFunction(QString name, QVariantMap data, std::chrono::milliseconds timeout)
{
    CallableOptions options;
    options.timeout = timeout;
    const HttpCallable callable = m_fb.functions().httpsCallable(name, options);
    co_return co_await callable.call(data);
}
