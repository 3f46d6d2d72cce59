/*
 * Describes the groups of the settings screen: their slugs, labels, icons and place in the rail.
 * fromSlug inverts slug by searching all(), and railFor filters a fixed table of headings by
 * label. A new group therefore has to be added to the switches, to all() so that its slug can be
 * read back, and to the rail table so that it is listed.
 */
#include "src/features/settings/models/settings_group.h"

namespace settings_group {

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const QList<SettingsGroup> &all()
{
    static const QList<SettingsGroup> groups{SettingsGroup::account, SettingsGroup::organisation,
                                             SettingsGroup::members, SettingsGroup::aiProvider,
                                             SettingsGroup::privacy, SettingsGroup::appearance,
                                             SettingsGroup::keyboard, SettingsGroup::support};
    return groups;
}

// Slugs are separate from labels and need not follow the enum names: support is "help", and
// organisation is labelled "General". Each must be unique, since fromSlug returns the first match.
QString slug(SettingsGroup group)
{
    switch (group) {
    case SettingsGroup::account: return QStringLiteral("account");
    case SettingsGroup::organisation: return QStringLiteral("organisation");
    case SettingsGroup::members: return QStringLiteral("members");
    case SettingsGroup::aiProvider: return QStringLiteral("ai-provider");
    case SettingsGroup::privacy: return QStringLiteral("privacy");
    case SettingsGroup::appearance: return QStringLiteral("appearance");
    case SettingsGroup::keyboard: return QStringLiteral("keyboard");
    case SettingsGroup::support: return QStringLiteral("help");
    }
    return QStringLiteral("account");
}

// The comparison is exact, including case. "help" gives support, while "Help", an unknown slug or
// no text at all gives account.
SettingsGroup fromSlug(const std::optional<QString> &text)
{
    if (text) {
        for (SettingsGroup group : all()) {
            if (slug(group) == *text)
                return group;
        }
    }
    return SettingsGroup::account;
}

QString label(SettingsGroup group)
{
    switch (group) {
    case SettingsGroup::account: return QStringLiteral("Account");
    case SettingsGroup::organisation: return QStringLiteral("General");
    case SettingsGroup::members: return QStringLiteral("Members");
    case SettingsGroup::aiProvider: return QStringLiteral("AI provider");
    case SettingsGroup::privacy: return QStringLiteral("Privacy & legal");
    case SettingsGroup::appearance: return QStringLiteral("Appearance");
    case SettingsGroup::keyboard: return QStringLiteral("Keyboard");
    case SettingsGroup::support: return QStringLiteral("Get help");
    }
    return {};
}

QString icon(SettingsGroup group)
{
    switch (group) {
    case SettingsGroup::account: return QStringLiteral("user");
    case SettingsGroup::organisation: return QStringLiteral("building-2");
    case SettingsGroup::members: return QStringLiteral("users");
    case SettingsGroup::aiProvider: return QStringLiteral("key-round");
    case SettingsGroup::privacy: return QStringLiteral("shield");
    case SettingsGroup::appearance: return QStringLiteral("palette");
    case SettingsGroup::keyboard: return QStringLiteral("keyboard");
    case SettingsGroup::support: return QStringLiteral("life-buoy");
    }
    return {};
}

// Matches the trimmed query against the labels only, ignoring case; heading titles and slugs are
// not searched. For " PR " the needle is "pr", which keeps AI provider under Organisation and
// Privacy & legal under More, while the You heading disappears. A blank query keeps the whole
// table.
QList<RailHeading> railFor(const QString &query)
{
    static const QList<RailHeading> table{
        {QStringLiteral("You"), {SettingsGroup::account, SettingsGroup::appearance, SettingsGroup::keyboard}},
        {QStringLiteral("Organisation"), {SettingsGroup::organisation, SettingsGroup::members, SettingsGroup::aiProvider}},
        {QStringLiteral("More"), {SettingsGroup::privacy, SettingsGroup::support}},
    };
    const QString needle = query.trimmed().toLower();
    QList<RailHeading> kept;
    for (const RailHeading &heading : table) {
        // Each heading is copied with an empty group list, so filtering leaves the shared static
        // table untouched.
        RailHeading left{heading.title, {}};
        for (SettingsGroup group : heading.groups) {
            if (needle.isEmpty() || label(group).toLower().contains(needle))
                left.groups << group;
        }
        // Headings without a matching group are dropped, so an empty result means that nothing
        // matched.
        if (!left.groups.isEmpty())
            kept << left;
    }
    return kept;
}

// Trims the query as railFor does but keeps the user's own capitals.
QString noMatchLine(const QString &query)
{
    return QStringLiteral("No settings match \u201C") + query.trimmed() + QStringLiteral("\u201D.");
}

} // namespace settings_group
