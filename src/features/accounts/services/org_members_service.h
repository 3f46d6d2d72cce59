#pragma once

#include "src/features/accounts/models/org_members.h"

#include <QCoroTask>
#include <QList>
#include <QString>

class FirebaseServices;

// Team management through the server functions. Stateless and cheap: screens make one on the
// spot. Catches nothing: refusals are ServerFunctionError, malformed answers ResponseFormatError.
class OrgMembersService {
public:
    explicit OrgMembersService(FirebaseServices &fb) : m_fb(fb) {}

    QCoro::Task<OrgMembersSnapshot> listMembers(QString organisationId);
    // The address is sent trimmed, always with the role "member".
    QCoro::Task<CreateInviteResult> createInvite(QString email, QString organisationId);
    QCoro::Task<> revokeInvite(QString inviteId, QString organisationId);
    QCoro::Task<> removeMember(QString organisationId, QString userId);
    // The invitations addressed to the signed-in user's e-mail address.
    QCoro::Task<QList<PendingInvite>> listMyPendingInvites();
    QCoro::Task<AcceptInviteResult> acceptInvite(QString inviteId);

private:
    QCoro::Task<QVariant> call(QString name, QVariantMap request);

    FirebaseServices &m_fb;
};
