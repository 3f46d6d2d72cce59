/*
 * Builds the three form pages of the campaign wizard: the campaign itself, the audience of one ad
 * set, and the ad of that ad set. The pages share one draft, held by the CreateCampaignFlow in
 * their context: an edit goes into the draft through a callback, and sync() carries the draft back
 * into the widgets. Callbacks hold a guarded pointer to the flow and the ad set's id, and look the
 * set up on each call, so an edit that comes after either is gone does nothing. Plain text fields
 * get their text once, in the constructor; sync() covers the pickers, the account and objective
 * selects, and the sentences that depend on other parts of the draft.
 */
#include "src/features/campaigns/screens/create_campaign_editors.h"

#include "cloud/value_limits.h"
#include "src/widgets/ds/text_limits.h"

#include "src/core/text/bidi_isolate.h"
#include "src/design/brisko_button.h"
#include "src/design/brisko_type.h"
#include "src/design/theme/app_theme.h"
#include "src/features/campaigns/models/campaign_vocab.h"
#include "src/features/campaigns/screens/creative_composer.h"
#include "src/features/campaigns/screens/targeting_picker.h"
#include "src/widgets/ds/brisko_chips.h"
#include "src/widgets/ds/brisko_select.h"
#include "src/widgets/ds/brisko_text_field.h"
#include "src/widgets/ds/ds_text.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

namespace {

DsText *smallTitle(const QString &text, QWidget *parent)
{
    return new DsText(text, [](const Theme &t) { return BriskoType::sans(600, 12.5, {.color = t.colors.ink}); }, parent);
}

// Starts empty and visible; CampaignEditor::sync() gives it its text and hides it when there is
// nothing to say.
DsText *errorSentence(QWidget *parent)
{
    auto *text = new DsText(QString(), [](const Theme &t) { return t.text.bodySmall.withColor(t.scheme.error); }, parent);
    text->setMaxLines(3);
    return text;
}

// Giving the editor to the layout's constructor installs the layout on it, and a widget can have
// just one, so call this once per editor and add everything else to the returned column.
QVBoxLayout *editorColumn(QWidget *editor)
{
    auto *column = new QVBoxLayout(editor);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    return column;
}

} // namespace

// The title and the sentence are direct children of the box, created in that order. AdEditor finds
// its sentence by taking the second direct DsText child, so another text placed before it, or a
// wrapper around it, would break that lookup.
QWidget *wizardSectionTitle(const QString &title, const QString &sentence, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 4);
    column->setSpacing(3);
    column->addWidget(new DsText(title, [](const Theme &t) { return BriskoType::sans(700, 16, {.color = t.colors.ink}); }, box));
    auto *line = new DsText(sentence, [](const Theme &t) { return t.text.bodySmall.withColor(t.colors.mutedText); }, box);
    line->setMaxLines(3);
    column->addWidget(line);
    return box;
}

// ---- accounts ------------------------------------------------------------------------------------

WizardAccounts WizardAccounts::of(const QList<Integration> &integrations, AdPlatform platform)
{
    // Fills two lists: `linked` has the ad integrations of the platform, `candidates` those worth
    // preselecting. With two accounts linked and one of them needing a reconnect, `linked` has 2
    // entries, `candidates` has 1, and both sentences stay empty.
    WizardAccounts accounts;
    QList<Integration> healthy;
    for (const Integration &integration : integrations) {
        if (category(integration.platform) != AdPlatformCategory::ads || integration.platform != platform)
            continue;
        accounts.linked << integration;
        if (!integration.needsReconnect())
            healthy << integration;
    }
    // When no account is healthy the expired ones become the candidates, so the select still has
    // an entry to show under the "access expired" sentence.
    accounts.candidates = healthy.isEmpty() ? accounts.linked : healthy;
    // The order of the tests matters: `healthy` is also empty when nothing is linked, so the
    // missing case must be ruled out first. At most one of the two sentences is set.
    if (accounts.linked.isEmpty())
        accounts.missingSentence = QStringLiteral("No ") + label(platform) + QStringLiteral(" account linked. Connect one in Integrations.");
    else if (healthy.isEmpty())
        accounts.expiredSentence = label(platform) + QStringLiteral(" access expired. Reconnect in Integrations to re-authorize ad accounts.");
    return accounts;
}

