#include "src/app/shell/section_host.h"

#include "src/app/routes/route_transition.h"
#include "src/app/shell/shell_context.h"
#include "src/app/shell/shell_controller.h"
#include "src/app/shell/shell_registry.h"
#include "src/app/shell/shell_scope.h"

#include "src/widgets/ds/composer_popover.h"
#include "src/widgets/ds/confirm_delete_dialog.h"
#include "src/widgets/ds/focus_spot.h"
#include "src/widgets/ds/page_focus.h"
#include "src/widgets/ds/workspace_kit.h"
#include "src/widgets/shell/modal_overlay.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QStackedLayout>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace {
// After a change of page: the new page made and its first frames out before others are made
// ahead (and not before its fade has ended).
constexpr int kAheadAfterMs = 500;
// Between two steps of making pages ahead, so that each step is a turn of its own among others.
constexpr int kAheadStepMs = 100;
} // namespace

SectionHost::SectionHost(ShellScope &scope, ShellRegistry &registry, QWidget *parent)
    : QWidget(parent)
    , m_scope(scope)
    , m_registry(registry)
{
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    // It holds the keyboard between two pages, then enters the new one itself (focusPage).
    focus_handover::holdsForAMoment(this);
    m_aheadTimer = new QTimer(this);
    m_aheadTimer->setSingleShot(true);
    connect(m_aheadTimer, &QTimer::timeout, this, &SectionHost::stepAhead);
    connect(&scope, &ShellScope::changed, this, &SectionHost::refresh);
    connect(&scope.context().shell, &ShellController::changed, this, &SectionHost::refresh);
    refresh();
}

// The page's widgets go after this object's members: a focus change as they go must not reach
// the wait for a search field.
SectionHost::~SectionHost()
{
    stopAwaitingSearch();
    // A warm-up still running on its worker ends first: it uses the toolkit, which the window
    // going may be the start of taking down.
    for (QFuture<void> &warming : m_warming)
        warming.waitForFinished();
}

void SectionHost::setWithoutProject(bool without)
{
    if (m_withoutProject == without)
        return;
    m_withoutProject = without;
    refresh();
}

void SectionHost::setParked(bool parked)
{
    if (m_parked == parked)
        return;
    m_parked = parked;
    if (parked) {
        m_aheadTimer->stop();
        return;
    }
    m_quiet = true;
    refresh();
    m_quiet = false;
    if (m_screen)
        enterOnceShown(m_screen);
    scheduleAhead(kAheadAfterMs);
}

void SectionHost::refresh()
{
    if (m_parked)
        return;
    const ShellController &shell = m_scope.context().shell;
    const std::optional<Project> project = m_withoutProject ? std::nullopt : m_scope.selectedProject();
    ShellSection section = shell.section();
    if (needsProject(section) && !project)
        section = ShellSection::organisation;

    const QString key = keyOf(section, project);
    if (m_built && key == m_shownKey)
        return;
    m_built = true;
    m_shownKey = key;
    m_shownSection = section;
    if (!m_shownSections.contains(section))
        m_shownSections.append(section);

    // A focus inside the page about to go stays with the host meanwhile, so that hiding the page
    // does not hand it to whatever widget comes next in the window.
    const bool change = bool(m_screen);
    if (change && m_screen->isAncestorOf(QApplication::focusWidget()))
        setFocus(Qt::OtherFocusReason);

    QWidget *next = takeAhead(key, project);
    if (!next) {
        if (const ShellRegistry::Factory *factory = m_registry.sectionScreen(section))
            next = (*factory)(m_scope, this);
        if (!next)
            next = new QWidget(this); // a section whose screen is not there yet: an empty page
        next->setObjectName(QStringLiteral("section-") + toWire(section));
        // Tab walks a page as it reads: what a page builds later (cards added, a list rebuilt)
        // would otherwise come last in the window, after the rails made again when the window
        // changed size.
        page_focus::keepReadingOrder(next);
    }
    m_stack->addWidget(next);
    m_stack->setCurrentWidget(next);
    if (m_screen) {
        m_stack->removeWidget(m_screen);
        m_screen->deleteLater();
        if (!m_quiet)
            RouteTransition::play(next);
    }
    m_screen = next;
    stopAwaitingSearch();
    // The first page (after sign-in, or at start with a signed-in workspace) takes the keyboard
    // as a changed one does.
    if (change || !m_entered)
        enterOnceShown(next);
    scheduleAhead(kAheadAfterMs);
}

QString SectionHost::keyOf(ShellSection section, const std::optional<Project> &project) const
{
    return toWire(section) + QLatin1Char('|') + (project ? project->id : QString()) + QLatin1Char('|')
        + m_scope.organisation().id;
}

QWidget *SectionHost::pageAhead(ShellSection section) const
{
    const std::optional<Project> project = m_withoutProject ? std::nullopt : m_scope.selectedProject();
    const auto found = m_ahead.constFind(keyOf(section, project));
    return found != m_ahead.constEnd() ? found->page.data() : nullptr;
}

QWidget *SectionHost::takeAhead(const QString &key, const std::optional<Project> &project)
{
    QWidget *taken = nullptr;
    for (auto it = m_ahead.begin(); it != m_ahead.end();) {
        if (it.key() == key && it->page) {
            taken = it->page;
            it = m_ahead.erase(it);
            continue;
        }
        // Made for another client or organisation: it would show what is no longer selected.
        if (!it->page || (needsProject(it->section) && !project) || keyOf(it->section, project) != it.key()) {
            if (it->page)
                it->page->deleteLater();
            it = m_ahead.erase(it);
            continue;
        }
        ++it;
    }
    return taken;
}

void SectionHost::scheduleAhead(int ms)
{
    if (m_registry.madeAhead().isEmpty() || m_parked)
        return;
    m_aheadTimer->start(ms);
}

