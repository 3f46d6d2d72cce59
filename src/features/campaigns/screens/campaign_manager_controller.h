#pragma once

#include "src/core/async/retry_backoff.h"
#include "src/features/campaigns/screens/campaign_manager_state.h"
#include "src/features/integrations/services/platform_oauth_services.h"

#include "cloud/firestore.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QVariantMap>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class CampaignActionService;
class CampaignMetricsService;
class CampaignService;
class IntegrationService;

// What the campaign manager reads and calls. The services outlive every page.
struct CampaignManagerServices {
    CampaignService &campaigns;
    CampaignMetricsService &metrics;
    CampaignActionService &actions;
    IntegrationService &integrations;
    // One account's campaign sync on one ad platform (the platform's connection service).
    std::function<QCoro::Task<CampaignSyncResult>(AdPlatform platform, QString accountId, QString projectId)> syncCampaigns;
    // The time now (the sync label and its record); none: the system clock.
    std::function<QDateTime()> clock{};

    QDateTime now() const { return clock ? clock() : QDateTime::currentDateTime(); }
};

// What the page lends its controller: the places where results are shown and handed on.
struct CampaignManagerHooks {
    using Notice = std::function<void(const QString &text, int ms)>;
    // The notice area of the window the page is in right now; a notice shown through it later
    // still appears there when the page has gone meanwhile. None: no notices.
    std::function<Notice()> noticeArea{};
    // The 8-second notice with "Reconnect" for an expired or revoked platform access.
    std::function<void(const std::exception &error)> reconnectNotice{};
    // Opens the agent dock with the prompt waiting in its composer.
    std::function<void(const QString &prompt, const QString &label)> sendToAgent{};
    // Opens the agent dock on its Approvals tab.
    std::function<void()> openApprovals{};
    // Opens the copy-across-platforms dialog: the server's reply, or none when it was closed.
    std::function<QCoro::Task<std::optional<QVariantMap>>(Campaign campaign)> copyAcross{};
    // Opens the create-campaign sheet on a platform (none: the sheet's own choice): the creation's
    // result, or none when it was closed. None hides "New campaign".
    std::function<QCoro::Task<std::optional<QVariantMap>>(std::optional<AdPlatform> platform)> newCampaign{};
    // A notice that stays until the user dismisses it ("Dismiss").
    std::function<void(const QString &text)> persistentNotice{};
};

// The state and the operations of one campaign manager page, without widgets: it follows the
// project's four streams, loads the figures, syncs the platforms, changes statuses and drafts
// budget changes and ad-set copies for approval. The page shows what it holds and calls it for
// every action; changed() fires on every change. Everything asynchronous it starts checks that
// it still exists before touching its state.
class CampaignManagerController : public QObject {
    Q_OBJECT
public:
    CampaignManagerController(CampaignManagerServices services, CampaignManagerHooks hooks, QString projectId,
                              QString projectName, QObject *parent = nullptr);
    ~CampaignManagerController() override;

    const QString &projectId() const { return m_projectId; }
    const QString &projectName() const { return m_projectName; }
    const CampaignManagerState &state() const { return m_state; }
    const CampaignManagerStreams &streams() const { return m_streams; }
    // What the page shows. The rows and their counts are worked out again only after a stream
    // delivered or the level, drill or platform changed; the rest on every call.
    const CampaignManagerView &view() const;
    // Moves on each time the rows were worked out again.
    quint64 rowsGeneration() const { view(); return m_rowsGeneration; }
    // Moves on each time other figures are shown.
    quint64 metricsVersion() const { return m_metricsVersion; }

    // Subscribes to the streams; then (the page calls it after its first frame) the silent sync of
    // every platform and the first figures.
    void subscribe();
    void startUp();

    // The page's transitions.
    void chooseLevel(CampaignEntityLevel level);
    void drill(const CampaignEntityRow &row);
    void pressCampaignCrumb() { chooseLevel(CampaignEntityLevel::adSets); }
    void clearCampaignCrumb() { chooseLevel(CampaignEntityLevel::campaigns); }
    void clearAdSetCrumb() { chooseLevel(CampaignEntityLevel::adSets); }
    // One level up: ad sets (of the drilled campaign) from ads, campaigns from ad sets.
    void upLevel();
    void choosePlatform(std::optional<AdPlatform> platform);
    void choosePreset(CampaignDatePreset preset);
    void setSearch(const QString &text);
    void openRow(const CampaignEntityRow &row);
    void closeInspector();
    // Escape: closes the open row; false when none was open (the key is left to others).
    bool escape();
    void setSelection(const QStringList &ids);
    void dismissReconnect();

