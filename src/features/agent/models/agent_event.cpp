/*
 * Converts agent steps between stored documents and typed values, and words their duration for
 * display. A document goes through fromDoc to fromMap, which reads field by field with the
 * agent_wire readers, so status text is mapped to its enum on the way in. The toWire functions
 * give the text for the way back. Unknown status text reads as ok and unknown kind text as note.
 */
#include "src/features/agent/models/agent_event.h"

#include "src/features/agent/models/wire_value.h"

#include "cloud/firestore.h"

#include <cmath>

using namespace agent_wire;

QString toWire(AgentEventStatus status)
{
    // The switch has no default label, so a compiler can warn when a new status has no case; ok
    // leaves the switch and shares the final return.
    switch (status) {
    case AgentEventStatus::running: return QStringLiteral("running");
    case AgentEventStatus::warn: return QStringLiteral("warn");
    case AgentEventStatus::error: return QStringLiteral("error");
    case AgentEventStatus::ok: break;
    }
    return QStringLiteral("ok");
}

AgentEventStatus agentEventStatusFromWire(const QVariant &value)
{
    const QString s = strictText(value).value_or(QString());
    if (s == QLatin1String("running")) return AgentEventStatus::running;
    if (s == QLatin1String("warn")) return AgentEventStatus::warn;
    if (s == QLatin1String("error")) return AgentEventStatus::error;
    return AgentEventStatus::ok;
}

namespace {
// One table serves both directions, so a kind and its text cannot drift apart. A new enumerator
// needs a row here, or it is written as "note" and its own text reads back as note.
struct KindName { AgentEventKind kind; const char *wire; };
constexpr KindName kKinds[] = {
    {AgentEventKind::plan, "plan"},           {AgentEventKind::sync, "sync"},
    {AgentEventKind::toolRead, "tool_read"},  {AgentEventKind::reasoning, "reasoning"},
    {AgentEventKind::draft, "draft"},         {AgentEventKind::execute, "execute"},
    {AgentEventKind::error, "error"},         {AgentEventKind::note, "note"},
};
} // namespace

QString toWire(AgentEventKind kind)
{
    for (const KindName &k : kKinds) {
        if (k.kind == kind)
            return QLatin1String(k.wire);
    }
    return QStringLiteral("note");
}

AgentEventKind agentEventKindFromString(const std::optional<QString> &text)
{
    if (text) {
        for (const KindName &k : kKinds) {
            if (*text == QLatin1String(k.wire))
                return k.kind;
        }
    }
    return AgentEventKind::note;
}

AgentEvent AgentEvent::fromMap(const QString &id, const QVariantMap &data)
{
    AgentEvent e;
    e.id = id;
    e.label = text(data.value(QStringLiteral("label")));
    e.status = agentEventStatusFromWire(data.value(QStringLiteral("status")));
    e.platform = optText(data.value(QStringLiteral("platform")));
    e.detail = strings(data.value(QStringLiteral("detail")));
    e.durationMs = integer(data.value(QStringLiteral("durationMs")));
    return e;
}

AgentEvent AgentEvent::fromDoc(const cloud::DocumentSnapshot &doc)
{
    return fromMap(doc.id(), doc.data());
}

QString AgentEvent::durationLabel() const
{
    return durationLabel(durationMs);
}

QString AgentEvent::durationLabel(std::optional<qint64> durationMs)
{
    // A missing, zero or negative duration gives an empty label.
    if (!durationMs || *durationMs <= 0)
        return {};
    const qint64 ms = *durationMs;
    if (ms < 10000) {
        // Tenths of a second, halves away from zero: 4250 ms shows as 4.3s, 9960 ms as 10.0s.
        const qint64 tenths = std::llround(static_cast<double>(ms) / 100.0);
        return QStringLiteral("%1.%2s").arg(tenths / 10).arg(tenths % 10);
    }
    // From 10000 ms on, whole seconds are enough: 12500 ms shows as 13s.
    return QString::number(std::llround(static_cast<double>(ms) / 1000.0)) + QLatin1Char('s');
}
