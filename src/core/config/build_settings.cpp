/*
 * Joins the two version macros into one string literal at compile time, with a plus sign between
 * them.
 */
#include "src/core/config/build_settings.h"

QString BuildSettings::appVersion()
{
    return QStringLiteral(BRISKO_VERSION "+" BRISKO_BUILD_NUMBER);
}
