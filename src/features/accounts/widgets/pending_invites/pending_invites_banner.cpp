/*
 * Lists pending invitations and turns each one not dismissed into a band, with the accept call
 * running in the background. The state lies in the invitation list, the dismissed and accepting id
 * sets and the error text; load(), runAccept() and dismiss() change it and then call rebuild(),
 * which makes all bands anew from it. Bands therefore hold no state of their own, and a change to
 * the members shows only after rebuild(). Both coroutines check that the banner still exists after
 * their await before they touch a member.
 */
#include "src/features/accounts/widgets/pending_invites/pending_invites_banner.h"

#include "src/core/text/bidi_isolate.h"
#include "src/core/firebase/server_function_error.h"
#include "src/design/brisko_button.h"
#include "src/design/icon_font.h"
#include "src/design/theme/active_theme.h"
#include "src/design/theme/app_theme.h"
#include "src/features/accounts/services/org_members_service.h"
#include "src/widgets/ds/brisko_badge.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/focus_handover.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// One invitation's band, filled with the primary container colour.
class InviteBand : public QWidget {
public:
    explicit InviteBand(QWidget *parent) : QWidget(parent)
    {
        // The colour is read in paintEvent, so a repaint is all a theme change needs.
        connect(&ActiveTheme::instance(), &ActiveTheme::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), AppTheme::of(this).scheme.primaryContainer);
    }
};

// The band's envelope, in the text colour on the container of the theme in effect.
class BandIcon : public QWidget {
public:
    explicit BandIcon(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(16, 16);
        ds::repaintOnThemeChange(this);
    }
    QColor color() const { return AppTheme::of(this).scheme.onPrimaryContainer; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        ds::drawIcon(p, QRectF(rect()), QStringLiteral("mail"), 16, color());
    }
};

// Prefers the server's message and falls back to its code, so a server error with an empty message
// and the code "not-found" reads "not-found". Other exceptions give their what() text.
QString errorText(const std::exception &error)
{
    if (const auto *server = dynamic_cast<const ServerFunctionError *>(&error))
        return server->message().isEmpty() ? server->code() : server->message();
    return QString::fromUtf8(error.what());
}

} // namespace

// Both functions keep a reference to firebase, so it has to outlive the banner.
PendingInvitesBanner::PendingInvitesBanner(FirebaseServices &firebase, QWidget *parent)
    : PendingInvitesBanner(
          [&firebase]() { return OrgMembersService(firebase).listMyPendingInvites(); },
          [&firebase](QString inviteId) -> QCoro::Task<> {
              co_await OrgMembersService(firebase).acceptInvite(std::move(inviteId));
          },
          parent)
{
}

PendingInvitesBanner::PendingInvitesBanner(ListInvites list, AcceptInvite accept, QWidget *parent)
    : QWidget(parent)
    , m_list(std::move(list))
    , m_accept(std::move(accept))
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    setVisible(false);
    // Runs from the event loop, after the constructor has returned, which gives the creator time
    // to connect to contentChanged. With this as context the call is dropped if the banner is
    // destroyed first.
    QTimer::singleShot(0, this, [this] { load(); });
}

// Filters at each call and keeps the order of m_invites; a dismissed invitation stays in that list
// and is only skipped here.
QList<PendingInvite> PendingInvitesBanner::visibleInvites() const
{
    QList<PendingInvite> visible;
    for (const PendingInvite &invite : m_invites) {
        if (!m_dismissed.contains(invite.id))
            visible.append(invite);
    }
    return visible;
}

QString PendingInvitesBanner::invitationText(const PendingInvite &invite)
{
    // A missing name and an empty one are treated alike. The name is isolated so that
    // right-to-left text in it does not reorder the words before it.
    const QString name = invite.organisationName && !invite.organisationName->isEmpty()
        ? *invite.organisationName
        : QStringLiteral("an organisation");
    return QStringLiteral("You're invited to ") + bidi::isolate(name);
}

