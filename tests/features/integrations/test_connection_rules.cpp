/*
 * Checks the rules behind connecting an ad account by calling them directly: the consent address
 * of a platform, the sorting of errors into "reconnect needed" or not, and the reading of two
 * server replies. Most checks are tables: a slot ending in _data adds the rows, and its partner
 * fetches the columns by name, so a column's name and type must agree in both. The reply tables
 * carry a `readable` flag that decides whether the partner expects an exception or goes on to the
 * fields. The reconnect sentence has no table, because its cases differ in which call they make.
 */
#include "src/core/firebase/server_function_error.h"
#include "src/features/integrations/config/oauth_config.h"
#include "src/features/integrations/models/link_codes_and_capabilities.h"
#include "src/features/integrations/utils/reconnect_handling.h"

#include <QtTest>

using Map = QVariantMap;
// Test columns pass through Qt's metatype system; this makes the optional platform usable in
// addColumn and QFETCH. An empty optional then means "no platform named".
Q_DECLARE_METATYPE(std::optional<AdPlatform>)

class TestConnectionRules : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls a _data slot itself just before its partner and runs the partner once per row;
    // the two are tied by name alone, so rename them together.
    void consentAddresses_data();
    void consentAddresses();
    void reconnectClassifier_data();
    void reconnectClassifier();
    void reconnectSentence();
    void capabilityReport_data();
    void capabilityReport();
    void linkCode_data();
    void linkCode();
};

// The expected value is the whole encoded address, so the order of the parameters and their
// escaping are checked along with their values. A parameter added or moved in the address builder
// must be changed in its row too.
void TestConnectionRules::consentAddresses_data()
{
    QTest::addColumn<int>("platform");
    QTest::addColumn<QByteArray>("expected");
    // The common start of the redirect address, already percent-encoded because it is itself a
    // query value. The settings in consentAddresses take their origin from the build, so a build
    // with another functions origin fails all five rows.
    const QByteArray fn = "https%3A%2F%2Fus-central1-brisko-app.cloudfunctions.net%2F";
    QTest::newRow("google") << int(AdPlatform::google)
                            << "https://accounts.google.com/o/oauth2/v2/auth?client_id=g-id&redirect_uri=" + fn
            + "googleOauthCallback&state=S1&response_type=code&scope=https%3A%2F%2Fwww.googleapis.com%2Fauth%2Fadwords"
              "&access_type=offline&prompt=consent";
    QTest::newRow("meta") << int(AdPlatform::meta)
                          << "https://www.facebook.com/v21.0/dialog/oauth?client_id=m-id&redirect_uri=" + fn
            + "metaOauthCallback&state=S1&response_type=code&scope=public_profile%2Cads_read%2Cads_management%2C"
              "business_management%2Cpages_show_list%2Cpages_manage_ads&auth_type=rerequest";
    QTest::newRow("pinterest") << int(AdPlatform::pinterest)
                               << "https://www.pinterest.com/oauth/?client_id=p-id&redirect_uri=" + fn
            + "pinterestOauthCallback&state=S1&response_type=code&scope=ads%3Aread%2Cads%3Awrite%2Cuser_accounts%3Aread%2C"
              "boards%3Aread%2Cboards%3Awrite%2Cpins%3Aread%2Cpins%3Awrite";
    // LinkedIn's scopes are separated by spaces, which the encoder writes as plus signs; the Meta
    // and Pinterest rows use commas, written as %2C.
    QTest::newRow("linkedin") << int(AdPlatform::linkedin)
                              << "https://www.linkedin.com/oauth/v2/authorization?client_id=l-id&redirect_uri=" + fn
            + "linkedinOauthCallback&state=S1&response_type=code&scope=r_ads+r_ads_reporting+rw_ads+r_organization_admin+"
              "w_organization_social";
    // TikTok differs in shape: the id goes under app_id, state comes before the redirect address,
    // and neither response_type nor scope is sent.
    QTest::newRow("tiktok") << int(AdPlatform::tiktok)
                            << "https://business-api.tiktok.com/portal/auth?app_id=t-id&state=S1&redirect_uri=" + fn
            + "tiktokOauthCallback";
}

void TestConnectionRules::consentAddresses()
{
    QFETCH(int, platform);
    QFETCH(QByteArray, expected);
    // The ids are given by position: Meta, Google, TikTok, LinkedIn, Pinterest. Each has its own
    // letter, so two swapped fields show up as a wrong client_id in a row.
    OAuthSettings settings{QStringLiteral("m-id"), QStringLiteral("g-id"), QStringLiteral("t-id"), QStringLiteral("l-id"),
                           QStringLiteral("p-id"), OAuthSettings::fromBuild().functionsOrigin};
    // Compared in encoded form, since a decoded address would hide a missing or doubled escape.
    QCOMPARE(authDialogUrl(AdPlatform(platform), QStringLiteral("S1"), settings).toEncoded(), expected);
    // Form-style encoding: the space becomes a plus, the separators & and = are escaped so they
    // can't split the query, ~ stays, and é is escaped as its two UTF-8 bytes C3 A9.
    QCOMPARE(encodeQueryComponent(QStringLiteral("a b&c=d~é")), QByteArray("a+b%26c%3Dd~%C3%A9"));
}

