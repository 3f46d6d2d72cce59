#pragma once

#include "src/core/ads/ad_platform.h"
#include "src/features/integrations/widgets/connect_dialog_frame.h"

#include <QCoroTask>

#include <optional>

class AdPlatformOAuthService;
class BriskoButton;
class DiscoveredList;
class DsText;
struct ConnectionsContext;

// The connect dialog of one ad platform: it starts the browser sign-in and then lists the
// accounts found for the user with "Link". The five platforms share it; they differ in texts.
class OAuthConnectDialog : public ConnectDialogFrame {
    Q_OBJECT
public:
    struct Texts {
        QString title;    // "Connect Facebook (Meta Ads)"
        QString name;     // "Facebook"
        QString accounts; // "ad accounts"
    };
    static Texts textsFor(AdPlatform platform);

    OAuthConnectDialog(ConnectionsContext &context, AdPlatform platform, QString projectId, QWidget *host);

    // Opens the dialog for the platform and completes when it closes.
    static QCoro::Task<> show(QWidget *host, ConnectionsContext &context, AdPlatform platform, QString projectId);

    bool opening() const { return m_opening; }
    bool started() const { return m_started; }
    const std::optional<QString> &error() const { return m_error; }
    BriskoButton *startButton() const { return m_start; }
    BriskoButton *reopenButton() const { return m_reopen; }
    BriskoButton *doneButton() const { return m_done; }
    DiscoveredList *discoveredList() const { return m_list; }

    // Starts (or starts again) the browser sign-in.
    void startOAuth();

private:
    QCoro::Task<> runStart();
    void rebuild();

    ConnectionsContext &m_context;
    AdPlatformOAuthService &m_service;
    AdPlatform m_platform;
    QString m_projectId;
    Texts m_texts;
    bool m_opening = false;
    bool m_started = false;
    std::optional<QString> m_error;

    DsText *m_intro = nullptr;
    BriskoButton *m_start = nullptr;
    DiscoveredList *m_list = nullptr;
    DsText *m_errorText = nullptr;
    BriskoButton *m_reopen = nullptr;
    BriskoButton *m_done = nullptr;
};

// The five dialogs by name; each opens the shared dialog for its platform.
struct MetaConnectDialog {
    static QCoro::Task<> show(QWidget *host, ConnectionsContext &c, QString projectId) { return OAuthConnectDialog::show(host, c, AdPlatform::meta, projectId); }
};
struct GoogleConnectDialog {
    static QCoro::Task<> show(QWidget *host, ConnectionsContext &c, QString projectId) { return OAuthConnectDialog::show(host, c, AdPlatform::google, projectId); }
};
struct TikTokConnectDialog {
    static QCoro::Task<> show(QWidget *host, ConnectionsContext &c, QString projectId) { return OAuthConnectDialog::show(host, c, AdPlatform::tiktok, projectId); }
};
struct PinterestConnectDialog {
    static QCoro::Task<> show(QWidget *host, ConnectionsContext &c, QString projectId) { return OAuthConnectDialog::show(host, c, AdPlatform::pinterest, projectId); }
};
struct LinkedInConnectDialog {
    static QCoro::Task<> show(QWidget *host, ConnectionsContext &c, QString projectId) { return OAuthConnectDialog::show(host, c, AdPlatform::linkedin, projectId); }
};
