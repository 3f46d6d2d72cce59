#include "src/features/accounts/screens/team_members_screen.h"

#include "cloud/value_limits.h"
#include "src/widgets/ds/text_limits.h"

#include "cloud/cloud_error.h"
#include "src/core/firebase/server_function_error.h"
#include "src/design/brisko_button.h"
#include "src/design/brisko_type.h"
#include "src/design/icon_font.h"
#include "src/features/accounts/models/org_role.h"
#include "src/features/accounts/services/auth_service.h"
#include "src/features/accounts/services/org_members_service.h"
#include "src/features/accounts/widgets/invite_sent_dialog.h"
#include "src/widgets/ds/account_kit.h"
#include "src/widgets/ds/arrival_guard.h"
#include "src/widgets/ds/brisko_text_field.h"
#include "src/widgets/ds/campaign_palette.h"
#include "src/widgets/ds/confirm_delete_dialog.h"
#include "src/widgets/ds/focus_spot.h"
#include "src/widgets/ds/page_focus.h"
#include "src/widgets/shell/busy_spinner.h"
#include "src/widgets/shell/modal_overlay.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// The invitation's address is kept while the user is elsewhere: when the field takes the keyboard
// again (the page shown anew, Tab), the cursor goes after what it holds instead of selecting it
// all, so that the first key typed goes on with the address rather than replacing it.
class CursorAtEnd : public QObject {
public:
    explicit CursorAtEnd(QLineEdit *line) : QObject(line) { line->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *line = qobject_cast<QLineEdit *>(watched);
        if (!line || event->type() != QEvent::FocusIn)
            return false;
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason && reason != Qt::ShortcutFocusReason)
            return false;
        // The field's own handling of those reasons selects everything: it gets a plain one.
        QFocusEvent plain(QEvent::FocusIn, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(line, &plain);
        line->deselect();
        line->end(false);
        return true;
    }
};

// A round 28 avatar with one letter.
class LetterAvatar : public QWidget {
public:
    LetterAvatar(const QString &letter, QWidget *parent = nullptr) : QWidget(parent), m_letter(letter)
    {
        setObjectName(QStringLiteral("member-avatar"));
        setAccessibleName(letter);
        setFixedSize(28, 28);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const CampaignPalette palette = CampaignPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(palette.softFill());
        p.drawEllipse(QRectF(rect()));
        p.setPen(palette.ink());
        p.setFont(BriskoType::sans(700, 12).font());
        p.drawText(rect(), Qt::AlignCenter, m_letter);
    }

private:
    QString m_letter;
};

// A glyph of the icon font in the muted colour.
class GlyphIcon : public QWidget {
public:
    GlyphIcon(const QString &name, int size, QWidget *parent = nullptr) : QWidget(parent), m_name(name), m_size(size)
    {
        setFixedSize(size + 12, size + 12);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(CampaignPalette::of(this).muted());
        p.setFont(IconFont::font(m_size));
        p.drawText(rect(), Qt::AlignCenter, IconFont::glyph(m_name));
    }

private:
    QString m_name;
    int m_size;
};

QWidget *trailingRow(QList<QWidget *> parts)
{
    auto *holder = new QWidget;
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    for (QWidget *part : parts)
        row->addWidget(part, 0, Qt::AlignVCenter);
    return holder;
}

} // namespace