QString WizardAccounts::entryLabel(const Integration &integration)
{
    // The name is isolated so that right-to-left text in it can't reorder the suffix after it. The
    // suffix is either the reconnect note or the account id, so the label changes with the
    // account's health while its id stays the same; CampaignEditor::sync() compares labels for
    // that reason.
    return bidi::isolate(integration.displayName())
        + (integration.needsReconnect() ? QStringLiteral(" · needs reconnect") : QStringLiteral(" · ") + integration.accountId);
}

// ---- campaign ------------------------------------------------------------------------------------

CampaignEditor::CampaignEditor(WizardEditorContext context, QWidget *parent)
    : WizardEditor(parent)
    , m_context(std::move(context))
{
    // Read from m_context, since the `context` parameter has already been moved from.
    CreateCampaignFlow &flow = m_context.flow;
    const CampaignDraft &draft = flow.draft();
    const AdPlatform platform = draft.platform;
    // The titles, field labels and objective entries below come from the platform the draft has
    // now. sync() doesn't rebuild them, so after a change of platform they show the new wording
    // when a new editor is made.
    const PlatformCampaignVocab vocab = PlatformCampaignVocab::of(platform);
    QVBoxLayout *column = editorColumn(this);
    column->addWidget(wizardSectionTitle(vocab.campaignLabel(), QStringLiteral("Platform, account, ") + label(platform)
                                                                    + QStringLiteral(" objective, and budget."), this));

    auto *platformBlock = new QVBoxLayout;
    platformBlock->setSpacing(8);
    platformBlock->addWidget(smallTitle(QStringLiteral("Platform"), this));
    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    // Becomes null when the flow is destroyed, which is why each callback tests it before use.
    // Captured by value, because the callbacks outlive this constructor.
    QPointer<CreateCampaignFlow> guard(&flow);
    for (AdPlatform p : creatableAdPlatforms()) {
        // A click just asks the flow to change platform. The chip's selected state is set from the
        // draft in sync(), so the mark follows what the flow accepted.
        auto *chip = new BriskoPlatformChip(p, p == platform, [guard, p] {
            if (guard)
                guard->changePlatform(p);
        }, false, this);
        m_chips << chip;
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    platformBlock->addLayout(chips);
    platformBlock->addSpacing(6);
    platformBlock->addWidget(smallTitle(QStringLiteral("Ad account"), this));
    m_expired = errorSentence(this);
    platformBlock->addWidget(m_expired);
    m_account = new BriskoSelect(this);
    m_account->setBoxHeight(34);
    // The choice goes through the flow and not straight into the draft; sync() then shows the
    // account the draft holds, or a default when it holds none.
    m_account->setOnChanged([guard](const QVariant &value) {
        if (guard)
            guard->setAccount(value.toString());
    });
    platformBlock->addWidget(m_account);
    m_missing = errorSentence(this);
    platformBlock->addWidget(m_missing);
    column->addLayout(platformBlock);

    // The edit is written to the draft first and touched() is called after it, so whoever reacts
    // to the change reads the new text. The other fields keep the same order.
    m_name = new BriskoTextField({.label = vocab.campaignLabel() + QStringLiteral(" name"),
                                  .initialValue = draft.name,
                                  .onChanged = [guard](const QString &text) {
                                      if (!guard)
                                          return;
                                      guard->draft().name = text;
                                      guard->touched();
                                  }},
                                 this);
    text_limits::limit(m_name->editor(), cloud::limits::kMaxCampaignName);
    column->addWidget(m_name);

    m_objective = new BriskoSelect(this);
    m_objective->setBoxHeight(34);
    QList<BriskoSelectItem> objectives;
    // The enum's number is the item's value. The change handler casts it back to CampaignObjective
    // and sync() selects by the same number, so the three must agree.
    for (const PlatformObjectiveOption &option : vocab.objectiveOptions())
        objectives << BriskoSelectItem{int(option.objective), option.label, {}, {}};
    m_objective->setItems(objectives);
    m_objective->setOnChanged([guard](const QVariant &value) {
        if (guard)
            guard->setObjective(CampaignObjective(value.toInt()));
    });
    auto *objectiveBlock = new QVBoxLayout;
    objectiveBlock->setSpacing(6);
    objectiveBlock->addWidget(new BriskoField(label(platform) + QStringLiteral(" objective"), m_objective, true, this));
    m_objectiveHint = new DsText(QString(), [](const Theme &t) { return t.text.bodySmall.withColor(t.colors.mutedText); }, this);
    m_objectiveHint->setMaxLines(2);
    objectiveBlock->addWidget(m_objectiveHint);
    column->addLayout(objectiveBlock);

    auto *budgetRow = new QHBoxLayout;
    budgetRow->setSpacing(12);
    m_budget = new BriskoTextField({.label = QStringLiteral("Budget"),
                                    .initialValue = draft.budgetText,
                                    .onChanged = [guard](const QString &text) {
                                        if (!guard)
                                            return;
                                        guard->draft().budgetText = text;
                                        guard->touched();
                                    }},
                                   this);
    // This filters characters and is not a check for a number: "12.50" can be typed, "-5" and
    // "1,5" can't, and both an empty text and "1.2.3" pass. The draft keeps the text as typed, so
    // turning it into an amount, and refusing it, is up to the reader of budgetText.
    m_budget->lineEdit()->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), m_budget));
    m_budget->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    text_limits::limit(m_budget->editor(), cloud::limits::kMaxNumberText);
    budgetRow->addWidget(m_budget, 1, Qt::AlignTop);
    auto *budgetType = new BriskoSelect(this);
    budgetType->setBoxHeight(34);
    budgetType->setItems({{int(BudgetType::daily), QStringLiteral("Daily"), {}, {}},
                          {int(BudgetType::lifetime), QStringLiteral("Lifetime"), {}, {}}});
    budgetType->setValue(int(draft.budgetType));
    // The handler sets the select's value itself because sync() doesn't touch this select; the
    // currency select below works the same way. A change made to either in the draft from
    // elsewhere would not show here.
    budgetType->setOnChanged([guard, budgetType](const QVariant &value) {
        if (!guard)
            return;
        guard->draft().budgetType = BudgetType(value.toInt());
        budgetType->setValue(value);
        guard->touched();
    });
    budgetRow->addWidget(new BriskoField(QStringLiteral("Budget type"), budgetType, true, this), 1, Qt::AlignTop);
    column->addLayout(budgetRow);

    auto *currency = new BriskoSelect(this);
    currency->setBoxHeight(34);
    QList<BriskoSelectItem> currencies;
    for (const QString &code : CampaignDraft::currencies())
        currencies << BriskoSelectItem{code, code, {}, {}};
    currency->setItems(currencies);
    currency->setValue(draft.currency);
    currency->setOnChanged([guard, currency](const QVariant &value) {
        if (!guard)
            return;
        guard->draft().currency = value.toString();
        currency->setValue(value);
        guard->touched();
    });
    column->addWidget(new BriskoField(QStringLiteral("Currency"), currency, true, this));
    column->addStretch(1);
    // Must stay last: sync() uses the chips, both selects, the two error sentences and the
    // objective hint without testing for null.
    sync();
}

