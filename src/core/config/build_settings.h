#pragma once

#include <QString>

// Fixed settings of the build. The cloud options name the hosted project; in embedded mode the
// functions region is replaced at start by the origin of the local workspace server.
namespace BuildSettings {

struct CloudOptions {
    QString apiKey;
    QString appId;
    QString messagingSenderId;
    QString projectId;
    QString authDomain;
    QString storageBucket;
    QString measurementId;
};

inline CloudOptions cloudOptions()
{
    return {
        QStringLiteral("brisko-desktop-web-key"),
        QStringLiteral("1:000000000000:web:brisko0desktop"),
        QStringLiteral("000000000000"),
        QStringLiteral("brisko-app"),
        QStringLiteral("brisko-app.firebaseapp.com"),
        QStringLiteral("brisko-app.appspot.com"),
        QStringLiteral("G-BRISKO0000"),
    };
}

// The region of the server functions; an "http://" or "https://" origin points the calls at
// that server instead (the local workspace server uses this).
inline QString functionsRegion() { return QStringLiteral("us-central1"); }

// The cloud vendor's functions domain for the hosted URLs.
inline QString functionsDomain() { return QStringLiteral("cloudfunctions.net"); }

// The version of this build: the project's version, "+", and the build number ("0.1.0+1"). Both
// are settings of the build (CMake's project version and BRISKO_BUILD_NUMBER).
QString appVersion();

} // namespace BuildSettings
