/*
 * Builds a modal form with a text field for each monthly target and one for the budget, filled
 * from a dashboard config, and turns the texts back into an edited config. Typing in a field or
 * leaving it runs check, which marks the field and resizes the card. Saving checks the whole form
 * again and leaves the conversion to edited; only a successful conversion stores a result before
 * closing. The coroutine at the end opens the dialog, waits for it to close or vanish, and hands
 * that result to its caller.
 */
#include "src/features/dashboard/screens/goals_editor.h"

#include "src/widgets/ds/text_limits.h"

#include "src/core/async/signal_or_gone.h"
#include "src/design/brisko_button.h"
#include "src/design/theme/app_theme.h"
#include "src/features/dashboard/models/widget_prompt.h"
#include "src/widgets/ds/brisko_text_field.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/shell/modal_card.h"

#include "cloud/value_limits.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// Every refusal of a goal field: not an amount, 0 or less, or past the budgets' ceiling.
QString invalidCaption()
{
    return QStringLiteral("Enter an amount above 0 and at most %1, or leave it empty.")
        .arg(cloud::limits::grouped(qint64(cloud::limits::kMaxBudget)));
}

QString hintFor(DashMetric metric)
{
    if (metric == DashMetric::roas)
        return QStringLiteral("e.g. 3.5");
    if (metric == DashMetric::cpa)
        return QStringLiteral("e.g. 15");
    return QStringLiteral("monthly total");
}

QColor goalsBarrierFor(const QWidget *anchor)
{
    return AppTheme::of(anchor).isDark() ? QColor(0, 0, 0, 128) : QColor(0x0F, 0x1B, 0x3D, 82);
}

} // namespace

const QList<DashMetric> &GoalsEditorDialog::goalMetrics()
{
    // The order counts three times: for the rows on the card, for which bad field save focuses
    // first, and for the goals in the edited list.
    static const QList<DashMetric> metrics{DashMetric::roas, DashMetric::cpa, DashMetric::conversions,
                                           DashMetric::revenue, DashMetric::leads, DashMetric::spend};
    return metrics;
}

GoalsEditorDialog::GoalsEditorDialog(QWidget *anchor, DashboardConfig config)
    : ModalOverlay(anchor, goalsBarrierFor(anchor)), m_config(std::move(config))
{
    // What was typed stays: a click beside the card, like Escape, asks before it goes.
    keepTypedText();
    setObjectName(QStringLiteral("goals-editor"));
    auto *card = new ModalCard(this);
    setCard(card);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(0);
    column->addWidget(new DsText(QStringLiteral("Goals this month"), [](const Theme &t) { return t.dialog.title; }, card));
    column->addSpacing(8);
    auto *intro = new DsText(QStringLiteral("Leave a field empty to drop that goal. CPA is a ceiling; the rest are floors."),
                             [](const Theme &t) { return t.text.bodySmall; }, card);
    intro->setMaxLines(2);
    intro->setFixedWidth(420);
    column->addWidget(intro);
    column->addSpacing(14);
    const auto addRow = [&](const QString &label, BriskoTextField *field) {
        auto *row = new QHBoxLayout;
        row->setSpacing(0);
        auto *name = new DsText(label, [](const Theme &t) { return t.text.bodyMedium; }, card);
        name->setFixedWidth(120);
        name->setContentsMargins(0, 10, 0, 0);
        row->addWidget(name, 0, Qt::AlignTop);
        field->setFixedWidth(300);
        row->addWidget(field);
        column->addLayout(row);
        column->addSpacing(8);
    };
    for (DashMetric metric : goalMetrics()) {
        QString initial;
        // The first goal stored for a metric fills its field; a metric without one starts empty,
        // which on saving means no goal.
        for (const DashGoal &g : m_config.goals) {
            if (g.metric == metric) {
                initial = goalFieldText(g.target);
                break;
            }
        }
        auto *field = new BriskoTextField({.hint = hintFor(metric), .initialValue = initial}, card);
        field->setObjectName(QStringLiteral("goal-") + toWire(metric));
        text_limits::limit(field->editor(), cloud::limits::kMaxNumberText);
        watch(field);
        m_fields.insert(int(metric), field);
        // Kept as text because changed() compares text: 3.5 retyped as 3.50 counts as an edit,
        // while typing something and restoring it does not.
        m_initial.insert(int(metric), initial);
        addRow(label(metric), field);
    }
    auto *divider = new QWidget(card);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    divider->setBackgroundRole(QPalette::Mid);
    column->addSpacing(4);
    column->addWidget(divider);
    column->addSpacing(12);
    m_initialBudget = m_config.monthlyBudget ? goalFieldText(*m_config.monthlyBudget) : QString();
    m_budget = new BriskoTextField({.hint = QStringLiteral("derive from daily budgets"), .initialValue = m_initialBudget}, card);
    m_budget->setObjectName(QStringLiteral("goal-budget"));
    text_limits::limit(m_budget->editor(), cloud::limits::kMaxNumberText);
    watch(m_budget);
    addRow(QStringLiteral("Monthly budget"), m_budget);
    column->addSpacing(10);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    auto *cancel = new BriskoButton(card, QStringLiteral("Cancel"), ButtonVariant::Ghost);
    cancel->setObjectName(QStringLiteral("goals-cancel"));
    auto *save = new BriskoButton(card, QStringLiteral("Save"), ButtonVariant::Primary);
    save->setObjectName(QStringLiteral("goals-save"));
    m_cancel = cancel;
    m_save = save;
    actions->addWidget(cancel);
    actions->addWidget(save);
    column->addLayout(actions);
    card->adjustSize();
    connect(cancel, &QAbstractButton::clicked, this, [this] { close(); });
    connect(save, &QAbstractButton::clicked, this, &GoalsEditorDialog::save);
}

