/*
 * Defines the application's keyboard shortcuts in one table and derives everything else from it.
 * label() and activators() look up an entry by its enum value; match() searches the table for a
 * raw key press, while install() turns each entry into window-wide QShortcuts that call the given
 * function. A change to the table therefore reaches labels, matching and installed shortcuts
 * together.
 */
#include "src/core/platform/app_shortcut.h"

#include "src/core/platform/host_platform.h"

#include <QKeyEvent>
#include <QShortcut>
#include <QWidget>

namespace AppShortcuts {

const QList<AppShortcutInfo> &all()
{
    // Rows must stay in the order of the AppShortcut enum, because info() uses the enum value as
    // the index: Dock is 9 and finds the tenth row.
    static const QList<AppShortcutInfo> list = {
        {AppShortcut::Palette, Qt::Key_K, QStringLiteral("K"), false, QStringLiteral("Command palette")},
        {AppShortcut::Projects, Qt::Key_P, QStringLiteral("P"), false, QStringLiteral("Jump to a project")},
        {AppShortcut::Home, Qt::Key_1, QStringLiteral("1"), false, QStringLiteral("Home")},
        {AppShortcut::Campaigns, Qt::Key_2, QStringLiteral("2"), false, QStringLiteral("Campaigns")},
        {AppShortcut::Studio, Qt::Key_3, QStringLiteral("3"), false, QStringLiteral("Studio")},
        {AppShortcut::Reports, Qt::Key_4, QStringLiteral("4"), false, QStringLiteral("Reports")},
        {AppShortcut::Knowledge, Qt::Key_5, QStringLiteral("5"), false, QStringLiteral("Knowledge")},
        {AppShortcut::Connections, Qt::Key_6, QStringLiteral("6"), false, QStringLiteral("Connections")},
        {AppShortcut::ClientRail, Qt::Key_Backslash, QStringLiteral("\\"), false, QStringLiteral("Toggle client rail")},
        {AppShortcut::Dock, Qt::Key_Period, QStringLiteral("."), false, QStringLiteral("Toggle agent dock")},
        {AppShortcut::Approvals, Qt::Key_A, QStringLiteral("A"), true, QStringLiteral("Open approvals in the dock")},
    };
    return list;
}

const AppShortcutInfo &info(AppShortcut shortcut)
{
    return all().at(int(shortcut));
}

QString label(AppShortcut shortcut)
{
    const AppShortcutInfo &i = info(shortcut);
    return HostPlatform::shortcut(i.keyLabel, i.shift);
}

QList<QKeySequence> activators(AppShortcut shortcut)
{
    const AppShortcutInfo &i = info(shortcut);
    const Qt::KeyboardModifiers shift = i.shift ? Qt::ShiftModifier : Qt::NoModifier;
    return {QKeySequence(QKeyCombination(Qt::MetaModifier | shift, i.key)),
            QKeySequence(QKeyCombination(Qt::ControlModifier | shift, i.key))};
}

std::optional<AppShortcut> match(int key, Qt::KeyboardModifiers modifiers)
{
    // Comparing the masked value with each single flag rejects both extremes: no modifier gives 0,
    // and Meta with Control equals neither flag.
    const Qt::KeyboardModifiers chord = modifiers & (Qt::MetaModifier | Qt::ControlModifier);
    if (chord != Qt::MetaModifier && chord != Qt::ControlModifier)
        return std::nullopt;
    if (modifiers & (Qt::AltModifier | Qt::KeypadModifier))
        return std::nullopt;
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    // Shift must agree both ways: Control+Shift+A finds Approvals, but Control+A and
    // Control+Shift+K find nothing.
    for (const AppShortcutInfo &i : all())
        if (i.key == key && i.shift == shift)
            return i.value;
    return std::nullopt;
}

std::optional<AppShortcut> match(const QKeyEvent &event)
{
    return match(event.key(), event.modifiers());
}

QList<QShortcut *> install(QWidget *host, std::function<void(AppShortcut)> onTriggered)
{
    QList<QShortcut *> shortcuts;
    for (const AppShortcutInfo &i : all()) {
        const bool digit = i.key >= Qt::Key_0 && i.key <= Qt::Key_9;
        for (const QKeySequence &keys : activators(i.value)) {
            auto *shortcut = new QShortcut(keys, host);
            shortcut->setContext(Qt::WindowShortcut);
            // The host is the context object, so no callback runs after it is destroyed.
            QObject::connect(shortcut, &QShortcut::activated, host,
                             [onTriggered, value = i.value] { onTriggered(value); });
            shortcuts << shortcut;
            if (digit) {
                // A keypad chord that no shortcut names falls back to the same digit of the main
                // row; one that names it and does nothing keeps the keypad out.
                const QKeyCombination chord = keys[0];
                // Has no handler: it claims Control with keypad 1, say, so that the chord cannot
                // fall through to the Home shortcut.
                auto *keypad = new QShortcut(QKeySequence(QKeyCombination(chord.keyboardModifiers() | Qt::KeypadModifier,
                                                                          chord.key())),
                                             host);
                keypad->setContext(Qt::WindowShortcut);
            }
        }
    }
    // Holds 22 entries, two for each of the eleven shortcuts; the twelve keypad ones are left out
    // and belong to the host alone.
    return shortcuts;
}

} // namespace AppShortcuts
