/*
 * Translates between address text and typed routes. Parsing cuts the address down to its path,
 * splits it at slashes and picks a route by the first segment, handing project paths to a second
 * parser; printing visits the route's variant and builds the path again. Segments are split while
 * still percent-encoded and decoded one at a time, so an encoded slash inside an id never becomes
 * a separator. Hashing and debug output work on the same variant, so a new kind of route needs an
 * overload in both the printer and the hasher.
 */
#include "src/app/routes/app_route.h"

#include <QDebug>
#include <QUrl>

namespace {

// Escapes slashes along with other reserved characters, so the id "a/b" becomes "a%2Fb" and stays
// one segment. The result is pure ASCII, which makes the Latin-1 conversion lossless.
QString encodeSegment(const QString &segment)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(segment));
}

QString decodeSegment(const QString &segment)
{
    return QUrl::fromPercentEncoding(segment.toUtf8());
}

// The path part of an address: after a scheme and host when there are any, before a query or
// fragment.
QString pathOf(const QString &address)
{
    const QUrl url(address);
    // The path is asked for fully encoded, since decoding it here would turn an escaped slash into
    // a separator before the split.
    if (url.isValid() && !url.scheme().isEmpty())
        return url.path(QUrl::FullyEncoded);
    // A bare path is cut at whichever mark comes first: in "/p/a#x?y" the question mark is at 6
    // and the hash at 4, so "/p/a" remains.
    qsizetype end = address.size();
    for (const QChar stop : {QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = address.indexOf(stop);
        if (at >= 0 && at < end)
            end = at;
    }
    return address.left(end);
}

// A missing segment and an unusable one give the same result, so the route still opens its
// section, just without an id.
std::optional<QString> usableOrNone(const QStringList &segments, qsizetype index)
{
    if (index >= segments.size())
        return std::nullopt;
    // Decoding comes before the check, so "%2E%2E" is judged as ".." and refused.
    const QString id = decodeSegment(segments.at(index));
    if (!AppRoute::isUsableId(id))
        return std::nullopt;
    return id;
}

QString projectPath(const ProjectRoute &route)
{
    const QString base = QStringLiteral("/p/") + encodeSegment(route.projectId);
    const auto withId = [&base](const QString &tail, const std::optional<QString> &id) -> QString {
        if (id)
            return base + tail + QLatin1Char('/') + encodeSegment(*id);
        return base + tail;
    };
    switch (route.section) {
    case ShellSection::home:
        // Approvals are shown within home, so the id alone decides the path: project 42 prints
        // "/p/42", and with approval a1 "/p/42/approvals/a1".
        return route.approvalId ? withId(QStringLiteral("/approvals"), route.approvalId) : base;
    case ShellSection::campaigns: return base + QStringLiteral("/campaigns");
    case ShellSection::studio: return base + QStringLiteral("/studio");
    case ShellSection::knowledge: return base + QStringLiteral("/knowledge");
    case ShellSection::connections: return base + QStringLiteral("/connections");
    case ShellSection::reports: return withId(QStringLiteral("/reports"), route.reportId);
    case ShellSection::session: return withId(QStringLiteral("/session"), route.sessionId);
    // These last two sections do not belong to a project. Their paths leave the project id out,
    // and parsing them gives an organisation or settings route rather than a project route.
    case ShellSection::organisation: return QStringLiteral("/org");
    case ShellSection::settings: return QStringLiteral("/settings");
    }
    return base;
}

// Needs at least two segments, which the caller checks before calling.
AppRoute parseProject(const QStringList &segments, const QString &path)
{
    ProjectRoute route;
    // Not run through the usability check, unlike the optional ids further down.
    route.projectId = decodeSegment(segments.at(1));
    if (segments.size() == 2)
        return route;
    // Compared as written, without decoding. Segments beyond those a section reads are ignored, so
    // "/p/42/campaigns/x" still opens campaigns.
    const QString &kind = segments.at(2);
    if (kind == QLatin1String("campaigns"))
        route.section = ShellSection::campaigns;
    else if (kind == QLatin1String("studio"))
        route.section = ShellSection::studio;
    else if (kind == QLatin1String("knowledge"))
        route.section = ShellSection::knowledge;
    else if (kind == QLatin1String("connections"))
        route.section = ShellSection::connections;
    else if (kind == QLatin1String("reports")) {
        route.section = ShellSection::reports;
        // Index 3 follows the "p", the project id and the section name: "/p/42/reports/r1" gives
        // r1.
        route.reportId = usableOrNone(segments, 3);
    } else if (kind == QLatin1String("session")) {
        route.section = ShellSection::session;
        route.sessionId = usableOrNone(segments, 3);
    } else if (kind == QLatin1String("approvals")) {
        route.section = ShellSection::home;
        route.approvalId = usableOrNone(segments, 3);
    } else {
        // An unknown section discards the project id already read and keeps the whole path
        // instead.
        return UnknownRoute{path};
    }
    return route;
}

} // namespace

