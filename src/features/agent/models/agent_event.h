#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace cloud { class DocumentSnapshot; }

enum class AgentEventStatus { running, ok, warn, error };
QString toWire(AgentEventStatus status);
// "running", "warn" and "error"; anything else, or none, is ok.
AgentEventStatus agentEventStatusFromWire(const QVariant &value);

enum class AgentEventKind { plan, sync, toolRead, reasoning, draft, execute, error, note };
QString toWire(AgentEventKind kind);
// The wire ids "plan", "sync", "tool_read", ...; anything else is note.
AgentEventKind agentEventKindFromString(const std::optional<QString> &text);

// One step of a running or finished agent turn (a document of the message's "events").
struct AgentEvent {
    QString id;
    QString label;
    AgentEventStatus status = AgentEventStatus::ok;
    std::optional<QString> platform;
    QStringList detail;
    std::optional<qint64> durationMs;

    static AgentEvent fromMap(const QString &id, const QVariantMap &data);
    static AgentEvent fromDoc(const cloud::DocumentSnapshot &doc);

    // "4.2s", "12s"; empty without a positive duration.
    QString durationLabel() const;
    static QString durationLabel(std::optional<qint64> durationMs);
};
