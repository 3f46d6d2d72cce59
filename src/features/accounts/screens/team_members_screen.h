#pragma once

#include "src/widgets/ds/typed_drafts.h"
#include "src/features/accounts/models/org_members.h"
#include "src/features/accounts/models/organisation.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AuthService;
class BriskoButton;
class BriskoTextField;
class FirebaseServices;
class ModalOverlay;
class OrgMembersService;
class QVBoxLayout;

// The members and pending invitations of one organisation. The owner invites by e-mail address,
// revokes invitations and removes members; everyone else sees the lists. Every change goes
// through the team-management server functions and is followed by a fresh load. The address
// being typed lives in the drafts (the screen's own when none are given), not in the field.
class TeamMembersScreen : public QWidget {
    Q_OBJECT
public:
    using NoticeShower = std::function<void(QWidget *anchor, const QString &text, int ms)>;

    TeamMembersScreen(FirebaseServices &firebase, AuthService &auth, Organisation organisation,
                      NoticeShower notice = {}, std::shared_ptr<TypedDrafts> drafts = {}, QWidget *parent = nullptr);
    // Where the address being typed to an organisation is kept in the drafts.
    static QString draftKey(const QString &organisationId) { return QStringLiteral("invite/") + organisationId; }

    bool isLoading() const { return m_loading; }
    bool isInviting() const { return m_inviting; }
    bool isOwner() const;
    std::optional<QString> error() const { return m_error; }
    const QList<OrgMemberInfo> &members() const { return m_members; }
    const QList<PendingInvite> &invites() const { return m_invites; }
    BriskoTextField *inviteField() const { return m_field; }
    BriskoButton *inviteButton() const { return m_inviteButton; }
    // What the screen shows now (rebuilt on every change of state).
    QWidget *body() const { return m_body; }

    QCoro::Task<> load();
    // The invitation for the field's address; `showDialog` false skips the invite-sent dialog.
    QCoro::Task<std::optional<CreateInviteResult>> invite(bool showDialog = true);
    // The action after its confirmation was answered yes.
    QCoro::Task<> revokeConfirmed(PendingInvite invite);
    QCoro::Task<> removeConfirmed(OrgMemberInfo member);

    // A server refusal's message (else its code); any other error's text.
    static QString friendlySentence(std::exception_ptr error);

private:
    QCoro::Task<> askRevoke(PendingInvite invite);
    QCoro::Task<> askRemove(OrgMemberInfo member);
    // One change of the team, then a fresh load; a refusal lands in the error line.
    QCoro::Task<> runChange(std::function<QCoro::Task<>(OrgMembersService &)> call);
    void startInvite();
    void rebuild();
    // Puts the keyboard back on the rebuilt body's counterpart of where it was.
    void restoreKeyboard();
    QWidget *memberRow(const OrgMemberInfo &member, const QString &me);
    QWidget *inviteRow(const PendingInvite &invite);
    void setError(std::optional<QString> error);

    FirebaseServices &m_firebase;
    AuthService &m_auth;
    Organisation m_organisation;
    NoticeShower m_notice;
    std::shared_ptr<TypedDrafts> m_drafts;
    bool m_loading = true;
    bool m_inviting = false;
    std::optional<QString> m_removingUserId;
    std::optional<QString> m_revokingInviteId;
    std::optional<QString> m_error;
    QList<OrgMemberInfo> m_members;
    QList<PendingInvite> m_invites;
    qsizetype m_shownRows = 0; // members and invites last shown
    // Where the keyboard was in the body before the last rebuild that had it there.
    enum class KeyboardOn { field, inviteButton, other } m_keyboardOn = KeyboardOn::other;
    // A dialog open over the screen that gives the keyboard back into it when it closes.
    QPointer<ModalOverlay> m_returnThrough;

    QVBoxLayout *m_layout = nullptr;
    QWidget *m_body = nullptr;
    BriskoTextField *m_field = nullptr;
    BriskoButton *m_inviteButton = nullptr;
};
