#pragma once

#include <QList>
#include <QString>

#include <optional>

// The pages of the settings screen, in rail order within their headings. The slug is what the
// shell controller stores and the address carries ("/settings/ai-provider").
enum class SettingsGroup { account, organisation, members, aiProvider, privacy, appearance, keyboard, support };

namespace settings_group {

const QList<SettingsGroup> &all();
QString slug(SettingsGroup group);
// The first group whose slug is exactly `slug`; account when none matches or there is none.
SettingsGroup fromSlug(const std::optional<QString> &slug);
QString label(SettingsGroup group);
QString icon(SettingsGroup group);

struct RailHeading {
    QString title;
    QList<SettingsGroup> groups;
};
// The rail's headings with the groups whose label contains the query (trimmed, any case);
// headings left without a group are dropped.
QList<RailHeading> railFor(const QString &query);
// The line under an empty rail.
QString noMatchLine(const QString &query);

} // namespace settings_group
