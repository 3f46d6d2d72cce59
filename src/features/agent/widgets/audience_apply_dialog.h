#pragma once

#include "src/features/campaigns/models/ad_group.h"
#include "src/features/campaigns/models/campaign.h"
#include "src/widgets/shell/modal_overlay.h"

#include <QCoroTask>
#include <QPointer>

#include <functional>
#include <optional>

class AgentAmountInput;
class AgentTextInput;
class BriskoSegmented;
class BriskoSelect;
class DsText;
class QLineEdit;
class QVBoxLayout;

// Where researched audiences go and the few settings the drafted proposal needs.
struct AudienceApplyResult {
    std::optional<QString> campaignId;
    std::optional<QString> adSetId;
    std::optional<QString> sourceAdSetId;
    std::optional<QString> name;
    std::optional<double> budgetAmount;
    std::optional<QString> keywordMode; // "add" or "replace"
    std::optional<QString> location;
    bool operator==(const AudienceApplyResult &) const = default;
};
using MaybeApplyResult = std::optional<AudienceApplyResult>;
Q_DECLARE_METATYPE(MaybeApplyResult)

struct AudienceApplyInput {
    QString mode;     // "createCampaign", "createAdSet" or "update"
    QString platform; // the research's platform id
    QString category;
    QString query;
    int selectedCount = 0;
    QList<Campaign> campaigns; // of the research's platform only
    std::function<QCoro::Task<QList<AdGroup>>(Campaign)> loadAdGroups;
    QString defaultName;
    bool needsBudget = false;
};

// Asks where the chosen audiences go: a campaign and ad set, a name, a daily budget, a location
// and whether to keep existing targeting, as the mode needs. It closes with a result (Queue for
// approval) or with nothing (Cancel, a click beside it, Escape), emitting finished() once. A click
// beside it and Escape ask first when a field was changed from what it offered.
class AudienceApplyDialog : public ModalOverlay {
    Q_OBJECT
public:
    AudienceApplyDialog(QWidget *anchor, AudienceApplyInput input);
    ~AudienceApplyDialog() override;

    void open();
    void dismiss() override;
    // Checks the fields; closes with the result, or shows the first failed check.
    void submit();
    void chooseCampaign(const QString &campaignDocId);

    static bool offersReplace(const QString &mode, const QString &category);
    static bool needsLocation(const QString &platform, const QString &mode);
    // "GBP" gives "£", "USD", "AUD", "CAD", "NZD" "$", "EUR" "€", "JPY" "¥"; others none.
    static QString currencySymbol(const QString &currency);
    static QString titleOf(const QString &mode);

    // What is shown, for tests.
    QStringList rowLabels() const { return m_rowLabels; }
    QString subtitle() const;
    QString note() const;
    QString errorText() const;
    bool isLoading() const { return m_loading; }
    BriskoSelect *campaignSelect() const { return m_campaignSelect; }
    BriskoSelect *adSetSelect() const { return m_adSetSelect; }
    QLineEdit *nameEdit() const;
    QLineEdit *budgetEdit() const;
    QString budgetPrefix() const; // the currency symbol before the budget
    QLineEdit *locationEdit() const;
    void setReplace(bool replace);

signals:
    // Once, as the dialog closes: the result, or nothing.
    void finished(MaybeApplyResult result);

protected:
    void layoutCard() override;
    bool holdsEdits() const override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildFields();
    void refreshAdSets();
    void finish(MaybeApplyResult result);
    const Campaign *chosenCampaign() const;
    const AdGroup *chosenAdSet() const;
    QCoro::Task<> loadAdSets(Campaign campaign, int serial);

    AudienceApplyInput m_input;
    std::optional<QString> m_campaignId; // the chosen campaign's document id
    QList<AdGroup> m_adSets;
    std::optional<QString> m_adSetId;    // the chosen ad set's document id
    bool m_loading = false;
    int m_loadSerial = 0;
    bool m_replace = false;
    bool m_finished = false;
    QStringList m_rowLabels;
    QVBoxLayout *m_grid = nullptr;
    BriskoSelect *m_campaignSelect = nullptr;
    BriskoSelect *m_adSetSelect = nullptr;
    QWidget *m_adSetLoading = nullptr;
    AgentTextInput *m_name = nullptr;
    AgentAmountInput *m_budget = nullptr;
    AgentTextInput *m_location = nullptr;
    BriskoSegmented *m_keywordMode = nullptr;
    DsText *m_note = nullptr;
    DsText *m_subtitle = nullptr;
    DsText *m_error = nullptr;
};
