#pragma once

#include "src/features/campaigns/screens/campaign_manager_controller.h"
#include "src/features/integrations/utils/reconnect_handling.h"

#include <QHash>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class CampaignBulkBar;
class CampaignDrawer;
class CampaignEmptyState;
class CampaignEntityTable;
class CampaignFilterBar;
class CampaignInspector;
class CampaignManagerHeader;
class CampaignReconnectStrip;
class QStackedLayout;

// What the campaigns section hands its page: the shared services and the shell's hand-offs. The
// services outlive every page.
struct CampaignManagerContext {
    CampaignManagerServices services;
    // A transient notice over the anchor's window.
    std::function<void(QWidget *anchor, const QString &text, int ms)> notice{};
    // A notice with one action (the reconnect notice).
    ActionNotice actionNotice{};
    // Opens the agent dock with a prompt waiting in its composer.
    std::function<void(const QString &prompt, const QString &label)> sendToAgent{};
    // Opens the agent dock on its Approvals tab.
    std::function<void()> openApprovals{};
    // Goes to the client's connections section.
    std::function<void()> openConnections{};
    // Opens the client's connections page over the anchor's window (from the copy dialog).
    std::function<void(QWidget *anchor)> openIntegrationsPage{};
    // Opens the create-campaign sheet over the anchor's window on a platform: the creation's
    // result, or none when it was closed. None: the program has no sheet to offer.
    std::function<QCoro::Task<std::optional<QVariantMap>>(QWidget *anchor, std::optional<AdPlatform> platform)> createCampaign{};
};

// The campaigns section of one client: its campaigns, ad sets and ads across the ad platforms in
// one table with figures for a period, filters by level, platform and name, a drill from a
// campaign to its ad sets and ads, an inspector for one row, a bar for a selection and a strip
// that asks for expired accounts to be reconnected. The section makes a fresh page for every
// client, so nothing of one client's filters, selection or figures reaches another's.
//
// While it exists the page serves two keys application-wide, whenever no text field has the
// focus and nothing (a menu, a popover, a dialog) is open over it: "/" puts the focus in the
// search field and Escape closes the open inspector, the keyboard back on the table's row.
class CampaignManagerPage : public QWidget {
    Q_OBJECT
public:
    CampaignManagerPage(CampaignManagerContext context, QString projectId, QString projectName, QWidget *parent = nullptr);
    ~CampaignManagerPage() override;

    CampaignManagerController &controller() const { return *m_controller; }
    const QString &projectId() const { return m_controller->projectId(); }

    CampaignManagerHeader *header() const { return m_header; }
    CampaignReconnectStrip *reconnectStrip() const { return m_strip; }
    CampaignFilterBar *filterBar() const { return m_filters; }
    CampaignEntityTable *table() const { return m_table; }
    CampaignEmptyState *emptyState() const { return m_empty; }
    CampaignBulkBar *bulkBar() const { return m_bulk; }
    CampaignInspector *inspector() const;
    bool showsEmptyState() const;

    // Brings the views up to date now (they follow the controller once per event-loop turn).
    void refreshNow();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void openStreams();
    void scheduleRefresh();
    void refresh();
    void layoutBody();
    void updateInspector(const CampaignManagerView &view);
    bool handleKey(QObject *receiver, int key);

    CampaignManagerContext m_context;
    std::unique_ptr<CampaignManagerController> m_controller;
    CampaignManagerHeader *m_header;
    CampaignReconnectStrip *m_strip;
    CampaignFilterBar *m_filters;
    QStackedLayout *m_stack;
    QWidget *m_body;
    CampaignEntityTable *m_table;
    CampaignDrawer *m_drawer;
    CampaignBulkBar *m_bulk;
    CampaignEmptyState *m_empty = nullptr;
    QWidget *m_emptyHost;

    bool m_refreshPending = false;
    bool m_started = false;
    bool m_keysToInspector = false; // the next panel takes the keyboard (opened by Return)
    // The level and drill the table shows, to put the keyboard back on a row one level up.
    struct ShownDrill {
        CampaignEntityLevel level = CampaignEntityLevel::campaigns;
        QString campaignId;
        QString adSetId;
    } m_shownDrill;
    quint64 m_shownRowsGeneration = 0;
    QString m_shownFilters;
    QString m_shownEmpty;
    QString m_shownInspector;
    std::optional<quint64> m_shownMetricsVersion;
    // What the table was last given.
    struct Pushed {
        std::optional<QString> search;
        std::optional<QStringList> selection;
        std::optional<std::optional<QString>> openRow;
        std::optional<QHash<QString, bool>> pending;
        std::optional<bool> loading;
        std::optional<bool> metricsLoading;
        std::optional<QString> emptyMessage;
    } m_pushed;
    bool m_streamsOpen = false;
    bool m_streamsAsked = false; // after the first frame
};
