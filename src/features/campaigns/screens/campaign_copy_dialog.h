#pragma once

#include "src/features/campaigns/models/campaign.h"
#include "src/features/integrations/models/integration.h"
#include "src/widgets/shell/modal_overlay.h"

#include "cloud/firestore.h"

#include <QCoroTask>
#include <QList>
#include <QVariantMap>

#include <exception>
#include <functional>
#include <optional>

class BriskoBusyLabel;
class BriskoButton;
class BriskoPlatformChip;
class BriskoSelect;
class BriskoTextField;
class CampaignActionService;
class DsText;
class IntegrationService;
class QVBoxLayout;

// What the copy dialog shows for a destination: the accounts of the destination platform
// (healthy ones usable first), the line above the picker and whether to offer "Open
// Integrations". Pure, so the rules can be tested without the dialog.
struct CopyDestinationAccounts {
    QList<Integration> candidates; // the destination's accounts, in list order
    QList<Integration> usable;     // the healthy ones, else all candidates
    QString notice;                // "No … account linked. …", "… access expired. …", or empty
    bool allNeedReconnect = false;

    static CopyDestinationAccounts of(const QList<Integration> &integrations, AdPlatform destination);
};

// The ad platforms a campaign can be copied to, in order (Shopify left out).
const QList<AdPlatform> &copyAdPlatforms();
// The first ad platform that is not the source's (Google when the source is none of them).
AdPlatform defaultCopyDestination(AdPlatform source);
// "<name> (<destination label>)".
QString copyName(const QString &campaignName, AdPlatform destination);
// "We’ll remap keywords from Google Ads to the closest interests on TikTok Ads, then create a
// paused campaign."
QString copyRemapSentence(AdPlatform source, AdPlatform destination);
// The error line for a failed copy: the platform's reconnect sentence when its access expired,
// "not confirmed" for a time-out (the copy may still finish), the server's message, else "Copy
// failed (<code>)."
QString copyErrorText(const std::exception &error, AdPlatform destination, bool *authFailed);

// Copies one campaign to another ad platform ("copyCampaignAcrossPlatforms", up to 300 s): the
// user picks the destination platform and one of its ad accounts and may rename the copy. Lives
// inside the window as a modal overlay; a click beside it does not close it, Escape cancels when
// no copy is running. A name the user typed is never dropped unasked: Escape, a click beside and
// the window's close ask "Discard changes?" first. finished() carries the server's reply after a
// copy, none after Cancel.
class CopyCampaignDialog : public ModalOverlay {
    Q_OBJECT
public:
    struct Services {
        CampaignActionService &actions;
        IntegrationService &integrations;
        // Opens the project's connections page over the window; none hides "Open Integrations".
        std::function<void()> openIntegrations{};
    };

    CopyCampaignDialog(QWidget *host, Services services, QString projectId, Campaign campaign);
    ~CopyCampaignDialog() override;

    // Opens the dialog over `host`'s window and completes with the reply map of a successful
    // copy, or none when the user cancelled.
    static QCoro::Task<std::optional<QVariantMap>> show(QWidget *host, Services services, QString projectId,
                                                        Campaign campaign);

    void open();
    void dismiss() override;

    AdPlatform destination() const { return m_target; }
    std::optional<QString> accountId() const { return m_accountId; }
    bool isBusy() const { return m_busy; }
    QString errorText() const { return m_error.value_or(QString()); }
    bool authFailed() const { return m_authFailed; }
    QString newName() const;
    void setNewName(const QString &name);
    // The destination chip's tap.
    void chooseDestination(AdPlatform platform);
    // The account picker's choice.
    void chooseAccount(const QString &accountId);
    // "Copy & publish paused".
    void submit();
    // The integrations as the stream gave them (also what tests feed).
    void setIntegrations(const QList<Integration> &integrations);

    BriskoButton *cancelButton() const { return m_cancel; }
    BriskoButton *copyButton() const { return m_copy; }
    BriskoButton *openIntegrationsButton() const { return m_openIntegrations; }
    BriskoSelect *accountPicker() const { return m_accounts; }
    QString accountNotice() const;

signals:
    void finished(const std::optional<QVariantMap> &result);

protected:
    void barrierClicked() override {}
    // Whether the copy's name differs from the one suggested for the destination.
    bool holdsEdits() const override;
    bool dismissible() const override { return !m_busy; }
    void layoutCard() override;

private:
    QCoro::Task<> runCopy(QString accountId, QString name);
    void finish(const std::optional<QVariantMap> &result);
    void refresh();
    void adoptFirstUsableAccount();

    Services m_services;
    QString m_projectId;
    Campaign m_campaign;
    AdPlatform m_target;
    std::optional<QString> m_accountId;
    bool m_busy = false;
    std::optional<QString> m_error;
    bool m_authFailed = false;
    QList<Integration> m_integrations;
    cloud::ListenerRegistration m_watch;

    DsText *m_sentence;
    QList<BriskoPlatformChip *> m_chips;
    DsText *m_accountNotice;
    BriskoSelect *m_accounts;
    BriskoButton *m_openIntegrations;
    BriskoTextField *m_name;
    QWidget *m_progress;
    DsText *m_progressText;
    DsText *m_errorLine;
    BriskoButton *m_cancel;
    BriskoButton *m_copy;
    BriskoBusyLabel *m_copying;
};
