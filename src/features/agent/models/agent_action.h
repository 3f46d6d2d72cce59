#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace cloud { class DocumentSnapshot; }

enum class ActionLifecycle { awaitingApproval, queued, executing, completed, failed, rejected };
QString toWire(ActionLifecycle lifecycle);
// "queued", "executing", "completed", "failed", "rejected"; anything else awaits approval.
ActionLifecycle actionLifecycleFromString(const std::optional<QString> &text);
// Open (pending) while awaiting approval, queued or executing.
bool isOpen(ActionLifecycle lifecycle);

// Why an action failed.
struct ActionError {
    QString platform;
    QString operation;
    QString reason;
    QString suggestion;

    static ActionError fromMap(const QVariantMap &map);
    bool operator==(const ActionError &) const = default;
};

// One line of the proposed change.
struct ActionDiffLine {
    QString label;
    QString value;
    bool isAddition = false;

    static ActionDiffLine fromMap(const QVariantMap &map);
    bool operator==(const ActionDiffLine &) const = default;
};

struct ActionAccountOption {
    QString accountId;
    QString accountName;
    bool operator==(const ActionAccountOption &) const = default;
};

struct ActionPixelOption {
    QString pixelId;
    QString pixelName;
    bool operator==(const ActionPixelOption &) const = default;
};

struct ActionConversionOption {
    QString key;
    QString label;
    bool operator==(const ActionConversionOption &) const = default;
};

// A proposed write to an ad platform that waits for a person's decision. The server owns
// every action document; the application only reads them.
struct AgentAction {
    QString id;
    QString tool;
    QString platform;
    QString title;
    ActionLifecycle lifecycle = ActionLifecycle::awaitingApproval;
    QList<ActionDiffLine> diff;
    QString estimateText;
    QString confidenceLabel;
    std::optional<ActionError> error;
    QStringList warnings;
    std::optional<QString> entityLevel;
    std::optional<QString> entityName;
    std::optional<bool> reversible;
    std::optional<QString> explicitPlatformLabel; // "platformLabel" sent by the server
    QList<ActionAccountOption> accountOptions;
    std::optional<QString> selectedAccountId;
    QList<ActionPixelOption> pixelOptions;
    std::optional<QString> selectedPixelId;
    QList<ActionConversionOption> conversionOptions;
    std::optional<QString> selectedConversionKey;
    qint64 createdAtMs = 0;
    qint64 decidedAtMs = 0;
    std::optional<QString> name;
    std::optional<double> budgetAmount;
    std::optional<QString> objective;
    std::optional<QString> budgetType;

    static AgentAction fromMap(const QString &id, const QVariantMap &data);
    static AgentAction fromDoc(const cloud::DocumentSnapshot &doc);

    bool isOpen() const { return ::isOpen(lifecycle); }
    QString platformLabel() const;
    QString entityLevelLabel() const;
    bool isCreateCampaign() const { return tool == QLatin1String("marketing.createCampaign"); }
    // The currency sign written before the amount of the first budget line that has one.
    QString currencySymbol() const;
    // The arguments a person may change before approving, in order.
    QStringList editableFields() const;

    bool operator==(const AgentAction &) const = default;
};
