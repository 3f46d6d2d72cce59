#pragma once

#include "src/app/shell/shell_types.h"

#include <QHash>
#include <QString>

#include <functional>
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

    void setSectionScreen(ShellSection section, Factory factory) { m_sections.insert(int(section), std::move(factory)); }
    void setSlot(Slot slot, Factory factory) { m_slots.insert(int(slot), std::move(factory)); }
    void setPaletteOpener(PaletteOpener opener) { m_palette = std::move(opener); }
    void setNoticeShower(NoticeShower shower) { m_notice = std::move(shower); }
    void setPhoneShell(PhoneFactory factory) { m_phone = std::move(factory); }

    const Factory *sectionScreen(ShellSection section) const { return find(m_sections, int(section)); }
    const Factory *slot(Slot slot) const { return find(m_slots, int(slot)); }
    const PaletteOpener &paletteOpener() const { return m_palette; }
    const NoticeShower &noticeShower() const { return m_notice; }
    const PhoneFactory &phoneShell() const { return m_phone; }

private:
    static const Factory *find(const QHash<int, Factory> &map, int key)
    {
        const auto it = map.constFind(key);
        return it == map.constEnd() ? nullptr : &it.value();
    }

    QHash<int, Factory> m_sections;
    QHash<int, Factory> m_slots;
    PaletteOpener m_palette;
    NoticeShower m_notice;
    PhoneFactory m_phone;
};
