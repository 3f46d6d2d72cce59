#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

// One cap of the agent's messages. Readers are strict: a present value of the wrong kind throws
// ResponseFormatError; numbers out of range clamp instead of overflowing.
struct AiUsageWindow {
    std::optional<QDateTime> resetsAt; // local time
    qint64 limitMessages = 0;
    qint64 remainingMessages = 0;
    double usedFraction = 0; // 0..1

    static AiUsageWindow fromMap(const QVariantMap &map);
};

// How much of each cap an organisation (or a project's organisation) has used.
struct AiUsageSummary {
    qint64 messagesSentThisMonth = 0;
    bool sharedAcrossTeam = false;
    AiUsageWindow month;
    AiUsageWindow day;
    QString binding = QStringLiteral("month");
    bool byokAllowed = false; // the organisation pays the provider with its own key
    bool byokActive = false;
    std::optional<QString> byokKeyLast4;

    static AiUsageSummary fromMap(const QVariantMap &map);
};

namespace ai_usage {

// A whole number from any number: truncated toward zero, clamped to the 64-bit range, NaN as 0.
qint64 wholeNumber(double value);
// "Resets in 3h", "Resetting now", "This allowance does not reset", against `now`.
QString describeReset(const std::optional<QDateTime> &resetsAt, const QDateTime &now = QDateTime::currentDateTime());
// "12 messages answered this month in this organisation.": the count is of the agent's answers
// (a prompt the agent could not answer is not in it), so the words say answered, not sent.
QString sentLine(const AiUsageSummary &summary);
// "40 of about 300 left".
QString remainingLine(const AiUsageWindow &window);
// The meter's billing sentence and key line: only in own-key mode (`byokAllowed`), since only
// then does the organisation pay the provider itself and need a key of its own.
std::optional<QString> billingSentence(const AiUsageSummary &summary);
std::optional<QString> keyLine(const AiUsageSummary &summary);

} // namespace ai_usage

// The state of the organisation's own provider key as the server reports it.
struct AgentKeyStatus {
    bool hasKey = false;
    std::optional<QString> keyLast4;
    std::optional<QString> status;
    std::optional<QString> statusDetail;

    bool needsAttention() const;
    static AgentKeyStatus fromMap(const QVariantMap &map);
};
