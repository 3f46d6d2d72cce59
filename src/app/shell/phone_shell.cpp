/*
 * Builds the shell for narrow windows as one page at a time: a spinner, an error with another try,
 * a picker of clients, or a client's page with four bottom tabs. The project stream and the shell
 * controller's changed signal both lead to refresh, which works out the view and a text key for
 * it, and goes on to build only when that key differs from the one shown. build settles where the
 * keyboard goes and calls fill, which deletes the old page and makes the new one. Rows and tabs do
 * not change the page themselves: they tell the controller, and the page follows through refresh.
 */
#include "src/app/shell/phone_shell.h"

#include "src/app/shell/shell_context.h"
#include "src/app/shell/shell_controller.h"
#include "src/app/shell/shell_registry.h"
#include "src/core/net/safe_url.h"
#include "src/design/brisko_button.h"
#include "src/design/theme/app_theme.h"
#include "src/features/accounts/accounts_links.h"
#include "src/features/accounts/services/auth_service.h"
#include "src/features/accounts/services/project_service.h"
#include "src/features/accounts/widgets/pending_invites/pending_invites_banner.h"
#include "src/core/platform/desktop_window.h"
#include "src/widgets/ds/brisko_empty_state.h"
#include "src/widgets/ds/confirm_delete_dialog.h"
#include "src/widgets/ds/composer_popover.h"
#include "src/widgets/ds/ds_icon_button.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/focus_handover.h"
#include "src/widgets/ds/focus_spot.h"
#include "src/widgets/ds/page_focus.h"
#include "src/widgets/ds/popover_panel.h"
#include "src/widgets/ds/window_title_bar.h"
#include "src/widgets/shell/busy_spinner.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace phone_shell {

// A section without a tab gives nullopt, and the callers differ on it: currentTab falls back to
// Approvals for the highlight, while makeTabContent shows a notice in place of a panel.
std::optional<PhoneTab> tabOf(ShellSection section)
{
    switch (section) {
    case ShellSection::home: return PhoneTab::approvals;
    case ShellSection::session: return PhoneTab::session;
    case ShellSection::reports: return PhoneTab::reports;
    case ShellSection::connections: return PhoneTab::connections;
    default: return std::nullopt;
    }
}

// More than display text: the caption also feeds the page key in refresh, the button's handover
// key and, in lower case, object names such as "phone-tab-session". Two tabs must not share one.
QString caption(PhoneTab tab)
{
    switch (tab) {
    case PhoneTab::approvals: return QStringLiteral("Approvals");
    case PhoneTab::session: return QStringLiteral("Session");
    case PhoneTab::reports: return QStringLiteral("Reports");
    case PhoneTab::connections: return QStringLiteral("Connections");
    }
    return {};
}

QString icon(PhoneTab tab)
{
    switch (tab) {
    case PhoneTab::approvals: return QStringLiteral("list-checks");
    case PhoneTab::session: return QStringLiteral("message-square");
    case PhoneTab::reports: return QStringLiteral("file-text");
    case PhoneTab::connections: return QStringLiteral("plug");
    }
    return {};
}

QString largerScreenTitle(ShellSection section)
{
    return displayLabel(section) + QStringLiteral(" is best on a larger screen");
}

// Expects a URL with a host. With scheme https, host h and path /app, RemoveScheme gives "//h/app"
// and cutting two characters leaves "h/app".
QString withoutScheme(const QUrl &url)
{
    return url.toString(QUrl::RemoveScheme).mid(2); // drops the "//" before the host
}

} // namespace phone_shell

namespace {

// Both heights include the bar's 1 px hairline. The layouts inside leave a 1 px margin on that
// edge, so 55 px and 63 px remain for content.
constexpr int kTopBarHeight = 56;
constexpr int kBottomBarHeight = 64;

// The hairline between groups of a menu's rows.
class MenuRule : public QWidget {
public:
    // 9 px puts the 1 px line painted at y = 4 exactly in the middle, with 4 px of air above and
    // below.
    explicit MenuRule(QWidget *parent) : QWidget(parent) { setFixedHeight(9); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRectF(8, 4, width() - 16, 1), AppTheme::of(this).colors.divider);
    }
};

