/*
 * Checks how an address string becomes an AppRoute and how that route prints back as a path. Two
 * tables feed parse() and hostileIds(): a row's address is parsed, compared with the expected
 * route, then printed and parsed again, which must give an equal route. The plain addresses also
 * pin the printed path, while the hostile ones show which outside ids are decoded, kept or
 * dropped. The remaining tests cover the id check by itself, the printing of routes with more
 * fields than their section uses, and equality with hashing.
 */
#include "src/app/routes/app_route.h"

#include <QSet>
#include <QTest>

// Lets QTest hold an AppRoute in a table column. The macro specialises a Qt template, so it has to
// stay at global scope and ahead of the first use in addColumn and QFETCH.
Q_DECLARE_METATYPE(AppRoute)

namespace {
// The optional ids come in the order session, report, approval, so a row that needs only an
// approval passes {} for the two before it.
AppRoute project(const QString &id, ShellSection section, std::optional<QString> session = {},
                 std::optional<QString> report = {}, std::optional<QString> approval = {})
{
    return ProjectRoute{id, section, std::move(session), std::move(report), std::move(approval)};
}
} // namespace

class TestAppRoute : public QObject {
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<AppRoute>("expected");
        // The printed path has its own column because it is the canonical form and often differs
        // from the address: both "/" and "" print as "/org".
        QTest::addColumn<QString>("printed");

