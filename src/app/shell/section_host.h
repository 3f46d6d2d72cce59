#pragma once

#include "src/app/shell/shell_types.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QStackedLayout;
class QTimer;
class ShellRegistry;
class ShellScope;
struct Project;

// Shows the screen of the current section, made by the registry's factory for it. Section
// organisation, and any project section while no project is selected, show the organisation's
// page; a section without a registered screen shows an empty page. The screen is made again only
// when what it shows changes (section, project or organisation), not on every notify. A change,
// and the first page once it shows, puts the keyboard into the page: its search field where it
// has one, else its first control, unless a dialog or the page itself has taken the keyboard
// meanwhile. A search field that shows only once the page's data is there takes the keyboard
// when it appears, as long as it is still where the change put it.
//
// The pages of the sections the registry names as made ahead are made out of sight once the
// window has rested a moment after a change (one step at a time: the worker's warm-up, the page
// made, the page drawn once), and shown when their section is chosen; those of another client or
// organisation go when the selection changes. A section shown once is not made ahead again: what
// made its first making long (code, type faces, pictures) is loaded by then.
class SectionHost : public QWidget {
    Q_OBJECT
public:
    SectionHost(ShellScope &scope, ShellRegistry &registry, QWidget *parent = nullptr);
    ~SectionHost() override;

    // Whether to ignore the selected project (the deep-link resolver's section host shows the
    // organisation's page while a link is checked).
    void setWithoutProject(bool without);

    // The section whose screen is shown.
    ShellSection shownSection() const { return m_shownSection; }
    QWidget *screen() const { return m_screen; }

    void refresh();
    // While parked (the phone layout shows instead) a change of section waits; unparked, the
    // host shows what is current without a transition, and its page takes the keyboard.
    void setParked(bool parked);
    // Puts the keyboard into the shown page as a change to it would, unless it is already there
    // or with a dialog: a section's shortcut pressed on its own page still reaches the page.
    void enterPage();

    // The page's own search field (the kit's search field, first in the page), or null.
    static QWidget *pageSearch(QWidget *page);

    // The page made ahead for `section` and the current selection, out of sight, or null.
    QWidget *pageAhead(ShellSection section) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    struct Ahead {
        ShellSection section;
        QPointer<QWidget> page;
        bool drawn = false;
    };

    QString keyOf(ShellSection section, const std::optional<Project> &project) const;
    // Takes the page made ahead under `key` (null without one); lets go of those made for another
    // selection.
    QWidget *takeAhead(const QString &key, const std::optional<Project> &project);
    void scheduleAhead(int ms);
    void stepAhead();
    void enterOnceShown(QWidget *next);
    void focusPage(QWidget *page);
    // Waits for a hidden search field of the page to show while the keyboard stays put.
    void awaitSearch(QWidget *page);
    void stopAwaitingSearch();

    ShellScope &m_scope;
    ShellRegistry &m_registry;
    QStackedLayout *m_stack = nullptr;
    QPointer<QWidget> m_screen;
    bool m_withoutProject = false;
    bool m_parked = false;
    bool m_quiet = false;       // the next change of page plays no transition
    bool m_built = false;
    bool m_entered = false;     // a page has taken the keyboard since the host was made
    bool m_enterOnShow = false; // the page waits for the host to show to take it
    ShellSection m_shownSection = ShellSection::organisation;
    QString m_shownKey;
    QPointer<QWidget> m_searchPage;   // the page whose search field is awaited
    QPointer<QWidget> m_placedFocus;  // where the keyboard was put meanwhile
    QList<QPointer<QWidget>> m_awaited;
    QMetaObject::Connection m_focusWatch;
    QHash<QString, Ahead> m_ahead;
    QList<ShellSection> m_shownSections; // shown at least once: made in the change's turn from then on
    QTimer *m_aheadTimer = nullptr;
    QList<QFuture<void>> m_warming; // the warm-ups this host started, waited for as it goes
};