// A theme may leave the variant colour unset, which shows as an invalid QColor; the plain surface
// text colour stands in then.
QColor mutedText(const Theme &t)
{
    return t.scheme.onSurfaceVariant.isValid() ? t.scheme.onSurfaceVariant : t.scheme.onSurface;
}

// A strip on the surface colour with a hairline on one edge.
class Bar : public QWidget {
public:
    // lineAbove puts the hairline on the top edge, as the bottom bar needs; otherwise it runs
    // along the lower edge, as under the top bar.
    Bar(int height, bool lineAbove, QWidget *parent) : QWidget(parent), m_lineAbove(lineAbove)
    {
        setFixedHeight(height);
        // The colours are looked up at each paint and not stored, so a repaint is enough to follow
        // a theme change.
        ds::repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Theme &t = AppTheme::of(this);
        QPainter p(this);
        p.fillRect(rect(), t.scheme.surface);
        const QColor line = t.scheme.outlineVariant.isValid() ? t.scheme.outlineVariant : t.scheme.onBackground;
        // Drawn inside the bar's own height: for the 56 px top bar the line is the pixel row at y
        // = 55.
        p.fillRect(QRect(0, m_lineAbove ? 0 : height() - 1, width(), 1), line);
    }

private:
    bool m_lineAbove;
};

// A client in the picker: its name, a chevron at the end, a divider below.
class ProjectRow : public QAbstractButton {
public:
    ProjectRow(const Project &project, bool divider, QWidget *parent) : QAbstractButton(parent), m_divider(divider)
    {
        setText(project.name);
        setObjectName(QStringLiteral("phone-project-") + project.id);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(56);
        // Makes Qt repaint the row when the pointer enters or leaves; without it the underMouse()
        // tint in paintEvent could go stale.
        setAttribute(Qt::WA_Hover);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        ds::repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Theme &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Hover and keyboard focus share the soft fill, so this fill is also the row's only sign
        // of focus. A press wins over both.
        if (isDown() || underMouse() || hasFocus())
            p.fillRect(rect(), isDown() ? t.colors.pressedFill : t.colors.softFill);
        // In a row 360 px wide the box runs from 16 to 344, the chevron takes 328 to 344 and the
        // name ends at 320, which leaves 8 px between them.
        const QRectF box = QRectF(rect()).adjusted(16, 0, -16, 0);
        ds::drawLine(p, box.adjusted(0, 0, -24, 0), t.text.bodyLarge.withWeight(600), t.scheme.onSurface, text());
        ds::drawIcon(p, QRectF(box.right() - 16, 0, 16, height()), QStringLiteral("chevron-right"), 16, mutedText(t));
        if (m_divider)
            p.fillRect(QRectF(0, height() - 1, width(), 1), t.colors.divider);
    }

private:
    bool m_divider;
};

} // namespace

PhoneTabButton::PhoneTabButton(PhoneTab tab, QWidget *parent)
    : QAbstractButton(parent)
    , m_tab(tab)
{
    setText(phone_shell::caption(tab));
    setObjectName(QStringLiteral("phone-tab-") + phone_shell::caption(tab).toLower());
    setCursor(Qt::PointingHandCursor);
    // Expanding both ways lets the tabs fill the bar's height and take up its whole width between
    // them.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    ds::repaintOnThemeChange(this);
}

void PhoneTabButton::setCurrent(bool current)
{
    if (current == m_current)
        return;
    m_current = current;
    update();
}

void PhoneTabButton::paintEvent(QPaintEvent *)
{
    //  ┌──────────────┐
    //  │   ( icon )   │  the current tab's icon sits on a soft pill
    //  │   Caption    │
    //  └──────────────┘
    const Theme &t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = m_current ? t.scheme.onSurface : mutedText(t);
    // Centred across: in a tab 90 px wide it runs from x = 17 to 73. It ends at y = 36, just above
    // the caption's band at 38, and the radius of 14 is half its height, so the ends are round.
    const QRectF pill(width() / 2.0 - 28, 8, 56, 28);
    if (m_current) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.isDark() ? ThemeTokens::rgb(0x242422) : ThemeTokens::rgb(0xE9EDF5));
        p.drawRoundedRect(pill, 14, 14);
    }
    ds::drawIcon(p, pill, phone_shell::icon(m_tab), 20, color);
    const TextStyle style = t.text.labelMedium.withWeight(m_current ? 700 : 600);
    ds::drawLine(p, QRectF(0, 38, width(), 20), style, color, text(), Qt::AlignHCenter);
}