QWidget *CampaignEditor::focusTarget() const
{
    // After a refused submission: the field the sentence is about.
    const CampaignDraft &draft = m_context.flow.draft();
    // The field name counts only together with an error, so a name left over without one is
    // ignored. A field other than these two leads to the campaign's name, as does no error at all.
    if (draft.error && draft.errorField == QLatin1String("budget"))
        return m_budget->editor();
    if (draft.error && draft.errorField == QLatin1String("account"))
        return m_account;
    return m_name->editor();
}

QString CampaignEditor::accountSentence() const
{
    // isHidden() reads the widget's own flag, which sync() sets, while isVisible() would also be
    // false as long as the page around it isn't on screen. So the sentence can be asked for before
    // the editor is shown. Since at most one sentence is set, the order of the two tests doesn't
    // change the answer.
    if (!m_expired->isHidden())
        return m_expired->text();
    return m_missing->isHidden() ? QString() : m_missing->text();
}

// Carries the draft and the current integrations into the widgets, and can be called again after
// any change. The name, budget, budget type and currency are left as they are.
void CampaignEditor::sync()
{
    const CampaignDraft &draft = m_context.flow.draft();
    for (BriskoPlatformChip *chip : std::as_const(m_chips))
        chip->setSelected(chip->platform() == draft.platform);
    // Integrations are asked for anew on each call, so an account linked or expired since the last
    // sync is taken into account.
    const WizardAccounts accounts = WizardAccounts::of(m_context.integrations(), draft.platform);
    m_expired->setText(accounts.expiredSentence);
    m_expired->setVisible(!accounts.expiredSentence.isEmpty());
    m_missing->setText(accounts.missingSentence);
    m_missing->setVisible(!accounts.missingSentence.isEmpty());
    QList<BriskoSelectItem> items;
    for (const Integration &integration : accounts.linked)
        items << BriskoSelectItem{integration.accountId, WizardAccounts::entryLabel(integration), {}, {}};
    // The sizes are compared first because this form of std::equal reads as many items from the
    // second list as the first one has, and would run past the end of a shorter one. The labels
    // are compared too: an account that starts to need a reconnect keeps its id but gets a new
    // label. An unchanged list is not set again.
    if (items.size() != m_account->items().size() || !std::equal(items.begin(), items.end(), m_account->items().begin(),
                                                                [](const BriskoSelectItem &a, const BriskoSelectItem &b) {
                                                                    return a.value == b.value && a.label == b.label;
                                                                }))
        m_account->setItems(items);
    m_account->setVisible(!accounts.linked.isEmpty());
    // The draft's own choice wins, even when that account needs a reconnect. Without one the first
    // candidate is shown: with A expired and B healthy, that is B. With nothing linked the value
    // is empty and the select is hidden. This is display only; the draft is not written here.
    const QString shown = draft.accountId ? *draft.accountId
                                          : (accounts.candidates.isEmpty() ? QString() : accounts.candidates.first().accountId);
    m_account->setValue(shown);

    m_objective->setValue(int(draft.objective));
    // Stays empty when the objective isn't among the platform's options or has no hint, and the
    // line is then hidden so that it takes no room.
    QString hint;
    for (const PlatformObjectiveOption &option : PlatformCampaignVocab::of(draft.platform).objectiveOptions()) {
        if (option.objective == draft.objective)
            hint = option.hint.value_or(QString());
    }
    m_objectiveHint->setText(hint);
    m_objectiveHint->setVisible(!hint.isEmpty());
}

