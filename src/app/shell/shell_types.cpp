/*
 * Turns the shell's enumerations into wire names and labels, and sorts a window width into its
 * class. Sections are looked up by position in one name table that serves both directions, so a
 * section written and read back is the same section. Stages, breakpoints and dock tabs go through
 * switches and are only written here.
 */
#include "src/app/shell/shell_types.h"

#include <array>

namespace {
// Entry i names the section whose enum value is i, so this list has to follow the order of
// ShellSection: swapping two names here would swap two sections on the wire.
constexpr std::array<const char *, kShellSectionCount> kSectionNames = {
    "home", "campaigns", "studio", "reports", "knowledge", "connections", "session", "organisation", "settings"};
} // namespace

QString toWire(ShellSection section)
{
    return QString::fromLatin1(kSectionNames[static_cast<size_t>(section)]);
}

std::optional<ShellSection> shellSectionFromWire(const QString &name)
{
    // The comparison is exact, so "home" finds index 0 while "Home" finds no section.
    for (size_t i = 0; i < kSectionNames.size(); ++i) {
        if (name == QLatin1String(kSectionNames[i]))
            return static_cast<ShellSection>(i);
    }
    return std::nullopt;
}

QString displayLabel(ShellSection section)
{
    switch (section) {
    case ShellSection::home: return QStringLiteral("Home");
    case ShellSection::campaigns: return QStringLiteral("Campaigns");
    case ShellSection::studio: return QStringLiteral("Studio");
    case ShellSection::reports: return QStringLiteral("Reports");
    case ShellSection::knowledge: return QStringLiteral("Knowledge");
    case ShellSection::connections: return QStringLiteral("Connections");
    case ShellSection::session: return QStringLiteral("Session");
    case ShellSection::organisation: return QStringLiteral("All clients");
    case ShellSection::settings: return QStringLiteral("Settings");
    }
    return {};
}

QString toWire(ShellStage stage)
{
    switch (stage) {
    case ShellStage::booting: return QStringLiteral("booting");
    case ShellStage::signedOut: return QStringLiteral("signedOut");
    case ShellStage::needsOrganisation: return QStringLiteral("needsOrganisation");
    case ShellStage::ready: return QStringLiteral("ready");
    }
    return {};
}

QString toWire(ShellBreakpoint breakpoint)
{
    switch (breakpoint) {
    case ShellBreakpoint::full: return QStringLiteral("full");
    case ShellBreakpoint::compact: return QStringLiteral("compact");
    case ShellBreakpoint::tablet: return QStringLiteral("tablet");
    case ShellBreakpoint::phone: return QStringLiteral("phone");
    }
    return {};
}

QString toWire(DockTab tab)
{
    switch (tab) {
    case DockTab::agent: return QStringLiteral("agent");
    case DockTab::approvals: return QStringLiteral("approvals");
    case DockTab::activity: return QStringLiteral("activity");
    }
    return {};
}

ShellBreakpoint breakpointForWidth(qreal width)
{
    // The tests run from widest to narrowest, so each needs only a lower bound: 1100 fails 1280,
    // passes 1024 and is compact; 767.5 fails all three and is phone.
    if (width >= 1280)
        return ShellBreakpoint::full;
    if (width >= 1024)
        return ShellBreakpoint::compact;
    if (width >= 768)
        return ShellBreakpoint::tablet;
    return ShellBreakpoint::phone;
}
