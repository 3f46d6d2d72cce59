#pragma once

#include "src/core/ads/ad_platform.h"

#include <QString>

#include <exception>
#include <functional>
#include <optional>

class QWidget;

// Tells a failure that means an ad platform's stored access expired or was revoked apart from
// an ordinary one, names the platform and words the sentence for the user. Only a server
// function's failure is looked into; any other error is judged by its text.

// True when the platform's access must be renewed. "unauthenticated" counts only when the
// failure's details carry `needsReconnect` or a `platform`: on its own it means the user's own
// sign-in expired.
bool isIntegrationAuthError(const std::exception &error);

// The platform the failure concerns: the details' `platform` when there is one (an id outside
// the list names none), otherwise the first platform whose id or label stands as a whole word in
// the failure's text ("facebook" names Meta).
std::optional<AdPlatform> platformFromAuthError(const std::exception &error);

// The server's own sentence when it sent a readable one, else "<label> access expired or was
// revoked. Reconnect in Integrations to re-authorize ad accounts." ("This platform" without one).
QString authErrorUserMessage(const std::exception &error, std::optional<AdPlatform> platform = std::nullopt);

// Shows a notice with one action over `anchor`'s window for `ms` milliseconds.
using ActionNotice = std::function<void(QWidget *anchor, const QString &text, const QString &actionLabel,
                                        std::function<void()> action, int ms)>;
// Shows the reconnect notice (8 seconds, action "Reconnect" that runs `openConnections`).
void showReconnectSnackBar(QWidget *anchor, const std::exception &error, const ActionNotice &notice,
                           std::function<void()> openConnections);
