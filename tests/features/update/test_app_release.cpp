/*
 * Checks how release data becomes an AppRelease and which answers it then gives, mostly from
 * tables of input and expected result. Qt Test runs a `_data` slot first, then calls the slot of
 * the same name once per row, and QFETCH reads that row's columns by name, so names and types must
 * match in both. Apart from version comparison, the tests enter through AppRelease::fromMap(),
 * which can return nothing, throw AppReleaseFormatError or give a release to question. No state is
 * kept between rows.
 */
#include "src/features/update/models/app_release.h"

#include <QTest>
#include <QVariantMap>

Q_DECLARE_METATYPE(UpdateUrgency)

class TestAppRelease : public QObject {
    Q_OBJECT
private slots:
    void compareVersions_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("expected");
        QTest::newRow("build metadata") << "2.1.1+15" << "2.1.1" << 0;
        QTest::newRow("missing part is 0") << "2.1" << "2.1.0" << 0;
        // Parts are compared as numbers: 10 beats 9 here, while a text comparison would stop at
        // "1" against "9" and order them the other way.
        QTest::newRow("numeric, not text") << "2.10.0" << "2.9.9" << 1;
        QTest::newRow("pre-release suffix") << "2.2.0-beta.3" << "2.2.0" << 0;
        QTest::newRow("letters dropped") << "ver3" << "3" << 0;
        QTest::newRow("empty is 0") << "" << "0" << 0;
        QTest::newRow("empty part") << "2..1" << "2.0.1" << 0;
        QTest::newRow("older") << "1.9.9" << "2.0.0" << -1;
        QTest::newRow("spaces") << "  2.3.0 " << "2.3" << 0;
        QTest::newRow("leading zeros") << "2.010" << "2.10" << 0;
        QTest::newRow("30 digits equal") << "1.123456789012345678901234567890" << "1.123456789012345678901234567890" << 0;
        // A larger digit count wins whatever the leading digit: 1 followed by 29 zeros is one more
        // than 29 nines.
        QTest::newRow("30 digits beat 29") << "1.100000000000000000000000000000" << "1.99999999999999999999999999999" << 1;
        QTest::newRow("30 digits, last differs") << "123456789012345678901234567890" << "123456789012345678901234567891" << -1;
        // 2^64 against 2^64 - 1: the left part no longer fits an unsigned 64-bit integer, so
        // parsing into one would fail or wrap.
        QTest::newRow("beyond 64 bits") << "18446744073709551616" << "18446744073709551615" << 1;
    }
    void compareVersions()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, expected);
        QCOMPARE(AppRelease::compareVersions(a, b), expected);
        // The swapped call must give the exact opposite, so a row with 1 also covers -1, and an
        // equal row must be equal both ways. Results have to be exactly -1, 0 or 1, not just some
        // negative or positive number.
        QCOMPARE(AppRelease::compareVersions(b, a), -expected);
    }

    void urgencyFor_data()
    {
        QTest::addColumn<QString>("minimum");
        QTest::addColumn<QString>("latest");
        QTest::addColumn<QString>("running");
        QTest::addColumn<UpdateUrgency>("expected");
        QTest::newRow("below minimum") << "2.0.0" << "2.3.0" << "1.9.9" << UpdateUrgency::required;
        QTest::newRow("at minimum") << "2.0.0" << "2.3.0" << "2.0.0" << UpdateUrgency::optional;
        QTest::newRow("latest with build") << "2.0.0" << "2.3.0" << "2.3.0+40" << UpdateUrgency::upToDate;
        QTest::newRow("newer than published") << "2.0.0" << "2.3.0" << "2.4.0" << UpdateUrgency::upToDate;
        QTest::newRow("no minimum") << "" << "2.3.0" << "1.0.0" << UpdateUrgency::optional;
        // The minimum outranks the latest version: 2.5.0 is newer than the published 2.3.0, which
        // alone would mean upToDate, but it lies below 3.0.0.
        QTest::newRow("minimum above latest") << "3.0.0" << "2.3.0" << "2.5.0" << UpdateUrgency::required;
    }
    void urgencyFor()
    {
        QFETCH(QString, minimum);
        QFETCH(QString, latest);
        QFETCH(QString, running);
        QFETCH(UpdateUrgency, expected);
        const auto release = AppRelease::fromMap({{"latestVersion", latest}, {"minSupportedVersion", minimum}});
        QVERIFY(release);
        QCOMPARE(release->urgencyFor(running), expected);
        QCOMPARE(release->latestVersion, latest); // the offered update stays the latest one
    }

    void fromMap()
    {
        QVERIFY(!AppRelease::fromMap({}));
        QVERIFY(!AppRelease::fromMap({{"latestVersion", "   "}}));
        QVERIFY(!AppRelease::fromMap({{"downloadUrl", "https://x.example/"}}));

        const QString notes = QStringLiteral("- one\n\n• two\n  * three\n   ");
        const auto release = AppRelease::fromMap({
            {"latestVersion", " 2.3.0 "},
            {"minSupportedVersion", ""},
            {"downloadUrlWindows", " https://dl.example/Setup.exe "},
            {"sha256Windows", " ABCDEF01 "},
            {"sha256MacOS", "FF"},
            {"notes", notes},
        });
        QVERIFY(release);
        QCOMPARE(release->latestVersion, QStringLiteral("2.3.0"));
        QVERIFY(!release->minSupportedVersion);
        QCOMPARE(release->downloadUrlWindows, QStringLiteral("https://dl.example/Setup.exe"));
        QCOMPARE(release->sha256Windows, QStringLiteral("abcdef01"));
        QCOMPARE(release->sha256MacOS, QStringLiteral("ff"));
        QCOMPARE(release->notes, notes.trimmed()); // one text; the card splits it
    }

    void fromMapRefusesValuesThatAreNotText_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        // QVariant could turn 3 into "3" and true into "true", so these rows show that the stored
        // type counts, not whether a conversion exists.
        QTest::newRow("number version") << "latestVersion" << QVariant(3);
        QTest::newRow("map url") << "downloadUrlWindows" << QVariant(QVariantMap{{"a", "b"}});
        QTest::newRow("list notes") << "notes" << QVariant(QVariantList{QStringLiteral("x")});
        QTest::newRow("bool digest") << "sha256Windows" << QVariant(true);
    }
    void fromMapRefusesValuesThatAreNotText()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QVariantMap data{{"latestVersion", "2.0.0"}};
        // insert() replaces an existing key: the "latestVersion" row overwrites the valid version,
        // while the others add a bad field beside it.
        data.insert(key, value);
        QVERIFY_THROWS_EXCEPTION(AppReleaseFormatError, AppRelease::fromMap(data));
    }

    void installPayload_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("digest");
        QTest::addColumn<bool>("payload");
        // 64 characters is the length of a SHA-256 digest in hex. It is lower case already, so it
        // can be compared unchanged after fromMap() has lowered it.
        const QString digest(64, u'a');
        // The path's ending decides, in capitals or not. Query and fragment are set aside, so this
        // is an installer, whereas an .exe named in the query further down is not.
        QTest::newRow("exe with query") << "https://dl.example/Brisko/Setup.EXE?token=1#x" << digest << true;
        QTest::newRow("zip archive") << "https://dl.example/Brisko.zip" << digest << false;
        QTest::newRow("msi package") << "https://dl.example/Brisko.msi" << digest << false;
        QTest::newRow("page") << "https://brisko.example/download" << digest << false;
        QTest::newRow("exe in query only") << "https://dl.example/get?file=Setup.exe" << digest << false;
        // The path does end in .exe, but the port isn't a number, so the address can't be parsed
        // and gives no payload.
        QTest::newRow("unparsable") << "https://dl.example:notaport/Setup.exe" << digest << false;
        QTest::newRow("no digest published") << "https://dl.example/Setup.exe" << "" << false;
    }
    void installPayload()
    {
        QFETCH(QString, url);
        QFETCH(QString, digest);
        QFETCH(bool, payload);
        const auto release = AppRelease::fromMap({{"latestVersion", "2.0.0"}, {"downloadUrlWindows", url},
                                                  {"sha256Windows", digest}, {"downloadUrl", "https://brisko.example/"}});
        QVERIFY(release);
        const auto found = release->installPayload(ReleasePlatform::windows);
        QCOMPARE(found.has_value(), payload);
        QCOMPARE(release->canInstallInPlace(ReleasePlatform::windows), payload);
        QCOMPARE(release->installsAutomatically(ReleasePlatform::windows), payload);
        if (found) {
            QCOMPARE(found->url, url);
            QCOMPARE(found->format, InstallFormat::windowsInstaller);
            QCOMPARE(found->sha256, digest);
        }
        // The Windows download stays the page to open, installer or not.
        QCOMPARE(release->downloadUrlForPlatform(ReleasePlatform::windows), url);
        // Other systems never run the Windows installer; they get the general page.
        QVERIFY(!release->installPayload(ReleasePlatform::other));
        QCOMPARE(release->downloadUrlForPlatform(ReleasePlatform::other), QStringLiteral("https://brisko.example/"));
    }

    void downloadUrlFallsBackToTheGeneralPage()
    {
        const auto release = AppRelease::fromMap({{"latestVersion", "2.0.0"}, {"downloadUrl", "https://brisko.example/"}});
        QCOMPARE(release->downloadUrlForPlatform(ReleasePlatform::windows), QStringLiteral("https://brisko.example/"));
        // With no address published at all, the result is empty rather than an empty string that a
        // caller might try to open.
        const auto bare = AppRelease::fromMap({{"latestVersion", "2.0.0"}});
        QVERIFY(!bare->downloadUrlForPlatform(ReleasePlatform::windows));
        QVERIFY(!bare->canInstallInPlace(ReleasePlatform::windows));
    }
};

// These tests need no window, so a plain QCoreApplication is enough. The .moc include follows
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestAppRelease)
#include "test_app_release.moc"
