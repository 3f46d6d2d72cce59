/*
 * Shows one page at a time for the gate model and swaps it when the model names another. The
 * model's signals drive everything: a page change builds the new widget and deletes the old one, a
 * new list goes to the shell page if that is showing, and a sign-out clears the sign-in messages.
 * The connections and the first page must be in place before the model starts.
 */
#include "src/app/routes/auth_gate.h"

#include "src/app/routes/route_transition.h"
#include "src/app/shell/app_shell.h"
#include "src/app/shell/shell_context.h"
#include "src/app/shell/shell_controller.h"
#include "src/design/theme/app_theme.h"
#include "src/features/accounts/controllers/auth_controller.h"
#include "src/features/accounts/screens/sign_in/create_organisation_screen.h"
#include "src/features/accounts/screens/sign_in/login_screen.h"
#include "src/widgets/shell/busy_spinner.h"

#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

QWidget *makeSplash(QWidget *parent)
{
    auto *splash = new QWidget(parent);
    auto *layout = new QVBoxLayout(splash);
    layout->addWidget(new BusySpinner(28, splash, AppTheme::of(parent).scheme.primary), 0, Qt::AlignCenter);
    return splash;
}

} // namespace

AuthGate::AuthGate(ShellContext &context, QWidget *parent)
    : AuthGate(context, new GateModel(context.shell, context.authService, context.organisationService), parent)
{
}

AuthGate::AuthGate(ShellContext &context, GateModel *model, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_model(model)
{
    // The gate takes over the model here, including one passed in by the caller, and deletes it as
    // its child.
    m_model->setParent(this);
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    connect(m_model, &GateModel::pageChanged, this, &AuthGate::showPage);
    connect(m_model, &GateModel::organisationsChanged, this, [this] {
        if (AppShell *appShell = shell())
            appShell->setOrganisations(m_model->organisations());
    });
    // Whoever signs in next sees no trace of the last user's notice.
    connect(m_model, &GateModel::signedOut, this, [this] { m_context.authController.clearMessages(); });
    // The model emits only when its page changes, so its starting page has to be shown by hand.
    showPage(m_model->page());
    m_model->start();
}

AppShell *AuthGate::shell() const
{
    // Null while another page is showing, since the cast fails for any other widget type.
    return qobject_cast<AppShell *>(m_page.data());
}

void AuthGate::showPage(GatePage page)
{
    QWidget *next = nullptr;
    switch (page) {
    case GatePage::splash:
        next = makeSplash(this);
        break;
    case GatePage::login: {
        // The address keeps the form's mode: the screen follows it, and its links change it.
        ShellController &shell = m_context.shell;
        auto *login = new LoginScreen(m_context.authController, shell.authMode(), this);
        connect(login, &LoginScreen::modeChosen, &shell, &ShellController::setAuthMode);
        // The login screen is the context object, so this connection ends when the screen is
        // deleted and the lambda can't reach a dead pointer.
        connect(&shell, &ShellController::changed, login, [login, &shell] { login->setMode(shell.authMode()); });
        next = login;
        break;
    }
    case GatePage::createOrganisation:
        next = new CreateOrganisationScreen(m_context.organisationController, m_context.authService,
                                            m_context.firebase, this);
        break;
    case GatePage::shell:
        next = new AppShell(m_context, m_model->organisations(), this);
        break;
    }
    next->setObjectName(QStringLiteral("gate-page"));
    m_stack->addWidget(next);
    m_stack->setCurrentWidget(next);
    // The first page has nothing to replace and appears without a transition. Later the new page
    // is already current when the old one is deleted, so the stack is not left empty.
    if (m_page) {
        m_stack->removeWidget(m_page);
        delete m_page;
        RouteTransition::play(next);
    }
    m_page = next;
}
