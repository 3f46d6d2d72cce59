/*
 * Joins the workspace folder's path onto the application-support folder, or throws cloud::Error
 * with code "unavailable" and the reason when there is none.
 */
#include "src/core/firebase/cloud_app.h"

#include "cloud/cloud_error.h"
#include "src/core/platform/app_paths.h"

#include <QDir>

QString CloudApp::defaultWorkspaceFolder()
{
    const AppPaths::SupportDir dir = AppPaths::supportDir();
    if (!dir.path)
        throw cloud::Error(QStringLiteral("unavailable"),
                           QStringLiteral("No application-support folder: ") + dir.error);
    return QDir(*dir.path).filePath(QStringLiteral("workspace"));
}
