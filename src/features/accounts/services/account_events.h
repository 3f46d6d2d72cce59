#pragma once

#include <QString>
#include <QVariantMap>

// The analytics events of accounts and workspaces: "login", "sign_up", "sign_out",
// "organisation_created", "project_created".
namespace account_events {

void log(const QString &name, const QVariantMap &params = {});

} // namespace account_events