        QTest::newRow("root") << "/" << AppRoute(OrganisationRoute{}) << "/org";
        QTest::newRow("empty") << "" << AppRoute(OrganisationRoute{}) << "/org";
        QTest::newRow("org") << "/org" << AppRoute(OrganisationRoute{}) << "/org";
        QTest::newRow("doubled and trailing slashes") << "//org//" << AppRoute(OrganisationRoute{}) << "/org";
        QTest::newRow("login") << "/login" << AppRoute(AuthRoute{AuthMode::signIn}) << "/login";
        QTest::newRow("login with more") << "/login/x" << AppRoute(AuthRoute{AuthMode::signIn}) << "/login";
        QTest::newRow("signup") << "/signup" << AppRoute(AuthRoute{AuthMode::signUp}) << "/signup";
        QTest::newRow("forgot") << "/forgot" << AppRoute(AuthRoute{AuthMode::forgot}) << "/forgot";
        // The short form is accepted, but the longer "/welcome/org" is what gets printed.
        QTest::newRow("welcome") << "/welcome" << AppRoute(WelcomeRoute{}) << "/welcome/org";
        QTest::newRow("welcome org") << "/welcome/org" << AppRoute(WelcomeRoute{}) << "/welcome/org";
        QTest::newRow("settings") << "/settings" << AppRoute(SettingsRoute{}) << "/settings";
        QTest::newRow("settings group, extra dropped")
            << "/settings/team/extra" << AppRoute(SettingsRoute{QStringLiteral("team")}) << "/settings/team";
        QTest::newRow("project home") << "/p/abc" << project("abc", ShellSection::home) << "/p/abc";
        // Approvals are not a section of their own: they belong to home, so without an id nothing
        // is left but the project's home path.
        QTest::newRow("approvals without id") << "/p/abc/approvals" << project("abc", ShellSection::home) << "/p/abc";
        QTest::newRow("approval") << "/p/abc/approvals/a1"
                                  << project("abc", ShellSection::home, {}, {}, QStringLiteral("a1"))
                                  << "/p/abc/approvals/a1";
        QTest::newRow("report") << "/p/abc/reports/r1"
                                << project("abc", ShellSection::reports, {}, QStringLiteral("r1"))
                                << "/p/abc/reports/r1";
        QTest::newRow("reports") << "/p/abc/reports" << project("abc", ShellSection::reports) << "/p/abc/reports";
        QTest::newRow("session") << "/p/abc/session/c9"
                                 << project("abc", ShellSection::session, QStringLiteral("c9"))
                                 << "/p/abc/session/c9";
        QTest::newRow("session without chat") << "/p/abc/session" << project("abc", ShellSection::session)
                                              << "/p/abc/session";
        QTest::newRow("campaigns, extra dropped") << "/p/abc/campaigns/x" << project("abc", ShellSection::campaigns)
                                                  << "/p/abc/campaigns";
        QTest::newRow("studio") << "/p/abc/studio" << project("abc", ShellSection::studio) << "/p/abc/studio";
        QTest::newRow("knowledge") << "/p/abc/knowledge" << project("abc", ShellSection::knowledge)
                                   << "/p/abc/knowledge";
        QTest::newRow("connections") << "/p/abc/connections" << project("abc", ShellSection::connections)
                                     << "/p/abc/connections";
        // The segments are p, abc, reports and r1; x and y come after the fourth and are dropped,
        // so the printed path is shorter than the address.
        QTest::newRow("beyond the fourth segment") << "/p/abc/reports/r1/x/y"
                                                   << project("abc", ShellSection::reports, {}, QStringLiteral("r1"))
                                                   << "/p/abc/reports/r1";
        QTest::newRow("query and fragment ignored") << "/p/abc/studio?x=1#top" << project("abc", ShellSection::studio)
                                                    << "/p/abc/studio";
        // Scheme and host are left out, so a full address gives the same route as its path alone.
        QTest::newRow("full address") << "brisko://app/p/abc/knowledge" << project("abc", ShellSection::knowledge)
                                      << "/p/abc/knowledge";
        // An unknown route carries the path it was given and prints it unchanged, instead of
        // falling back to a default page.
        QTest::newRow("unknown project section") << "/p/abc/other" << AppRoute(UnknownRoute{"/p/abc/other"})
                                                 << "/p/abc/other";
        QTest::newRow("p alone") << "/p" << AppRoute(UnknownRoute{"/p"}) << "/p";
        QTest::newRow("unknown first segment") << "/nowhere" << AppRoute(UnknownRoute{"/nowhere"}) << "/nowhere";
    }
    void parse()
    {
        QFETCH(QString, address);
        QFETCH(AppRoute, expected);
        QFETCH(QString, printed);
        const AppRoute route = AppRoute::parse(address);
        QCOMPARE(route, expected);
        QCOMPARE(route.toUri(), printed);
        // The round trip has to hold for shortened addresses too: "/settings/team/extra" prints
        // "/settings/team", which must parse to the same route.
        QCOMPARE(AppRoute::parse(route.toUri()), route);
    }

    void printOnlyTheSectionsField()
    {
        // A reports route that also carries a chat id prints the reports path alone.
        const AppRoute reports = project("abc", ShellSection::reports, QStringLiteral("chat"), QStringLiteral("r1"));
        QCOMPARE(reports.toUri(), QStringLiteral("/p/abc/reports/r1"));
        // Home uses neither the chat nor the report id, so both are left out of the path. Such a
        // route would not survive a round trip, which is why it is built by hand here and not put
        // in the table.
        const AppRoute home = project("abc", ShellSection::home, QStringLiteral("chat"), QStringLiteral("r1"));
        QCOMPARE(home.toUri(), QStringLiteral("/p/abc"));
    }

    // Ids from outside are percent-decoded for the route and encoded again for the path, so
    // nothing an address carries can add a segment. A chat, report or approval id that cannot
    // name a document reads as none; a project id is kept for the shell to report "not found".
    void hostileIds_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<AppRoute>("expected");

        // The path is split before the ids are decoded. Decoding first would turn "a%2F..%2Fusers"
        // into three segments and lose the reports section; this way the slashes end up inside the
        // project id.
        QTest::newRow("encoded slash in project")
            << "/p/a%2F..%2Fusers/reports" << project("a/../users", ShellSection::reports);
        // The bad id is dropped but the section stays, so the result equals the route of
        // "/p/abc/session".
        QTest::newRow("dot-dot chat") << "/p/abc/session/.." << project("abc", ShellSection::session);
        QTest::newRow("encoded slash in chat") << "/p/abc/session/x%2Fmessages" << project("abc", ShellSection::session);
        QTest::newRow("reserved report id") << "/p/abc/reports/__name__" << project("abc", ShellSection::reports);
        QTest::newRow("control character approval") << "/p/abc/approvals/a%00b" << project("abc", ShellSection::home);
        // A settings group is filtered like the document ids: %0A decodes to a newline, and the
        // route falls back to settings without a group.
        QTest::newRow("newline settings group") << "/settings/te%0Aam" << AppRoute(SettingsRoute{});
        // One character over the 1500 that usableIds() still accepts.
        QTest::newRow("overlong report id")
            << QStringLiteral("/p/abc/reports/") + QString(1501, QLatin1Char('r')) << project("abc", ShellSection::reports);
        // %3F and %23 decode to ? and # only after the query and fragment have been cut off.
        // Printing must encode them again, or the second parse would end the path at "a".
        QTest::newRow("query characters stay in the id")
            << "/p/a%3Fb%23c/studio" << project("a?b#c", ShellSection::studio);
        QTest::newRow("unicode id") << "/p/%C3%A9t%C3%A9" << project(QStringLiteral("été"), ShellSection::home);
    }
    void hostileIds()
    {
        QFETCH(QString, address);
        QFETCH(AppRoute, expected);
        const AppRoute route = AppRoute::parse(address);
        QCOMPARE(route, expected);
        // The printed text is not pinned here, but the round trip fails if toUri() leaves a
        // special character bare: "a/../users" would then read as several segments.
        QCOMPARE(AppRoute::parse(route.toUri()), route);
    }

    void usableIds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("usable");
        QTest::newRow("plain") << "Ab3xYz09" << true;
        // Dots are refused only when they make up the whole id, as in the "." and ".." rows.
        QTest::newRow("dots inside") << "a.b" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("dot-dot") << ".." << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("reserved") << "__x__" << false;
        // Four underscores both start and end with a double underscore, so they count as reserved
        // even with nothing in between.
        QTest::newRow("underscores alone") << "____" << false;
        QTest::newRow("tab") << "a\tb" << false;
        // The limit counts bytes. These ids are plain ASCII, one byte a character in UTF-8, so
        // 1500 is the last length accepted and 1501 the first refused.
        QTest::newRow("1500 bytes") << QString(1500, QLatin1Char('x')) << true;
        QTest::newRow("1501 bytes") << QString(1501, QLatin1Char('x')) << false;
        // Half of a surrogate pair is not a character and has no valid UTF-8 form.
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << false;
    }
    void usableIds()
    {
        QFETCH(QString, id);
        QFETCH(bool, usable);
        QCOMPARE(AppRoute::isUsableId(id), usable);
    }

    void equalityAndHash()
    {
        QSet<AppRoute> set;
        set << AppRoute(OrganisationRoute{}) << AppRoute(OrganisationRoute{}) << AppRoute(WelcomeRoute{})
            << project("a", ShellSection::home) << project("a", ShellSection::home)
            << project("a", ShellSection::home, {}, {}, QStringLiteral("x")) << AppRoute(AuthRoute{AuthMode::signUp});
        // Seven routes go in and two are repeats, the organisation and the plain home of "a". The
        // home with approval "x" counts separately, so the approval id takes part in equality.
        QCOMPARE(set.size(), 5);
        // Both sides hold the same kind of route, so these two checks fail if equality looks at
        // the kind and not at the fields.
        QVERIFY(AppRoute(AuthRoute{AuthMode::signIn}) != AppRoute(AuthRoute{AuthMode::forgot}));
        QVERIFY(AppRoute(SettingsRoute{}) != AppRoute(SettingsRoute{QStringLiteral("team")}));
    }
};

QTEST_GUILESS_MAIN(TestAppRoute)
#include "test_app_route.moc"
