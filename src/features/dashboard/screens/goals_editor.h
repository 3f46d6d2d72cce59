#pragma once

#include "src/features/dashboard/models/dashboard_config.h"
#include "src/widgets/shell/modal_overlay.h"

#include <QCoroTask>
#include <QHash>

#include <memory>
#include <optional>

class BriskoTextField;
class QAbstractButton;

// "Goals this month": a monthly target for ROAS, CPA, conversions, revenue, leads and spend and
// the monthly budget. An empty field drops its goal; a field that is not an amount above 0 is
// marked (once it can no longer become one, or when it is left) and nothing is saved until it is
// mended.
class GoalsEditorDialog : public ModalOverlay {
    Q_OBJECT
public:
    // The goal metrics, in the editor's order.
    static const QList<DashMetric> &goalMetrics();

    GoalsEditorDialog(QWidget *anchor, DashboardConfig config);
    void open();

    BriskoTextField *field(DashMetric metric) const { return m_fields.value(int(metric)); }
    BriskoTextField *budgetField() const { return m_budget; }
    QAbstractButton *saveButton() const { return m_save; }
    QAbstractButton *cancelButton() const { return m_cancel; }
    // The layout Save closed with; none after Cancel or a dismissal.
    const std::optional<DashboardConfig> &result() const { return m_result; }

    // The edited layout for the fields' texts; none while a field is not an amount.
    static std::optional<DashboardConfig> edited(const DashboardConfig &config, const QHash<int, QString> &targets, const QString &budget);

    void save();

protected:
    bool holdsEdits() const override { return changed(); }

private:
    bool changed() const;
    void watch(BriskoTextField *field);
    // Marks the field when it is not an amount; unless `finished`, text that is the start of
    // one stays unmarked.
    void check(BriskoTextField *field, bool finished);

    DashboardConfig m_config;
    QHash<int, BriskoTextField *> m_fields;
    QHash<int, QString> m_initial;
    BriskoTextField *m_budget = nullptr;
    QString m_initialBudget;
    QAbstractButton *m_save = nullptr;
    QAbstractButton *m_cancel = nullptr;
    std::optional<DashboardConfig> m_result;
};

// Opens the goals editor over the anchor's window; the edited layout, or none when it was
// cancelled, dismissed or went away with its window.
QCoro::Task<std::optional<DashboardConfig>> showGoalsEditor(QWidget *anchor, DashboardConfig config);
