#pragma once

#include <QString>

// The state of a linked account, as the server or the application last wrote it.
enum class IntegrationStatus { connected, pending, error, disconnected };

QString toWire(IntegrationStatus status);
// The text is trimmed; empty or unknown names read as connected.
IntegrationStatus integrationStatusFromString(const QString &text);