QCoro::Task<> PendingInvitesBanner::load()
{
    // The banner may be destroyed while the request is pending; this pointer then becomes null,
    // whereas this would dangle.
    QPointer self(this);
    QList<PendingInvite> invites;
    bool ok = true;
    try {
        invites = co_await m_list();
    } catch (const std::exception &error) {
        ok = false;
        if (self)
            qWarning().noquote() << QStringLiteral("[invites] could not load pending invitations: ")
                                        + QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    // After a failure the list stays as it was. The failure is only logged and m_error is not set,
    // yet the banner still counts as loaded.
    if (ok)
        m_invites = invites;
    m_loaded = true;
    rebuild();
}

void PendingInvitesBanner::accept(const QString &inviteId)
{
    // A second accept of the same invitation is ignored while the first is running; different
    // invitations may be accepted side by side.
    if (m_accepting.contains(inviteId))
        return;
    runAccept(inviteId);
}

// Takes the id by value: the caller's reference can point into the click handler of a button that
// rebuild() retires before the await.
QCoro::Task<> PendingInvitesBanner::runAccept(QString inviteId)
{
    QPointer self(this);
    // Marked before rebuild(), so the band shows the spinner in place of its buttons while the
    // call runs. The error text is shared by all bands, so starting any accept clears the previous
    // one.
    m_accepting.insert(inviteId);
    m_error.clear();
    rebuild();
    std::optional<QString> failure;
    try {
        co_await m_accept(inviteId);
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!self)
        co_return;
    // On failure the invitation stays, and its buttons return for another try. On success it is
    // removed by id, not by position, because another accept may have shortened the list during
    // the await.
    if (failure)
        m_error = *failure;
    else
        m_invites.removeIf([&inviteId](const PendingInvite &invite) { return invite.id == inviteId; });
    m_accepting.remove(inviteId);
    rebuild();
}

void PendingInvitesBanner::dismiss(const QString &inviteId)
{
    // Remembered in this widget only: nothing is sent to the server, and a newly made banner
    // offers the invitation again.
    m_dismissed.insert(inviteId);
    rebuild();
}

QWidget *PendingInvitesBanner::makeBand(const PendingInvite &invite)
{
    const Theme &theme = AppTheme::of(this);
    auto *band = new InviteBand(this);
    band->setObjectName(QStringLiteral("invite-") + invite.id);
    auto *row = new QHBoxLayout(band);
    row->setContentsMargins(16, 8, 12, 8);
    row->setSpacing(10);

    // Icon and text read their colour from the theme in effect, so they follow a theme change.
    auto *icon = new BandIcon(band);
    icon->setObjectName(QStringLiteral("invite-icon"));
    row->addWidget(icon);

    auto *text = new DsText(invitationText(invite), [](const Theme &t) {
        return t.text.bodyMedium.withColor(t.scheme.onPrimaryContainer);
    }, band);
    text->setObjectName(QStringLiteral("invite-text"));
    text->setMaxLines(3);
    row->addWidget(text, 1);

    if (m_accepting.contains(invite.id)) {
        auto *spinner = new BriskoBusyLabel(QString(), band);
        spinner->setColor(theme.scheme.onPrimaryContainer);
        // The spinner is given a fixed colour, unlike the icon and text, so it has to be set again
        // on a theme change. The spinner is also the context object, so the connection ends with
        // it.
        connect(&ActiveTheme::instance(), &ActiveTheme::changed, spinner,
                [spinner] { spinner->setColor(AppTheme::of(spinner).scheme.onPrimaryContainer); });
        row->addWidget(spinner);
    } else {
        auto *dismissButton = new BriskoButton(band, QStringLiteral("Dismiss"), ButtonVariant::Ghost);
        auto *acceptButton = new BriskoButton(band, QStringLiteral("Accept"), ButtonVariant::Primary);
        // Copied for the click handlers, as invite refers to an element of a list local to
        // rebuild() that is gone by the time of a click.
        const QString id = invite.id;
        connect(dismissButton, &QAbstractButton::clicked, this, [this, id] { dismiss(id); });
        connect(acceptButton, &QAbstractButton::clicked, this, [this, id] { accept(id); });
        row->addWidget(dismissButton);
        row->addWidget(acceptButton);
    }
    return band;
}

void PendingInvitesBanner::rebuild()
{
    // The keyboard in what is made again here goes on to its like in the new build.
    focus_handover::Handover handover(this);
    // takeAt() passes ownership of the layout item, and deleting the item does not delete its
    // widget, so each is disposed of separately. A rebuild can start inside the clicked signal of
    // a button in one of these bands, so the widgets go through retire() and are not deleted
    // directly here.
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            focus_handover::retire(w);
        delete item;
    }
    const QList<PendingInvite> visible = m_loaded ? visibleInvites() : QList<PendingInvite>{};
    for (const PendingInvite &invite : visible)
        m_layout->addWidget(makeBand(invite));
    // The error needs at least one band above it; once the last invitation is dismissed, the error
    // line goes too.
    if (!visible.isEmpty() && !m_error.isEmpty()) {
        auto *holder = new QWidget(this);
        auto *margins = new QVBoxLayout(holder);
        margins->setContentsMargins(16, 6, 16, 6);
        auto *error = new DsText(m_error, [](const Theme &t) { return t.text.bodySmall.withColor(t.scheme.error); }, holder);
        error->setObjectName(QStringLiteral("invite-error"));
        error->setMaxLines(3);
        margins->addWidget(error);
        m_layout->addWidget(holder);
    }
    // Hiding the empty banner frees its space in the parent's layout. The signal follows last,
    // when bands and visibility are already up to date.
    setVisible(!visible.isEmpty());
    emit contentChanged();
}
