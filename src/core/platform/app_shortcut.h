#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QKeyEvent;
class QShortcut;
class QWidget;

// The application's keyboard shortcuts, in the order the keyboard settings list them. The
// shell binds the action of each.
enum class AppShortcut {
    Palette,
    Projects,
    Home,
    Campaigns,
    Studio,
    Reports,
    Knowledge,
    Connections,
    ClientRail,
    Dock,
    Approvals,
};

struct AppShortcutInfo {
    AppShortcut value;
    Qt::Key key;           // a main-row digit, a letter, backslash or full stop
    QString keyLabel;      // "K", "1", "\", "."
    bool shift;            // whether Shift belongs to the chord
    QString description;   // shown beside the shortcut on the keyboard settings page
};

namespace AppShortcuts {

// All eleven, in order.
const QList<AppShortcutInfo> &all();
const AppShortcutInfo &info(AppShortcut shortcut);

// The shortcut as shown to the user, e.g. "Ctrl+K", "Ctrl+Shift+A".
QString label(AppShortcut shortcut);
// The two chords that trigger it: the key with Meta, then the key with Control; with Shift
// exactly when the shortcut has it.
QList<QKeySequence> activators(AppShortcut shortcut);

// The shortcut a key press triggers: Meta or Control (not both, no Alt), Shift exactly as the
// shortcut asks, digits from the main row only.
std::optional<AppShortcut> match(int key, Qt::KeyboardModifiers modifiers);
std::optional<AppShortcut> match(const QKeyEvent &event);

// Creates window-wide QShortcuts on `host` for every activator of every shortcut; each calls
// `onTriggered` with its shortcut. The shortcuts are children of `host`. Digit chords typed on
// the keypad trigger nothing.
QList<QShortcut *> install(QWidget *host, std::function<void(AppShortcut)> onTriggered);

} // namespace AppShortcuts