// ---- audience ------------------------------------------------------------------------------------

AudienceEditor::AudienceEditor(WizardEditorContext context, QString adSetId, QWidget *parent)
    : WizardEditor(parent)
    , m_context(std::move(context))
    , m_adSetId(std::move(adSetId))
{
    CreateCampaignFlow &flow = m_context.flow;
    const CampaignDraft &draft = flow.draft();
    // Null when the draft has no ad set with this id, hence the fallback at each use below. The
    // pointer serves this constructor only; callbacks take the id and look the set up again, since
    // sets can be added or removed in the meantime.
    const AdSetDraft *set = flow.draft().adSet(m_adSetId);
    const AdPlatform platform = draft.platform;
    const PlatformCampaignVocab vocab = PlatformCampaignVocab::of(platform);
    // For Google the audience picker runs in keyword mode, and there is neither a duplicate button
    // nor age fields: m_duplicate, m_ageMin and m_ageMax are not assigned here in that case.
    const bool google = platform == AdPlatform::google;
    QPointer<CreateCampaignFlow> guard(&flow);
    const QString id = m_adSetId;

    QVBoxLayout *column = editorColumn(this);
    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(wizardSectionTitle(QStringLiteral("Audience"), vocab.adSetLabel() + QStringLiteral(" targeting for ")
                                                                      + label(platform) + u'.', this), 1);
    if (!google) {
        m_duplicate = new BriskoButton(this, QStringLiteral("Duplicate ") + vocab.adSetLabel().toLower(), ButtonVariant::Secondary);
        m_duplicate->setIconName(QStringLiteral("copy"));
        // With `this` as the context object the connection ends with the editor; the guard covers
        // the flow, which may go first.
        connect(m_duplicate, &QAbstractButton::clicked, this, [guard, id] {
            if (guard)
                guard->duplicateAdSet(id);
        });
        head->addWidget(m_duplicate, 0, Qt::AlignTop);
    }
    column->addLayout(head);

    m_name = new BriskoTextField({.label = vocab.adSetLabel() + QStringLiteral(" name"),
                                  .initialValue = set ? set->nameText : QString(),
                                  .onChanged = [guard, id](const QString &text) {
                                      if (!guard)
                                          return;
                                      if (AdSetDraft *s = guard->draft().adSet(id)) {
                                          s->nameText = text;
                                          guard->touched();
                                      }
                                  }},
                                 this);
    text_limits::limit(m_name->editor(), cloud::limits::kMaxCampaignName);
    column->addWidget(m_name);

    CampaignActionService &actions = flow.services().actions;
    // The picker callbacks below also reach back into this editor's widgets, so they need a guard
    // for the editor as well as one for the flow.
    QPointer<AudienceEditor> self(this);
    // A change goes to the draft, then back into the picker as its selection, then touched() is
    // called. Because both hold the same list by then, a later sync() sees no difference and
    // leaves the picker alone.
    m_audience = new TargetingPicker(actions, {.projectId = flow.projectId(),
                                               .platform = platform,
                                               .selected = set ? set->interests : QList<QVariantMap>(),
                                               .onChanged = [guard, self, id](QList<QVariantMap> list) {
                                                   AdSetDraft *s = guard ? guard->draft().adSet(id) : nullptr;
                                                   if (!s || !self)
                                                       return;
                                                   s->interests = list;
                                                   self->m_audience->setSelected(list);
                                                   guard->touched();
                                               },
                                               .accountId = draft.accountId,
                                               .keywordMode = google,
                                               .mode = TargetingPickerMode::audience},
                                     this);
    column->addWidget(m_audience);
    // Works like the audience picker, with one more step: the country hint is asked of the set
    // after the new locations are in it, and passed on to the picker. Asking earlier would give
    // the hint for the old list.
    m_locations = new TargetingPicker(actions, {.projectId = flow.projectId(),
                                                .platform = platform,
                                                .selected = set ? set->locations : QList<QVariantMap>(),
                                                .onChanged = [guard, self, id](QList<QVariantMap> list) {
                                                    AdSetDraft *s = guard ? guard->draft().adSet(id) : nullptr;
                                                    if (!s || !self)
                                                        return;
                                                    s->locations = list;
                                                    self->m_locations->setSelected(list);
                                                    self->m_locations->setCountryCode(s->countryHint());
                                                    guard->touched();
                                                },
                                                .accountId = draft.accountId,
                                                .keywordMode = false,
                                                .mode = TargetingPickerMode::locations,
                                                .countryCode = set ? set->countryHint() : std::nullopt,
                                                .objective = toWire(draft.objective)},
                                      this);
    column->addWidget(m_locations);

    if (!google) {
        auto *ages = new QHBoxLayout;
        ages->setSpacing(12);
        // Makes one age field; `minimum` decides which end of the range its callback writes. The
        // outer lambda captures by reference and is called only inside this constructor, while the
        // callback it creates is kept and so captures by value.
        const auto ageField = [&](const QString &label, int value, bool minimum) {
            auto *field = new BriskoTextField({.label = label,
                                               .initialValue = QString::number(value),
                                               .onChanged = [guard, id, minimum](const QString &text) {
                                                   AdSetDraft *s = guard ? guard->draft().adSet(id) : nullptr;
                                                   if (!s)
                                                       return;
                                                   // Text that is no number, the empty one included,
                                                   // puts the default in the draft: clearing the
                                                   // minimum stores 18, clearing the maximum 65, and
                                                   // the box itself stays empty. A number is taken as
                                                   // typed, "25" as 25, without being compared with the
                                                   // other end.
                                                   bool ok = false;
                                                   const int age = text.trimmed().toInt(&ok);
                                                   (minimum ? s->ageMin : s->ageMax) = ok ? age : (minimum ? 18 : 65);
                                                   guard->touched();
                                               }},
                                              this);
            // At most three digits, so the number always fits an int; no digits at all is allowed
            // too, so that the field can be cleared while typing.
            field->lineEdit()->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), field));
            text_limits::limit(field->editor(), cloud::limits::kMaxNumberText);
            ages->addWidget(field, 1);
            return field;
        };
        // The fallbacks match the defaults the callback uses for unreadable text; change them
        // together.
        m_ageMin = ageField(QStringLiteral("Age min"), set ? set->ageMin : 18, true);
        m_ageMax = ageField(QStringLiteral("Age max"), set ? set->ageMax : 65, false);
        column->addLayout(ages);
    }
    column->addStretch(1);
}