void SectionHost::stepAhead()
{
    if (m_parked || !isVisible())
        return; // shown or unparked, the host schedules again
    // Not while the last change is still on its way in.
    if (m_screen && RouteTransition::isRunning(m_screen)) {
        scheduleAhead(kAheadStepMs);
        return;
    }
    const std::optional<Project> project = m_withoutProject ? std::nullopt : m_scope.selectedProject();
    for (const ShellRegistry::MadeAhead &wanted : m_registry.madeAhead()) {
        if ((needsProject(wanted.section) && !project) || m_shownSections.contains(wanted.section))
            continue;
        const ShellRegistry::Factory *factory = m_registry.sectionScreen(wanted.section);
        const QString key = keyOf(wanted.section, project);
        if (!factory || key == m_shownKey)
            continue;
        auto found = m_ahead.find(key);
        if (found != m_ahead.end() && found->page && found->drawn)
            continue;
        // First what the worker loads for it, once per process.
        if (wanted.warm) {
            std::optional<QFuture<void>> &warming = *wanted.warming;
            if (!warming) {
                warming = QtConcurrent::run(wanted.warm);
                m_warming.append(*warming);
            }
            if (!warming->isFinished()) {
                scheduleAhead(kAheadStepMs);
                return;
            }
        }
        if (found == m_ahead.end() || !found->page) {
            // Then the page, out of sight at the size it will show at.
            QWidget *page = (*factory)(m_scope, this);
            if (!page)
                continue;
            page->hide();
            page->setObjectName(QStringLiteral("section-") + toWire(wanted.section));
            page_focus::keepReadingOrder(page);
            page->setGeometry(contentsRect());
            m_ahead.insert(key, Ahead{wanted.section, page, false});
        } else {
            // Then drawn once, as the fade will draw it: laid out, its pictures, texts and type
            // faces ready.
            QWidget *page = found->page;
            QImage picture(page->size().boundedTo(QSize(4096, 4096)), QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::transparent);
            page->render(&picture);
            found->drawn = true;
        }
        scheduleAhead(kAheadStepMs);
        return;
    }
}

void SectionHost::enterOnceShown(QWidget *next)
{
    // Once the new page has been laid out and shown; a host still hidden waits to be shown.
    QTimer::singleShot(0, next, [this, page = QPointer<QWidget>(next)] {
        if (!page || page != m_screen)
            return;
        if (!page->isVisible()) {
            m_enterOnShow = true;
            return;
        }
        m_entered = true;
        focusPage(page);
    });
}

void SectionHost::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    scheduleAhead(kAheadAfterMs);
    if (m_enterOnShow && m_screen) {
        m_enterOnShow = false;
        enterOnceShown(m_screen);
    }
}

namespace {

// Whether a dialog or a menu over the window holds the keyboard.
bool inDialogOrMenu(QWidget *widget)
{
    if (ComposerPopover::anchorOf(widget))
        return true;
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (const auto *overlay = qobject_cast<ModalOverlay *>(w); overlay && overlay->isOpen())
            return true;
        if (const auto *question = qobject_cast<ConfirmDeleteDialog *>(w); question && question->isOpen())
            return true;
    }
    return false;
}

} // namespace

QWidget *SectionHost::pageSearch(QWidget *page)
{
    for (WorkspaceSearchField *field : page->findChildren<WorkspaceSearchField *>()) {
        if (field->input()->isVisible() && field->input()->isEnabled())
            return field->input();
    }
    return nullptr;
}

void SectionHost::enterPage()
{
    // After any change the shortcut made, which places the keyboard itself.
    QTimer::singleShot(0, this, [this] {
        if (m_screen && m_screen->isVisible())
            focusPage(m_screen);
    });
}

void SectionHost::focusPage(QWidget *page)
{
    QWidget *now = QApplication::focusWidget();
    // The page put the keyboard somewhere itself, or a dialog opened over it: leave it there.
    if (now && now != this && (page->isAncestorOf(now) || inDialogOrMenu(now)))
        return;
    if (QWidget *search = pageSearch(page)) {
        search->setFocus(Qt::TabFocusReason);
        return;
    }
    // The first control Tab reaches from the top of the page; a page with none yet keeps the
    // focus itself, so that the first Tab enters it.
    page_focus::enter(page);
    awaitSearch(page);
}

void SectionHost::awaitSearch(QWidget *page)
{
    stopAwaitingSearch();
    const QList<WorkspaceSearchField *> fields = page->findChildren<WorkspaceSearchField *>();
    if (fields.isEmpty())
        return;
    m_searchPage = page;
    m_placedFocus = QApplication::focusWidget();
    for (WorkspaceSearchField *field : fields) {
        field->installEventFilter(this);
        m_awaited.append(field);
    }
    // Any move of the keyboard, by the person or the page, ends the wait.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now != m_placedFocus)
            stopAwaitingSearch();
    });
}

void SectionHost::stopAwaitingSearch()
{
    for (const QPointer<QWidget> &field : std::as_const(m_awaited)) {
        if (field)
            field->removeEventFilter(this);
    }
    m_awaited.clear();
    disconnect(m_focusWatch);
    m_searchPage = nullptr;
    m_placedFocus = nullptr;
}

bool SectionHost::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && m_searchPage) {
        // Once the field is laid out and shown with the rest of the page's data.
        QTimer::singleShot(0, this, [this, page = m_searchPage] {
            if (!page || page != m_searchPage || page != m_screen || QApplication::focusWidget() != m_placedFocus)
                return;
            if (QWidget *search = pageSearch(page)) {
                stopAwaitingSearch();
                search->setFocus(Qt::TabFocusReason);
            }
        });
    }
    return QWidget::eventFilter(watched, event);
}
