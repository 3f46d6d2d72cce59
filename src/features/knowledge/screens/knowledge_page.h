#pragma once

#include "src/features/knowledge/models/knowledge_bootstrap.h"
#include "src/features/knowledge/models/knowledge_card.h"
#include "src/features/knowledge/widgets/knowledge_health_strip.h"

#include "cloud/firestore.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class BriskoButton;
class ComposerPopover;
class KnowledgeController;
class KnowledgeHealthStrip;
class KnowledgeService;
class QScrollArea;
class WorkspaceSearchField;

// The knowledge section of one client: how well the agent's memory covers six areas, the
// suggestions waiting for review, the accepted cards by area, and the ways to add knowledge (a
// card by hand or one of five imports). Everything it shows comes from the two live card lists;
// every change runs through the controller and comes back through the lists.
class KnowledgePage : public QWidget {
    Q_OBJECT
public:
    using NoticeShower = std::function<void(QWidget *anchor, const QString &text, int ms)>;

    KnowledgePage(KnowledgeService &service, KnowledgeController &controller, QString projectId, QString projectName,
                  NoticeShower notice = {}, QWidget *parent = nullptr);
    ~KnowledgePage() override;

    const QString &projectId() const { return m_projectId; }
    // What the page shows, for tests.
    bool showsEmptyIntro() const;
    bool showsLoadError() const;
    WorkspaceSearchField *searchField() const { return m_search; }
    KnowledgeHealthStrip *healthStrip() const { return m_strip; }
    BriskoButton *addButton() const { return m_add; }
    BriskoButton *importButton() const { return m_import; }
    QWidget *content() const { return m_content; }
    // The visible suggestions and the accepted cards per shown group, in order.
    const QList<KnowledgeCard> &visibleSuggestions() const { return m_visibleSuggestions; }
    QList<std::pair<QString, QList<KnowledgeCard>>> shownGroups() const;

    void setQuery(const QString &query);
    void selectDimension(std::optional<KnowledgeHealthDimension> dimension);

    // The page's actions, also reached from its buttons and menus.
    void add();
    void edit(const KnowledgeCard &card);
    void runBootstrap(KnowledgeBootstrapAction action);
    void acceptAll(const QList<KnowledgeCard> &cards);
    void confirmDelete(const KnowledgeCard &card);
    void retry();

    // Whether a card matches the query (blanks only match everything).
    static bool matches(const KnowledgeCard &card, const QString &query);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void subscribe();
    void scheduleRebuild();
    void rebuild();
    QWidget *buildContent();
    QWidget *buildSuggested(QWidget *parent);
    QWidget *buildGroup(const QString &label, const QList<KnowledgeCard> &cards, QWidget *parent);
    QWidget *buildMissing(KnowledgeHealthDimension dimension, QWidget *parent);
    QWidget *buildEmptyIntro(QWidget *parent);
    QWidget *buildLoadError(QWidget *parent);
    QList<KnowledgeCard> acceptedOf(KnowledgeHealthDimension dimension) const;
    void toggleImportMenu();

    QCoro::Task<> openEditor(std::optional<KnowledgeCard> card);
    QCoro::Task<> importWith(KnowledgeBootstrapAction action);
    QCoro::Task<> acceptEach(QList<KnowledgeCard> cards);
    QCoro::Task<> deleteAfterConfirm(KnowledgeCard card);

    KnowledgeService &m_service;
    KnowledgeController &m_controller;
    QString m_projectId;
    QString m_projectName;
    NoticeShower m_notice;

    cloud::ListenerRegistration m_suggestedStream;
    cloud::ListenerRegistration m_acceptedStream;
    QList<KnowledgeCard> m_suggested;
    QList<KnowledgeCard> m_accepted;
    bool m_suggestedFailed = false;
    bool m_acceptedFailed = false;

    std::optional<KnowledgeHealthDimension> m_selected;
    QString m_query;
    QList<KnowledgeCard> m_visibleSuggestions;
    QList<std::pair<QString, QList<KnowledgeCard>>> m_groups;
    bool m_emptyIntro = false;
    bool m_loadError = false;
    bool m_rebuildPending = false;

    WorkspaceSearchField *m_search;
    BriskoButton *m_import;
    BriskoButton *m_add;
    KnowledgeHealthStrip *m_strip;
    QScrollArea *m_scroll;
    QWidget *m_content = nullptr;
    std::shared_ptr<ComposerPopover> m_importMenu;
};
