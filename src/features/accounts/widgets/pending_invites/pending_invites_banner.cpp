#include "src/features/accounts/widgets/pending_invites/pending_invites_banner.h"

#include "src/core/firebase/server_function_error.h"
#include "src/design/brisko_button.h"
#include "src/design/icon_font.h"
#include "src/design/theme/active_theme.h"
#include "src/design/theme/app_theme.h"
#include "src/features/accounts/services/org_members_service.h"
#include "src/widgets/shell/busy_spinner.h"

#include <QHBoxLayout>
#include <QLabel>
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
        connect(&ActiveTheme::instance(), &ActiveTheme::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), AppTheme::of(this).scheme.primaryContainer);
    }
};

QString errorText(const std::exception &error)
{
    if (const auto *server = dynamic_cast<const ServerFunctionError *>(&error))
        return server->message().isEmpty() ? server->code() : server->message();
    return QString::fromUtf8(error.what());
}

} // namespace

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
    QTimer::singleShot(0, this, [this] { load(); });
}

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
    const QString name = invite.organisationName && !invite.organisationName->isEmpty()
        ? *invite.organisationName
        : QStringLiteral("an organisation");
    return QStringLiteral("You're invited to ") + name;
}

QCoro::Task<> PendingInvitesBanner::load()
{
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
    if (ok)
        m_invites = invites;
    m_loaded = true;
    rebuild();
}

void PendingInvitesBanner::accept(const QString &inviteId)
{
    if (m_accepting.contains(inviteId))
        return;
    runAccept(inviteId);
}

QCoro::Task<> PendingInvitesBanner::runAccept(QString inviteId)
{
    QPointer self(this);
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
    if (failure)
        m_error = *failure;
    else
        m_invites.removeIf([&inviteId](const PendingInvite &invite) { return invite.id == inviteId; });
    m_accepting.remove(inviteId);
    rebuild();
}

void PendingInvitesBanner::dismiss(const QString &inviteId)
{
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

    auto *icon = new QLabel(IconFont::glyph(QStringLiteral("mail")), band);
    icon->setFont(IconFont::font(16));
    QPalette iconPalette = icon->palette();
    iconPalette.setColor(QPalette::WindowText, theme.scheme.onPrimaryContainer);
    icon->setPalette(iconPalette);
    row->addWidget(icon);

    auto *text = new QLabel(invitationText(invite), band);
    text->setFont(theme.text.bodyMedium.font());
    QPalette textPalette = text->palette();
    textPalette.setColor(QPalette::WindowText, theme.scheme.onPrimaryContainer);
    text->setPalette(textPalette);
    text->setWordWrap(true);
    row->addWidget(text, 1);

    if (m_accepting.contains(invite.id)) {
        row->addWidget(new BusySpinner(16, band));
    } else {
        auto *dismissButton = new BriskoButton(band, QStringLiteral("Dismiss"), ButtonVariant::Ghost);
        auto *acceptButton = new BriskoButton(band, QStringLiteral("Accept"), ButtonVariant::Primary);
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
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    const QList<PendingInvite> visible = m_loaded ? visibleInvites() : QList<PendingInvite>{};
    for (const PendingInvite &invite : visible)
        m_layout->addWidget(makeBand(invite));
    if (!visible.isEmpty() && !m_error.isEmpty()) {
        auto *error = new QLabel(m_error, this);
        error->setObjectName(QStringLiteral("invite-error"));
        error->setWordWrap(true);
        error->setContentsMargins(16, 6, 16, 6);
        QPalette palette = error->palette();
        palette.setColor(QPalette::WindowText, AppTheme::of(this).scheme.error);
        error->setPalette(palette);
        m_layout->addWidget(error);
    }
    setVisible(!visible.isEmpty());
    emit contentChanged();
}