QWidget *AudienceEditor::focusTarget() const
{
    // After a refused submission about this ad set: the search the sentence asks for.
    const CampaignDraft &draft = m_context.flow.draft();
    // The error must be about this very ad set: each set has its own id, and an error on another
    // one leaves the focus on this editor's name field.
    if (draft.error && draft.focus.adSetId == m_adSetId) {
        if (draft.errorField == QLatin1String("interests"))
            return m_audience->searchField()->lineEdit();
        if (draft.errorField == QLatin1String("locations"))
            return m_locations->searchField()->lineEdit();
    }
    return m_name->editor();
}

// Refreshes the two pickers; the name and age fields are not rewritten. Each selection is compared
// first, so an unchanged one isn't set again.
void AudienceEditor::sync()
{
    const CampaignDraft &draft = m_context.flow.draft();
    if (const AdSetDraft *set = m_context.flow.draft().adSet(m_adSetId)) {
        // What another hand put into the draft (the submission never does) shows here too.
        if (set->interests != m_audience->options().selected)
            m_audience->setSelected(set->interests);
        // The country hint goes with the locations, so both are renewed together, as in the
        // picker's own callback.
        if (set->locations != m_locations->options().selected) {
            m_locations->setSelected(set->locations);
            m_locations->setCountryCode(set->countryHint());
        }
    }
    // Account and objective belong to the whole campaign and not to the ad set, so they are passed
    // on even when the set is no longer in the draft.
    m_audience->setAccountId(draft.accountId);
    m_locations->setAccountId(draft.accountId);
    m_locations->setObjective(toWire(draft.objective));
}

