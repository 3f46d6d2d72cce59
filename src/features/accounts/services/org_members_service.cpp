/*
 * Turns each team operation into one call of a named server function. A method packs its arguments
 * into a map, sends it through call(), and hands the answer to a model's parser where a result is
 * expected. No state is kept between calls, and exceptions from the call or the parser pass
 * straight to the awaiting caller.
 */
#include "src/features/accounts/services/org_members_service.h"

#include "src/core/firebase/firebase_services.h"
#include "src/core/firebase/http_functions_platform.h"
#include "src/features/accounts/models/record_fields.h"

// The name and request are taken by value, so they live in the coroutine's frame for as long as
// the call is suspended.
QCoro::Task<QVariant> OrgMembersService::call(QString name, QVariantMap request)
{
    co_return co_await m_fb.functions().httpsCallable(name).call(request);
}

QCoro::Task<OrgMembersSnapshot> OrgMembersService::listMembers(QString organisationId)
{
    const QVariantMap request{{QStringLiteral("organisationId"), organisationId}};
    const QVariant data = co_await call(QStringLiteral("listOrgMembers"), request);
    co_return OrgMembersSnapshot::fromData(data);
}

QCoro::Task<CreateInviteResult> OrgMembersService::createInvite(QString email, QString organisationId)
{
    const QVariantMap request{{QStringLiteral("organisationId"), organisationId},
                              {QStringLiteral("email"), email.trimmed()},
                              {QStringLiteral("role"), QStringLiteral("member")}};
    const QVariant data = co_await call(QStringLiteral("createOrgInvite"), request);
    co_return CreateInviteResult::fromData(data);
}

QCoro::Task<> OrgMembersService::revokeInvite(QString inviteId, QString organisationId)
{
    const QVariantMap request{{QStringLiteral("inviteId"), inviteId}, {QStringLiteral("organisationId"), organisationId}};
    // The answer is discarded; returning without an exception is the only sign of success.
    co_await call(QStringLiteral("revokeOrgInvite"), request);
}

QCoro::Task<> OrgMembersService::removeMember(QString organisationId, QString userId)
{
    const QVariantMap request{{QStringLiteral("organisationId"), organisationId}, {QStringLiteral("userId"), userId}};
    co_await call(QStringLiteral("removeOrgMember"), request);
}

QCoro::Task<QList<PendingInvite>> OrgMembersService::listMyPendingInvites()
{
    // The request is empty: no user or address is passed along.
    const QVariant data = co_await call(QStringLiteral("listMyPendingInvites"), QVariantMap());
    const QVariantMap map = response_fields::data(data);
    // When the answer yields no "invites" list, the result is built from an empty one instead of
    // failing here.
    co_return PendingInvite::listFrom(response_fields::list(map, QStringLiteral("invites")).value_or(QVariantList()));
}

QCoro::Task<AcceptInviteResult> OrgMembersService::acceptInvite(QString inviteId)
{
    const QVariantMap request{{QStringLiteral("inviteId"), inviteId}};
    const QVariant data = co_await call(QStringLiteral("acceptOrgInvite"), request);
    co_return AcceptInviteResult::fromData(data);
}
