#pragma once

#include "src/features/accounts/models/org_members.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>

class FirebaseServices;
class QVBoxLayout;
class QLabel;

// Offers the signed-in user the invitations addressed to them, one band each with "Dismiss"
// and "Accept". Loads once after its first frame; takes no space while there is nothing to offer.
// Accepting makes the user a member; the new organisation reaches the app through the user's
// organisation list, so the banner itself navigates nowhere.
class PendingInvitesBanner : public QWidget {
    Q_OBJECT
public:
    using ListInvites = std::function<QCoro::Task<QList<PendingInvite>>()>;
    using AcceptInvite = std::function<QCoro::Task<>(QString inviteId)>;

    explicit PendingInvitesBanner(FirebaseServices &firebase, QWidget *parent = nullptr);
    PendingInvitesBanner(ListInvites list, AcceptInvite accept, QWidget *parent = nullptr);

    bool isLoaded() const { return m_loaded; }
    QList<PendingInvite> visibleInvites() const;
    const QSet<QString> &acceptingIds() const { return m_accepting; }
    const QString &error() const { return m_error; }

    void accept(const QString &inviteId);
    void dismiss(const QString &inviteId);

    static QString invitationText(const PendingInvite &invite);

signals:
    // The banner's content changed (and with it, possibly, its height).
    void contentChanged();

private:
    QCoro::Task<> load();
    QCoro::Task<> runAccept(QString inviteId);
    void rebuild();
    QWidget *makeBand(const PendingInvite &invite);

    ListInvites m_list;
    AcceptInvite m_accept;
    QList<PendingInvite> m_invites;
    QSet<QString> m_dismissed;
    QSet<QString> m_accepting;
    QString m_error;
    bool m_loaded = false;
    QVBoxLayout *m_layout = nullptr;
};
