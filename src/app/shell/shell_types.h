#pragma once

#include <QString>

#include <optional>

// The enumerations of the shell's navigation state. Their order is the index used wherever a
// section or tab is looked up by position.

// What the work area shows. The first seven need a selected project.
enum class ShellSection { home, campaigns, studio, reports, knowledge, connections, session, organisation, settings };

// Where the user is in start-up and sign-in.
enum class ShellStage { booting, signedOut, needsOrganisation, ready };

// Width class of the window: full from 1280 logical pixels, compact from 1024, tablet from 768,
// phone below.
enum class ShellBreakpoint { full, compact, tablet, phone };

// Tabs of the agent dock.
enum class DockTab { agent, approvals, activity };

inline constexpr int kShellSectionCount = 9;

// The section's name: its analytics screen name and its path segment.
QString toWire(ShellSection section);
std::optional<ShellSection> shellSectionFromWire(const QString &name);

// The label the phone shell and its notices use ("All clients" for organisation).
QString displayLabel(ShellSection section);

// Whether the section shows a selected project's work.
constexpr bool needsProject(ShellSection section)
{
    return section != ShellSection::organisation && section != ShellSection::settings;
}

QString toWire(ShellStage stage);
QString toWire(ShellBreakpoint breakpoint);
QString toWire(DockTab tab);

// The width class for an available width in logical pixels.
ShellBreakpoint breakpointForWidth(qreal width);