void TestConnectionRules::reconnectClassifier_data()
{
    QTest::addColumn<bool>("serverFailure"); // else a plain error with `message` as its text
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QVariant>("details");
    QTest::addColumn<bool>("isAuth");
    QTest::addColumn<std::optional<AdPlatform>>("platform");
    using P = std::optional<AdPlatform>;
    // An invalid QVariant, for a failure that carries no details.
    const QVariant none;
    // This row and the next share one message and differ in code alone: permission-denied lets the
    // words count as a lost authorisation, internal does not.
    QTest::newRow("permission denied, token revoked") << true << "permission-denied" << "Token has been expired or revoked." << none << true << P{};
    QTest::newRow("internal, same words") << true << "internal" << "Token has been expired or revoked." << none << false << P{};
    // The flag in the details is enough by itself, even though neither the code nor the text
    // "INTERNAL" says anything about access.
    QTest::newRow("needsReconnect with platform") << true << "internal" << "INTERNAL"
                                                  << QVariant(Map{{"needsReconnect", true}, {"platform", "google"}}) << true
                                                  << P{AdPlatform::google};
    // The flag must be a real boolean. QVariant would convert the text "true" to true, so a plain
    // toBool() in the classifier would break this row.
    QTest::newRow("needsReconnect as text") << true << "internal" << "Something failed"
                                            << QVariant(Map{{"needsReconnect", "true"}}) << false << P{};
    // Unauthenticated without a platform is about the user's own sign-in, which reconnecting an ad
    // account can't cure. The next row has the same code but names a platform in its details, and
    // so counts.
    QTest::newRow("own sign-in expired") << true << "unauthenticated" << "The sign-in token is invalid or has expired."
                                         << none << false << P{};
    QTest::newRow("unauthenticated naming a platform") << true << "unauthenticated" << "Token expired"
                                                       << QVariant(Map{{"platform", "tiktok"}}) << true << P{AdPlatform::tiktok};
    // The two answers are independent: an error can ask for a reconnect while its platform stays
    // empty because the id is not known.
    QTest::newRow("unknown platform id names none") << true << "failed-precondition" << "Please reconnect"
                                                    << QVariant(Map{{"platform", "youtube"}}) << true << P{};
    // The text holds "meta" inside "metadata", so a plain substring search would blame Meta; the
    // platform must be found as a whole word, which here leaves google.
    QTest::newRow("metadata is not Meta") << false << "" << "metadata for google ads failed: invalid_grant" << none << true
                                          << P{AdPlatform::google};
    QTest::newRow("whole word meta") << false << "" << "meta: access expired" << none << true << P{AdPlatform::meta};
    QTest::newRow("facebook") << false << "" << "Error validating access token: Facebook session" << none << true
                              << P{AdPlatform::meta};
    QTest::newRow("label") << false << "" << "LinkedIn Ads said auth_expired" << none << true << P{AdPlatform::linkedin};
    QTest::newRow("ordinary") << false << "" << "Network unreachable" << none << false << P{};
}

// Builds both kinds of error from the row and hands one to the classifier, so server failures and
// plain exceptions go through the same two functions.
void TestConnectionRules::reconnectClassifier()
{
    QFETCH(bool, serverFailure);
    QFETCH(QString, code);
    QFETCH(QString, message);
    QFETCH(QVariant, details);
    QFETCH(bool, isAuth);
    QFETCH(std::optional<AdPlatform>, platform);
    const ServerFunctionError failure(code, message, details);
    const std::runtime_error plain(message.toStdString());
    // A reference to the base keeps the object's real type, so the classifier can still find the
    // code and details of a server failure behind std::exception.
    const std::exception &error = serverFailure ? static_cast<const std::exception &>(failure) : plain;
    QCOMPARE(isIntegrationAuthError(error), isAuth);
    QCOMPARE(platformFromAuthError(error), platform);
}