TeamMembersScreen::TeamMembersScreen(FirebaseServices &firebase, AuthService &auth, Organisation organisation,
                                     NoticeShower notice, std::shared_ptr<TypedDrafts> drafts, QWidget *parent)
    : QWidget(parent)
    , m_firebase(firebase)
    , m_auth(auth)
    , m_organisation(std::move(organisation))
    , m_notice(std::move(notice))
    , m_drafts(drafts ? std::move(drafts) : std::make_shared<TypedDrafts>())
{
    // It keeps the keyboard itself while an invitation is under way, then gives it to "Invite".
    focus_handover::holdsForAMoment(this);
    setObjectName(QStringLiteral("team-members"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
    // The first load after the first frame.
    QPointer<TeamMembersScreen> self(this);
    QMetaObject::invokeMethod(this, [self] {
        if (self)
            self->load();
    }, Qt::QueuedConnection);
}

bool TeamMembersScreen::isOwner() const
{
    const std::optional<cloud::User> user = m_auth.currentUser();
    return user && user->uid == m_organisation.ownerId;
}

QString TeamMembersScreen::friendlySentence(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ServerFunctionError &e) {
        return e.message().isEmpty() ? e.code() : e.message();
    } catch (const cloud::Error &e) {
        return e.message().isEmpty() ? e.code() : e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

void TeamMembersScreen::setError(std::optional<QString> error)
{
    m_error = std::move(error);
}

QCoro::Task<> TeamMembersScreen::load()
{
    QPointer<TeamMembersScreen> self(this);
    m_loading = true;
    m_error.reset();
    rebuild();
    OrgMembersService service(m_firebase);
    const QString organisationId = m_organisation.id;
    std::exception_ptr failure;
    OrgMembersSnapshot snapshot;
    try {
        snapshot = co_await service.listMembers(organisationId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        m_error = friendlySentence(failure);
    } else {
        m_members = snapshot.members;
        m_invites = snapshot.invites;
    }
    m_loading = false;
    rebuild();
}

void TeamMembersScreen::startInvite()
{
    if (!m_inviting)
        invite();
}

QCoro::Task<std::optional<CreateInviteResult>> TeamMembersScreen::invite(bool showDialog)
{
    QPointer<TeamMembersScreen> self(this);
    const QString email = m_field ? m_field->text().trimmed() : QString();
    if (email.isEmpty() || !email.contains(QLatin1Char('@'))) {
        m_error = QStringLiteral("Enter a valid email address.");
        rebuild();
        co_return std::nullopt;
    }
    m_inviting = true;
    m_error.reset();
    rebuild();
    const std::shared_ptr<TypedDrafts> drafts = m_drafts;
    const QString organisationId = m_organisation.id;
    OrgMembersService service(m_firebase);
    std::optional<CreateInviteResult> result;
    std::exception_ptr failure;
    try {
        result = co_await service.createInvite(email, organisationId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (self) {
            m_inviting = false;
            m_error = friendlySentence(failure);
            rebuild();
        }
        co_return std::nullopt;
    }
    // Sent: the draft goes, also when the screen went meanwhile.
    if (drafts->find(draftKey(organisationId)).trimmed() == email)
        drafts->keep(draftKey(organisationId), QString());
    if (!self)
        co_return result;
    m_field->setText(QString());
    co_await load();
    if (!self)
        co_return result;
    // The screen is made whole before the dialog opens: made again while it is open, the field
    // the dialog gives the keyboard back to would be gone when it closes.
    m_inviting = false;
    rebuild();
    if (showDialog) {
        const QString sentTo = result->email.isEmpty() ? email : result->email;
        co_await InviteSentDialog::show(this, sentTo, result->code, m_notice);
        // Where the dialog's closing left the keyboard outside the screen (the controls beside
        // the page are no place for it), it comes back to the screen's counterpart of where it
        // was: "Invite" when it was pressed there, else the address field, ready for the next one.
        const QWidget *focus = QApplication::focusWidget();
        if (self && m_field && isVisible() && (!focus || (focus != this && !isAncestorOf(focus) && focus->window() == window()))) {
            if (m_keyboardOn == KeyboardOn::inviteButton && m_inviteButton && m_inviteButton->isEnabled())
                m_inviteButton->setFocus(Qt::OtherFocusReason);
            else
                m_field->editor()->setFocus(Qt::OtherFocusReason);
        }
    }
    co_return result;
}

QCoro::Task<> TeamMembersScreen::askRevoke(PendingInvite invite)
{
    QPointer<TeamMembersScreen> self(this);
    const bool yes = co_await ConfirmDeleteDialog::show(this, QStringLiteral("Revoke invite"),
                                                        QStringLiteral("Revoke the pending invite for ") + invite.email
                                                            + QStringLiteral("?"),
                                                        QStringLiteral("Revoke"));
    if (yes && self)
        co_await revokeConfirmed(invite);
}

QCoro::Task<> TeamMembersScreen::revokeConfirmed(PendingInvite invite)
{
    m_revokingInviteId = invite.id;
    const QString organisationId = m_organisation.id;
    // Named first: g++ 12 mishandles a lambda built inside a co_await expression.
    std::function<QCoro::Task<>(OrgMembersService &)> call = [invite, organisationId](OrgMembersService &service) {
        return service.revokeInvite(invite.id, organisationId);
    };
    QCoro::Task<> running = runChange(std::move(call));
    co_await std::move(running);
}

QCoro::Task<> TeamMembersScreen::runChange(std::function<QCoro::Task<>(OrgMembersService &)> call)
{
    QPointer<TeamMembersScreen> self(this);
    m_error.reset();
    rebuild();
    OrgMembersService service(m_firebase);
    std::exception_ptr failure;
    try {
        QCoro::Task<> running = call(service);
        co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure && self)
        co_await load();
    if (!self)
        co_return;
    if (failure)
        m_error = friendlySentence(failure);
    m_revokingInviteId.reset();
    m_removingUserId.reset();
    rebuild();
}

QCoro::Task<> TeamMembersScreen::askRemove(OrgMemberInfo member)
{
    QPointer<TeamMembersScreen> self(this);
    const bool yes = co_await ConfirmDeleteDialog::show(
        this, QStringLiteral("Remove member"),
        QStringLiteral("Remove %1 from %2? They will immediately lose access.").arg(member.label(), m_organisation.name),
        QStringLiteral("Remove"));
    if (yes && self)
        co_await removeConfirmed(member);
}

QCoro::Task<> TeamMembersScreen::removeConfirmed(OrgMemberInfo member)
{
    m_removingUserId = member.userId;
    const QString organisationId = m_organisation.id;
    std::function<QCoro::Task<>(OrgMembersService &)> call = [member, organisationId](OrgMembersService &service) {
        return service.removeMember(organisationId, member.userId);
    };
    QCoro::Task<> running = runChange(std::move(call));
    co_await std::move(running);
}

QWidget *TeamMembersScreen::memberRow(const OrgMemberInfo &member, const QString &me)
{
    const QString label = member.label();
    const bool mine = !me.isEmpty() && member.userId == me;
    const QString email = member.email.value_or(QString());
    auto *role = new DsText(toWire(member.role).toUpper(), [this](const Theme &) {
        return BriskoType::mono(10, {.color = CampaignPalette::of(this).muted()});
    });
    QList<QWidget *> trailing{role};
    if (isOwner() && member.role != OrgRole::Owner && !mine) {
        if (m_removingUserId == member.userId) {
            trailing << new BusySpinner(14);
        } else {
            auto *remove = new DsRowAction(QStringLiteral("Remove"), [this, member] { askRemove(member); }, true);
            remove->setObjectName(QStringLiteral("member-remove"));
            trailing << remove;
        }
    }
    auto *row = new DsRow({.title = label + (mine ? QStringLiteral(" (you)") : QString()),
                           .subtitle = email.isEmpty() || email == label ? QString() : email,
                           .leading = new LetterAvatar(label.isEmpty() ? QStringLiteral("?") : label.left(1).toUpper()),
                           .trailing = trailingRow(trailing)});
    row->setObjectName(QStringLiteral("member-row"));
    return row;
}

QWidget *TeamMembersScreen::inviteRow(const PendingInvite &invite)
{
    QWidget *trailing = nullptr;
    if (isOwner()) {
        if (m_revokingInviteId == invite.id) {
            trailing = new BusySpinner(14);
        } else {
            auto *revoke = new DsRowAction(QStringLiteral("Revoke"), [this, invite] { askRevoke(invite); });
            revoke->setObjectName(QStringLiteral("invite-revoke"));
            trailing = revoke;
        }
    }
    auto *row = new DsRow({.title = invite.email, .subtitle = QStringLiteral("Invited · pending"),
                           .leading = new GlyphIcon(QStringLiteral("mail"), 14), .trailing = trailing});
    row->setObjectName(QStringLiteral("invite-row"));
    return row;
}

void TeamMembersScreen::rebuild()
{
    // The typed address outlives a rebuild (it lives in the organisation's drafts, so the loading
    // state, which has no field, loses nothing), and so does the keyboard: the screen holds it
    // while the body is replaced (hiding the body would throw it to the next control of the
    // window, the rail), and gives it to the new body's counterpart of where it was.
    const QString typed = m_drafts->find(draftKey(m_organisation.id));
    // A dialog open over the screen (the invitation's "Invite sent", say) gives the keyboard back
    // when it closes: where that is in the body goes over to the new body too.
    QWidget *focus = QApplication::focusWidget();
    ModalOverlay *over = nullptr;
    for (QWidget *w = focus; w && !over; w = w->parentWidget())
        over = qobject_cast<ModalOverlay *>(w);
    if (QWidget *held = over ? over->returnFocus() : focus; m_body && m_body->isAncestorOf(held)) {
        m_keyboardOn = m_field && m_field->isAncestorOf(held) ? KeyboardOn::field
            : held == m_inviteButton                          ? KeyboardOn::inviteButton
                                                              : KeyboardOn::other;
        if (over) {
            over->setReturnFocus(this); // until the new body has its counterpart
            m_returnThrough = over;
        } else
            setFocus(Qt::OtherFocusReason);
    }
    if (m_body) {
        m_body->hide();
        m_body->deleteLater();
    }
    m_field = nullptr;
    m_inviteButton = nullptr;
    m_body = new QWidget(this);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(28);
    m_layout->addWidget(m_body);
    m_body->show();

    if (m_loading) {
        column->addSpacing(40 - 28);
        column->addWidget(new BusySpinner(16, m_body), 0, Qt::AlignHCenter);
        column->addSpacing(40 - 28);
        return;
    }

    // A row gone (removed here or by another owner) moves the rows below it up under the pointer:
    // the rest of a double-click does not act on the one that took its place. Only the rows are
    // guarded: the invite field takes a click at once.
    const qsizetype rows = m_members.size() + m_invites.size();
    if (rows < m_shownRows)
        removal_guard::of(this)->arrived({QStringLiteral("member-row"), QStringLiteral("invite-row")});
    m_shownRows = rows;

    const QString me = m_auth.currentUser() ? m_auth.currentUser()->uid : QString();
    QList<QWidget *> memberRows;
    for (const OrgMemberInfo &member : std::as_const(m_members))
        memberRows << memberRow(member, me);
    if (memberRows.isEmpty())
        memberRows << new DsRow({.title = QStringLiteral("No members yet.")});
    column->addWidget(new DsSection(QStringLiteral("Members"), memberRows, m_body));

    if (!m_invites.isEmpty()) {
        QList<QWidget *> inviteRows;
        for (const PendingInvite &invite : std::as_const(m_invites))
            inviteRows << inviteRow(invite);
        column->addWidget(new DsSection(QStringLiteral("Pending invites"), inviteRows, m_body));
    }

    auto *lower = new QWidget(m_body);
    auto *lowerColumn = new QVBoxLayout(lower);
    lowerColumn->setContentsMargins(0, 0, 0, 0);
    lowerColumn->setSpacing(8);
    if (isOwner()) {
        lowerColumn->addWidget(new DsText(QStringLiteral("Invite a teammate"), [this](const Theme &) {
            return BriskoType::sans(600, 12, {.color = CampaignPalette::of(this).muted()});
        }, lower));
        auto *formRow = new QHBoxLayout;
        formRow->setSpacing(8);
        m_field = new BriskoTextField({.hint = QStringLiteral("teammate@company.com"),
                                       .initialValue = typed,
                                       .onSubmitted = [this](const QString &) { startInvite(); },
                                       .prefixIcon = QStringLiteral("mail")},
                                      lower);
        m_field->setObjectName(QStringLiteral("invite-field"));
        m_field->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
        text_limits::limit(m_field->editor(), cloud::limits::kMaxEmail);
        new CursorAtEnd(m_field->lineEdit());
        connect(m_field, &BriskoTextField::textChanged, this, [this](const QString &text) { m_drafts->keep(draftKey(m_organisation.id), text); });
        formRow->addWidget(m_field, 1);
        m_inviteButton = new BriskoButton(lower, m_inviting ? QString() : QStringLiteral("Invite"), ButtonVariant::Primary);
        m_inviteButton->setObjectName(QStringLiteral("invite-button"));
        m_inviteButton->setEnabled(!m_inviting);
        if (m_inviting) {
            m_inviteButton->setMinimumWidth(72);
            auto *spinner = new BusySpinner(14, m_inviteButton);
            auto *inner = new QHBoxLayout(m_inviteButton);
            inner->setContentsMargins(0, 0, 0, 0);
            inner->addWidget(spinner, 0, Qt::AlignCenter);
        }
        connect(m_inviteButton, &QAbstractButton::clicked, this, &TeamMembersScreen::startInvite);
        formRow->addWidget(m_inviteButton, 0, Qt::AlignTop);
        lowerColumn->addLayout(formRow);
    } else {
        auto *note = new DsText(QStringLiteral("Only the organisation owner can invite or remove members."),
                                [this](const Theme &) {
                                    return BriskoType::sans(400, 12, {.color = CampaignPalette::of(this).faint(), .height = 1.45});
                                }, lower);
        note->setMaxLines(3);
        lowerColumn->addWidget(note);
    }
    if (m_error) {
        auto *error = new DsText(*m_error, [this](const Theme &) {
            return BriskoType::sans(500, 12.5, {.color = CampaignPalette::of(this).err()});
        }, lower);
        error->setObjectName(QStringLiteral("members-error"));
        error->setMaxLines(4);
        lowerColumn->addWidget(error);
    }
    column->addWidget(lower);
    restoreKeyboard();
}

void TeamMembersScreen::restoreKeyboard()
{
    if (m_returnThrough) {
        if (m_loading)
            return; // the body has no field yet
        QWidget *counterpart = m_keyboardOn == KeyboardOn::field && m_field ? m_field->editor()
            : m_keyboardOn == KeyboardOn::inviteButton && m_inviteButton && m_inviteButton->isEnabled()
            ? static_cast<QWidget *>(m_inviteButton)
            : this;
        m_returnThrough->setReturnFocus(counterpart);
        m_returnThrough = nullptr;
        return;
    }
    if (!hasFocus())
        return; // the keyboard was elsewhere, or something took it since
    switch (m_keyboardOn) {
    case KeyboardOn::field:
        if (m_field)
            m_field->editor()->setFocus(Qt::OtherFocusReason);
        return;
    case KeyboardOn::inviteButton:
        // While the invitation is under way the button takes no keys: the screen keeps them.
        if (m_inviteButton && m_inviteButton->isEnabled())
            m_inviteButton->setFocus(Qt::OtherFocusReason);
        else if (!m_inviteButton)
            page_focus::enter(m_body);
        return;
    case KeyboardOn::other:
        page_focus::enter(m_body);
        return;
    }
}
