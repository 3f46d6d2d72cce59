#pragma once

#include "src/app/shell/shell_registry.h"
#include "src/app/shell/shell_types.h"
#include "src/features/accounts/models/project.h"
#include "src/widgets/shell/modal_overlay.h"

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <optional>

class QLineEdit;
class QScrollArea;
class QVBoxLayout;
struct ShellContext;

// What the palette lists for a query, without widgets.
namespace command_palette {

// Whether `text` matches the query: every text for a query that is empty after trimming, else
// a text that contains the trimmed query in any letter case.
bool matches(const QString &query, const QString &text);

// What a row does when it is chosen.
enum class RowAction { selectProject, goToSection, ask };

struct Row {
    QString text;
    QString tag;
    RowAction action = RowAction::goToSection;
    QString projectId;                             // selectProject
    ShellSection section = ShellSection::home;     // goToSection
    bool operator==(const Row &) const = default;
};

struct Group {
    QString header;   // "CLIENTS", "CAMPAIGNS", ...
    QString icon;     // the icon of its rows
    QList<Row> rows;  // never empty
};

// The live lists of the current project, in their groups' order; none: the group's source is
// not there (the group is not shown). A list that has not delivered is empty.
struct ProjectLists {
    std::optional<QList<ShellRegistry::PaletteRow>> campaigns;
    std::optional<QList<ShellRegistry::PaletteRow>> reports;
    std::optional<QList<ShellRegistry::PaletteRow>> knowledge;
};

// The groups for a query: CLIENTS, then (with a project) CAMPAIGNS, REPORTS and KNOWLEDGE, then
// GO TO and, for a query that is not empty after trimming, ASK THE AGENT. Groups without rows
// are left out.
QList<Group> groups(const QString &query, const QList<Project> &projects, bool withProject, const ProjectLists &lists);

// The sections the GO TO group offers, in order.
const QList<ShellSection> &goToSections();

} // namespace command_palette

// One row of the palette: its group's icon, the text and the tag. Reached by Tab and the arrow
// keys, chosen with Enter, Return, Space or a click.
class PaletteRowButton : public QAbstractButton {
    Q_OBJECT
public:
    PaletteRowButton(const command_palette::Row &row, const QString &icon, QWidget *parent = nullptr);
    const command_palette::Row &row() const { return m_row; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    command_palette::Row m_row;
    QString m_icon;
};

// The keyboard-first search over the workspace: one field filters the organisation's clients,
// the current client's campaigns, reports and knowledge and the main sections, and the same text
// can be handed to the agent. It lives inside the window it opens over: a black barrier at 28 %
// takes every click (a click on it closes the palette), Escape closes it, and the shell's
// shortcuts do not act while it is open. Each row acts through the shell controller and closes
// the palette. The live lists are followed once per opening, not per keystroke.
class GlobalCommandPalette : public ModalOverlay {
    Q_OBJECT
public:
    // Opens the palette over `anchor`'s window with the current project (none: clients and
    // sections only). It deletes itself when it closes.
    static GlobalCommandPalette *open(QWidget *anchor, ShellContext &context, std::optional<QString> projectId,
                                      QList<Project> projects);

    GlobalCommandPalette(QWidget *anchor, ShellContext &context, std::optional<QString> projectId,
                         QList<Project> projects);

    QLineEdit *field() const { return m_field; }
    QWidget *panel() const { return card(); }
    QString query() const;
    // The groups shown right now.
    const QList<command_palette::Group> &shownGroups() const { return m_groups; }
    QList<PaletteRowButton *> rowButtons() const;

    // Closes without acting; the live lists end with it.
    void dismiss() override;
    // Asks the agent the trimmed query in the current client's chat, with the keyboard in its
    // composer, and closes; an empty query does nothing. Without a client the palette first asks
    // which client the question is for (its clients alone, filtered by the field); choosing one
    // opens that client with the question.
    void ask();
    // The question waiting for its client (none: the palette searches as usual).
    std::optional<QString> askingFor() const { return m_askingFor; }

protected:
    void layoutCard() override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool holdsEdits() const override;

private:
    class Panel;

    void subscribe();
    void rebuild();
    void activate(const command_palette::Row &row);
    void finish();
    bool moveFocus(int step);

    ShellContext &m_context;
    std::optional<QString> m_projectId;
    QList<Project> m_projects;
    command_palette::ProjectLists m_lists;
    std::array<cloud::ListenerRegistration, 3> m_registrations;
    QList<command_palette::Group> m_groups;
    std::optional<QString> m_askingFor;

    Panel *m_panel = nullptr;
    QLineEdit *m_field = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_results = nullptr;
    QVBoxLayout *m_resultsLayout = nullptr;
    int m_searchRowHeight = 0;
};
