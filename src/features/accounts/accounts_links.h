#pragma once

#include <QUrl>

// The maker's web pages that the accounts screens link to. Each is a setting of the build
// (CMake cache variables BRISKO_TERMS_URL, BRISKO_PRIVACY_URL, BRISKO_DOWNLOAD_URL).
namespace accounts_links {

QUrl termsOfService();
QUrl privacyPolicy();
QUrl downloadPage();

} // namespace accounts_links
