#include "src/app/shell/app_shell.h"

#include "src/app/shell/phone_shell.h"
#include "src/app/shell/shell_body.h"
#include "src/app/shell/shell_context.h"
#include "src/app/shell/shell_controller.h"
#include "src/app/shell/shell_registry.h"
#include "src/features/accounts/services/auth_service.h"
#include "src/widgets/ds/page_focus.h"

#include <QApplication>
#include <QResizeEvent>
#include <QTimer>

#include <utility>

AppShell::AppShell(ShellContext &context, const QList<Organisation> &organisations, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_organisations(organisations)
{
    connect(&context.shell, &ShellController::changed, this, &AppShell::refresh);
    refresh();
    applyLayout(breakpointForWidth(width() > 0 && testAttribute(Qt::WA_Resized) ? width() : 1280));
}

ShellBody *AppShell::body() const
{
    return m_phone ? nullptr : m_body.data();
}

void AppShell::setOrganisations(const QList<Organisation> &organisations)
{
    m_organisations = organisations;
    m_listChanged = true;
    refresh();
}

void AppShell::refresh()
{
    if (m_organisations.isEmpty())
        return;
    ShellController &shell = m_context.shell;
    const auto it = std::find_if(m_organisations.cbegin(), m_organisations.cend(),
                                 [&shell](const Organisation &o) { return o.id == shell.organisationId(); });
    const Organisation current = it != m_organisations.cend() ? *it : m_organisations.first();
    const bool changed = !(current.id == m_current.id && current.name == m_current.name) || m_listChanged;
    const QString previousId = m_current.id;
    m_current = current;
    m_listChanged = false;
    if (m_body && changed)
        m_body->setOrganisations(m_current, m_organisations);
    if (m_phone && current.id != previousId && !previousId.isEmpty()) {
        // The phone layout follows one organisation: another one gets a new layout.
        m_laidOut = false;
        applyLayout(ShellBreakpoint::phone);
    }

    if (m_current.id != shell.organisationId() && !m_organisationFixScheduled) {
        m_organisationFixScheduled = true;
        QTimer::singleShot(0, this, [this] {
            m_organisationFixScheduled = false;
            ShellController &shell = m_context.shell;
            if (m_current.id == shell.organisationId())
                return;
            // With no organisation yet, a project taken from the address survives; a vanished
            // organisation resets the selection.
            if (!shell.organisationId())
                shell.adoptOrganisation(m_current.id);
            else
                shell.selectOrganisation(m_current.id);
        });
    }
}

void AppShell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const ShellBreakpoint breakpoint = breakpointForWidth(event->size().width());
    // The layout is chosen before anything is sized: only the one that shows is laid out, at the
    // new width. The other keeps its size while out of sight, so the body comes back unchanged
    // at the width it left, and the phone layout is never laid out at a desktop width.
    applyLayout(breakpoint);
    place();
    if (breakpoint != m_context.shell.breakpoint() && !m_breakpointFixScheduled) {
        m_breakpointFixScheduled = true;
        QTimer::singleShot(0, this, [this] {
            m_breakpointFixScheduled = false;
            m_context.shell.applyBreakpoint(breakpointForWidth(width()));
        });
    }
}

void AppShell::applyLayout(ShellBreakpoint breakpoint)
{
    const bool phone = breakpoint == ShellBreakpoint::phone;
    if (m_laidOut && (m_layoutBreakpoint == ShellBreakpoint::phone) == phone)
        return;
    m_laidOut = true;
    m_layoutBreakpoint = breakpoint;
    if (phone) {
        // The keyboard in the body is held by the shell while the body goes, then put on the page
        // the phone layout shows: not left nowhere, the next Tab starting at the window's top.
        const bool keyboard = m_body && m_body->isAncestorOf(QApplication::focusWidget());
        if (keyboard)
            setFocus(Qt::OtherFocusReason);
        // The body is kept, out of sight and at rest, for the window's return above the phone
        // width: building it again (its rails, its page and their data) would hold the window.
        if (m_body)
            m_body->setParked(true);
        delete m_phone;
        QWidget *phoneView = nullptr;
        if (const auto &factory = m_context.registry.phoneShell())
            phoneView = factory(m_context, m_current, this);
        if (!phoneView)
            phoneView = new QWidget(this);
        phoneView->setObjectName(QStringLiteral("phone-shell"));
        m_phone = phoneView;
        place();
        phoneView->show();
        if (m_body)
            m_body->hide();
        if (keyboard) {
            if (auto *shell = qobject_cast<PhoneShell *>(phoneView))
                shell->enterPage();
            else
                page_focus::enter(phoneView);
        }
        return;
    }
    // The phone layout goes out of sight once the body shows, and is deleted on a later turn:
    // this turn only shows the body.
    QWidget *leaving = std::exchange(m_phone, nullptr).data();
    if (m_body) {
        place();
        m_body->show();
        m_body->setParked(false);
    } else {
        const std::optional<cloud::User> user = m_context.authService.currentUser();
        m_body = new ShellBody(m_context, user ? user->uid : QString(), m_current, m_organisations, this);
        place();
        m_body->show();
    }
    if (leaving) {
        leaving->hide();
        leaving->deleteLater();
    }
}

void AppShell::place()
{
    if (QWidget *shown = m_phone ? m_phone.data() : m_body.data())
        shown->setGeometry(rect());
}
