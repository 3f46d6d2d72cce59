/*
 * Holds the fixed list of models a user can pick and finds the default among them. The list is
 * built on the first call and lives until the program ends, so the references both functions
 * return stay valid.
 */
#include "src/features/agent/models/ai_model.h"

const QList<AiModel> &AiModel::values()
{
    // Entries are filled by position in the field order of AiModel. Six neighbouring fields are
    // strings, so swapping two of them still compiles but shows the wrong text.
    static const QList<AiModel> models{
        {QStringLiteral("auto"), QStringLiteral("Auto"), QStringLiteral("Auto"), QStringLiteral("Anthropic"),
         QStringLiteral("Picks the model per message — Haiku for quick reads and questions, Sonnet whenever the agent has to research, build or change something"),
         QStringLiteral("Picks per message"), 0, true},
        {QStringLiteral("claude-haiku-4-5-20251001"), QStringLiteral("Claude Haiku 4.5"), QStringLiteral("Haiku 4.5"),
         QStringLiteral("Anthropic"), QStringLiteral("Fastest and lowest-cost — great for quick reads and simple chat"),
         QStringLiteral("Fastest, lowest cost"), 1, false},
        {QStringLiteral("claude-sonnet-5"), QStringLiteral("Claude Sonnet 5"), QStringLiteral("Sonnet 5"),
         QStringLiteral("Anthropic"),
         QStringLiteral("Best balance of speed, cost and reliability — pin this when every message should use it, whatever the question"),
         QStringLiteral("Balanced, always on"), 2, false},
        {QStringLiteral("claude-opus-4-8"), QStringLiteral("Claude Opus 4.8"), QStringLiteral("Opus 4.8"),
         QStringLiteral("Anthropic"),
         QStringLiteral("Most capable — highest reliability for complex, high-stakes campaign builds (costs more per message)"),
         QStringLiteral("Most capable, costs more"), 3, false},
    };
    return models;
}

const AiModel &AiModel::defaultModel()
{
    for (const AiModel &m : values()) {
        if (m.isAuto)
            return m;
    }
    // Reached only if no entry is marked automatic; the list must not be empty.
    return values().front();
}