bool AppRoute::isUsableId(const QString &id)
{
    // The limit counts UTF-8 bytes, not characters: 750 two-byte letters make exactly 1500 and
    // pass, 751 do not.
    if (id.isEmpty() || id.toUtf8().size() > 1500)
        return false;
    if (id == QLatin1String(".") || id == QLatin1String(".."))
        return false;
    // The length test keeps the two pairs of underscores from overlapping: "___" starts and ends
    // with a pair but passes, while "____" is refused.
    if (id.size() >= 4 && id.startsWith(QLatin1String("__")) && id.endsWith(QLatin1String("__")))
        return false;
    // Refuses unpaired surrogates, which have no UTF-8 form and would not survive encoding into a
    // path and back.
    if (!id.isValidUtf16())
        return false;
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        if (u == u'/' || u < 0x20 || (u >= 0x7f && u <= 0x9f))
            return false;
    }
    return true;
}

AppRoute AppRoute::parse(const QString &address)
{
    const QString path = pathOf(address);
    // Empty parts are skipped, so repeated and trailing slashes do not matter: "//p//42/" reads
    // like "/p/42". An empty address or a lone slash leaves no segments.
    const QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.isEmpty())
        return OrganisationRoute{};
    const QString &first = segments.first();
    if (first == QLatin1String("login"))
        return AuthRoute{AuthMode::signIn};
    if (first == QLatin1String("signup"))
        return AuthRoute{AuthMode::signUp};
    if (first == QLatin1String("forgot"))
        return AuthRoute{AuthMode::forgot};
    if (first == QLatin1String("welcome"))
        return WelcomeRoute{};
    if (first == QLatin1String("org"))
        return OrganisationRoute{};
    if (first == QLatin1String("settings"))
        return SettingsRoute{usableOrNone(segments, 1)};
    // A bare "/p" names no project and falls through to the unknown route.
    if (first == QLatin1String("p") && segments.size() >= 2)
        return parseProject(segments, path);
    // The path is kept undecoded, so printing the route gives back the text that was read.
    return UnknownRoute{path};
}

QString AppRoute::toUri() const
{
    // One overload for each alternative of the variant; leaving one out stops the visit from
    // compiling.
    struct Printer {
        QString operator()(const AuthRoute &r) const
        {
            switch (r.mode) {
            case AuthMode::signIn: return QStringLiteral("/login");
            case AuthMode::signUp: return QStringLiteral("/signup");
            case AuthMode::forgot: return QStringLiteral("/forgot");
            }
            return QStringLiteral("/login");
        }
        // Only the first segment matters when this is parsed, so the "/org" tail does not affect
        // the round trip.
        QString operator()(const WelcomeRoute &) const { return QStringLiteral("/welcome/org"); }
        QString operator()(const OrganisationRoute &) const { return QStringLiteral("/org"); }
        QString operator()(const SettingsRoute &r) const
        {
            return r.group ? QStringLiteral("/settings/") + encodeSegment(*r.group) : QStringLiteral("/settings");
        }
        QString operator()(const ProjectRoute &r) const { return projectPath(r); }
        QString operator()(const UnknownRoute &r) const { return r.path; }
    };
    return std::visit(Printer{}, m_value);
}

size_t qHash(const AppRoute &route, size_t seed)
{
    // Equal routes must hash alike, so the overloads use only fields that equality compares. The
    // small numbers and words keep different kinds with similar contents apart.
    struct Hasher {
        size_t seed;
        size_t operator()(const AuthRoute &r) const { return qHashMulti(seed, 1, static_cast<int>(r.mode)); }
        size_t operator()(const WelcomeRoute &) const { return qHash(QStringLiteral("welcome"), seed); }
        size_t operator()(const OrganisationRoute &) const { return qHash(QStringLiteral("org"), seed); }
        // An absent group hashes like an empty one. The two are unequal but may share a hash,
        // since the container then falls back on comparison.
        size_t operator()(const SettingsRoute &r) const { return qHashMulti(seed, 4, r.group.value_or(QString())); }
        size_t operator()(const ProjectRoute &r) const
        {
            return qHashMulti(seed, 5, r.projectId, static_cast<int>(r.section), r.sessionId.value_or(QString()),
                              r.reportId.value_or(QString()), r.approvalId.value_or(QString()));
        }
        size_t operator()(const UnknownRoute &r) const { return qHashMulti(seed, 6, r.path); }
    };
    return std::visit(Hasher{seed}, route.value());
}

QDebug operator<<(QDebug debug, const AppRoute &route)
{
    // Restores the stream's spacing on return, so that nospace() does not affect what the caller
    // prints next.
    QDebugStateSaver saver(debug);
    debug.nospace() << "AppRoute(" << route.toUri() << ')';
    return debug;
}