void GoalsEditorDialog::open()
{
    // The lookup is dereferenced unchecked, which holds as long as goalMetrics() contains ROAS,
    // since the constructor makes a field for each metric in that list.
    ModalOverlay::open(m_fields.value(int(DashMetric::roas))->editor());
}

void GoalsEditorDialog::watch(BriskoTextField *field)
{
    // While typing, only text that can no longer become an amount is marked ("-", "3..");
    // leaving the field marks what stayed unfinished ("0.").
    connect(field, &BriskoTextField::textChanged, this, [this, field] { check(field, false); });
    connect(field->lineEdit(), &QLineEdit::editingFinished, this, [this, field] { check(field, true); });
}

void GoalsEditorDialog::check(BriskoTextField *field, bool finished)
{
    const QString text = field->text();
    // "0." reads as invalid but unfinished, so it stays unmarked while finished is false and is
    // marked once it is true. "3.." is marked in either case.
    const bool bad = readGoalField(text).state == GoalField::State::invalid && (finished || !goalFieldUnfinished(text));
    // Goes on only when the mark appears or disappears, so keystrokes that leave the caption as it
    // was cost no layout work.
    if (bad == field->errorText().has_value())
        return;
    field->setErrorText(bad ? std::optional<QString>(invalidCaption()) : std::nullopt);
    // The caption under the field takes room: the card grows or shrinks with it.
    if (QWidget *c = card()) {
        // The field and the card's rows lay out again on the next turn only: measured before
        // that, the card would keep the height of the line that went.
        for (QLayout *layout : {field->layout(), c->layout()}) {
            if (layout)
                layout->activate();
        }
        c->adjustSize();
        layoutCard();
    }
}

// Works on plain texts and touches no widget, so it needs no open dialog. One invalid text refuses
// the whole edit instead of dropping that goal. A metric missing from targets counts as empty
// text, because QHash::value returns a default QString.
std::optional<DashboardConfig> GoalsEditorDialog::edited(const DashboardConfig &config, const QHash<int, QString> &targets, const QString &budget)
{
    QList<DashGoal> goals;
    for (DashMetric metric : goalMetrics()) {
        const GoalField f = readGoalField(targets.value(int(metric)));
        if (f.state == GoalField::State::invalid)
            return std::nullopt;
        if (f.state == GoalField::State::number)
            goals.append(DashGoal{metric, f.value});
    }
    const GoalField b = readGoalField(budget);
    if (b.state == GoalField::State::invalid)
        return std::nullopt;
    DashboardConfig::Changes changes{.goals = goals};
    // An empty budget is passed on as clearBudget, not merely as an unset monthlyBudget, so that
    // its removal is stated outright.
    if (b.state == GoalField::State::number)
        changes.monthlyBudget = b.value;
    else
        changes.clearBudget = true;
    return config.copyWith(changes);
}

void GoalsEditorDialog::save()
{
    // Once the dialog is closed, a further call must not replace the result it closed with.
    if (!isOpen())
        return;
    QHash<int, QString> targets;
    BriskoTextField *firstBad = nullptr;
    // There is no early exit: each field is checked as finished, so all the bad ones are marked in
    // one go and the first is remembered for the focus.
    for (DashMetric metric : goalMetrics()) {
        BriskoTextField *f = m_fields.value(int(metric));
        targets.insert(int(metric), f->text());
        check(f, true);
        if (!firstBad && f->errorText())
            firstBad = f;
    }
    check(m_budget, true);
    // The budget is the last row, so it gets the focus only when no goal field is marked: with CPA
    // and the budget both bad, CPA wins.
    if (!firstBad && m_budget->errorText())
        firstBad = m_budget;
    const std::optional<DashboardConfig> result = edited(m_config, targets, m_budget->text());
    if (!result) {
        if (firstBad)
            firstBad->editor()->setFocus();
        return;
    }
    // Stored before close(), because the closed handler in showGoalsEditor copies result() and
    // would otherwise find it empty.
    m_result = result;
    close();
}

bool GoalsEditorDialog::changed() const
{
    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it) {
        if (it.value()->text() != m_initial.value(it.key()))
            return true;
    }
    return m_budget->text() != m_initialBudget;
}

QCoro::Task<std::optional<DashboardConfig>> showGoalsEditor(QWidget *anchor, DashboardConfig config)
{
    QPointer<GoalsEditorDialog> dialog = new GoalsEditorDialog(anchor, std::move(config));
    // Shared by the coroutine and the handler below, so the value can still be read after the
    // dialog has been deleted.
    auto result = std::make_shared<std::optional<DashboardConfig>>();
    // Connected ahead of the wait below: Qt runs slots in the order they were connected, so the
    // copy is made before closed can resume the coroutine. If the dialog is destroyed without
    // emitting closed, the value stays empty.
    QObject::connect(dialog.data(), &ModalOverlay::closed, dialog.data(), [result, d = dialog.data()] { *result = d->result(); });
    dialog->open();
    auto closed = signalOrGone(dialog.data(), &ModalOverlay::closed);
    co_await closed;
    co_return *result;
}
