#pragma once

#include "src/app/shell/shell_types.h"
#include "src/features/accounts/models/auth_mode.h"

#include <QHashFunctions>
#include <QString>

#include <optional>
#include <variant>

struct AuthRoute {
    AuthMode mode = AuthMode::signIn;
    friend bool operator==(const AuthRoute &, const AuthRoute &) = default;
};

struct WelcomeRoute {
    friend bool operator==(const WelcomeRoute &, const WelcomeRoute &) = default;
};

struct OrganisationRoute {
    friend bool operator==(const OrganisationRoute &, const OrganisationRoute &) = default;
};

struct SettingsRoute {
    std::optional<QString> group;
    friend bool operator==(const SettingsRoute &, const SettingsRoute &) = default;
};

struct ProjectRoute {
    QString projectId;
    ShellSection section = ShellSection::home;
    std::optional<QString> sessionId;
    std::optional<QString> reportId;
    std::optional<QString> approvalId;
    friend bool operator==(const ProjectRoute &, const ProjectRoute &) = default;
};

// A path that matches no route; it opens the organisation section.
struct UnknownRoute {
    QString path;
    friend bool operator==(const UnknownRoute &, const UnknownRoute &) = default;
};

// One value of the application's address path. Two routes are equal when they are of the same
// kind with equal fields.
class AppRoute {
public:
    using Value = std::variant<AuthRoute, WelcomeRoute, OrganisationRoute, SettingsRoute, ProjectRoute, UnknownRoute>;

    AppRoute() : m_value(OrganisationRoute{}) {}
    template <typename T, typename = std::enable_if_t<std::is_constructible_v<Value, T>>>
    AppRoute(T value) : m_value(std::move(value)) {}

    // The route of an address: only its path is read (scheme, host, query and fragment are not).
    // Ids are percent-decoded. A project id is kept as written, so that the shell can report a
    // link to a project it cannot open as "not found"; a chat, report or approval id that could
    // not name a document is dropped.
    static AppRoute parse(const QString &address);

    // The path, without scheme or host; ids are percent-encoded so the path parses back to the
    // same route.
    QString toUri() const;

    const Value &value() const { return m_value; }
    template <typename T> const T *as() const { return std::get_if<T>(&m_value); }
    template <typename T> bool is() const { return std::holds_alternative<T>(m_value); }

    friend bool operator==(const AppRoute &, const AppRoute &) = default;

    // Whether text taken from an address can name a document: not empty, at most 1500 bytes,
    // no slash, not "." or "..", not of the reserved form __x__, and no control characters.
    static bool isUsableId(const QString &id);

private:
    Value m_value;
};

size_t qHash(const AppRoute &route, size_t seed = 0);

QDebug operator<<(QDebug debug, const AppRoute &route);
