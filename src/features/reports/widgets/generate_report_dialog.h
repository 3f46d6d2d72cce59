#pragma once

#include "src/features/campaigns/models/ad.h"
#include "src/features/campaigns/models/ad_group.h"
#include "src/features/reports/models/report_generate_request.h"
#include "src/features/reports/widgets/report_dialog.h"
#include "src/features/reports/widgets/report_scope_selection.h"

#include <QCoroTask>

#include <functional>
#include <optional>

class BriskoButton;
class BriskoSelect;
class BriskoTextField;
class DsText;
class QVBoxLayout;

// Where the generate dialog reads the project's accounts and campaigns (the integration and
// campaign services in the program).
struct GenerateReportSources {
    std::function<QCoro::Task<QList<Integration>>(QString projectId)> integrations;
    std::function<QCoro::Task<QList<Campaign>>(QString projectId)> campaigns;
    std::function<QCoro::Task<QList<AdGroup>>(QString projectId, QString campaignId)> adGroups;
    std::function<QCoro::Task<QList<Ad>>(QString projectId, QString campaignId)> ads;
};

// "Generate report": the type, the reporting period and the scope of a new report, down to ad
// sets and ads and Google keywords. It reads the connected accounts and campaigns once, loads ad
// sets and ads on demand, and returns a request; it starts nothing itself.
class GenerateReportDialog : public ReportDialog {
    Q_OBJECT
public:
    GenerateReportDialog(GenerateReportSources sources, ReportType type, QString projectId, QWidget *host,
                         std::function<QDateTime()> clock = {});
    ~GenerateReportDialog() override;

    // Opens the dialog; the request on "Generate", none on "Cancel".
    static QCoro::Task<std::optional<ReportGenerateRequest>> show(QWidget *host, ReportType type, QString projectId,
                                                                  GenerateReportSources sources);

    // State, for tests.
    ReportType type() const { return m_type; }
    std::optional<int> days() const { return m_days; }
    const std::optional<ReportDayRange> &customRange() const { return m_range; }
    bool loading() const { return m_loading; }
    bool loadingChildren() const { return m_childLoads > 0; }
    const QString &loadError() const { return m_loadError; }
    ReportScopeSelection &selection() { return m_selection; }
    ReportScope scope() const;
    QString scopeText() const;
    bool keywordsShown() const;
    bool canGenerate() const;
    BriskoButton *generateButton() const { return m_generate; }
    BriskoButton *cancelButton() const { return m_cancel; }
    BriskoTextField *keywordField() const { return m_keywords; }
    QWidget *levels() const { return m_levels; }
    // The request "Generate" would return now.
    ReportGenerateRequest request() const;

    // The controls.
    void setType(ReportType type);
    void setDays(std::optional<int> days);
    void setCustomRange(const ReportDayRange &range);
    void pickCustomRange();
    void reloadChildren();
    void generate();
    void cancel();
    // After a change of the platform, account or campaign choice.
    void selectionChanged(bool reload);

signals:
    void finished(bool generated);

private:
    QCoro::Task<> load();
    QCoro::Task<> reload(int generation);
    QCoro::Task<> pickRange();
    void refresh();
    void rebuildLevels();
    QWidget *levelLabel(const QString &text, QWidget *trailing = nullptr);

    GenerateReportSources m_sources;
    QString m_projectId;
    std::function<QDateTime()> m_clock;
    ReportType m_type;
    std::optional<int> m_days;
    std::optional<ReportDayRange> m_range;
    bool m_loading = true;
    QString m_loadError;
    int m_childLoads = 0;
    int m_reloadGeneration = 0;
    ReportScopeSelection m_selection;
    std::optional<ReportGenerateRequest> m_result;

    QWidget *m_spinnerBox;
    DsText *m_error;
    QWidget *m_form;
    BriskoSelect *m_typeSelect;
    BriskoSelect *m_periodSelect;
    BriskoButton *m_rangeButton;
    QWidget *m_levels = nullptr;
    QVBoxLayout *m_levelsHost;
    QWidget *m_keywordBox;
    BriskoTextField *m_keywords;
    DsText *m_scopeBox;
    BriskoButton *m_cancel;
    BriskoButton *m_generate;

public:
    std::optional<ReportGenerateRequest> result() const { return m_result; }
};
