#pragma once

#include "src/features/knowledge/models/knowledge_bootstrap.h"
#include "src/features/knowledge/models/knowledge_card.h"

#include "cloud/firestore.h"

#include <QCoroTask>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <optional>

class FirebaseServices;


// A project's knowledge cards and the server function that imports them in bulk. Stateless;
// tasks throw (cloud::Error, ServerFunctionError, ResponseFormatError) and streams report to their
// error callback. Every write stamps the client's clock. Virtual, so controllers can be driven
// against a fake.
class KnowledgeService {
public:
    using CardsHandler = std::function<void(const QList<KnowledgeCard> &)>;
    using ErrorHandler = std::function<void(const cloud::Error &)>;

    static constexpr std::chrono::seconds kBootstrapTimeout{180};

    explicit KnowledgeService(FirebaseServices &fb) : m_fb(fb) {}
    virtual ~KnowledgeService() = default;

    // Live lists of the project's suggested and accepted cards, pinned first, latest update first.
    [[nodiscard]] virtual cloud::ListenerRegistration watchSuggested(const QString &projectId, CardsHandler onData,
                                                                     ErrorHandler onError);
    [[nodiscard]] virtual cloud::ListenerRegistration watchAccepted(const QString &projectId, CardsHandler onData,
                                                                    ErrorHandler onError);

    // Each update fails with "not-found" when the card does not exist and changes only its keys.
    virtual QCoro::Task<> accept(QString projectId, QString cardId);
    virtual QCoro::Task<> reject(QString projectId, QString cardId);
    virtual QCoro::Task<> setPinned(QString projectId, QString cardId, bool pinned);
    // Rewrites the card's text, category and pin, and accepts it.
    virtual QCoro::Task<> update(QString projectId, QString cardId, QString title, QString summary,
                                 KnowledgeCategory category, bool pinned);
    // A new accepted card by the user; completes once it is written.
    virtual QCoro::Task<KnowledgeCard> create(QString projectId, QString title, QString summary,
                                              KnowledgeCategory category, bool pinned);
    virtual QCoro::Task<> remove(QString projectId, QString cardId);
    // Calls "bootstrapKnowledge" (180 s).
    virtual QCoro::Task<KnowledgeBootstrapResult> bootstrap(QString projectId, KnowledgeBootstrapRequest request);

    // The request map of "bootstrapKnowledge", keys present only when given.
    static QVariantMap bootstrapRequestMap(const QString &projectId, const KnowledgeBootstrapRequest &request);

protected:
    // Calls a named server function; a seam for tests.
    virtual QCoro::Task<QVariant> callFunction(QString name, QVariantMap data, std::chrono::milliseconds timeout);

private:
    cloud::ListenerRegistration watchStatus(const QString &projectId, KnowledgeStatus status, CardsHandler onData,
                                            ErrorHandler onError);
    QCoro::Task<> updateCard(QString projectId, QString cardId, cloud::FieldUpdates fields);

    FirebaseServices &m_fb;
};
