#pragma once

#include "cloud/firestore.h"
#include "src/app/shell/shell_types.h"
#include "src/core/async/retry_backoff.h"
#include "src/features/accounts/models/organisation.h"
#include "src/features/accounts/models/project.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>

class ComposerPopover;
class QVBoxLayout;
struct ShellContext;

// The four tabs of the phone layout's bottom bar, in order.
enum class PhoneTab { approvals, session, reports, connections };

namespace phone_shell {

// The tab that shows a section: home → approvals, session, reports, connections; none for the
// others (they show the larger-screen notice).
std::optional<PhoneTab> tabOf(ShellSection section);
QString caption(PhoneTab tab);
QString icon(PhoneTab tab);
// "Campaigns is best on a larger screen".
QString largerScreenTitle(ShellSection section);
// The download page's address as the "Copied" notice shows it: without its scheme.
QString withoutScheme(const QUrl &url);

} // namespace phone_shell

// One tab of the bottom bar: its icon at 20 above its caption, highlighted when current.
class PhoneTabButton : public QAbstractButton {
    Q_OBJECT
public:
    PhoneTabButton(PhoneTab tab, QWidget *parent = nullptr);
    PhoneTab tab() const { return m_tab; }
    void setCurrent(bool current);
    bool isCurrent() const { return m_current; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PhoneTab m_tab;
    bool m_current = false;
};

// The reduced layout below 768 pixels, for one client at a time: approvals, the agent chat,
// reports and connections, in four tabs. Without a selected client it shows the client picker;
// other sections show a notice pointing to a larger screen. Every choice goes through the shell
// controller, so widening the window returns to the desktop shell in the same section.
class PhoneShell : public QWidget {
    Q_OBJECT
public:
    enum class View { loading, failed, picker, project };

    PhoneShell(ShellContext &context, const Organisation &organisation, QWidget *parent = nullptr);

    View view() const { return m_view; }
    const QList<Project> &projects() const { return m_projects; }
    // The highlighted tab of the project page.
    PhoneTab currentTab() const;
    // The project page's tab content, or the picker's body.
    QWidget *content() const { return m_content; }
    // Takes the keyboard, and once the page is shown (within `turns` turns) puts it on the page's
    // first control (the page keeps it where it has none): a page shown anew with the keyboard in
    // the layout.
    void enterPage(int turns = 3);
    QList<PhoneTabButton *> tabButtons() const { return m_tabButtons; }
    // Reopens the projects stream after it failed.
    RetryBackoff &projectsRetry() { return m_retry; }

    // What the page actions do (the "More" menu and the picker's sign-out).
    void switchProject();
    void openDownloadPage();
    void signOut();
    // The picker's sign-out icon: asks first, then signs out.
    void askBeforeSigningOut();
    void retry();

private:
    QCoro::Task<> runSignOutQuestion();
    void subscribe();
    void refresh();
    void build(View view, const std::optional<Project> &project);
    void fill(View view, const std::optional<Project> &project);
    QWidget *makeTopBar(const QString &title, const QString &subtitle, bool projectPage);
    QWidget *makePicker();
    QWidget *makeTabContent(const Project &project);
    QWidget *makeNotice(ShellSection section);
    void openMoreMenu(QWidget *anchor);

    ShellContext &m_context;
    Organisation m_organisation;
    QList<Project> m_projects;
    bool m_delivered = false;
    bool m_failed = false;
    cloud::ListenerRegistration m_registration;
    RetryBackoff m_retry{[this] { subscribe(); }};

    View m_view = View::loading;
    QString m_shownKey;
    QVBoxLayout *m_column = nullptr;
    QPointer<QWidget> m_page;
    QPointer<QWidget> m_content;
    QList<PhoneTabButton *> m_tabButtons;
    std::shared_ptr<ComposerPopover> m_moreMenu;
};
