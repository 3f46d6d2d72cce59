#pragma once

#include "src/features/knowledge/models/knowledge_bootstrap.h"
#include "src/features/knowledge/models/knowledge_card.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class KnowledgeService;

// Runs every write of the knowledge screens and dialogs, with one busy state and the sentence of
// the last failure. Busy holds while any operation runs (they are counted, so one ending does
// not clear it while another still runs). No operation throws: a failure shows as an absent
// result and error().
class KnowledgeController : public QObject {
    Q_OBJECT
public:
    explicit KnowledgeController(KnowledgeService &service, QObject *parent = nullptr);

    KnowledgeService &service() const { return m_service; }
    bool busy() const { return m_running > 0; }
    const QString &error() const { return m_error; } // empty: none

    void clearError();

    QCoro::Task<bool> accept(QString projectId, QString cardId);
    QCoro::Task<bool> reject(QString projectId, QString cardId);
    QCoro::Task<bool> setPinned(QString projectId, QString cardId, bool pinned);
    QCoro::Task<bool> update(QString projectId, QString cardId, QString title, QString summary,
                             KnowledgeCategory category, bool pinned);
    QCoro::Task<std::optional<KnowledgeCard>> create(QString projectId, QString title, QString summary,
                                                     KnowledgeCategory category, bool pinned);
    QCoro::Task<bool> remove(QString projectId, QString cardId);

    QCoro::Task<std::optional<KnowledgeBootstrapResult>> bootstrapWebsite(QString projectId, QString url);
    QCoro::Task<std::optional<KnowledgeBootstrapResult>> bootstrapPaste(QString projectId, QString label, QString text);
    QCoro::Task<std::optional<KnowledgeBootstrapResult>> bootstrapBrief(QString projectId, QVariantMap brief);
    QCoro::Task<std::optional<KnowledgeBootstrapResult>> bootstrapConstraints(QString projectId, QVariantList items);
    QCoro::Task<std::optional<KnowledgeBootstrapResult>> bootstrapPromo(QString projectId, QVariantList items);

    static QString genericError() { return QStringLiteral("Something went wrong. Please try again."); }

signals:
    void changed();

private:
    template <typename T>
    QCoro::Task<std::optional<T>> run(std::function<QCoro::Task<T>()> action);
    QCoro::Task<bool> runVoid(std::function<QCoro::Task<>()> action);
    QCoro::Task<std::optional<KnowledgeBootstrapResult>> runBootstrap(QString projectId, KnowledgeBootstrapRequest request);

    void begin();
    // Records a failure (none: success), ends one operation and notifies.
    void end(const std::exception_ptr &failure);

    KnowledgeService &m_service;
    int m_running = 0;
    QString m_error;
};
