#pragma once

#include "src/features/integrations/models/integration.h"
#include "src/features/integrations/models/link_codes_and_capabilities.h"

#include "cloud/firestore.h"

#include <QHash>
#include <QList>
#include <QRect>
#include <QWidget>

#include <optional>

class BriskoBanner;
class DsText;
class PlatformCard;
class QVBoxLayout;
struct ConnectionsContext;

// The cards of one category, two columns above 640 pixels, with the TikTok capability report
// of its TikTok card.
class PlatformGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGap = 16;

    PlatformGrid(ConnectionsContext &context, AdPlatformCategory category, QString projectId, QWidget *parent = nullptr);

    // Where each of `count` cards of height `cardHeight` stands at `width`.
    static QList<QRect> cardGeometry(int width, int count, int cardHeight);

    // The whole page's accounts by platform.
    void setAccounts(const QHash<AdPlatform, QList<Integration>> &accounts);
    const TikTokCapabilityReport &report() const { return m_report; }
    QList<PlatformCard *> cards() const { return m_cards; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void connectPlatform(AdPlatform platform);
    void loadTikTokCapabilities();
    QCoro::Task<> fetchReport(QString projectId);
    void apply();

    ConnectionsContext &m_context;
    QString m_projectId;
    QList<AdPlatform> m_platforms;
    QList<PlatformCard *> m_cards;
    QHash<AdPlatform, QList<Integration>> m_accounts;
    TikTokCapabilityReport m_report;
    std::optional<qsizetype> m_tiktokCount; // the count the report was loaded for
    int m_loads = 0;
};

// The connections screen of one client: a reconnect banner when access expired, a reminder that
// connections stay with this project, and the platform cards of the advertising and e-commerce
// groups, each listing the accounts the signed-in user linked. It writes nothing itself.
class IntegrationsPage : public QWidget {
    Q_OBJECT
public:
    IntegrationsPage(ConnectionsContext &context, QString projectId, QWidget *parent = nullptr);

    const QString &projectId() const { return m_projectId; }
    // "Reconnect required" banner's message for the accounts, or none when none needs it.
    static std::optional<QString> reconnectMessage(const QList<Integration> &accounts);
    static QString siloMessage(qsizetype linkedAccounts);

    BriskoBanner *reconnectBanner() const { return m_reconnect; }
    BriskoBanner *siloBanner() const { return m_silo; }
    DsText *streamError() const { return m_error; }
    QList<PlatformGrid *> grids() const { return m_grids; }
    PlatformCard *card(AdPlatform platform) const;

private:
    void showAccounts(const QList<Integration> &accounts);

    ConnectionsContext &m_context;
    QString m_projectId;
    QVBoxLayout *m_column;
    BriskoBanner *m_reconnect = nullptr;
    BriskoBanner *m_silo = nullptr;
    DsText *m_error = nullptr;
    QList<PlatformGrid *> m_grids;
    cloud::ListenerRegistration m_registration;
};

// The connections page pushed over the current screen with a top bar titled "Integrations";
// going back (the back button or Escape) returns to the screen below, unchanged.
class IntegrationsRoute : public QWidget {
    Q_OBJECT
public:
    IntegrationsRoute(ConnectionsContext &context, QString projectId, QWidget *window);
    IntegrationsPage *page() const { return m_page; }
    void goBack();

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    IntegrationsPage *m_page;
};

// Pushes the connections page of the project over `context`'s window and returns at once.
IntegrationsRoute *openIntegrationsPage(QWidget *context, ConnectionsContext &connections, QString projectId);
