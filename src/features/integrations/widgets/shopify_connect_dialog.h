#pragma once

#include "src/features/integrations/models/link_codes_and_capabilities.h"
#include "src/features/integrations/widgets/connect_dialog_frame.h"

#include <QCoroTask>

#include <functional>
#include <optional>

class BriskoButton;
class DiscoveredList;
class DsIconButton;
class DsText;
class QTimer;
struct ConnectionsContext;

// The expiry line of a link code: "Single use · expires in m min" (whole minutes, at least 1)
// while it is valid, and a sentence saying it has expired once it has.
QString linkCodeExpiryLine(const QDateTime &expiresAt, const QDateTime &now);

// The link code in large letters, its expiry line and a copy button. The line follows the
// expiry with a timer, so it changes when a minute passes and when the code expires.
class LinkCodeBox : public QWidget {
    Q_OBJECT
public:
    LinkCodeBox(ShopifyLinkCode code, std::function<QDateTime()> clock,
                std::function<void(QWidget *, const QString &, int)> notice, QWidget *parent = nullptr);

    QString expiryText() const;
    DsIconButton *copyButton() const { return m_copy; }
    // Re-reads the clock and schedules the next change (the timer calls it).
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ShopifyLinkCode m_code;
    std::function<QDateTime()> m_clock;
    DsText *m_expiry;
    DsIconButton *m_copy;
    QTimer *m_timer;
};

// Links a Shopify store: the user installs Brisko Connector and types the link code this dialog
// gets from the server into the store's admin; the store found then shows with "Link".
class ShopifyConnectDialog : public ConnectDialogFrame {
    Q_OBJECT
public:
    ShopifyConnectDialog(ConnectionsContext &context, QString projectId, QWidget *host);
    static QCoro::Task<> show(QWidget *host, ConnectionsContext &context, QString projectId);

    bool busy() const { return m_busy; }
    bool listingOpened() const { return m_listingOpened; }
    const std::optional<ShopifyLinkCode> &linkCode() const { return m_code; }
    const std::optional<QString> &error() const { return m_error; }
    BriskoButton *installButton() const { return m_install; }
    BriskoButton *getCodeButton() const { return m_getCode; }
    BriskoButton *openStoreButton() const { return m_openStore; }
    BriskoButton *doneButton() const { return m_done; }
    LinkCodeBox *codeBox() const { return m_box; }
    DsText *explanation() const { return m_explanation; }

private:
    QCoro::Task<> start(bool openListing);
    bool openStore();
    void rebuild();

    ConnectionsContext &m_context;
    QString m_projectId;
    bool m_busy = false;
    bool m_listingOpened = false;
    std::optional<ShopifyLinkCode> m_code;
    std::optional<QString> m_error;

    DsText *m_explanation;
    BriskoButton *m_install;
    BriskoButton *m_getCode;
    LinkCodeBox *m_box = nullptr;
    DiscoveredList *m_list = nullptr;
    DsText *m_errorText;
    BriskoButton *m_openStore;
    BriskoButton *m_done;
};
