#pragma once

#include "src/features/integrations/models/discovered_account.h"

#include "cloud/firestore.h"

#include <QWidget>

class PlatformConnectionService;
class QVBoxLayout;

// The accounts the server found for the user after a connection, each with "Link". While none
// has arrived (or the stream failed) one row waits with a spinner and the platform's waiting
// text. Linking runs at once; the found account's deletion takes its card away.
class DiscoveredList : public QWidget {
    Q_OBJECT
public:
    struct Texts {
        QString waiting;
        QString heading;
        bool scrolls = true; // the cards scroll within 240; else they stand one below the other
    };
    static Texts textsFor(AdPlatform platform);

    DiscoveredList(PlatformConnectionService &service, QString projectId, QString uid, QWidget *parent = nullptr);

    const QList<DiscoveredAccount> &accounts() const { return m_accounts; }
    // The subtitle of a found account's card: its id, " · " and the currency when there is one,
    // and LinkedIn's view-only note.
    static QString subtitle(const DiscoveredAccount &account);

private:
    void showAccounts(const QList<DiscoveredAccount> &accounts);
    void link(const DiscoveredAccount &account);

    PlatformConnectionService &m_service;
    QString m_projectId;
    QString m_uid;
    Texts m_texts;
    QList<DiscoveredAccount> m_accounts;
    QVBoxLayout *m_layout;
    QWidget *m_body = nullptr;
    cloud::ListenerRegistration m_registration;
};
