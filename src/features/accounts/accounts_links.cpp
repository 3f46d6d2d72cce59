#include "src/features/accounts/accounts_links.h"

// Set by the build (see sources.cmake beside this file); these are the fallbacks.
#ifndef BRISKO_TERMS_URL
#define BRISKO_TERMS_URL "https://brisko.app/legal/terms"
#endif
#ifndef BRISKO_PRIVACY_URL
#define BRISKO_PRIVACY_URL "https://brisko.app/legal/privacy"
#endif
#ifndef BRISKO_DOWNLOAD_URL
#define BRISKO_DOWNLOAD_URL "https://brisko.app/download"
#endif

namespace accounts_links {

QUrl termsOfService() { return QUrl(QStringLiteral(BRISKO_TERMS_URL)); }
QUrl privacyPolicy() { return QUrl(QStringLiteral(BRISKO_PRIVACY_URL)); }
QUrl downloadPage() { return QUrl(QStringLiteral(BRISKO_DOWNLOAD_URL)); }

} // namespace accounts_links