// Covers the three sources of the sentence: a platform's name filled into the standard text, the
// server's own readable message, and the standard text with no platform known.
void TestConnectionRules::reconnectSentence()
{
    const ServerFunctionError internal(QStringLiteral("internal"), QStringLiteral("INTERNAL"),
                                       Map{{"needsReconnect", true}, {"platform", "google"}});
    QCOMPARE(authErrorUserMessage(internal, platformFromAuthError(internal)),
             QStringLiteral("Google Ads access expired or was revoked. Reconnect in Integrations to re-authorize ad accounts."));
    // A readable server message wins over the standard sentence, even with a platform passed in,
    // and loses its surrounding blanks.
    const ServerFunctionError readable(QStringLiteral("failed-precondition"), QStringLiteral("  Reconnect your account.  "));
    QCOMPARE(authErrorUserMessage(readable, AdPlatform::meta), QStringLiteral("Reconnect your account."));
    QCOMPARE(authErrorUserMessage(std::runtime_error("x")),
             QStringLiteral("This platform access expired or was revoked. Reconnect in Integrations to re-authorize ad accounts."));

    QString shown, action;
    int ms = 0;
    bool opened = false;
    // The notifier given here runs the action at once, as if the user had pressed it, so `opened`
    // proves that the action leads to the last callback. All results are plain locals filled
    // during the call.
    showReconnectSnackBar(nullptr, internal,
                          [&](QWidget *, const QString &text, const QString &label, std::function<void()> run, int duration) {
                              shown = text, action = label, ms = duration;
                              run();
                          },
                          [&opened] { opened = true; });
    QVERIFY(shown.startsWith(QStringLiteral("Google Ads access expired")));
    QCOMPARE(action, QStringLiteral("Reconnect"));
    QCOMPARE(ms, 8000);
    QVERIFY(opened);
}

void TestConnectionRules::capabilityReport_data()
{
    QTest::addColumn<QVariant>("reply");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QStringList>("gaps");
    // Of the three gap entries, the text "x" is skipped while the map without a capability stays
    // as an empty name, which gives "Spark Ads" and "".
    QTest::newRow("two maps and a text") << QVariant(Map{{"connected", true},
                                                         {"gaps", QVariantList{Map{{"capability", "Spark Ads"}}, "x",
                                                                               Map{{"needs", "scope"}}}},
                                                         {"canCreate", QVariantList{"video", 3}},
                                                         {"resolution", "Ask an admin"}})
                                         << true << QStringList{"Spark Ads", ""};
    // A wrong type is not treated alike everywhere: gaps that are not a list count as no gaps, but
    // a text for connected or a number for needs, in the rows below, makes the whole reply
    // unreadable.
    QTest::newRow("gaps not a list") << QVariant(Map{{"gaps", "none"}}) << true << QStringList{};
    QTest::newRow("connected as text") << QVariant(Map{{"connected", "true"}}) << false << QStringList{};
    QTest::newRow("needs not text") << QVariant(Map{{"gaps", QVariantList{Map{{"needs", 3}}}}}) << false << QStringList{};
    QTest::newRow("not a map") << QVariant(QVariantList{}) << false << QStringList{};
}

void TestConnectionRules::capabilityReport()
{
    QFETCH(QVariant, reply);
    QFETCH(bool, readable);
    QFETCH(QStringList, gaps);
    if (!readable) {
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, TikTokCapabilityReport::fromResponse(reply));
        return;
    }
    const TikTokCapabilityReport report = TikTokCapabilityReport::fromResponse(reply);
    QCOMPARE(report.capabilityNames(), gaps);
    // The one row with gaps is also the one that fills the other fields, so they are checked only
    // then. The number 3 in canCreate is expected back as the text "3".
    if (!gaps.isEmpty()) {
        QVERIFY(report.connected);
        QCOMPARE(report.canCreate, QStringList({"video", "3"}));
        QCOMPARE(report.resolution.value_or(QString()), QStringLiteral("Ask an admin"));
    }
}

void TestConnectionRules::linkCode_data()
{
    QTest::addColumn<QVariant>("reply");
    QTest::addColumn<bool>("readable");
    QTest::newRow("code and millis") << QVariant(Map{{"code", "AB12CD"}, {"expiresAt", qlonglong(0)}}) << true;
    // A number in a reply may arrive as an integer or as a real; both must give the same expiry,
    // while a number written as text is refused.
    QTest::newRow("expiry as real") << QVariant(Map{{"code", "AB12CD"}, {"expiresAt", 0.0}}) << true;
    QTest::newRow("no code") << QVariant(Map{{"expiresAt", 0}}) << false;
    QTest::newRow("expiry as text") << QVariant(Map{{"code", "X"}, {"expiresAt", "0"}}) << false;
}

void TestConnectionRules::linkCode()
{
    QFETCH(QVariant, reply);
    QFETCH(bool, readable);
    if (!readable) {
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, ShopifyLinkCode::fromResponse(reply));
        return;
    }
    const ShopifyLinkCode code = ShopifyLinkCode::fromResponse(reply);
    QCOMPARE(code.code, QStringLiteral("AB12CD"));
    // Both readable rows use 0, so a zero expiry must be read as the epoch and not as a missing
    // value. The moment is kept, but expressed in local time.
    QCOMPARE(code.expiresAt.toMSecsSinceEpoch(), 0);
    QCOMPARE(code.expiresAt.timeSpec(), Qt::LocalTime);
}

QTEST_MAIN(TestConnectionRules)
#include "test_connection_rules.moc"
