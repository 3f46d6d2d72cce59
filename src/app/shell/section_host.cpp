#include "src/app/shell/section_host.h"

#include "src/app/routes/route_transition.h"
#include "src/app/shell/shell_context.h"
#include "src/app/shell/shell_controller.h"
#include "src/app/shell/shell_registry.h"
#include "src/app/shell/shell_scope.h"

#include <QStackedLayout>

SectionHost::SectionHost(ShellScope &scope, ShellRegistry &registry, QWidget *parent)
    : QWidget(parent)
    , m_scope(scope)
    , m_registry(registry)
{
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    connect(&scope, &ShellScope::changed, this, &SectionHost::refresh);
    connect(&scope.context().shell, &ShellController::changed, this, &SectionHost::refresh);
    refresh();
}

void SectionHost::setWithoutProject(bool without)
{
    if (m_withoutProject == without)
        return;
    m_withoutProject = without;
    refresh();
}

void SectionHost::refresh()
{
    const ShellController &shell = m_scope.context().shell;
    const std::optional<Project> project = m_withoutProject ? std::nullopt : m_scope.selectedProject();
    ShellSection section = shell.section();
    if (needsProject(section) && !project)
        section = ShellSection::organisation;

    const QString key = toWire(section) + QLatin1Char('|') + (project ? project->id : QString())
        + QLatin1Char('|') + m_scope.organisation().id;
    if (m_built && key == m_shownKey)
        return;
    m_built = true;
    m_shownKey = key;
    m_shownSection = section;

    QWidget *next = nullptr;
    if (const ShellRegistry::Factory *factory = m_registry.sectionScreen(section))
        next = (*factory)(m_scope, this);
    if (!next)
        next = new QWidget(this); // a section whose screen is not there yet: an empty page
    next->setObjectName(QStringLiteral("section-") + toWire(section));
    m_stack->addWidget(next);
    m_stack->setCurrentWidget(next);
    if (m_screen) {
        m_stack->removeWidget(m_screen);
        m_screen->deleteLater();
        RouteTransition::play(next);
    }
    m_screen = next;
}
