#pragma once

#include "src/features/campaigns/screens/create_campaign_flow.h"
#include "src/features/integrations/models/integration.h"

#include <QList>
#include <QWidget>

#include <functional>

class BriskoButton;
class BriskoPlatformChip;
class BriskoSelect;
class BriskoTextField;
class CreativeComposer;
class DsText;
class TargetingPicker;

// What every editor of the create-campaign sheet works with.
struct WizardEditorContext {
    CreateCampaignFlow &flow;
    // The project's linked accounts as last heard (empty until the first list arrives).
    std::function<QList<Integration>()> integrations;
};

// The accounts the campaign editor offers on a platform: every linked one, healthy ones first
// in line for the default, and the sentence above the select.
struct WizardAccounts {
    QList<Integration> linked;     // the platform's accounts, in list order
    QList<Integration> candidates; // the healthy ones, else all linked
    QString expiredSentence;       // every linked account needs reconnecting
    QString missingSentence;       // none linked

    static WizardAccounts of(const QList<Integration> &integrations, AdPlatform platform);
    static QString entryLabel(const Integration &integration);
};

// An editor shows one part of the draft and writes what the user changes straight into it.
// sync() brings what others may have changed (account, objective, names) into view without
// touching what the user is typing.
class WizardEditor : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void sync() = 0;
    // Where the keyboard goes when the editor is shown.
    virtual QWidget *focusTarget() const = 0;
};

// Platform, ad account, name, objective, budget and currency.
class CampaignEditor : public WizardEditor {
    Q_OBJECT
public:
    explicit CampaignEditor(WizardEditorContext context, QWidget *parent = nullptr);
    void sync() override;
    QWidget *focusTarget() const override;

    QList<BriskoPlatformChip *> platformChips() const { return m_chips; }
    BriskoSelect *accountSelect() const { return m_account; }
    QString accountSentence() const;
    BriskoTextField *nameField() const { return m_name; }
    BriskoTextField *budgetField() const { return m_budget; }
    BriskoSelect *objectiveSelect() const { return m_objective; }

private:
    WizardEditorContext m_context;
    QList<BriskoPlatformChip *> m_chips;
    DsText *m_expired;
    DsText *m_missing;
    BriskoSelect *m_account;
    BriskoTextField *m_name;
    BriskoSelect *m_objective;
    DsText *m_objectiveHint;
    BriskoTextField *m_budget;
};

// One ad set's name, audience, locations and ages.
class AudienceEditor : public WizardEditor {
    Q_OBJECT
public:
    AudienceEditor(WizardEditorContext context, QString adSetId, QWidget *parent = nullptr);
    void sync() override;
    QWidget *focusTarget() const override;

    const QString &adSetId() const { return m_adSetId; }
    BriskoTextField *nameField() const { return m_name; }
    TargetingPicker *audiencePicker() const { return m_audience; }
    TargetingPicker *locationPicker() const { return m_locations; }
    BriskoButton *duplicateButton() const { return m_duplicate; }
    BriskoTextField *ageMinField() const { return m_ageMin; }

private:
    WizardEditorContext m_context;
    QString m_adSetId;
    BriskoTextField *m_name;
    TargetingPicker *m_audience;
    TargetingPicker *m_locations;
    BriskoButton *m_duplicate = nullptr;
    BriskoTextField *m_ageMin = nullptr;
    BriskoTextField *m_ageMax = nullptr;
};

// One ad set's ad: its name and its creative.
class AdEditor : public WizardEditor {
    Q_OBJECT
public:
    AdEditor(WizardEditorContext context, QString adSetId, QWidget *parent = nullptr);
    void sync() override;
    QWidget *focusTarget() const override;

    const QString &adSetId() const { return m_adSetId; }
    BriskoTextField *nameField() const { return m_name; }
    CreativeComposer *composer() const { return m_composer; }

private:
    WizardEditorContext m_context;
    QString m_adSetId;
    DsText *m_sentence;
    BriskoTextField *m_name;
    CreativeComposer *m_composer = nullptr;
};

// A bold title over a muted sentence, the head of every editor.
QWidget *wizardSectionTitle(const QString &title, const QString &sentence, QWidget *parent);