// ---- ad ------------------------------------------------------------------------------------------

AdEditor::AdEditor(WizardEditorContext context, QString adSetId, QWidget *parent)
    : WizardEditor(parent)
    , m_context(std::move(context))
    , m_adSetId(std::move(adSetId))
{
    CreateCampaignFlow &flow = m_context.flow;
    const CampaignDraft &draft = flow.draft();
    const AdSetDraft *set = flow.draft().adSet(m_adSetId);
    const PlatformCampaignVocab vocab = PlatformCampaignVocab::of(draft.platform);
    QPointer<CreateCampaignFlow> guard(&flow);
    const QString id = m_adSetId;

    QVBoxLayout *column = editorColumn(this);
    // The sentence is left empty here because it names the ad set, which can be renamed later;
    // sync() writes it.
    auto *title = wizardSectionTitle(vocab.adLabel(), QString(), this);
    // Relies on wizardSectionTitle() creating the title first and the sentence second, both
    // directly under the box. Should there be fewer than two texts, m_sentence is null and sync()
    // skips it.
    const QList<DsText *> lines = title->findChildren<DsText *>(QString(), Qt::FindDirectChildrenOnly);
    m_sentence = lines.size() > 1 ? lines.at(1) : nullptr;
    column->addWidget(title);

    m_name = new BriskoTextField({.label = vocab.adLabel() + QStringLiteral(" name"),
                                  .initialValue = set ? set->adNameText : QString(),
                                  .onChanged = [guard, id](const QString &text) {
                                      AdSetDraft *s = guard ? guard->draft().adSet(id) : nullptr;
                                      if (!s)
                                          return;
                                      s->adNameText = text;
                                      guard->touched();
                                  }},
                                 this);
    text_limits::limit(m_name->editor(), cloud::limits::kMaxCampaignName);
    column->addWidget(m_name);

    // The composer gets a function that finds the creative, not a pointer to it: the creative
    // lives inside an ad set of the draft, and a kept pointer could outlast that set. The function
    // returns null once the flow or the set is gone, so its result must be tested and not stored.
    m_composer = new CreativeComposer({.draft = [guard, id]() -> AdCreativeDraft * {
                                           AdSetDraft *s = guard ? guard->draft().adSet(id) : nullptr;
                                           return s ? &s->creative : nullptr;
                                       },
                                       .service = &flow.services().creatives,
                                       .projectId = flow.projectId(),
                                       .objective = toWire(draft.objective),
                                       .accountId = draft.accountId,
                                       .onChanged = [guard] {
                                           if (guard)
                                               guard->touched();
                                       },
                                       .library = flow.services().library},
                                      this);
    column->addWidget(m_composer);
    column->addStretch(1);
    // Needs m_sentence and m_composer in place, so it comes after both.
    sync();
}

QWidget *AdEditor::focusTarget() const
{
    // Unlike the other two editors, this one goes to the name field whatever error the draft
    // holds.
    return m_name->editor();
}

void AdEditor::sync()
{
    const CampaignDraft &draft = m_context.flow.draft();
    const AdSetDraft *set = m_context.flow.draft().adSet(m_adSetId);
    const PlatformCampaignVocab vocab = PlatformCampaignVocab::of(draft.platform);
    // If the set has left the draft, the sentence keeps its last text. The set's name is isolated
    // so that right-to-left text in it can't disturb the quotes and words around it.
    if (m_sentence && set)
        m_sentence->setText(QStringLiteral("Published paused under “") + bidi::isolate(set->name()) + QStringLiteral("” after the ")
                            + vocab.campaignLabel().toLower() + QStringLiteral(" is created."));
    // Sent on each sync, with or without the ad set, since the objective and account can be
    // changed in the campaign editor while this one exists.
    m_composer->setArguments(toWire(draft.objective), draft.accountId);
}
