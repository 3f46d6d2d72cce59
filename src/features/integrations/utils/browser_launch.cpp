/*
 * Hands the address to safe_url::launch and returns its answer unchanged.
 */
#include "src/features/integrations/utils/browser_launch.h"

#include "src/core/net/safe_url.h"

bool launchInBrowser(const QUrl &url)
{
    return safe_url::launch(url);
}