    // Figures for the current level, period and platform. Loads may overlap: each is numbered and
    // only the latest one's answer is applied.
    QCoro::Task<> loadMetrics();

    // Syncs one ad platform, or all five one after another (none). Records the sync time unless
    // a platform's sync failed; then the figures are loaded afresh.
    QCoro::Task<> syncFor(std::optional<AdPlatform> platform, bool silent = false);
    // Pauses (false) or turns on (true) a row on its platform: true when the platform confirmed.
    QCoro::Task<bool> toggle(CampaignEntityRow row, bool enable);
    QCoro::Task<> bulkPause(bool pause);
    QCoro::Task<> queueBudget(CampaignEntityRow row, double amount);
    QCoro::Task<> duplicateAdSet(CampaignEntityRow row);
    QCoro::Task<> copyAcross(CampaignEntityRow row);
    // "New campaign": the sheet, then its outcome, a silent sync and the figures afresh.
    QCoro::Task<> newCampaign();
    bool offersNewCampaign() const { return bool(m_hooks.newCampaign); }
    void askAgentAbout(const CampaignEntityRow &row);
    void sendSelectionToAgent();

    // The time of the last sync from a campaign manager page of the project, for the process.
    static std::optional<QDateTime> syncedAt(const QString &projectId);
    static void forgetSyncTimes(); // for tests

    // The sentence of a failure for a notice: a server function's message (its code when it has
    // none), never its whole text form.
    static QString failureText(const std::exception &error);

    // The budget field's arguments and the status tools, for tests.
    static QString statusTool(CampaignEntityLevel level, bool enable);
    static QVariantMap statusArgs(const CampaignEntityRow &row, bool enable);
    static QString budgetTool(CampaignEntityLevel level);
    static QVariantMap budgetArgs(const CampaignEntityRow &row, double amount);
    static QVariantMap duplicateArgs(const CampaignEntityRow &row);
    static QString copyNotice(const QVariantMap &reply);
    // The outcome of a creation: the sentence, and whether some ad was not published (then the
    // notice stays until dismissed).
    static QString createdNotice(const QVariantMap &result, bool *withWarnings = nullptr);
    // Why a row's campaign may not be changed: it names no ad platform Brisko knows (none: it
    // may). Every change is refused before any call then, never sent as another platform's.
    static std::optional<QString> unknownPlatformRefusal(const CampaignEntityRow &row);

signals:
    void changed();

private:
    void notify() { emit changed(); }
    void rowsChanged() { m_rowsDirty = true; notify(); }
    void notice(const QString &text, int ms = 4000) const;
    enum class SyncOutcome { done, failed, abandoned };
    QCoro::Task<SyncOutcome> syncOne(AdPlatform platform, bool silent);
    QCoro::Task<QStringList> linkedIds(AdPlatform platform);
    QCoro::Task<> draft(QString tool, QVariantMap args, std::optional<QString> accountId);
    void subscribeIntegrations();
    void subscribeCampaigns();
    void subscribeAdSetRows();
    void subscribeAdRows();

    CampaignManagerServices m_services;
    CampaignManagerHooks m_hooks;
    QString m_projectId;
    QString m_projectName;
    CampaignManagerState m_state;
    CampaignManagerStreams m_streams;
    quint64 m_metricsRequest = 0;
    quint64 m_metricsVersion = 0;
    mutable CampaignManagerView m_view;
    mutable bool m_rowsDirty = true;
    mutable quint64 m_rowsGeneration = 0;

    cloud::ListenerRegistration m_integrationsStream;
    cloud::ListenerRegistration m_campaignsStream;
    cloud::ListenerRegistration m_adSetRowsStream;
    cloud::ListenerRegistration m_adRowsStream;
    std::unique_ptr<RetryBackoff> m_integrationsRetry;
    std::unique_ptr<RetryBackoff> m_campaignsRetry;
    std::unique_ptr<RetryBackoff> m_adSetRowsRetry;
    std::unique_ptr<RetryBackoff> m_adRowsRetry;
};
