#pragma once

#include "cloud/firestore.h"
#include "src/app/shell/shell_types.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;
class ShellScope;
struct Organisation;
struct ShellContext;

// What other parts of the application put into the shell: the screen of each section and the
// rails, chrome bar, agent dock and phone shell. The root fills it once; a section without a
// screen shows an empty page, and a missing slot leaves its place empty.
class ShellRegistry {
public:
    // Makes a view for the shell's current scope; the view follows the scope's changes itself.
    using Factory = std::function<QWidget *(ShellScope &scope, QWidget *parent)>;
    // Opens the command palette for a project (none: without one).
    using PaletteOpener = std::function<void(ShellScope &scope, QWidget *anchor, std::optional<QString> projectId)>;
    // Shows a transient notice over `anchor`'s window for `ms` milliseconds.
    using NoticeShower = std::function<void(QWidget *anchor, const QString &text, int ms)>;

    // The phone layout, shown below 768 pixels in place of the desktop body.
    using PhoneFactory = std::function<QWidget *(ShellContext &context, const Organisation &organisation, QWidget *parent)>;

    enum class Slot { chromeBar, clientRail, sectionRail, agentDock };

    // What the agent dock and the phone shell show of one project in their tabs, each made by
    // the feature that owns it: the agent chat in its compact (docked) layout, which follows the
    // shell controller's chat itself; the project's pending-actions list; the reports page; the
    // connections page. An unfilled panel leaves its tab page empty.
    enum class ProjectPanel { agentChat, approvals, reports, connections };
    using PanelFactory = std::function<QWidget *(ShellContext &context, const QString &projectId, QWidget *parent)>;

    // One row of a command-palette group: its text and the tag at its right.
    struct PaletteRow {
        QString text;
        QString tag;
        bool operator==(const PaletteRow &) const = default;
    };
    // The palette's groups of one project's items.
    enum class PaletteGroup { campaigns, reports, knowledge };
    // Follows the project's items of a group, already in the group's order, and calls `onRows`
    // with every new list; the registration ends the subscription. A group without a source is
    // not shown.
    using PaletteSource = std::function<cloud::ListenerRegistration(
        ShellContext &context, const QString &projectId, std::function<void(QList<PaletteRow>)> onRows)>;

    // Opens the feedback dialog over `anchor`'s window. Without it the chrome bar has no
    // feedback button.
    using FeedbackOpener = std::function<void(QWidget *anchor)>;

    void setSectionScreen(ShellSection section, Factory factory) { m_sections.insert(int(section), std::move(factory)); }
    // A section whose page costs a user-felt moment to make: the section host makes it ahead,
    // out of sight, once the window has been idle a moment, and shows that page when the section
    // is chosen. `warm` (optional) runs once per process on a worker thread first (files the
    // page's first making would otherwise load on the window's thread).
    using WarmUp = std::function<void()>;
    void setMadeAhead(ShellSection section, WarmUp warm = {})
    {
        m_ahead.append({section, std::move(warm), std::make_shared<std::optional<QFuture<void>>>()});
    }
    struct MadeAhead {
        ShellSection section;
        WarmUp warm;
        std::shared_ptr<std::optional<QFuture<void>>> warming; // started once, by the first host
    };
    const QList<MadeAhead> &madeAhead() const { return m_ahead; }
    void setSlot(Slot slot, Factory factory) { m_slots.insert(int(slot), std::move(factory)); }
    void setPaletteOpener(PaletteOpener opener) { m_palette = std::move(opener); }
    void setNoticeShower(NoticeShower shower) { m_notice = std::move(shower); }
    void setPhoneShell(PhoneFactory factory) { m_phone = std::move(factory); }
    void setProjectPanel(ProjectPanel panel, PanelFactory factory) { m_panels.insert(int(panel), std::move(factory)); }
    void setPaletteSource(PaletteGroup group, PaletteSource source) { m_paletteSources.insert(int(group), std::move(source)); }
    void setFeedbackOpener(FeedbackOpener opener) { m_feedback = std::move(opener); }

    const Factory *sectionScreen(ShellSection section) const { return find(m_sections, int(section)); }
    const Factory *slot(Slot slot) const { return find(m_slots, int(slot)); }
    const PaletteOpener &paletteOpener() const { return m_palette; }
    const NoticeShower &noticeShower() const { return m_notice; }
    const PhoneFactory &phoneShell() const { return m_phone; }
    const PanelFactory *projectPanel(ProjectPanel panel) const { return find(m_panels, int(panel)); }
    const PaletteSource *paletteSource(PaletteGroup group) const { return find(m_paletteSources, int(group)); }
    const FeedbackOpener &feedbackOpener() const { return m_feedback; }

private:
    template <typename F>
    static const F *find(const QHash<int, F> &map, int key)
    {
        const auto it = map.constFind(key);
        return it == map.constEnd() ? nullptr : &it.value();
    }

    QHash<int, Factory> m_sections;
    QList<MadeAhead> m_ahead;
    QHash<int, Factory> m_slots;
    PaletteOpener m_palette;
    NoticeShower m_notice;
    PhoneFactory m_phone;
    QHash<int, PanelFactory> m_panels;
    QHash<int, PaletteSource> m_paletteSources;
    FeedbackOpener m_feedback;
};
