#pragma once

#include "src/features/integrations/models/integration.h"

#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class BriskoBadge;
class BriskoButton;
class BriskoTextField;
class DsIconButton;
class DsText;
class QScrollArea;
class QVBoxLayout;

// One platform on the connections page: identity and status, a warning strip when access
// expired (or TikTok permissions are missing), and the user's linked accounts with a search and
// a remove control each, or an invitation to connect. It only shows and reports choices.
class PlatformCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 460;
    static constexpr int kRowHeight = 48;

    struct Actions {
        std::function<void()> connect{};
        std::function<void()> reconnect{};
        std::function<void(const Integration &)> disconnect{};
    };

    PlatformCard(AdPlatform platform, Actions actions, QWidget *parent = nullptr);

    // The accounts (newest linked first), and for TikTok the capabilities that need permissions
    // with the report's resolution text.
    void setAccounts(const QList<Integration> &accounts, const QStringList &capabilityNames = {},
                     const std::optional<QString> &resolution = std::nullopt);

    static QString tagline(AdPlatform platform);
    // The accounts whose display name, id or name holds the trimmed query (any case), in order.
    static QList<Integration> filtered(const QList<Integration> &accounts, const QString &query);
    // The stored authError of the first account that has one, else the generic sentence.
    static QString reconnectMessage(AdPlatform platform, const QList<Integration> &accounts);
    static bool needsReconnect(const QList<Integration> &accounts);

    AdPlatform platform() const { return m_platform; }
    const QList<Integration> &accounts() const { return m_accounts; }
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    BriskoBadge *badge() const { return m_badge; }
    // What is shown now, for tests: the strip's text ("" without a strip), the rows' names.
    QString stripText() const;
    QString countLine() const;
    QString noMatchText() const;
    QStringList rowNames() const;
    BriskoButton *footerButton() const { return m_footer; }
    BriskoButton *connectButton() const { return m_connect; }
    QScrollArea *list() const { return m_list; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    QWidget *buildRow(const Integration &account);

    AdPlatform m_platform;
    Actions m_actions;
    QList<Integration> m_accounts;
    QStringList m_capabilities;
    std::optional<QString> m_resolution;
    QString m_query;

    BriskoBadge *m_badge;
    QVBoxLayout *m_body;
    QWidget *m_strip = nullptr;
    DsText *m_stripText = nullptr;
    BriskoTextField *m_search = nullptr;
    DsIconButton *m_clear = nullptr;
    QScrollArea *m_list = nullptr;
    DsText *m_noMatch = nullptr;
    DsText *m_count = nullptr;
    BriskoButton *m_footer = nullptr;
    QWidget *m_disconnected = nullptr;
    BriskoButton *m_connect = nullptr;
    QList<QWidget *> m_dynamic; // rebuilt on every refresh
};
