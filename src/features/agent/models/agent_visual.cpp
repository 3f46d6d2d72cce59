/*
 * Turns the chart envelopes of a message into AgentVisual values and lays a reply out around them.
 * listFrom parses each envelope's JSON text once into a map, and the accessors then read titles,
 * notes and tables from that map on each call. VisualLayout::of splits the reply at its
 * [[visual:...]] markers and matches them to charts by id.
 */
#include "src/features/agent/models/agent_visual.h"

#include "src/features/agent/models/wire_value.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSet>

#include <algorithm>

QList<AgentVisual> AgentVisual::listFrom(const QVariant &value)
{
    QList<AgentVisual> out;
    const QVariantList items = agent_wire::list(value);
    for (const QVariant &item : items) {
        // A bad entry is skipped on its own, so one broken chart does not cost the message its
        // other charts.
        if (!agent_wire::isMap(item))
            continue;
        const QVariantMap envelope = agent_wire::map(item);
        const std::optional<QString> json = agent_wire::strictText(envelope.value(QStringLiteral("json")));
        if (!json)
            continue;
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(json->toUtf8(), &error);
        // Valid JSON whose top level is an array is skipped too, since the accessors look values
        // up by key.
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            continue;
        AgentVisual v;
        v.json = doc.object().toVariantMap();
        // The envelope's own field wins; the same key inside the payload is the fallback.
        auto pick = [&](const QString &key) {
            if (auto t = agent_wire::optText(envelope.value(key)))
                return *t;
            return agent_wire::text(v.json.value(key));
        };
        v.id = pick(QStringLiteral("id"));
        v.format = pick(QStringLiteral("format"));
        out << v;
    }
    return out;
}

std::optional<QString> AgentVisual::title() const
{
    return agent_wire::optText(json.value(QStringLiteral("title")));
}

QStringList AgentVisual::notes() const
{
    return strings(json.value(QStringLiteral("notes")));
}

QString AgentVisual::windowLabel() const
{
    return agent_wire::text(map(json.value(QStringLiteral("window"))).value(QStringLiteral("label")));
}

QString AgentVisual::priorLabel() const
{
    return agent_wire::text(map(json.value(QStringLiteral("prior"))).value(QStringLiteral("label")));
}

QStringList AgentVisual::platforms() const
{
    return strings(json.value(QStringLiteral("platforms")));
}

QStringList AgentVisual::tableColumns() const
{
    return strings(map(json.value(QStringLiteral("table"))).value(QStringLiteral("columns")));
}

QList<QVariantList> AgentVisual::tableRows() const
{
    QList<QVariantList> rows;
    const QVariantList items = agent_wire::list(map(json.value(QStringLiteral("table"))).value(QStringLiteral("rows")));
    for (const QVariant &row : items) {
        // Rows that are not lists are dropped, so an index here can differ from the index in the
        // payload. hasTableRows uses the same test and must change together with this one.
        if (agent_wire::isList(row))
            rows << row.toList();
    }
    return rows;
}

bool AgentVisual::hasTableRows() const
{
    const QVariantList items = agent_wire::list(map(json.value(QStringLiteral("table"))).value(QStringLiteral("rows")));
    return std::any_of(items.cbegin(), items.cend(), [](const QVariant &row) { return agent_wire::isList(row); });
}

std::optional<double> AgentVisual::num(const QVariant &value)
{
    return agent_wire::number(value);
}

QList<std::optional<double>> AgentVisual::nums(const QVariant &value)
{
    QList<std::optional<double>> out;
    const QVariantList items = agent_wire::list(value);
    out.reserve(items.size());
    // Each item keeps its position, with an empty optional for one that is not a number, so the
    // result stays aligned with parallel lists such as labels.
    for (const QVariant &item : items)
        out << agent_wire::number(item);
    return out;
}

QVariantMap AgentVisual::map(const QVariant &value)
{
    return agent_wire::map(value);
}

QList<QVariantMap> AgentVisual::maps(const QVariant &value)
{
    QList<QVariantMap> out;
    const QVariantList items = agent_wire::list(value);
    for (const QVariant &item : items) {
        // Unlike nums, this drops unsuitable items, so positions can shift.
        if (agent_wire::isMap(item))
            out << agent_wire::map(item);
    }
    return out;
}

QStringList AgentVisual::strings(const QVariant &value)
{
    return agent_wire::strings(value);
}

const QRegularExpression &AgentVisual::placeholder()
{
    // Built on the first call and shared afterwards. Group 1 captures the id, which
    // VisualLayout::of relies on.
    static const QRegularExpression re(QStringLiteral("\\[\\[visual:([a-z0-9_-]+)\\]\\]"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

VisualLayout VisualLayout::of(const QString &text, const QList<AgentVisual> &visuals)
{
    QHash<QString, qsizetype> index; // later visuals win a shared id
    for (qsizetype i = 0; i < visuals.size(); ++i)
        index.insert(visuals[i].id, i);

    // For "A [[visual:c1]] B" with a chart c1, the marker spans offsets 2 to 15, so the blocks
    // become "A", the chart and "B".
    VisualLayout layout;
    QSet<QString> placed;
    qsizetype position = 0;
    auto appendText = [&](QStringView piece) {
        // Whitespace around a marker is cut, and a piece with nothing else in it adds no block, so
        // two adjacent markers give two adjacent charts.
        const QString trimmed = piece.trimmed().toString();
        if (!trimmed.isEmpty())
            layout.blocks << Block(trimmed);
    };
    auto it = AgentVisual::placeholder().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        appendText(QStringView(text).mid(position, match.capturedStart() - position));
        const QString id = match.captured(1);
        // The id is compared exactly as written in the marker, letter case included. A chart is
        // placed at its first marker only; a repeated or unknown marker adds no block.
        if (auto found = index.constFind(id); found != index.cend() && !placed.contains(id)) {
            layout.blocks << Block(visuals[*found]);
            placed.insert(id);
        }
        // Moves past the marker even when it placed nothing, so marker text never reaches the
        // reader.
        position = match.capturedEnd();
    }
    appendText(QStringView(text).mid(position));
    for (const AgentVisual &v : visuals) {
        // The test is by id, so when charts share a placed id, the ones that lost it in the index
        // are not listed here either.
        if (!placed.contains(v.id))
            layout.unplaced << v;
    }
    return layout;
}
