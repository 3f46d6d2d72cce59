#include "src/features/integrations/utils/browser_launch.h"

#include <QDesktopServices>

bool launchInBrowser(const QUrl &url)
{
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return false;
    return QDesktopServices::openUrl(url);
}
