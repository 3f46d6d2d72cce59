#pragma once

#include "src/features/dashboard/controllers/dash_data.h"
#include "src/features/dashboard/models/widget_prompt.h"
#include "src/features/dashboard/widgets/dash_controls.h"
#include "src/widgets/shell/modal_overlay.h"

#include <QCoroTask>
#include <QPointer>

#include <optional>

class DashButton;
class QLineEdit;
class QScrollArea;
class QTimer;
class QVBoxLayout;

// A tile the picker proposes for this client, ready to add as it is.
struct WidgetSuggestion {
    QString icon;
    QString title;
    QString body;
    DashWidget widget;
};
// At most three: a Leads number when the campaigns aim at leads, ROAS by platform across several
// platforms, and the metric of the first anomaly over time; none the layout already has.
QList<WidgetSuggestion> widgetSuggestions(const DashData &data);

// One card of the catalogue: the tile's icon on a tinted band, its title (with "ON DASHBOARD"
// when it is there) and description. Without an action it is drawn at half opacity and inert.
class CatalogCard : public DashControl {
    Q_OBJECT
public:
    CatalogCard(const CatalogEntry &entry, bool onDashboard, Action action, QWidget *parent = nullptr);
    const CatalogEntry &entry() const { return m_entry; }
    bool isOnDashboard() const { return m_onDashboard; }
    qreal lift() const { return m_lift; }
    QSize naturalSize() const override { return QSize(240, 132); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CatalogEntry m_entry;
    bool m_onDashboard;
    qreal m_lift = 0;
    class QVariantAnimation *m_hover;
};

// The widget picker: suggestions and the catalogue, the choice of metrics for a number or a
// series, and a tile described in plain words. Closes with the tiles to add, or with none.
class WidgetPickerDialog : public ModalOverlay {
    Q_OBJECT
public:
    enum class Step { browse, config, nl };

    WidgetPickerDialog(QWidget *anchor, DashData data);
    void open();

    Step step() const { return m_step; }
    DashWidgetType chosenType() const { return m_type; }
    const QList<DashMetric> &chosenMetrics() const { return m_chosen; }
    bool isThinking() const { return m_thinking; }
    const std::optional<WidgetPrompt> &parsed() const { return m_parsed; }
    const std::optional<QList<DashWidget>> &result() const { return m_result; }
    QLineEdit *promptField() const { return m_prompt; }
    QString title() const;
    // The cards of the browse step, the chips of the config step.
    QList<CatalogCard *> cards() const;
    QList<DashControl *> chips() const;
    QList<DashButton *> suggestionButtons() const;
    DashControl *buildControl() const { return m_build; }
    // The line under the parsed sentence when its range differs from the dashboard's.
    QString rangeNote() const { return m_rangeNote; }
    // The sentence shown while the layout cannot take what would be added (empty otherwise).
    QString limitNote() const { return m_limitNote; }

    // What the controls do.
    void runPrompt();
    void tapCard(DashWidgetType type);
    void tapChip(DashMetric metric);
    void back();
    void add();
    void addSuggestion(const DashWidget &widget);

    // The chosen metrics after a chip is tapped.
    static QList<DashMetric> chipToggled(DashWidgetType type, const QList<DashMetric> &chosen, DashMetric metric);

protected:
    void layoutCard() override;
    bool holdsEdits() const override;
    void barrierClicked() override;
    void escapePressed() override { barrierClicked(); }
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    QWidget *browseStep();
    QWidget *configStep();
    QWidget *nlStep();
    void finish(std::optional<QList<DashWidget>> widgets);
    // The page's controller while it lives; once the page has gone (the overlay belongs to the
    // window), what it held when the picker opened. The picker never reads a controller that
    // is gone, and the page drops whatever it adds then.
    DashData liveData() const;
    const DashboardConfig &config() const;
    int range() const;
    // How many more tiles the layout takes.
    int room() const;

    DashData m_data;
    QPointer<HomeDashboardController> m_controller;
    DashboardConfig m_configAtOpen;
    int m_rangeAtOpen = 30;
    QString m_limitNote;
    Step m_step = Step::browse;
    DashWidgetType m_type = DashWidgetType::metric;
    QList<DashMetric> m_chosen{DashMetric::leads};
    QList<DashMetric> m_chosenBefore{DashMetric::leads}; // as the chips showed them before the last tap
    bool m_thinking = false;
    std::optional<WidgetPrompt> m_parsed;
    std::optional<QList<DashWidget>> m_result;
    QString m_rangeNote;

    QWidget *m_head = nullptr;
    QWidget *m_promptBox = nullptr;
    QLineEdit *m_prompt = nullptr;
    DashControl *m_build = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_footer = nullptr;
    QVBoxLayout *m_column = nullptr;
    QTimer *m_nlTimer = nullptr;
};

// Opens the picker over the anchor's window; the tiles to add, or none when it was closed or
// went away with its window.
QCoro::Task<std::optional<QList<DashWidget>>> showWidgetPicker(QWidget *anchor, DashData data);