PhoneShell::PhoneShell(ShellContext &context, const Organisation &organisation, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_organisation(organisation)
{
    setObjectName(QStringLiteral("phone-shell"));
    setAutoFillBackground(true);
    // It holds the keyboard while its page is made, then enters the page itself (enterPage).
    focus_handover::holdsForAMoment(this);
    // The column has to exist before subscribe and refresh below, because fill adds each page to
    // it.
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // The signal may come for changes that do not concern this layout; refresh drops those by
    // comparing keys.
    connect(&context.shell, &ShellController::changed, this, &PhoneShell::refresh);
    subscribe();
    // Puts up a first page without waiting for the stream: the spinner, as long as no list has
    // arrived.
    refresh();
}

// Called at the start and again by retry. Storing the new registration replaces the one held
// before, so the shell keeps a single one.
void PhoneShell::subscribe()
{
    m_registration = m_context.projectService.watchProjects(
        m_organisation.id,
        [this](const QList<Project> &projects) {
            // The list and both flags are set before refresh, which picks the view from them. An
            // empty list counts as delivered too, so the picker's empty state replaces the
            // spinner.
            m_retry.succeeded();
            m_projects = projects;
            m_delivered = true;
            m_failed = false;
            refresh();
        },
        [this](const cloud::Error &error) {
            // No spinner for ever: the error line offers another try, and the stream reopens by
            // itself after a pause. A list delivered before stays shown.
            const int pause = m_retry.schedule();
            // Logged at each failure, also when a list is on screen and the page shows nothing of
            // it.
            qWarning().noquote() << QStringLiteral("[shell] projects of ") + m_organisation.id
                                        + QStringLiteral(" unavailable on the phone layout, retrying in ")
                                        + QString::number(pause) + QStringLiteral(" ms: ") + error.code();
            // The failed view is kept for a stream that has not delivered yet; after a first list,
            // m_failed stays false and the page is left alone.
            if (!m_delivered) {
                m_failed = true;
                refresh();
            }
        });
}

// Cancels the attempt that is already scheduled, so that it does not run on top of this one.
// Clearing m_failed while nothing is delivered makes refresh show the spinner, and it does so
// before subscribing, so that whatever the new stream reports is drawn last.
void PhoneShell::retry()
{
    m_retry.cancel();
    m_failed = false;
    refresh();
    subscribe();
}

// Only for the highlight in the bottom bar: a section without a tab lights up Approvals although
// the content is the larger-screen notice.
PhoneTab PhoneShell::currentTab() const
{
    return phone_shell::tabOf(m_context.shell.section()).value_or(PhoneTab::approvals);
}

void PhoneShell::refresh()
{
    const ShellController &shell = m_context.shell;
    std::optional<Project> project;
    // The controller may name a project that is not in the list, either because the list has not
    // come or because the project is gone from it. project then stays empty and one of the views
    // without a client is chosen.
    if (const auto &id = shell.projectId()) {
        for (const Project &candidate : std::as_const(m_projects)) {
            if (candidate.id == *id)
                project = candidate;
        }
    }
    // Without a project, a failure comes before waiting and waiting before the picker, so an empty
    // picker cannot appear while the list is still unknown.
    View view = View::project;
    if (!project)
        view = m_failed ? View::failed : !m_delivered ? View::loading : View::picker;

    // The key holds what the page was built from. For clients p1 "Acme" and p2 "Birch" the
    // picker's key is the view's number and then "|p1:Acme|p2:Birch", so a rename, a new client or
    // another order rebuilds the list, while an identical delivery does not.
    QString key = QString::number(int(view));
    if (view == View::picker) {
        for (const Project &p : std::as_const(m_projects))
            key += QLatin1Char('|') + p.id + QLatin1Char(':') + p.name;
    } else if (view == View::project) {
        // The name is part of the key because the top bar prints it. Other clients are not, so
        // news about them leaves this page, and a chat open in it, untouched.
        const std::optional<PhoneTab> tab = phone_shell::tabOf(shell.section());
        // Another project gets a new page (and so a fresh chat view); a section without a tab
        // shows its own notice.
        key += QLatin1Char('|') + project->id + QLatin1Char('|') + project->name + QLatin1Char('|')
            + (tab ? phone_shell::caption(*tab) : toWire(shell.section()));
    }
    if (m_page && key == m_shownKey)
        return;
    // Stored before building, so a refresh that arrives during the build is compared with the new
    // page's key and not the old one's.
    m_shownKey = key;
    build(view, project);
}

void PhoneShell::build(View view, const std::optional<Project> &project)
{
    // The keyboard in the page that goes lands in the new one, never nowhere: where it was in the
    // content (or the layout came with it), on the new content's first control, as a page shown
    // anew; anywhere else through the kit's handover (a bottom tab chosen by keys keeps it).
    const QWidget *focus = QApplication::focusWidget();
    // The shell itself counts as content because it holds the focus between pages, until enterPage
    // has passed it on.
    const bool inContent = focus && (focus == this || (m_content && (focus == m_content || m_content->isAncestorOf(focus))));
    if (inContent) {
        // fill deletes the page together with its focused control, so the shell takes the focus
        // first.
        setFocus(Qt::OtherFocusReason);
        fill(view, project);
        enterPage();
        return;
    }
    // Created while the old page still stands and destroyed after fill has put up the new one. The
    // keys set on the tab buttons are what match an old button to its successor.
    focus_handover::Handover handover(this);
    fill(view, project);
}

// turns limits the waiting. With 3 and content that stays hidden, it tries again with 2 and then
// 1, and the last try enters the content whether it is visible or not. The timer is bound to the
// shell, so nothing runs after the shell is destroyed.
void PhoneShell::enterPage(int turns)
{
    setFocus(Qt::OtherFocusReason);
    // On a later turn: a layout shows the widgets it is given only then, and the first control is
    // the first one shown. Not where the keyboard has moved meanwhile (the layout or the page
    // holding it is where it was put).
    QTimer::singleShot(0, this, [this, turns] {
        QWidget *now = QApplication::focusWidget();
        if (!m_content || (now != this && now != m_content))
            return;
        if (!m_content->isVisible() && turns > 1)
            enterPage(turns - 1);
        else
            page_focus::enter(m_content);
    });
}

void PhoneShell::fill(View view, const std::optional<Project> &project)
{
    // Set first because makePicker reads m_view to decide what to make.
    m_view = view;
    // These buttons belong to the page deleted next; clearing the list keeps it from holding
    // dangling pointers. The views without a client leave it empty.
    m_tabButtons.clear();
    // Deleted at once and not later, so the old and the new page are never in the column together.
    // On the first call there is no page and this does nothing.
    delete m_page;
    auto *page = new QWidget(this);
    // Has to be set before the make methods below run, since they use m_page as the parent of what
    // they create.
    m_page = page;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Loading, failure and picker share this frame: the organisation's name on top, no invites
    // banner and no bottom tabs, as those need a client.
    if (view != View::project) {
        column->addWidget(makeTopBar(m_organisation.name, QString(), false));
        m_content = makePicker();
        column->addWidget(m_content, 1);
        m_column->addWidget(page);
        return;
    }

    column->addWidget(makeTopBar(project->name, m_organisation.name, true));
    column->addWidget(new PendingInvitesBanner(m_context.firebase, page));
    m_content = makeTabContent(*project);
    column->addWidget(m_content, 1);

    auto *bottom = new Bar(kBottomBarHeight, true, page);
    auto *tabs = new QHBoxLayout(bottom);
    // The 1 px on top keeps the tab buttons from painting over the bar's hairline.
    tabs->setContentsMargins(0, 1, 0, 0);
    tabs->setSpacing(0);
    ShellController &shell = m_context.shell;
    const PhoneTab current = currentTab();
    for (PhoneTab tab : {PhoneTab::approvals, PhoneTab::session, PhoneTab::reports, PhoneTab::connections}) {
        auto *button = new PhoneTabButton(tab, bottom);
        focus_handover::setKey(button, phone_shell::caption(tab));
        button->setCurrent(tab == current);
        // Captures the controller and not the shell or the button: goTo may lead refresh to
        // replace this page, button included, and the approvals case still has a call to make
        // after it.
        connect(button, &QAbstractButton::clicked, &shell, [&shell, tab] {
            switch (tab) {
            case PhoneTab::approvals:
                // The desktop shows the dock's Approvals tab when the window widens.
                shell.goTo(ShellSection::home);
                shell.setDockTab(DockTab::approvals);
                break;
            case PhoneTab::session: shell.goTo(ShellSection::session); break;
            case PhoneTab::reports: shell.goTo(ShellSection::reports); break;
            case PhoneTab::connections: shell.goTo(ShellSection::connections); break;
            }
        });
        tabs->addWidget(button);
        m_tabButtons.append(button);
    }
    column->addWidget(bottom);
    m_column->addWidget(page);
}

QWidget *PhoneShell::makeTopBar(const QString &title, const QString &subtitle, bool projectPage)
{
    auto *bar = new Bar(kTopBarHeight, false, m_page);
    auto *row = new QHBoxLayout(bar);
    // The 1 px at the bottom keeps the contents off the hairline.
    row->setContentsMargins(16, 0, 8, 1);
    row->setSpacing(8);
    // The titles are where the frameless window is dragged from.
    auto *titleBox = new QWidget;
    auto *titles = new QVBoxLayout(titleBox);
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(1);
    // This stretch and the one at the end centre the text upright, whether there is one line or
    // two.
    titles->addStretch(1);
    auto *titleText = new DsText(title, [](const Theme &t) { return t.text.titleMedium.withWeight(600); }, titleBox);
    titleText->setObjectName(QStringLiteral("phone-title"));
    titles->addWidget(titleText);
    // An empty subtitle gets no widget at all; an empty line would push the title off centre.
    if (!subtitle.isEmpty()) {
        auto *sub = new DsText(subtitle, [](const Theme &t) { return t.text.bodySmall.withColor(mutedText(t)); }, titleBox);
        sub->setObjectName(QStringLiteral("phone-subtitle"));
        titles->addWidget(sub);
    }
    titles->addStretch(1);
    row->addWidget(DesktopWindow::dragArea(titleBox), 1);

    if (!projectPage) {
        auto *signOutButton = new DsIconButton(QStringLiteral("log-out"), 18, QStringLiteral("Sign out"), bar);
        signOutButton->setObjectName(QStringLiteral("phone-sign-out"));
        // It sits where a client page has "More": a tap meant for that menu asks first.
        connect(signOutButton, &QAbstractButton::clicked, this, &PhoneShell::askBeforeSigningOut);
        row->addWidget(signOutButton, 0, Qt::AlignVCenter);
    } else {
        auto *more = new DsIconButton(QStringLiteral("ellipsis-vertical"), 18, QStringLiteral("More"), bar);
        more->setObjectName(QStringLiteral("phone-more"));
        connect(more, &QAbstractButton::clicked, this, [this, more] { openMoreMenu(more); });
        row->addWidget(more, 0, Qt::AlignVCenter);
    }
    // The window is frameless at every width: it keeps its own minimise, maximise and close.
    auto *windowButtons = new WindowButtons(32, bar);
    windowButtons->setObjectName(QStringLiteral("phone-window-buttons"));
    row->addWidget(windowButtons, 0, Qt::AlignVCenter);
    return bar;
}

// Unlike the picker's button, the menu's "Sign out" goes straight to signOut without a question:
// opening the menu and choosing the row already takes two steps.
void PhoneShell::openMoreMenu(QWidget *anchor)
{
    // An entry without an action is drawn as a rule. The label also makes the row's object name:
    // "Switch project" becomes "phone-more-switch-project", so rewording it changes the name.
    const QList<std::pair<QString, void (PhoneShell::*)()>> entries{
        {QStringLiteral("Switch project"), &PhoneShell::switchProject},
        {QStringLiteral("Get the desktop app"), &PhoneShell::openDownloadPage},
        {QString(), nullptr}, // a rule
        {QStringLiteral("Sign out"), &PhoneShell::signOut},
    };
    // The rows' callbacks belong to the popover and may be called when the shell is gone, so they
    // go through a guarded pointer.
    QPointer<PhoneShell> self(this);
    m_moreMenu = ComposerPopover::open(anchor, [self, entries](QWidget *parent, ComposerPopover::CloseFn close) {
        auto *list = new QWidget;
        list->setObjectName(QStringLiteral("phone-more-menu"));
        auto *column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        for (const auto &entry : entries) {
            const QString label = entry.first;
            void (PhoneShell::*action)() = entry.second;
            if (!action) {
                auto *rule = new MenuRule(list);
                rule->setObjectName(QStringLiteral("phone-more-rule"));
                column->addWidget(rule);
                continue;
            }
            auto *text = new DsText(label, [](const Theme &t) { return t.text.bodyMedium.withColor(t.colors.ink); });
            // The menu is closed before the action runs, because an action such as switching
            // project can replace the page that holds the menu's anchor.
            auto *row = new PopoverRow(text, [self, close, action] {
                close();
                if (self)
                    (self->*action)();
            });
            row->setObjectName(QStringLiteral("phone-more-") + label.toLower().replace(QLatin1Char(' '), QLatin1Char('-')));
            row->setMinHeight(36);
            column->addWidget(row);
        }
        return new PopoverPanel(list, QMargins(4, 4, 4, 4), parent);
    }, 220, {.alignRight = true});
}

// Makes the content for the three views without a client, chosen by m_view. fill stores the result
// as m_content, the widget that enterPage later moves the keyboard into.
QWidget *PhoneShell::makePicker()
{
    if (m_view == View::loading) {
        auto *box = new QWidget(m_page);
        auto *layout = new QVBoxLayout(box);
        layout->addWidget(new BusySpinner(28, box), 0, Qt::AlignCenter);
        box->setObjectName(QStringLiteral("phone-loading"));
        return box;
    }
    if (m_view == View::failed) {
        auto *box = new QWidget(m_page);
        box->setObjectName(QStringLiteral("phone-error"));
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(24, 24, 24, 24);
        layout->addStretch(1);
        auto *line = new DsText(QStringLiteral("Couldn't load the clients of this organisation."), [](const Theme &t) {
            return t.text.bodyMedium.withColor(t.scheme.error);
        }, box);
        line->setObjectName(QStringLiteral("phone-error-line"));
        line->setMaxLines(3);
        line->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        layout->addWidget(line);
        layout->addSpacing(12);
        auto *again = new BriskoButton(box, QStringLiteral("Try again"), ButtonVariant::Secondary);
        again->setObjectName(QStringLiteral("phone-try-again"));
        connect(again, &QAbstractButton::clicked, this, &PhoneShell::retry);
        layout->addWidget(again, 0, Qt::AlignHCenter);
        layout->addStretch(1);
        return box;
    }
    // Reached only with a delivered list, so empty here means that the organisation has no
    // clients, not that they are still loading.
    if (m_projects.isEmpty()) {
        auto *empty = new BriskoEmptyState(
            {.icon = QStringLiteral("folder"),
             .title = QStringLiteral("No client projects yet"),
             .message = QStringLiteral("Create your first project in the desktop app or on a larger screen, then come "
                                       "back here to approve what the agent proposes."),
             .maxWidth = 320},
            m_page);
        empty->setObjectName(QStringLiteral("phone-no-projects"));
        return empty;
    }
    auto *scroll = new QScrollArea(m_page);
    scroll->setObjectName(QStringLiteral("phone-picker"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The list takes the viewport's width, so the rows stretch across it and the horizontal scroll
    // bar can stay off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget;
    auto *layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(0);
    ShellController &shell = m_context.shell;
    for (qsizetype i = 0; i < m_projects.size(); ++i) {
        const Project &project = m_projects.at(i);
        // The last row goes without a divider: of three clients, rows 0 and 1 have one and row 2
        // does not.
        auto *row = new ProjectRow(project, i + 1 < m_projects.size(), list);
        // A copy, because project refers into m_projects, which the next delivery replaces while
        // the row may still be there.
        const QString id = project.id;
        connect(row, &QAbstractButton::clicked, &shell, [&shell, id] { shell.selectProject(id, ShellSection::home); });
        layout->addWidget(row);
    }
    // Keeps a short list at the top instead of spreading its rows over the height.
    layout->addStretch(1);
    scroll->setWidget(list);
    // Has to follow setWidget, which turns the widget's background fill on; with it and the
    // viewport's off, the shell's own background shows through.
    list->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

QWidget *PhoneShell::makeTabContent(const Project &project)
{
    const std::optional<PhoneTab> tab = phone_shell::tabOf(m_context.shell.section());
    if (!tab)
        return makeNotice(m_context.shell.section());
    // The session tab maps to the agentChat panel; the other three keep their names. The return
    // after the switch is for a value outside the four tabs.
    const ShellRegistry::ProjectPanel panel = [&] {
        switch (*tab) {
        case PhoneTab::approvals: return ShellRegistry::ProjectPanel::approvals;
        case PhoneTab::session: return ShellRegistry::ProjectPanel::agentChat;
        case PhoneTab::reports: return ShellRegistry::ProjectPanel::reports;
        case PhoneTab::connections: return ShellRegistry::ProjectPanel::connections;
        }
        return ShellRegistry::ProjectPanel::approvals;
    }();
    QWidget *content = nullptr;
    if (const ShellRegistry::PanelFactory *factory = m_context.registry.projectPanel(panel))
        content = (*factory)(m_context, project.id, m_page);
    // Covers both a panel with no factory and a factory that returned null, so that fill has a
    // widget to add in either case.
    if (!content)
        content = new QWidget(m_page); // a panel that is not there yet: an empty page
    // A name the panel gave itself is kept; only a nameless one gets the tab's, such as
    // "phone-page-reports".
    if (content->objectName().isEmpty())
        content->setObjectName(QStringLiteral("phone-page-") + phone_shell::caption(*tab).toLower());
    return content;
}

// Stands in for the content alone: the top bar and the bottom tabs stay, so the person can move on
// from here to a section that works.
QWidget *PhoneShell::makeNotice(ShellSection section)
{
    QPointer<PhoneShell> self(this);
    auto *notice = new BriskoEmptyState(
        {.icon = QStringLiteral("monitor"),
         .title = phone_shell::largerScreenTitle(section),
         .message = QStringLiteral("Approvals, the agent session, reports and connections work here. For the rest, "
                                   "open Brisko on a laptop or install the desktop app."),
         .actionLabel = QStringLiteral("Copy the download link"),
         .onAction =
             [self] {
                 const QUrl page = accounts_links::downloadPage();
                 if (QClipboard *clipboard = QGuiApplication::clipboard())
                     clipboard->setText(page.toString());
                 // The link is copied without needing the shell; only the notice does, as it is
                 // shown over the shell and found through its registry.
                 if (!self)
                     return;
                 if (const auto &notify = self->m_context.registry.noticeShower())
                     notify(self, QStringLiteral("Copied ") + phone_shell::withoutScheme(page), 4000);
             },
         .maxWidth = 320},
        m_page);
    notice->setObjectName(QStringLiteral("phone-larger-screen"));
    return notice;
}

void PhoneShell::switchProject()
{
    // With no project id, refresh finds no project and falls back to the picker, or to the spinner
    // or the error if no list has come.
    m_context.shell.clearProject();
}

void PhoneShell::openDownloadPage()
{
    // A refusal or a browser that does not open is not reported.
    safe_url::launch(accounts_links::downloadPage());
}

void PhoneShell::signOut()
{
    m_context.authService.signOut();
}

// A plain slot for the button. It starts the coroutine and drops its task, so it returns while the
// question is still open.
void PhoneShell::askBeforeSigningOut()
{
    runSignOutQuestion();
}

QCoro::Task<> PhoneShell::runSignOutQuestion()
{
    // The shell may be destroyed while the dialog waits for its answer. After the co_await, this
    // must not be used before self has been checked.
    QPointer<PhoneShell> self(this);
    const bool confirmed = co_await ConfirmDeleteDialog::show(
        this, QStringLiteral("Sign out?"), QStringLiteral("You will need to sign in again to open your clients."),
        QStringLiteral("Sign out"));
    if (self && confirmed)
        self->signOut();
}
