#pragma once

#include "src/core/ads/ad_platform.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class AgentAmountInput;
class QAbstractButton;
class AgentCard;
class AgentInkButton;
class AgentQuietButton;
class AgentTextInput;
class BriskoSelect;
class DsText;
class QLineEdit;
class QVBoxLayout;

// One line of a proposed change: a current value, or a new one when `isAddition`.
struct AgentDiffLine {
    QString label;
    QString value;
    bool isAddition = false;
};

// The lines of one field brought together: what it was and what it becomes.
struct AgentDiffField {
    QString label;
    std::optional<QString> previous;
    std::optional<QString> next;
    bool operator==(const AgentDiffField &) const = default;
};

// An ad account, pixel or conversion event to choose from: its id (a conversion's key) and name.
struct AgentChoice {
    QString id;
    QString name;
};

struct AgentAdSetChip {
    QString label;
    bool mono = false;
    bool operator==(const AgentAdSetChip &) const = default;
};

// The fields a person may change before approving. A field that is none is not editable. The
// texts are the owner's: the proposal shows them and reports every keystroke.
struct AgentProposalEdits {
    std::optional<QString> name;
    std::optional<QString> budget;
    std::optional<QString> objective;
    std::function<void(const QString &)> onNameEdited;
    std::function<void(const QString &)> onBudgetEdited;
    std::function<void(const QString &)> onObjectiveChange;
    QString currencySymbol;
    QString budgetLabel = QStringLiteral("Daily budget");
    bool showMonthlyEstimate = true;
    // A field whose value changed on the proposal after the person typed it: the new value, shown
    // under the typed one with "Keep mine" and "Take theirs" until the person chooses.
    std::optional<QString> nameChanged;
    std::optional<QString> budgetChanged;
    std::function<void(const QString &field, bool keepMine)> onResolve; // field: "name" or "budget"
};

struct AgentProposalOptions {
    QString title;
    QString confidenceLabel;
    QList<AgentDiffLine> differences;
    QString body;
    QString tool;
    std::optional<QString> entityName;
    QString entityLevelLabel;
    std::optional<AdPlatform> platform;
    QString platformLabel;
    std::optional<bool> reversible;
    QList<AgentChoice> accountOptions;
    std::optional<QString> selectedAccount;
    std::function<void(const QString &)> onAccountChange; // none: the picker is read-only
    QList<AgentChoice> pixelOptions;
    std::optional<QString> selectedPixel;
    std::function<void(const QString &)> onPixelChange;
    QList<AgentChoice> conversionOptions;
    std::optional<QString> selectedConversion;
    std::function<void(const QString &)> onConversionChange;
    std::function<void()> onApprove;
    std::function<void()> onReject; // none hides the reject button
    bool busy = false;
    QString approveLabel = QStringLiteral("Approve");
    QString busyLabel = QStringLiteral("Applying");
    QStringList warnings;
    std::optional<AgentProposalEdits> edits;
};

// The body of a pending action: one agent card with the change, on which platform and entity,
// how sure the agent is, the field-by-field difference, the ad sets it creates, its warnings and
// the decision. It keeps no state of its own: the owner passes new options whenever anything
// changes. The name and budget inputs live on across new options, so typing is never lost.
class AgentProposal : public QWidget {
    Q_OBJECT
public:
    explicit AgentProposal(AgentProposalOptions options, QWidget *parent = nullptr);
    ~AgentProposal() override;

    void setOptions(AgentProposalOptions options);
    const AgentProposalOptions &options() const { return m_options; }
    // Turns the decision busy ("Applying") or back. Only the buttons change where nothing else
    // depends on it; a card with inputs or changeable pickers, which lock while busy, is built
    // again.
    void setBusy(bool busy);

    // ‘Current daily budget’ and ‘New daily budget’ give ‘daily_budget’.
    static QString fieldKey(const QString &label);
    static QString displayLabel(const QString &label);
    // Lines of one field become one row; a repeated field on the same side becomes a row of its own.
    static QList<AgentDiffField> groupDiff(const QList<AgentDiffLine> &lines);
    // ‘act_1234567890’ gives ‘…4567890’.
    static QString shortId(const QString &id);
    static bool isAdSetLine(const QString &label);
    static QList<AgentAdSetChip> adSetChips(const QString &value);
    // The rows the grid shows for the lines that are not ad sets, after the pickers and editable
    // fields have taken the lines they replace.
    static QList<AgentDiffField> remainingFields(const AgentProposalOptions &options);
    // "≈ $1,520 / month" (and " across N ad sets"), or empty for a budget that is not above 0.
    static QString monthlyEstimate(const QString &budgetText, const QString &currencySymbol, int adSetCount);
    // 30400 gives "30,400".
    static QString thousands(qint64 value);
    static QString subtitle(const AgentProposalOptions &options);
    // The choice the picker shows: none without options; the selection when an option has it;
    // else the first option.
    static std::optional<QString> effectiveChoice(const QList<AgentChoice> &options, const std::optional<QString> &selected);

    // What is shown, for tests and the gallery.
    QStringList rowLabels() const;
    BriskoSelect *select(const QString &rowLabel) const;
    QLineEdit *nameEdit() const;
    QLineEdit *budgetEdit() const;
    QString estimateText() const;
    QString footerNote() const;
    QStringList adSetNames() const { return m_adSetNames; }
    AgentInkButton *approveButton() const { return m_approve; }
    AgentQuietButton *rejectButton() const { return m_reject; }
    // The sentence under a field whose value changed since it was typed ("name", "budget"), empty
    // for none; and its two buttons.
    QString changedNote(const QString &field) const;
    QAbstractButton *keepMineButton(const QString &field) const;
    QAbstractButton *takeTheirsButton(const QString &field) const;

private:
    void rebuild();
    QWidget *buildBudgetField(int adSetCount);
    // The field as it stands, or with the line of its changed value under it.
    QWidget *withChangedLine(QWidget *field, const QString &key, const std::optional<QString> &changed);
    void refreshEstimate();

    AgentProposalOptions m_options;
    QVBoxLayout *m_layout;
    QPointer<AgentCard> m_card;
    QPointer<AgentTextInput> m_nameInput;
    QPointer<AgentAmountInput> m_budgetInput;
    QString m_budgetPrefix;
    QPointer<DsText> m_estimate;
    int m_adSetCount = 0;
    QStringList m_rowLabels;
    QList<QPair<QString, BriskoSelect *>> m_selects;
    QStringList m_adSetNames;
    QPointer<DsText> m_note;
    AgentInkButton *m_approve = nullptr;
    AgentQuietButton *m_reject = nullptr;
    struct ChangedLine {
        QPointer<DsText> note;
        QPointer<QAbstractButton> keep;
        QPointer<QAbstractButton> take;
    };
    QHash<QString, ChangedLine> m_changed;
};
